// The events of a YAML text as libfyaml's parser reads them, for the
// comparison of parsing libraries (the product reads with libyaml).
#include <libfyaml.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "error/display_path.h"
#include "libfyaml_events.h"
#include "platform/unicode_text.h"

namespace lorewood {
namespace {

// The library parses the YAML 1.2 grammar; it reports nothing by itself (the
// first collected error becomes the failure text), and nesting is bounded by
// the tree builder rather than by the library's own, lower, limit.
constexpr unsigned kParseFlags = FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE |
                                 FYPCF_DISABLE_DEPTH_LIMIT | FYPCF_ALLOW_DUPLICATE_KEYS;

void discard_diagnostic(struct fy_diag*, void*, const char*, size_t) {}

struct DiagDeleter {
  void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};
struct ParserDeleter {
  void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};

std::unique_ptr<fy_diag, DiagDeleter> make_diag() {
  fy_diag_cfg cfg;
  fy_diag_cfg_default(&cfg);
  cfg.fp = nullptr;
  cfg.output_fn = discard_diagnostic;
  std::unique_ptr<fy_diag, DiagDeleter> diag(fy_diag_create(&cfg));
  if (diag) fy_diag_set_collect_errors(diag.get(), true);
  return diag;
}

// An event handed back to the parser when it goes out of scope.
class EventHandle {
 public:
  EventHandle(fy_parser* parser, fy_event* event) : parser_(parser), event_(event) {}
  ~EventHandle() {
    if (event_) fy_parser_event_free(parser_, event_);
  }
  EventHandle(const EventHandle&) = delete;
  EventHandle& operator=(const EventHandle&) = delete;
  fy_event* get() const { return event_; }

 private:
  fy_parser* parser_;
  fy_event* event_;
};

std::string_view token_text(fy_token* token) {
  if (token == nullptr) return {};
  std::size_t length = 0;
  const char* text = fy_token_get_text(token, &length);
  return text ? std::string_view(text, length) : std::string_view();
}

YamlMark mark_of(const fy_mark& mark) {
  return {static_cast<std::size_t>(std::max(mark.line, 0)),
          static_cast<std::size_t>(std::max(mark.column, 0)), mark.input_pos};
}

// Where a node starts: its first property (anchor or tag) or its content. The
// library marks a quoted scalar after its opening quote, an alias after its
// '*' and an anchor after its '&'; each starts one character earlier.
YamlMark node_mark(fy_event* event, YamlMark fallback) {
  const fy_mark* content = fy_event_start_mark(event);
  std::optional<YamlMark> start;
  if (content) {
    start = mark_of(*content);
    fy_token* value = event->type == FYET_SCALAR ? event->scalar.value : nullptr;
    const bool quoted = value && (fy_token_scalar_style(value) == FYSS_SINGLE_QUOTED ||
                                  fy_token_scalar_style(value) == FYSS_DOUBLE_QUOTED);
    if ((quoted || event->type == FYET_ALIAS) && start->column > 0) {
      --start->column;
      --start->offset;
    }
  }
  if (fy_token* anchor = fy_event_get_anchor_token(event)) {
    // Marked after its '&'.
    if (const fy_mark* mark = fy_token_start_mark(anchor); mark && mark->input_pos > 0) {
      YamlMark at = mark_of(*mark);
      --at.offset;
      if (at.column > 0) --at.column;
      if (!start || at.offset < start->offset) start = at;
    }
  }
  if (fy_token* tag = fy_event_get_tag_token(event)) {
    const fy_mark* mark = fy_token_start_mark(tag);
    if (mark && (!start || mark->input_pos < start->offset)) start = mark_of(*mark);
  }
  return start.value_or(fallback);
}

YamlEvent::Style style_of(fy_scalar_style style) {
  switch (style) {
    case FYSS_SINGLE_QUOTED: return YamlEvent::Style::SingleQuoted;
    case FYSS_DOUBLE_QUOTED: return YamlEvent::Style::DoubleQuoted;
    case FYSS_LITERAL: return YamlEvent::Style::Literal;
    case FYSS_FOLDED: return YamlEvent::Style::Folded;
    default: return YamlEvent::Style::Plain;
  }
}

// The event in the builder's form; false for events the builder ignores. An
// event without marks (an empty node) sits at `last`, the previous event's end.
bool translate(fy_event* in, YamlMark last, YamlEvent& out) {
  out.start = node_mark(in, last);
  const fy_mark* end = fy_event_end_mark(in);
  out.end = end ? mark_of(*end) : out.start;
  switch (in->type) {
    case FYET_DOCUMENT_START: out.type = YamlEvent::Type::DocumentStart; return true;
    case FYET_SCALAR:
      out.type = YamlEvent::Type::Scalar;
      out.tag = token_text(in->scalar.tag);
      out.anchor = token_text(in->scalar.anchor);
      out.text = token_text(in->scalar.value);
      // An empty node has no value token: a plain empty scalar.
      out.style = in->scalar.value ? style_of(fy_token_scalar_style(in->scalar.value))
                                   : YamlEvent::Style::Plain;
      // As at its start, the library marks a quoted scalar's end inside the quote.
      if (out.style == YamlEvent::Style::SingleQuoted ||
          out.style == YamlEvent::Style::DoubleQuoted) {
        ++out.end.column;
        ++out.end.offset;
      }
      return true;
    case FYET_ALIAS:
      out.type = YamlEvent::Type::Alias;
      out.text = token_text(in->alias.anchor);
      return true;
    case FYET_SEQUENCE_START:
      out.type = YamlEvent::Type::SequenceStart;
      out.tag = token_text(in->sequence_start.tag);
      out.anchor = token_text(in->sequence_start.anchor);
      out.flow = fy_event_get_node_style(in) == FYNS_FLOW;
      return true;
    case FYET_MAPPING_START:
      out.type = YamlEvent::Type::MappingStart;
      out.tag = token_text(in->mapping_start.tag);
      out.anchor = token_text(in->mapping_start.anchor);
      out.flow = fy_event_get_node_style(in) == FYNS_FLOW;
      return true;
    case FYET_SEQUENCE_END:
    case FYET_MAPPING_END: out.type = YamlEvent::Type::CollectionEnd; return true;
    default: return false;
  }
}

// The first error the parser collected, with its position (the library
// counts lines and columns of errors from 1).
std::string parser_error(fy_diag* diag, const YamlPositions& positions) {
  void* iterator = nullptr;
  fy_diag_error* error = diag ? fy_diag_errors_iterate(diag, &iterator) : nullptr;
  if (error == nullptr) return "invalid YAML";
  YamlMark mark{static_cast<std::size_t>(std::max(error->line - 1, 0)),
                static_cast<std::size_t>(std::max(error->column - 1, 0))};
  return std::string(error->msg ? error->msg : "invalid YAML") + positions.position(mark);
}

// YAML text may hold only printable characters (and tab, line feed, carriage
// return); the library does not check this. Returns the failure text, or an
// empty one when every character is allowed.
std::string check_characters(std::string_view text, const YamlPositions& positions) {
  if (!is_valid_utf8(text)) return "text is not valid UTF-8";
  for (std::size_t offset = 0; offset < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[offset]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++offset;
      continue;
    }
    const std::size_t start = offset;
    const char32_t c = decode_utf8_at(text, offset);
    const bool allowed = c == '\t' || c == '\n' || c == '\r' || c == 0x85 ||
                         (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
    if (!allowed) {
      char code[16];
      std::snprintf(code, sizeof code, " (#x%02X)", static_cast<unsigned>(c));
      return "control characters are not allowed" + std::string(code) +
             positions.position_of_offset(start);
    }
  }
  return {};
}

}  // namespace

std::expected<void, std::string> read_yaml_events_libfyaml(std::string_view text,
                                                           const YamlPositions& positions,
                                                           YamlEventSink& sink) {
  if (std::string refused = check_characters(text, positions); !refused.empty())
    return std::unexpected(std::move(refused));
  auto diag = make_diag();
  fy_parse_cfg cfg{};
  cfg.flags = static_cast<fy_parse_cfg_flags>(kParseFlags);
  cfg.diag = diag.get();
  std::unique_ptr<fy_parser, ParserDeleter> parser(fy_parser_create(&cfg));
  if (!diag || !parser || fy_parser_set_string(parser.get(), text.data(), text.size()) != 0)
    return std::unexpected(std::string("out of memory while reading YAML"));
  YamlMark last;
  for (;;) {
    EventHandle event(parser.get(), fy_parser_parse(parser.get()));
    if (event.get() == nullptr) {
      if (fy_parser_get_stream_error(parser.get()))
        return std::unexpected(parser_error(diag.get(), positions));
      return {};
    }
    if (event.get()->type == FYET_STREAM_END) return {};
    YamlEvent translated;
    if (!translate(event.get(), last, translated)) continue;
    last = translated.end;
    if (!sink.on_event(translated)) return {};
  }
}

}  // namespace lorewood
