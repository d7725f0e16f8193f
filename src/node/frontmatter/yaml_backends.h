// The YAML reader over each parsing library. parse_yaml reads with libyaml,
// and reads what libyaml refuses as a syntax error with libfyaml through its
// guard (libfyaml_guard.h); these functions expose each way on its own, for
// tests and measurements.
#pragma once

#include "node/frontmatter/yaml_events.h"

namespace lorewood {

std::expected<void, std::string> read_yaml_events_libyaml(std::string_view text,
                                                          const YamlPositions& positions,
                                                          YamlEventSink& sink);
std::expected<void, std::string> read_yaml_events_libfyaml(std::string_view text,
                                                           const YamlPositions& positions,
                                                           YamlEventSink& sink);

// How one library read a document.
struct LibraryReading {
  std::expected<YamlValue, std::string> value;
  // True when the library itself refused the text (a syntax error), false when
  // the value or the tree builder's refusal stands.
  bool syntax_refused = false;
};

// With a `layout`, each also records where the top-level entries lie.
LibraryReading parse_yaml_libyaml(std::string_view text, YamlTextOrigin origin,
                                  YamlLayout* layout = nullptr);
// libfyaml through its guard: a scalar the guard distrusts counts as a syntax
// refusal.
LibraryReading parse_yaml_libfyaml(std::string_view text, YamlTextOrigin origin,
                                   YamlLayout* layout = nullptr);

}  // namespace lorewood
