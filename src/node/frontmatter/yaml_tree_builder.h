// YamlTreeBuilder: turns the events of one YAML stream into a YamlValue and
// enforces the reader's contract (yaml_reader.h): core-schema resolution of
// plain scalars, standard and other tags, duplicate keys refused, a single
// document, the nesting depth and alias-expansion limits.
//
//   YamlPositions positions(text, origin);
//   YamlTreeBuilder builder(text, positions);
//   auto read = read_yaml_events(text, positions, builder);
//   if (!read) return std::unexpected(read.error());
//   if (!builder.ok()) return std::unexpected(builder.take_error());
//   return builder.take_root();
//
// Error texts end in " at line L column C" (YamlPositions).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "node/frontmatter/yaml_events.h"
#include "node/frontmatter/yaml_reader.h"
#include "node/yaml_value.h"
#include "platform/seeded_hash.h"

namespace lorewood {

class YamlTreeBuilder : public YamlEventSink {
 public:
  // With a `layout`, also records where the entries of a top-level mapping lie.
  YamlTreeBuilder(std::string_view text, const YamlPositions& positions,
                  YamlLayout* layout = nullptr);
  ~YamlTreeBuilder();
  YamlTreeBuilder(const YamlTreeBuilder&) = delete;
  YamlTreeBuilder& operator=(const YamlTreeBuilder&) = delete;

  // Consumes one event. False when the document is refused; take_error() then
  // says why, and no further event may be handed in.
  bool on_event(const YamlEvent& event) override;
  bool wants_offsets() const override { return layout_ != nullptr; }

  bool ok() const { return error_.empty(); }
  // The value of the stream once every event was handled (null for none).
  YamlValue take_root() { return std::move(root_); }
  std::string take_error() { return std::move(error_); }

  // `text` cut to a readable length for error texts.
  static std::string shortened(std::string_view text);

 private:
  struct Extent;
  struct Frame;
  struct Anchored;

  bool on_scalar(const YamlEvent& event);
  bool on_alias(const YamlEvent& event);
  bool on_collection_start(const YamlEvent& event, bool is_mapping);
  bool on_collection_end(const YamlEvent& event);
  void note_root_node(std::size_t start, bool block, bool empty);
  bool remember_anchor(std::string_view name, const YamlValue& value, const Extent& extent,
                       YamlMark mark);
  bool charge_copy(const Extent& extent, YamlMark mark);
  bool deliver(YamlValue value, const Extent& extent, YamlMark mark);
  bool check_new_key(Frame& frame, const YamlValue& key, YamlMark mark);
  bool fail_duplicate(const YamlValue& key, YamlMark mark);
  bool fail(std::string text, YamlMark mark);

  const YamlPositions& positions_;
  YamlLayout* layout_;
  std::size_t last_end_ = 0;  // end of the last scalar, alias or flow collection
  bool aliases_possible_;
  std::vector<Frame> frames_;
  std::unique_ptr<TextMap<Anchored>> anchors_;
  YamlValue root_;
  std::size_t documents_ = 0;
  std::size_t copied_nodes_ = 0;
  std::size_t copied_bytes_ = 0;
  std::string error_;
};

}  // namespace lorewood
