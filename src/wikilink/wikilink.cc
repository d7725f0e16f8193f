#include "wikilink/wikilink.h"

#include "platform/seeded_hash.h"
#include "platform/unicode_text.h"

namespace lorewood {
namespace {

// The body with every closed ``` ... ``` span removed. An opening fence with no
// closing one is copied like ordinary text.
std::string strip_fenced_code(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  // Once a search for a closing fence fails, no later one can succeed.
  bool closing_fence_possible = true;
  while (i < body.size()) {
    std::size_t fence = closing_fence_possible ? body.find("```", i) : std::string_view::npos;
    if (fence == std::string_view::npos) {
      out.append(body.substr(i));
      break;
    }
    out.append(body.substr(i, fence - i));
    std::size_t close = body.find("```", fence + 3);
    if (close == std::string_view::npos) {
      closing_fence_possible = false;
      out += '`';
      i = fence + 1;
      continue;
    }
    i = close + 3;
  }
  return out;
}

}  // namespace

std::string_view wikilink_target(std::string_view inner) {
  inner = inner.substr(0, inner.find('|'));
  inner = inner.substr(0, inner.find('#'));
  return trim_unicode_whitespace(inner);
}

void for_each_wikilink(std::string_view body, const std::function<void(std::string_view)>& visit) {
  if (body.size() < 4) return;
  const std::string text = strip_fenced_code(body);
  const std::string_view view(text);
  std::size_t i = 0;
  while (i + 4 <= view.size()) {
    std::size_t open = view.find("[[", i);
    if (open == std::string_view::npos || open + 4 > view.size()) break;
    std::size_t close = view.find("]]", open + 2);
    // No "]]" after this opening means none after any later one either.
    if (close == std::string_view::npos) break;
    visit(view.substr(open + 2, close - open - 2));
    i = close + 2;
  }
}

std::vector<std::string> extract_wikilink_targets(std::string_view body) {
  std::vector<std::string> targets;
  TextSet seen;
  for_each_wikilink(body, [&](std::string_view inner) {
    std::string_view target = wikilink_target(inner);
    if (!target.empty() && seen.emplace(target).second) targets.emplace_back(target);
  });
  return targets;
}

}  // namespace lorewood
