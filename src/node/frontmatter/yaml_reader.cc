#include "node/frontmatter/yaml_reader.h"

#include "node/frontmatter/libfyaml_guard.h"
#include "node/frontmatter/yaml_backends.h"
#include "node/frontmatter/yaml_tree_builder.h"

namespace lorewood {

LibraryReading parse_yaml_libyaml(std::string_view text, YamlTextOrigin origin,
                                  YamlLayout* layout) {
  YamlPositions positions(text, origin);
  YamlTreeBuilder builder(text, positions, layout);
  if (auto read = read_yaml_events_libyaml(text, positions, builder); !read)
    return {std::unexpected(std::move(read.error())), true};
  if (!builder.ok()) return {std::unexpected(builder.take_error()), false};
  return {builder.take_root(), false};
}

LibraryReading parse_yaml_libfyaml(std::string_view text, YamlTextOrigin origin,
                                   YamlLayout* layout) {
  YamlPositions positions(text, origin);
  YamlTreeBuilder builder(text, positions, layout);
  LibfyamlGuard guard(text, builder);
  if (auto read = read_yaml_events_libfyaml(text, positions, guard); !read)
    return {std::unexpected(std::move(read.error())), true};
  if (guard.refused()) return {std::unexpected(std::string("a scalar libfyaml may misread")), true};
  if (!builder.ok()) return {std::unexpected(builder.take_error()), false};
  return {builder.take_root(), false};
}

// libyaml reads YAML 1.1 and refuses some valid text that people write (a
// blank line holding a tab, a tab before a continuation line, a raw U+2028 in
// a plain scalar); libfyaml reads those. libyaml reads first: it is faster
// and reads the text it accepts right, so a document it accepts reads as it
// always did. libyaml's description stands when both refuse the syntax.
std::expected<YamlValue, std::string> parse_yaml(std::string_view text, YamlTextOrigin origin) {
  LibraryReading first = parse_yaml_libyaml(text, origin);
  if (!first.syntax_refused) return std::move(first.value);
  LibraryReading second = parse_yaml_libfyaml(text, origin);
  if (!second.syntax_refused) return std::move(second.value);
  return std::move(first.value);
}

std::expected<YamlDocument, std::string> parse_yaml_document(std::string_view text,
                                                             YamlTextOrigin origin) {
  YamlDocument document;
  LibraryReading reading = parse_yaml_libyaml(text, origin, &document.layout);
  if (reading.syntax_refused) {
    YamlLayout second_layout;
    LibraryReading second = parse_yaml_libfyaml(text, origin, &second_layout);
    if (second.syntax_refused) return std::unexpected(std::move(reading.value.error()));
    reading = std::move(second);
    document.layout = std::move(second_layout);
  }
  if (!reading.value) return std::unexpected(std::move(reading.value.error()));
  document.value = std::move(*reading.value);
  return document;
}

}  // namespace lorewood
