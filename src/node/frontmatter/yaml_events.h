// YamlEvent: one parse event of a YAML reader, in the form this system's
// consumers take it (the tree builder and its layout), whichever parsing
// library produced it (libyaml in the product; the benchmarks compare others).
//
//   "k: !x [1]"  gives  DocumentStart, MappingStart, Scalar "k" (plain),
//                       SequenceStart tag "!x", Scalar "1" (plain),
//                       CollectionEnd, CollectionEnd
//
//   struct Counter : YamlEventSink {
//     bool on_event(const YamlEvent& e) override { ++count; return true; }
//     int count = 0;
//   } counter;
//   auto read = read_yaml_events_libyaml(text, YamlPositions(text, {}), counter);
//
// Views point into the parser's memory and are valid only while the event is
// being handled.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "node/frontmatter/yaml_reader.h"

namespace lorewood {

// A position in the parsed text: 0-based line, column in characters, and byte
// offset (0 for a sink that does not want offsets).
struct YamlMark {
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t offset = 0;
};

struct YamlEvent {
  enum class Type { DocumentStart, Scalar, Alias, SequenceStart, MappingStart, CollectionEnd };
  enum class Style { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

  Type type = Type::DocumentStart;
  // The resolved tag ("tag:yaml.org,2002:int", "!secret", "!" for the
  // non-specific tag); empty when the node has none.
  std::string_view tag;
  std::string_view anchor;  // empty when the node has none
  // A scalar's value, or the anchor name an alias refers to.
  std::string_view text;
  Style style = Style::Plain;  // how a scalar was written
  bool flow = false;           // a collection written in flow style ([...] or {...})
  YamlMark start;              // where the node (its properties included) starts
  YamlMark end;                // just after the node's last character
  // Where a scalar's content starts (after its properties; for a block scalar,
  // the line after its header). Set by the libfyaml reader only.
  std::size_t content_offset = 0;
};

// Receives the events of a stream in order.
class YamlEventSink {
 public:
  virtual ~YamlEventSink() = default;
  // False stops the reading (the sink keeps its own reason).
  virtual bool on_event(const YamlEvent& event) = 0;
  // Whether the marks' byte offsets are used; a reader whose library counts
  // in characters skips converting them when they are not.
  virtual bool wants_offsets() const { return true; }
};

// Turns marks of a text into the " at line L column C" of error texts, in the
// coordinates of the file the text was cut from.
class YamlPositions {
 public:
  YamlPositions(std::string_view text, YamlTextOrigin origin) : text_(text), origin_(origin) {}
  std::string position(YamlMark mark) const;
  std::string position_of_offset(std::size_t offset) const;

 private:
  std::string_view text_;
  YamlTextOrigin origin_;
};

}  // namespace lorewood
