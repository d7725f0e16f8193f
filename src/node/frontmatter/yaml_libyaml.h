// The events of a YAML text as libyaml's parser reads them.
//
//   YamlPositions positions(text, {});
//   YamlTreeBuilder builder(text, positions);
//   auto read = read_yaml_events_libyaml(text, positions, builder);
//
// libyaml reads YAML 1.1; yaml12_compat.h makes it read the few texts where
// that differs from YAML 1.2 and matters to frontmatter as YAML 1.2 does.
#pragma once

#include "node/frontmatter/yaml_events.h"

namespace lorewood {

// Hands the events of `text` to `sink` (yaml_events.h); the parser's
// description of a syntax error, position included, on failure.
std::expected<void, std::string> read_yaml_events_libyaml(std::string_view text,
                                                          const YamlPositions& positions,
                                                          YamlEventSink& sink);

}  // namespace lorewood
