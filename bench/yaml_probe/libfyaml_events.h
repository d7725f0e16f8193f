// The events of a YAML text as libfyaml's parser reads them (YAML 1.2), in the
// form of node/frontmatter/yaml_events.h, so that libfyaml can feed the same
// tree builder as libyaml in the comparison of the two libraries. libfyaml
// does not refuse unprintable characters; this reader checks them first.
#pragma once

#include "node/frontmatter/yaml_events.h"

namespace lorewood {

std::expected<void, std::string> read_yaml_events_libfyaml(std::string_view text,
                                                           const YamlPositions& positions,
                                                           YamlEventSink& sink);

}  // namespace lorewood
