/*
 * Turns configuration text into a LorewoodConfig: the input first passes check_toml_input, toml++
 * parses it into a table, and read_document walks the known sections through TableReader, which
 * looks up the keys of one table and builds every error message with the key's dotted name and
 * source position. Each read_* helper returns either its record or the first error text, and
 * callers pass that text up unchanged, so parsing stops at the first problem. Only keys the
 * readers ask for are ever looked at, which is why unknown keys at any level are ignored.
 */
#include "config/schema/parse_config.h"

#include <toml++/toml.h>

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "platform/toml_input.h"

namespace lorewood {
namespace {

using ParseResult = std::expected<void, std::string>;
template <typename T>
using Parsed = std::expected<T, std::string>;

// " (line L, column C)" for a known position, nothing otherwise.
std::string position_suffix(const toml::source_position& at) {
  if (at.line == 0) return {};
  return " (line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ")";
}

// Every parse error goes through here, so each message ends with the position where its node
// begins in the text.
std::unexpected<std::string> problem(std::string text, const toml::node& where) {
  return std::unexpected(std::move(text) + position_suffix(where.source().begin));
}

// Names a node's type for the "found ..." part of messages; none has no name of its own and falls
// to "nothing", as would any value outside the enumerators.
std::string_view type_name(toml::node_type type) {
  switch (type) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "date-time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

// One table being read, with the dotted name it has in the document.
class TableReader {
 public:
  // Keeps only a reference to the table, so the reader must not outlive the parsed document; the
  // name is empty only for the document root.
  TableReader(const toml::table& table, std::string name) : table_(table), name_(std::move(name)) {}

  const toml::table& table() const { return table_; }

  // Builds the dotted name used in messages: with name "lakehouse.cache" and key "ttl_secs" it
  // gives "lakehouse.cache.ttl_secs", and at the root just the key itself.
  std::string key_name(std::string_view key) const {
    return name_.empty() ? std::string(key) : name_ + "." + std::string(key);
  }

  const toml::node* find(std::string_view key) const { return table_.get(key); }

  // A missing key has no node of its own, so the error points at the start of the enclosing table
  // and names it, e.g. "missing required key `uri` in `lakehouse.remote_sources[0]`"; at the root
  // the "in" part is left out.
  Parsed<const toml::node*> require(std::string_view key) const {
    const toml::node* node = find(key);
    if (node == nullptr) {
      std::string text = "missing required key `" + std::string(key) + "`";
      if (!name_.empty()) text += " in `" + name_ + "`";
      return problem(std::move(text), table_);
    }
    return node;
  }

  // Shared type-mismatch message, positioned at the offending node, e.g. "key `storage.root_path`
  // must be a string, found integer".
  std::unexpected<std::string> wrong_type(std::string_view key, const toml::node& node,
                                          std::string_view expected) const {
    return problem("key `" + key_name(key) + "` must be " + std::string(expected) + ", found " +
                       std::string(type_name(node.type())),
                   node);
  }

  Parsed<std::string> required_string(std::string_view key) const {
    auto node = require(key);
    if (!node) return std::unexpected(std::move(node.error()));
    const toml::value<std::string>* value = (*node)->as_string();
    if (value == nullptr) return wrong_type(key, **node, "a string");
    return value->get();
  }

  // Absent keys give nullopt; present ones must be non-negative integers.
  Parsed<std::optional<std::uint64_t>> optional_unsigned(std::string_view key) const {
    const toml::node* node = find(key);
    if (node == nullptr) return std::nullopt;
    // TOML integers are signed 64-bit, so the value is read as int64 and a negative one such as -5
    // is refused with "must be an unsigned integer, found -5" before the cast below could turn it
    // into a huge unsigned value.
    const toml::value<std::int64_t>* value = node->as_integer();
    if (value == nullptr) return wrong_type(key, *node, "an unsigned integer");
    if (value->get() < 0)
      return problem("key `" + key_name(key) + "` must be an unsigned integer, found " +
                         std::to_string(value->get()),
                     *node);
    // Only reached for values of 0 and up, so the conversion keeps the value exactly.
    return static_cast<std::uint64_t>(value->get());
  }

  // nullptr when absent; a present key must hold a table.
  Parsed<const toml::table*> optional_table(std::string_view key) const {
    const toml::node* node = find(key);
    if (node == nullptr) return nullptr;
    const toml::table* table = node->as_table();
    if (table == nullptr) return wrong_type(key, *node, "a table");
    return table;
  }

  Parsed<const toml::table*> required_table(std::string_view key) const {
    auto node = require(key);
    if (!node) return std::unexpected(std::move(node.error()));
    const toml::table* table = (*node)->as_table();
    if (table == nullptr) return wrong_type(key, **node, "a table");
    return table;
  }

  // Absent keys give nullopt; present ones must be strings.
  Parsed<std::optional<std::string>> optional_string(std::string_view key) const {
    const toml::node* node = find(key);
    if (node == nullptr) return std::nullopt;
    const toml::value<std::string>* value = node->as_string();
    if (value == nullptr) return wrong_type(key, *node, "a string");
    return value->get();
  }

  // Absent keys give nullopt; present ones must be booleans.
  Parsed<std::optional<bool>> optional_bool(std::string_view key) const {
    const toml::node* node = find(key);
    if (node == nullptr) return std::nullopt;
    const toml::value<bool>* value = node->as_boolean();
    if (value == nullptr) return wrong_type(key, *node, "a boolean");
    return value->get();
  }

  // Absent keys give nullopt; present ones must be arrays of strings.
  Parsed<std::optional<std::vector<std::string>>> optional_strings(std::string_view key) const {
    const toml::node* node = find(key);
    if (node == nullptr) return std::nullopt;
    const toml::array* list = node->as_array();
    if (list == nullptr) return wrong_type(key, *node, "an array of strings");
    std::vector<std::string> items;
    // Each element is checked; the first non-string stops the read, and the message points at that
    // element rather than at the array.
    for (const toml::node& item : *list) {
      const toml::value<std::string>* text = item.as_string();
      if (text == nullptr) return wrong_type(key, item, "an array of strings");
      items.push_back(text->get());
    }
    return items;
  }

  // The value of `key` among `names` (exact, case-sensitive), as its position;
  // nullopt when the key is absent.
  template <std::size_t N>
  Parsed<std::optional<std::size_t>> optional_choice(
      std::string_view key, const std::array<std::string_view, N>& names) const {
    // Presence is checked first so an absent key gives nullopt, while a present one goes through
    // every check and message of required_choice.
    if (find(key) == nullptr) return std::nullopt;
    auto choice = required_choice(key, names);
    if (!choice) return std::unexpected(std::move(choice.error()));
    return *choice;
  }

  // The value of `key` among `names` (exact, case-sensitive), as its position.
  template <std::size_t N>
  Parsed<std::size_t> required_choice(std::string_view key,
                                      const std::array<std::string_view, N>& names) const {
    auto node = require(key);
    if (!node) return std::unexpected(std::move(node.error()));
    const toml::value<std::string>* value = (*node)->as_string();
    if (value == nullptr) return wrong_type(key, **node, "a string");
    // Returns the position in names, so callers map 0, 1, ... back to their enum by that position.
    for (std::size_t i = 0; i < N; ++i)
      if (value->get() == names[i]) return i;
    // Lists the allowed values for the message, the last pair joined by " or ": two names give
    // "\"local\" or \"lakehouse\"", three give "\"x\", \"y\" or \"z\"".
    std::string expected;
    for (std::size_t i = 0; i < N; ++i) {
      if (i != 0) expected += i + 1 == N ? " or " : ", ";
      expected += "\"" + std::string(names[i]) + "\"";
    }
    return problem("key `" + key_name(key) + "` has unknown value \"" + value->get() +
                       "\", expected " + expected,
                   **node);
  }

 private:
  const toml::table& table_;
  std::string name_;
};

Parsed<StorageConfig> read_storage(const TableReader& reader) {
  StorageConfig storage;
  // The order of names must match the mapping below: position 0 is local, anything else lakehouse.
  auto mode = reader.required_choice("mode", std::array<std::string_view, 2>{"local", "lakehouse"});
  if (!mode) return std::unexpected(std::move(mode.error()));
  storage.mode = *mode == 0 ? StorageMode::Local : StorageMode::Lakehouse;
  auto root = reader.required_string("root_path");
  if (!root) return std::unexpected(std::move(root.error()));
  storage.root_path = std::move(*root);
  return storage;
}

Parsed<RemoteSource> read_remote_source(const TableReader& reader) {
  RemoteSource source;
  auto uri = reader.required_string("uri");
  if (!uri) return std::unexpected(std::move(uri.error()));
  source.uri = std::move(*uri);
  auto format = reader.required_string("format");
  if (!format) return std::unexpected(std::move(format.error()));
  source.format = std::move(*format);
  return source;
}

Parsed<std::vector<RemoteSource>> read_remote_sources(const TableReader& lakehouse) {
  auto node = lakehouse.require("remote_sources");
  if (!node) return std::unexpected(std::move(node.error()));
  const toml::array* list = (*node)->as_array();
  if (list == nullptr) return lakehouse.wrong_type("remote_sources", **node, "an array of tables");
  std::vector<RemoteSource> sources;
  sources.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::node& entry = *list->get(i);
    // Each entry gets its own reader named like "lakehouse.remote_sources[2]", so a missing or
    // mistyped uri or format is reported with the entry's index.
    std::string name = lakehouse.key_name("remote_sources") + "[" + std::to_string(i) + "]";
    const toml::table* table = entry.as_table();
    if (table == nullptr)
      return problem(
          "`" + name + "` must be a table, found " + std::string(type_name(entry.type())), entry);
    auto source = read_remote_source(TableReader(*table, std::move(name)));
    if (!source) return std::unexpected(std::move(source.error()));
    sources.push_back(std::move(*source));
  }
  return sources;
}

Parsed<LakehouseCacheConfig> read_cache(const TableReader& reader) {
  LakehouseCacheConfig cache;
  auto ttl = reader.optional_unsigned("ttl_secs");
  if (!ttl) return std::unexpected(std::move(ttl.error()));
  // Absent keys leave the defaults of LakehouseCacheConfig (300 seconds, 10 MiB); an explicit 0 is
  // stored as given.
  if (*ttl) cache.ttl_secs = **ttl;
  auto max_bytes = reader.optional_unsigned("max_bytes");
  if (!max_bytes) return std::unexpected(std::move(max_bytes.error()));
  if (*max_bytes) cache.max_bytes = **max_bytes;
  return cache;
}

Parsed<LakehouseConfig> read_lakehouse(const TableReader& reader) {
  LakehouseConfig lakehouse;
  auto sources = read_remote_sources(reader);
  if (!sources) return std::unexpected(std::move(sources.error()));
  lakehouse.remote_sources = std::move(*sources);
  // Without a cache table the optional stays empty and cache_or_default supplies the defaults
  // later; with one, its reader is named through key_name, so messages read
  // "lakehouse.cache.ttl_secs".
  auto cache_table = reader.optional_table("cache");
  if (!cache_table) return std::unexpected(std::move(cache_table.error()));
  if (*cache_table != nullptr) {
    auto cache = read_cache(TableReader(**cache_table, reader.key_name("cache")));
    if (!cache) return std::unexpected(std::move(cache.error()));
    lakehouse.cache = *cache;
  }
  return lakehouse;
}

Parsed<SyncConfig> read_sync(const TableReader& reader) {
  SyncConfig sync;
  auto role = reader.required_choice("role", std::array<std::string_view, 2>{"leader", "follower"});
  if (!role) return std::unexpected(std::move(role.error()));
  sync.role = *role == 0 ? SyncRole::Leader : SyncRole::Follower;
  auto url = reader.required_string("remote_url");
  if (!url) return std::unexpected(std::move(url.error()));
  sync.remote_url = std::move(*url);
  return sync;
}

// An option of [index] spelled by name; `from_name` maps the name back.
template <typename T, std::size_t N, typename FromName>
ParseResult read_named(const TableReader& reader, std::string_view key,
                       const std::array<std::string_view, N>& names, FromName from_name, T& out) {
  auto choice = reader.optional_choice(key, names);
  if (!choice) return std::unexpected(std::move(choice.error()));
  // from_name is handed a name taken from names and its result is dereferenced unchecked, so it
  // must accept every listed name; an absent key leaves out untouched, keeping the value chosen by
  // mode.
  if (*choice) out = *from_name(names[**choice]);
  return {};
}

Parsed<IndexOptions> read_index(const TableReader& reader) {
  auto mode = reader.optional_choice("mode", std::array<std::string_view, 2>{"strict", "vault"});
  if (!mode) return std::unexpected(std::move(mode.error()));
  // mode is read before every other key because it chooses the starting options: "vault" starts
  // from IndexOptions::vault(), absent or "strict" from the default options, and the keys below
  // then override single fields.
  IndexOptions index = mode->value_or(0) == 1 ? IndexOptions::vault() : IndexOptions{};
  ParseResult read =
      read_named(reader, "ids", std::array<std::string_view, 2>{"auto", "frontmatter"},
                 id_source_from_name, index.ids);
  // Each named option is read only if the previous one succeeded, so read ends up holding the
  // first error and later keys are not examined.
  if (read)
    read = read_named(reader, "on_invalid", std::array<std::string_view, 2>{"skip", "fail"},
                      invalid_files_from_name, index.on_invalid);
  if (read)
    read = read_named(reader, "links", std::array<std::string_view, 2>{"obsidian", "strict"},
                      link_style_from_name, index.links);
  if (!read) return std::unexpected(std::move(read.error()));
  auto default_type = reader.optional_string("default_type");
  if (!default_type) return std::unexpected(std::move(default_type.error()));
  if (*default_type) index.default_type = std::move(**default_type);
  auto exclude = reader.optional_strings("exclude");
  if (!exclude) return std::unexpected(std::move(exclude.error()));
  if (*exclude) index.exclude = std::move(**exclude);
  auto snapshot = reader.optional_bool("snapshot");
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  // Unlike the other keys, snapshot is always assigned: when absent it becomes false, whatever the
  // starting options held.
  index.snapshot = snapshot->value_or(false);
  return index;
}

// The root reader has an empty name, so top-level keys appear bare in messages, while each
// section's reader is named after its table.
Parsed<LorewoodConfig> read_document(const toml::table& document) {
  TableReader root(document, "");
  LorewoodConfig config;

  // Only [storage] is required; lakehouse and sync stay unset and index keeps its defaults when
  // absent, but any of them present with a non-table value is an error.
  auto storage_table = root.required_table("storage");
  if (!storage_table) return std::unexpected(std::move(storage_table.error()));
  auto storage = read_storage(TableReader(**storage_table, "storage"));
  if (!storage) return std::unexpected(std::move(storage.error()));
  config.storage = std::move(*storage);

  auto lakehouse_table = root.optional_table("lakehouse");
  if (!lakehouse_table) return std::unexpected(std::move(lakehouse_table.error()));
  if (*lakehouse_table != nullptr) {
    auto lakehouse = read_lakehouse(TableReader(**lakehouse_table, "lakehouse"));
    if (!lakehouse) return std::unexpected(std::move(lakehouse.error()));
    config.lakehouse = std::move(*lakehouse);
  }

  auto sync_table = root.optional_table("sync");
  if (!sync_table) return std::unexpected(std::move(sync_table.error()));
  if (*sync_table != nullptr) {
    auto sync = read_sync(TableReader(**sync_table, "sync"));
    if (!sync) return std::unexpected(std::move(sync.error()));
    config.sync = std::move(*sync);
  }

  auto index_table = root.optional_table("index");
  if (!index_table) return std::unexpected(std::move(index_table.error()));
  if (*index_table != nullptr) {
    auto index = read_index(TableReader(**index_table, "index"));
    if (!index) return std::unexpected(std::move(index.error()));
    config.index = std::move(*index);
  }
  return config;
}

}  // namespace

std::expected<LorewoodConfig, std::string> parse_config_text(std::string_view text) {
  // The pre-parse check runs first and its message is returned unchanged, so toml++ never sees
  // input that check rejects.
  if (auto checked = check_toml_input(text); !checked) return std::unexpected(checked.error());
  try {
    // Syntax errors arrive as toml::parse_error, caught below and reported with their description
    // and start position.
    toml::table document = toml::parse(text);
    return read_document(document);
  } catch (const toml::parse_error& error) {
    return std::unexpected(std::string(error.description()) +
                           position_suffix(error.source().begin));
  } catch (const std::exception& error) {
    // Any other standard exception thrown while parsing or reading, such as an allocation failure,
    // becomes its what() text instead of leaving the function.
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace lorewood
