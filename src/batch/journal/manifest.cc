// The manifest's TOML form. Written by hand (the layout is fixed and tiny);
// read with toml++, which reports syntax errors and duplicate keys.
#include <toml++/toml.h>

#include <cstdio>
#include <exception>

#include "batch/journal.h"
#include "error/display_path.h"
#include "platform/toml_input.h"

namespace lorewood {
namespace {

// Every read error carries this prefix, so callers such as with_note can add the batch directory
// note to it.
LorewoodError parse_error(std::string text) {
  return LorewoodError::index("failed to parse batch journal: " + std::move(text));
}

// Appends `text` as a TOML basic string: quotes, backslashes and control
// characters escaped, everything else (valid UTF-8) kept as is.
void append_basic_string(std::string& out, std::string_view text) {
  // Example: the text a"b<TAB> becomes "a\"b\t" with the quotes. Bytes from 0x80 up pass through
  // unchanged, which is why callers check UTF-8 first.
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escape[8];
          // Eight bytes fit the six-character escape plus the terminating NUL.
          std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The UTF-8 check runs before anything is appended, so a rejected value adds no partial line.
// render_batch_journal then discards the whole text.
Status append_text_line(std::string& out, std::string_view key, std::string_view text) {
  if (!is_valid_utf8(text)) {
    return fail(LorewoodError::index("failed to serialize batch journal: " + std::string(key) +
                                     " " + display_path(std::filesystem::path(text)) +
                                     " is not valid UTF-8"));
  }
  out += key;
  out += " = ";
  append_basic_string(out, text);
  out += '\n';
  return {};
}

Status append_path_line(std::string& out, std::string_view key, const std::filesystem::path& p) {
  if (!is_valid_utf8(p.native()))
    return fail(LorewoodError::index("failed to serialize batch journal: path " + display_path(p) +
                                     " is not valid UTF-8"));
  return append_text_line(out, key, p.native());
}

// Keys follow the table header in a fixed order: relative_path, then either created_id alone or
// backup, length and crc32. Version 1 ignores created_id and always writes backup. An absent
// length or crc32 is written as 0.
Status append_snapshot(std::string& out, const JournalSnapshot& snapshot, std::uint8_t version) {
  out += "\n[[snapshots]]\n";
  LW_RETURN_IF_ERROR(append_path_line(out, "relative_path", snapshot.relative_path));
  if (version >= 2 && snapshot.created_id)
    return append_text_line(out, "created_id", *snapshot.created_id);
  LW_RETURN_IF_ERROR(append_path_line(out, "backup", snapshot.backup));
  if (version < 2) return {};
  out += "length = " + std::to_string(snapshot.length.value_or(0)) + "\n";
  out += "crc32 = " + std::to_string(snapshot.crc32.value_or(0)) + "\n";
  return {};
}

// A missing key and a key of the wrong type give different messages. The string is copied out of
// the table.
Result<std::string> required_text(const toml::table& table, std::string_view key) {
  const toml::node* value = table.get(key);
  if (!value) return fail(parse_error("missing field `" + std::string(key) + "`"));
  const auto* text = value->as_string();
  if (!text) return fail(parse_error("field `" + std::string(key) + "` must be a string"));
  return text->get();
}

// toml++ holds integers as signed 64-bit values. Negatives are rejected before the cast, so the
// cast never wraps, and max is inclusive. For example, crc32 = 4294967296 fails with "must be an
// integer from 0 to 4294967295".
Result<std::uint64_t> required_integer(const toml::table& table, std::string_view key,
                                       std::uint64_t max) {
  const toml::node* value = table.get(key);
  if (!value) return fail(parse_error("missing field `" + std::string(key) + "`"));
  const auto* number = value->as_integer();
  if (!number || number->get() < 0 || static_cast<std::uint64_t>(number->get()) > max) {
    return fail(parse_error("field `" + std::string(key) + "` must be an integer from 0 to " +
                            std::to_string(max)));
  }
  return static_cast<std::uint64_t>(number->get());
}

// Version 2: a backup with its length and checksum, or the id of a node the
// batch creates where nothing was.
Status read_v2_fields(const toml::table& table, JournalSnapshot& snapshot) {
  // The presence of created_id decides the form. Such an entry keeps backup empty and leaves
  // length and crc32 unset, which restore_snapshot relies on to choose removal.
  if (table.contains("created_id")) {
    if (table.contains("backup"))
      return fail(parse_error("a snapshot has either `backup` or `created_id`, not both"));
    LW_ASSIGN_OR_RETURN(snapshot.created_id, required_text(table, "created_id"));
    return {};
  }
  LW_ASSIGN_OR_RETURN(std::string backup, required_text(table, "backup"));
  snapshot.backup = std::move(backup);
  // Any non-negative TOML integer fits, so this bound only restates the int64 range.
  constexpr auto kMaxLength = static_cast<std::uint64_t>(INT64_MAX);
  LW_ASSIGN_OR_RETURN(snapshot.length, required_integer(table, "length", kMaxLength));
  LW_ASSIGN_OR_RETURN(std::uint64_t crc, required_integer(table, "crc32", UINT32_MAX));
  // The value is narrowed only after the bound check against UINT32_MAX, so no bits are lost.
  snapshot.crc32 = static_cast<std::uint32_t>(crc);
  return {};
}

Result<JournalSnapshot> read_snapshot(const toml::node& node, std::uint8_t version) {
  const toml::table* table = node.as_table();
  if (!table) return fail(parse_error("every entry of `snapshots` must be a table"));
  JournalSnapshot snapshot;
  LW_ASSIGN_OR_RETURN(std::string relative, required_text(*table, "relative_path"));
  snapshot.relative_path = std::move(relative);
  // Only version 2 reads the extra fields. Every other version, including unknown ones, is read in
  // the version 1 shape; read_manifest rejects unknown versions later.
  if (version == 2) {
    LW_RETURN_IF_ERROR(read_v2_fields(*table, snapshot));
    return snapshot;
  }
  LW_ASSIGN_OR_RETURN(std::string backup, required_text(*table, "backup"));
  snapshot.backup = std::move(backup);
  return snapshot;
}

Result<BatchJournal> read_journal(const toml::table& document) {
  BatchJournal journal;
  if (!document.get("version")) return fail(parse_error("missing field `version`"));
  LW_ASSIGN_OR_RETURN(std::uint64_t version, required_integer(document, "version", 255));
  // The 255 bound makes this narrowing lossless.
  journal.version = static_cast<std::uint8_t>(version);

  const toml::node* snapshots = document.get("snapshots");
  if (!snapshots) return fail(parse_error("missing field `snapshots`"));
  const toml::array* list = snapshots->as_array();
  if (!list) return fail(parse_error("field `snapshots` must be an array"));
  journal.snapshots.reserve(list->size());
  // The first bad entry fails the whole parse, so a journal is never returned half-read.
  for (const toml::node& entry : *list) {
    LW_ASSIGN_OR_RETURN(JournalSnapshot snapshot, read_snapshot(entry, journal.version));
    journal.snapshots.push_back(std::move(snapshot));
  }
  return journal;
}

}  // namespace

Result<std::string> render_batch_journal(const BatchJournal& journal) {
  std::string out = "version = " + std::to_string(journal.version) + "\n";
  // With no snapshots there would be no [[snapshots]] table, and the parser requires the key. For
  // example, an empty version 2 journal renders as "version = 2\nsnapshots = []\n".
  if (journal.snapshots.empty()) {
    out += "snapshots = []\n";
    return out;
  }
  // version is written before any table header, because keys that follow a [[snapshots]] header
  // belong to that table.
  for (const JournalSnapshot& snapshot : journal.snapshots)
    LW_RETURN_IF_ERROR(append_snapshot(out, snapshot, journal.version));
  return out;
}

Result<BatchJournal> parse_batch_journal(std::string_view text) {
  // A rejection from check_toml_input is reported with the same prefix as a syntax error, and
  // toml++ never sees that text.
  if (auto checked = check_toml_input(text); !checked) return fail(parse_error(checked.error()));
  try {
    toml::table document = toml::parse(text);
    return read_journal(document);
  } catch (const toml::parse_error& error) {
    const toml::source_position& at = error.source().begin;
    return fail(parse_error(std::string(error.description()) + " (line " + std::to_string(at.line) +
                            ", column " + std::to_string(at.column) + ")"));
  } catch (const std::exception& error) {
    // Any other exception from the parser still becomes a Status rather than escaping.
    return fail(parse_error(error.what()));
  }
}

}  // namespace lorewood
