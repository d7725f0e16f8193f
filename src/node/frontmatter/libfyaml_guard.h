// LibfyamlGuard: passes libfyaml's events on to another sink, and stops the
// reading at a scalar that libfyaml (0.7) is known to misread, so that a
// misread value is never taken for the document's content.
//
//   LibfyamlGuard guard(text, builder);
//   auto read = read_yaml_events_libfyaml(text, positions, guard);
//   if (read && !guard.refused() && builder.ok()) use(builder.take_root());
//
// Known misreadings, found by reading the same documents with libyaml:
//   - a single-quoted scalar with two '' escapes in a row gains a quote and
//     loses its last character (sometimes half of a UTF-8 sequence);
//   - a folded block scalar with a more-indented line after an empty one
//     loses a line feed and gains a NUL character;
//   - a block scalar with an indentation indicator loses white space of its
//     white-space-only lines;
//   - an empty block scalar at the end of the text reads as one NUL character
//     (this one is corrected: it reads as the empty string).
#pragma once

#include <string>
#include <string_view>

#include "node/frontmatter/yaml_events.h"

namespace lorewood {

class LibfyamlGuard : public YamlEventSink {
 public:
  LibfyamlGuard(std::string_view text, YamlEventSink& next) : text_(text), next_(next) {}

  bool on_event(const YamlEvent& event) override;
  bool wants_offsets() const override { return true; }

  // True when the guard stopped the reading at a scalar it does not trust.
  bool refused() const { return refused_; }

 private:
  bool trusted(const YamlEvent& scalar) const;

  std::string_view text_;
  YamlEventSink& next_;
  bool refused_ = false;
};

}  // namespace lorewood
