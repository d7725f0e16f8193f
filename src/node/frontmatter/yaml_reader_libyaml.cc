// The YAML reader over libyaml's event parser.
#include <yaml.h>

#include <algorithm>
#include <cstdio>

#include "node/frontmatter/yaml_libyaml.h"

namespace lorewood {
namespace {

// Owns a libyaml parser. ok_ records whether initialization succeeded, and the destructor deletes
// the parser only then. Copying is deleted so that one handle alone deletes the parser.
class ParserHandle {
 public:
  ParserHandle() { ok_ = yaml_parser_initialize(&parser_) != 0; }
  ~ParserHandle() {
    if (ok_) yaml_parser_delete(&parser_);
  }
  ParserHandle(const ParserHandle&) = delete;
  ParserHandle& operator=(const ParserHandle&) = delete;
  bool ok() const { return ok_; }
  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_;
  bool ok_ = false;
};

// Owns one parser event. A fresh handle in each loop iteration frees the event after it is
// handled, so the views taken from it last only while the sink handles it.
class EventHandle {
 public:
  EventHandle() = default;
  ~EventHandle() { yaml_event_delete(&event_); }
  EventHandle(const EventHandle&) = delete;
  EventHandle& operator=(const EventHandle&) = delete;
  yaml_event_t* get() { return &event_; }
  const yaml_event_t& operator*() const { return event_; }

 private:
  yaml_event_t event_{};
};

// A null pointer becomes an empty view, which is how a missing tag or anchor shows up as empty.
std::string_view view(const yaml_char_t* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// libyaml counts its marks' index in characters; events carry byte offsets.
// Marks arrive nearly in order, so the conversion walks forward from the last
// one (and restarts for the rare step back).
class ByteOffsets {
 public:
  explicit ByteOffsets(std::string_view text) : text_(text) {}

  // Maps a character index to a byte offset. It steps over UTF-8 sequences from the last position,
  // taking each length from the lead byte. Example: in "aéb" ('é' is two bytes), index 2 gives
  // byte 3 and index 3 then gives 4.
  std::size_t operator()(std::size_t char_index) {
    // An index before the last one restarts the walk from the start of the text.
    if (char_index < chars_) chars_ = bytes_ = 0;
    while (chars_ < char_index && bytes_ < text_.size()) {
      const unsigned char lead = static_cast<unsigned char>(text_[bytes_]);
      bytes_ += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      ++chars_;
    }
    // A sequence cut short at the end can step past the text, so the result is clamped to its
    // size.
    return std::min(bytes_, text_.size());
  }

 private:
  std::string_view text_;
  std::size_t chars_ = 0;
  std::size_t bytes_ = 0;
};

// The offset stays 0 here; translate fills it only for a sink that wants offsets.
YamlMark mark_of(const yaml_mark_t& mark) { return {mark.line, mark.column, 0}; }

YamlEvent::Style style_of(yaml_scalar_style_t style) {
  switch (style) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return YamlEvent::Style::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return YamlEvent::Style::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE: return YamlEvent::Style::Literal;
    case YAML_FOLDED_SCALAR_STYLE: return YamlEvent::Style::Folded;
    default: return YamlEvent::Style::Plain;
  }
}

// The event in the builder's form; false for events the builder ignores.
bool translate(const yaml_event_t& in, ByteOffsets* offsets, YamlEvent& out) {
  out.start = mark_of(in.start_mark);
  out.end = mark_of(in.end_mark);
  if (offsets) {
    // Start is converted before end, so the walk keeps moving forward within one event.
    out.start.offset = (*offsets)(in.start_mark.index);
    out.end.offset = (*offsets)(in.end_mark.index);
  }
  switch (in.type) {
    case YAML_DOCUMENT_START_EVENT: out.type = YamlEvent::Type::DocumentStart; return true;
    case YAML_SCALAR_EVENT:
      out.type = YamlEvent::Type::Scalar;
      out.tag = view(in.data.scalar.tag);
      out.anchor = view(in.data.scalar.anchor);
      // The scalar value uses libyaml's length rather than a terminating NUL, so a value holding
      // NUL characters keeps all of its text.
      out.text = {reinterpret_cast<const char*>(in.data.scalar.value), in.data.scalar.length};
      out.style = style_of(in.data.scalar.style);
      return true;
    case YAML_ALIAS_EVENT:
      out.type = YamlEvent::Type::Alias;
      out.text = view(in.data.alias.anchor);
      return true;
    case YAML_SEQUENCE_START_EVENT:
      out.type = YamlEvent::Type::SequenceStart;
      out.tag = view(in.data.sequence_start.tag);
      out.anchor = view(in.data.sequence_start.anchor);
      out.flow = in.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE;
      return true;
    case YAML_MAPPING_START_EVENT:
      out.type = YamlEvent::Type::MappingStart;
      out.tag = view(in.data.mapping_start.tag);
      out.anchor = view(in.data.mapping_start.anchor);
      out.flow = in.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
      return true;
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT: out.type = YamlEvent::Type::CollectionEnd; return true;
    // Stream start, document end and any other event types are not passed to the sink.
    default: return false;
  }
}

// Builds a one-line error text from the parser's failure, placed in the coordinates of the file
// through positions.
std::string parser_error(const yaml_parser_t& parser, const YamlPositions& positions) {
  const char* problem = parser.problem ? parser.problem : "unknown YAML error";
  switch (parser.error) {
    case YAML_MEMORY_ERROR: return "out of memory while reading YAML";
    case YAML_READER_ERROR: {
      std::string text = problem;
      // -1 means there is no offending byte or character; otherwise its code is appended in hex.
      if (parser.problem_value != -1) {
        char code[16];
        std::snprintf(code, sizeof code, " (#x%02X)", static_cast<unsigned>(parser.problem_value));
        text += code;
      }
      // Reader errors carry an offset rather than a mark, so the position comes from
      // position_of_offset.
      return text + positions.position_of_offset(parser.problem_offset);
    }
    default: {
      std::string text = problem + positions.position(mark_of(parser.problem_mark));
      // The context is appended with its own position, giving "problem at line L column C (context
      // at line L column C)".
      if (parser.context)
        text += std::string(" (") + parser.context +
                positions.position(mark_of(parser.context_mark)) + ")";
      return text;
    }
  }
}

}  // namespace

std::expected<void, std::string> read_yaml_events_libyaml(std::string_view text,
                                                          const YamlPositions& positions,
                                                          YamlEventSink& sink) {
  ParserHandle parser;
  // A failed initialization is reported as running out of memory.
  if (!parser.ok()) return std::unexpected(std::string("out of memory while reading YAML"));
  yaml_parser_set_input_string(parser.get(), reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  // The input encoding is fixed to UTF-8 rather than detected.
  yaml_parser_set_encoding(parser.get(), YAML_UTF8_ENCODING);
  ByteOffsets offsets(text);
  // A null pointer tells translate to skip the character-to-byte conversion.
  ByteOffsets* wanted = sink.wants_offsets() ? &offsets : nullptr;
  for (;;) {
    EventHandle event;
    if (!yaml_parser_parse(parser.get(), event.get()))
      return std::unexpected(parser_error(*parser.get(), positions));
    if ((*event).type == YAML_STREAM_END_EVENT) return {};
    YamlEvent translated;
    // A sink that stops the reading still gets a success result; the caller asks the sink why it
    // stopped, as yaml_reader.cc does with builder.ok().
    if (translate(*event, wanted, translated) && !sink.on_event(translated)) return {};
  }
}

}  // namespace lorewood
