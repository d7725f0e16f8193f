// yaml_probe: measures the YAML libraries behind the frontmatter reader and
// writer, for bench/yaml_compare.py.
//
//   yaml_probe read BACKEND      records on stdin: node file texts; prints one
//                                JSON line per text: {"ok": true, "value": ...}
//                                or {"ok": false, "error": "..."}
//   yaml_probe scan ROOT REPEAT  frames and reads the frontmatter of every .md
//                                file under ROOT with each backend in turn;
//                                prints {"files": N, "<backend>": [seconds...]}
//   yaml_probe emit              records on stdin: strings; prints one JSON
//                                line per string and writer with the text it
//                                writes for {k: string} and whether that text
//                                reads back as the same string
//
// A record is its byte length in decimal, a line feed, then the bytes.
// BACKEND is libyaml or libfyaml (the library's parser alone, under the same
// tree builder), or lorewood (this system's reader: libyaml, with the YAML
// 1.2 rewrites of node/frontmatter/yaml12_compat.h).
#include <libfyaml.h>
#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "libfyaml_events.h"
#include "node/frontmatter/yaml_libyaml.h"
#include "node/frontmatter/yaml_lookalikes.h"
#include "node/frontmatter/yaml_reader.h"
#include "node/frontmatter/yaml_tree_builder.h"
#include "node/frontmatter/yaml_writer.h"
#include "node/markdown_framing.h"
#include "node/yaml_value.h"

namespace lorewood {
namespace {

using Reader = std::expected<YamlValue, std::string> (*)(std::string_view);

// A library's parser alone, under the tree builder.
template <auto read_events>
std::expected<YamlValue, std::string> read_alone(std::string_view text) {
  // Positions over this text let both the event reader and the builder report where a failure is;
  // the builder is the sink that receives every event.
  YamlPositions positions(text, {});
  YamlTreeBuilder builder(text, positions);
  // A failure of the event reader itself is returned first; when it succeeds, the builder may
  // still have refused the events, so its error is checked before the root is taken.
  if (auto read = read_events(text, positions, builder); !read)
    return std::unexpected(read.error());
  if (!builder.ok()) return std::unexpected(builder.take_error());
  return builder.take_root();
}

// This system's reader.
std::expected<YamlValue, std::string> read_lorewood(std::string_view text) {
  return parse_yaml(text);
}

// Maps a backend name to its reader, or nullptr for any other name; main uses the null result to
// reject an unknown backend, and run_scan relies on all three names resolving.
Reader reader_named(std::string_view name) {
  if (name == "libyaml") return &read_alone<read_yaml_events_libyaml>;
  if (name == "libfyaml") return &read_alone<read_yaml_events_libfyaml>;
  if (name == "lorewood") return &read_lorewood;
  return nullptr;
}

std::expected<YamlValue, std::string> read_with(Reader reader, std::string_view text) {
  return reader(text);
}

// Reads one record: a decimal length line, then exactly that many bytes with no separator after
// them, so "3\nabc2\nde" yields "abc" and then "de". A non-numeric length makes std::stoul throw;
// end of input or a short read returns false.
bool next_record(std::string& out) {
  std::string length;
  if (!std::getline(std::cin, length)) return false;
  out.assign(std::stoul(length), '\0');
  std::cin.read(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(std::cin);
}

void json_string(std::string_view text, std::string& out) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// JSON of a value with tags removed; a mapping is {"pairs": [[key, value]...]}
// (keys need not be strings), a float that JSON lacks is {"float": ".nan"}.
void json_value(const YamlValue& tagged, std::string& out) {
  // Tags are dropped, so a tagged value prints like the value it wraps.
  const YamlValue& value = tagged.untagged();
  switch (value.kind()) {
    case YamlValue::Kind::Null: out += "null"; return;
    case YamlValue::Kind::Bool: out += value.as_bool() ? "true" : "false"; return;
    case YamlValue::Kind::Int: out += std::to_string(value.as_int()); return;
    case YamlValue::Kind::UInt: out += std::to_string(value.as_uint()); return;
    // A finite float is wrapped in an object so that 1.0 prints as {"float": 1} and stays distinct
    // from the integer 1; %.17g keeps every double bit, so 0.1 prints as 0.10000000000000001. A
    // NaN or infinity takes its YAML spelling as a string.
    case YamlValue::Kind::Float:
      if (std::isfinite(value.as_float())) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", value.as_float());
        out += "{\"float\": ";
        out += buffer;
        out += "}";
      } else {
        out += "{\"float\": \"" + format_yaml_float(value.as_float()) + "\"}";
      }
      return;
    case YamlValue::Kind::String: json_string(value.as_string(), out); return;
    case YamlValue::Kind::Sequence: {
      out += '[';
      bool first = true;
      for (const YamlValue& item : value.as_sequence()) {
        if (!first) out += ", ";
        first = false;
        json_value(item, out);
      }
      out += ']';
      return;
    }
    // Pairs are printed as a list, which keeps their order and allows keys that are not strings.
    case YamlValue::Kind::Mapping: {
      out += "{\"pairs\": [";
      bool first = true;
      for (const auto& [k, v] : value.as_mapping()) {
        if (!first) out += ", ";
        first = false;
        out += '[';
        json_value(k, out);
        out += ", ";
        json_value(v, out);
        out += ']';
      }
      out += "]}";
      return;
    }
    case YamlValue::Kind::Tagged: return;
  }
}

// Each record is a whole node file, split into frontmatter and body before reading; exactly one
// JSON line is printed per record, including records that are not framed or do not parse.
int run_read(Reader reader) {
  std::string text;
  while (next_record(text)) {
    std::string line;
    auto parts = split_markdown(text);
    if (!parts) {
      line = "{\"ok\": false, \"error\": \"not framed as frontmatter\"}";
    } else if (auto value = read_with(reader, parts->yaml); value) {
      line = "{\"ok\": true, \"value\": ";
      json_value(*value, line);
      line += "}";
    } else {
      line = "{\"ok\": false, \"error\": ";
      json_string(value.error(), line);
      line += "}";
    }
    std::cout << line << "\n";
  }
  return 0;
}

// Paths are sorted so every run reads the files in the same order. Each file is read whole in
// binary mode, and all reading finishes before any timing starts.
std::vector<std::string> load_markdown_files(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".md") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    texts.push_back(buffer.str());
  }
  return texts;
}

// Seconds to frame and read every text's frontmatter; -1 when one fails.
double time_scan(Reader reader, const std::vector<std::string>& texts) {
  // Framing and reading are timed together; the first failure stops the scan, so a failing backend
  // reports -1 rather than a partial time.
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& text : texts) {
    auto parts = split_markdown(text);
    if (!parts || !read_with(reader, parts->yaml)) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each repetition runs the three backends in turn, libyaml, libfyaml, then lorewood, so REPEAT 2
// gives each backend two timings taken in interleaved order.
int run_scan(const std::filesystem::path& root, int repeat) {
  const std::vector<std::string> texts = load_markdown_files(root);
  const char* names[] = {"libyaml", "libfyaml", "lorewood"};
  std::vector<double> seconds[3];
  for (int k = 0; k < repeat; ++k)
    for (int r = 0; r < 3; ++r) seconds[r].push_back(time_scan(reader_named(names[r]), texts));
  std::cout << "{\"files\": " << texts.size();
  for (int r = 0; r < 3; ++r) {
    std::cout << ", \"" << names[r] << "\": [";
    for (std::size_t k = 0; k < seconds[r].size(); ++k)
      std::cout << (k ? ", " : "") << seconds[r][k];
    std::cout << "]";
  }
  std::cout << "}\n";
  return 0;
}

// The style the frontmatter writer asks for: a literal block for text with
// line feeds, single quotes for text that would read as another kind of
// scalar, the library's choice otherwise.
bool wants_literal(std::string_view text) { return text.find('\n') != std::string_view::npos; }
// Text with a line feed is always written as a literal block and never quoted; otherwise it is
// quoted only when it would read as some other kind of scalar.
bool wants_quotes(std::string_view text) {
  return !wants_literal(text) && plain_reads_as_non_string(text);
}

// libyaml write handler: it appends the bytes to the string and returns 1 to report success.
int append_output(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

// Emits a one-pair block mapping, k: text, with an implicit document start so no "---" is written.
// A width of -1 turns off line wrapping, and unicode output writes non-ASCII characters as they
// are.
std::string emit_libyaml(std::string_view text) {
  yaml_emitter_t emitter;
  std::string out;
  yaml_emitter_initialize(&emitter);
  yaml_emitter_set_output(&emitter, append_output, &out);
  yaml_emitter_set_unicode(&emitter, 1);
  yaml_emitter_set_width(&emitter, -1);
  yaml_event_t event;
  yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
  // Once an emit fails, the && chain skips every later emit, and the function returns an empty
  // string instead of partial output.
  bool ok = yaml_emitter_emit(&emitter, &event);
  yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
  ok = ok && yaml_emitter_emit(&emitter, &event);
  yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
  ok = ok && yaml_emitter_emit(&emitter, &event);
  // The key and the value share one loop; the value is told apart by pointer identity with text,
  // so only the value gets a chosen style while the key "k" is always left to the library.
  for (std::string_view scalar : {std::string_view("k"), text}) {
    const bool value = scalar.data() == text.data();
    yaml_scalar_style_t style = value && wants_literal(text)  ? YAML_LITERAL_SCALAR_STYLE
                                : value && wants_quotes(text) ? YAML_SINGLE_QUOTED_SCALAR_STYLE
                                                              : YAML_ANY_SCALAR_STYLE;
    // No anchor or tag, with both implicit flags set, so a reader resolves the scalar from its
    // text and style alone.
    yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                 reinterpret_cast<yaml_char_t*>(const_cast<char*>(scalar.data())),
                                 static_cast<int>(scalar.size()), 1, 1, style);
    ok = ok && yaml_emitter_emit(&emitter, &event);
  }
  yaml_mapping_end_event_initialize(&event);
  ok = ok && yaml_emitter_emit(&emitter, &event);
  yaml_document_end_event_initialize(&event, 1);
  ok = ok && yaml_emitter_emit(&emitter, &event);
  yaml_stream_end_event_initialize(&event);
  ok = ok && yaml_emitter_emit(&emitter, &event);
  yaml_emitter_delete(&emitter);
  return ok ? out : std::string();
}

// Returning the full length tells libfyaml that every byte was taken.
int collect_fy_output(fy_emitter*, fy_emitter_write_type, const char* text, int length,
                      void* data) {
  static_cast<std::string*>(data)->append(text, static_cast<std::size_t>(length));
  return length;
}

// Block mode with indent 2, unbounded width and no "---" or "..." markers, so the output is
// comparable with libyaml's and fits the framing that run_emit adds.
std::string emit_libfyaml(std::string_view text) {
  std::string out;
  fy_emitter_cfg cfg{};
  cfg.flags =
      static_cast<fy_emitter_cfg_flags>(FYECF_MODE_BLOCK | FYECF_INDENT_2 | FYECF_WIDTH_INF |
                                        FYECF_DOC_START_MARK_OFF | FYECF_DOC_END_MARK_OFF);
  cfg.output = collect_fy_output;
  cfg.userdata = &out;
  fy_emitter* emitter = fy_emitter_create(&cfg);
  if (emitter == nullptr) return {};
  // An event the library failed to create counts as a failed emit, and the && chain stops at the
  // first failure; the emitter is destroyed either way.
  auto emit = [&](fy_event* event) { return event && fy_emit_event(emitter, event) == 0; };
  bool ok =
      emit(fy_emit_event_create(emitter, FYET_STREAM_START)) &&
      emit(fy_emit_event_create(emitter, FYET_DOCUMENT_START, 1, nullptr, nullptr)) &&
      emit(fy_emit_event_create(emitter, FYET_MAPPING_START, FYNS_BLOCK, nullptr, nullptr)) &&
      emit(fy_emit_event_create(emitter, FYET_SCALAR, FYSS_ANY, "k", FY_NT, nullptr, nullptr)) &&
      emit(fy_emit_event_create(emitter, FYET_SCALAR,
                                wants_literal(text)  ? FYSS_LITERAL
                                : wants_quotes(text) ? FYSS_SINGLE_QUOTED
                                                     : FYSS_ANY,
                                text.data(), text.size(), nullptr, nullptr)) &&
      emit(fy_emit_event_create(emitter, FYET_MAPPING_END)) &&
      emit(fy_emit_event_create(emitter, FYET_DOCUMENT_END, 1)) &&
      emit(fy_emit_event_create(emitter, FYET_STREAM_END));
  fy_emitter_destroy(emitter);
  return ok ? out : std::string();
}

// The system's own writer, given the same one-pair mapping; an empty string when it refuses the
// value.
std::string emit_lorewood(std::string_view text) {
  auto out = write_yaml(
      YamlValue::mapping({{YamlValue::string("k"), YamlValue::string(std::string(text))}}));
  return out ? *out : std::string();
}

// Prints three lines per input string, one per writer. Each writer's text is framed and read back
// with this system's reader, and reads_back is true only for a mapping of exactly one pair whose
// value equals the string; the key itself is not compared.
int run_emit() {
  std::string text;
  while (next_record(text)) {
    for (auto [name, emit] :
         {std::pair{"libyaml", &emit_libyaml}, std::pair{"libfyaml", &emit_libfyaml},
          std::pair{"lorewood", &emit_lorewood}}) {
      const std::string written = emit(text);
      // Read back through framing, as a node file would be.
      const std::string file = "---\n" + written + "---\n";
      bool same = false;
      if (auto parts = split_markdown(file)) {
        auto value = parse_yaml(parts->yaml);
        same = value && value->is_mapping() && value->as_mapping().size() == 1 &&
               value->as_mapping()[0].second == YamlValue::string(text);
      }
      std::string line = "{\"writer\": \"" + std::string(name) + "\", \"text\": ";
      json_string(written, line);
      line += ", \"reads_back\": ";
      line += same ? "true" : "false";
      line += "}";
      std::cout << line << "\n";
    }
  }
  return 0;
}

}  // namespace
}  // namespace lorewood

// Dispatches on the exact argument count and subcommand; anything else prints usage and exits with
// 2. A REPEAT that is not a number makes std::stoi throw.
int main(int argc, char** argv) {
  using namespace lorewood;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "read" && reader_named(args[1]))
    return run_read(reader_named(args[1]));
  if (args.size() == 3 && args[0] == "scan") return run_scan(args[1], std::stoi(args[2]));
  if (args.size() == 1 && args[0] == "emit") return run_emit();
  std::cerr << "usage: yaml_probe read libyaml|libfyaml|lorewood | scan ROOT REPEAT | emit\n";
  return 2;
}
