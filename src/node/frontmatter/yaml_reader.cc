#include "node/frontmatter/yaml_reader.h"

#include "node/frontmatter/yaml12_compat.h"
#include "node/frontmatter/yaml_libyaml.h"
#include "node/frontmatter/yaml_tree_builder.h"

namespace lorewood {
namespace {

// How libyaml read a text.
struct Reading {
  std::expected<YamlValue, std::string> value;
  // True when the text was refused as YAML (a syntax error), false when the
  // value, or the tree builder's refusal, stands.
  bool syntax_refused = false;
};

// Reads `text`, or its rewrite when there is one (positions and spans are
// those of `text`: the rewrite keeps every offset).
Reading read(std::string_view text, YamlTextOrigin origin, YamlLayout* layout,
             const Yaml12Text* rewrite) {
  const std::string_view parsed = rewrite ? std::string_view(rewrite->text) : text;
  YamlPositions positions(parsed, origin);
  YamlTreeBuilder builder(parsed, positions, layout);
  std::optional<Yaml12Sink> compat;
  YamlEventSink* sink = &builder;
  if (rewrite) sink = &compat.emplace(*rewrite, builder);
  if (auto events = read_yaml_events_libyaml(parsed, positions, *sink); !events)
    return {std::unexpected(std::move(events.error())), true};
  if (compat && compat->refused())
    return {std::unexpected(std::string("a tab stands where it may be content")), true};
  if (!builder.ok()) return {std::unexpected(builder.take_error()), false};
  return {builder.take_root(), false};
}

// YAML 1.2's reading of `text` through libyaml: line separators always stand
// for themselves; lines of spaces and tabs are read as empty lines when
// libyaml refuses the text as it is (the first refusal's description stands
// if that does not help).
Reading read_yaml12(std::string_view text, YamlTextOrigin origin, YamlLayout* layout) {
  auto rewrite = yaml12_text(text, false);
  if (!rewrite) return {std::unexpected(std::move(rewrite.error())), true};
  Reading first = read(text, origin, layout, *rewrite ? &**rewrite : nullptr);
  if (!first.syntax_refused || !has_tab_only_line(text)) return first;
  auto blanked = yaml12_text(text, true);
  if (!blanked || !*blanked) return first;
  YamlLayout second_layout;
  Reading second = read(text, origin, layout ? &second_layout : nullptr, &**blanked);
  if (second.syntax_refused) return first;
  if (layout) *layout = std::move(second_layout);
  return second;
}

}  // namespace

std::expected<YamlValue, std::string> parse_yaml(std::string_view text, YamlTextOrigin origin) {
  return std::move(read_yaml12(text, origin, nullptr).value);
}

std::expected<YamlDocument, std::string> parse_yaml_document(std::string_view text,
                                                             YamlTextOrigin origin) {
  YamlDocument document;
  Reading reading = read_yaml12(text, origin, &document.layout);
  if (!reading.value) return std::unexpected(std::move(reading.value.error()));
  document.value = std::move(*reading.value);
  return document;
}

}  // namespace lorewood
