// Text rewritten so that libyaml, a YAML 1.1 reader, reads it as YAML 1.2
// reads the original. Every character keeps its byte offset, so marks, spans
// and error positions hold for the original text.
//
//   auto compat = yaml12_text("title: one\u2028two\n", false);
//   // (*compat)->text holds a placeholder instead of U+2028; a Yaml12Sink
//   // between libyaml and the tree builder maps it back.
//
// - Line separators: YAML 1.2 reads U+2028, U+2029 and U+0085 as ordinary
//   characters; libyaml reads them as line breaks (it ends a plain scalar or a
//   block line there, and folds them inside quotes). Each becomes a
//   placeholder of the same UTF-8 length that the text holds nowhere, neither
//   as it is nor as a \u or \U escape, so that only the rewrite puts it there.
// - With `blank_tab_lines`: a line holding nothing but spaces and tabs is an
//   empty line to YAML 1.2 wherever it stands outside a scalar; libyaml
//   refuses some of them (a tab where it expects indentation). Their tabs
//   become spaces. Inside a scalar a tab on such a line may be content, so a
//   scalar that reaches over a changed line is refused.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "node/frontmatter/yaml_events.h"

namespace lorewood {

struct Yaml12Text {
  std::string text;
  // (placeholder, original character), as UTF-8.
  std::vector<std::pair<std::string, std::string>> placeholders;
  // Byte ranges [begin, end) of the lines whose tabs became spaces.
  std::vector<std::pair<std::size_t, std::size_t>> changed_lines;
};

// The rewrite of `text`, or nullopt when it needs none; an error when a line
// separator finds no placeholder (the text mentions every candidate).
std::expected<std::optional<Yaml12Text>, std::string> yaml12_text(std::string_view text,
                                                                  bool blank_tab_lines);

// Whether `text` has a line of spaces and tabs that holds a tab.
bool has_tab_only_line(std::string_view text);

// Passes the events of a rewritten text on to `next` with placeholders mapped
// back in scalar values, anchors, aliases and tags, and stops at a scalar
// that reaches over a changed line.
class Yaml12Sink : public YamlEventSink {
 public:
  Yaml12Sink(const Yaml12Text& rewrite, YamlEventSink& next) : rewrite_(rewrite), next_(next) {}

  bool on_event(const YamlEvent& event) override;
  bool wants_offsets() const override { return true; }

  // True when the sink stopped at a scalar over a changed line.
  bool refused() const { return refused_; }

 private:
  std::string_view restored(std::string_view text, std::string& buffer) const;

  const Yaml12Text& rewrite_;
  YamlEventSink& next_;
  std::string text_, anchor_, tag_;
  bool refused_ = false;
};

}  // namespace lorewood
