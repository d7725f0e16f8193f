// The Markdown rendering of a recall bundle.
#include <string>
#include <vector>

#include "recall/recall_bundle.h"

namespace lorewood {
namespace {

// Separates items with a comma and a space; an empty list writes nothing.
void append_joined(std::string& out, const std::vector<std::string>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
}

// Writes one bullet line such as "- **Links:** a, b"; an empty list writes no line at all, so a
// node without backlinks has no Backlinks line.
void append_list_line(std::string& out, std::string_view label,
                      const std::vector<std::string>& items) {
  if (items.empty()) return;
  out += "- **";
  out += label;
  out += ":** ";
  append_joined(out, items);
  out += '\n';
}

}  // namespace

// Renders the heading with the id in backticks and the type, then the optional reason and link
// lines, a blank line, the optional summary and the excerpt in a markdown code fence.
std::string RecallBundle::to_markdown() const {
  std::string out;
  out += "## `";
  out += id;
  out += "` (";
  out += node_type;
  out += ")\n\n";
  if (!relevance_reason.empty()) {
    out += "- **Reason:** ";
    out += relevance_reason;
    out += '\n';
  }
  append_list_line(out, "Links", links);
  append_list_line(out, "Backlinks", backlinks);
  out += '\n';
  if (!summary.empty()) {
    out += "**Summary:** ";
    out += summary;
    out += "\n\n";
  }
  if (!body_excerpt.empty()) {
    out += "```markdown\n";
    out += body_excerpt;
    // The closing fence must start its own line; the excerpt is non-empty here, so back() is
    // valid.
    if (body_excerpt.back() != '\n') out += '\n';
    out += "```\n";
  }
  return out;
}

}  // namespace lorewood
