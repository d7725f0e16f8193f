// IndexOptions: how an index reads its graph root, chosen when it is opened.
//
//   IndexOptions options;                       // the defaults: strict mode
//   Result<GraphIndex> index = GraphIndex::open("notes", options);
//
//   IndexOptions vault = IndexOptions::vault(); // notes as people keep them
//   vault.exclude = {"templates", "*.excalidraw.md"};
//   if (auto bad = validate_index_options(vault); !bad) ...   // a clear text
//
// The defaults give the strict behaviour of `open_index`: every `.md` file must
// be a valid node file, and the first one that is not fails the open. Every
// option beyond the defaults is opt-in; an index keeps its options for its
// whole life (rescans and mutations honour them). The options are independent
// of each other; `vault()` is the set a folder of notes written by people
// needs (ids from paths, a default type, broken files listed instead of fatal,
// links as note apps resolve them, dot folders left out).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorewood {

// Where a node's id comes from.
enum class IdSource : std::uint8_t {
  Frontmatter,  // "frontmatter": the `id` key, required
  Auto,         // "auto": the `id` key when it is a non-empty string, else the path
};

// What a scan does with a file that cannot be read or parsed (or whose id is
// already taken).
enum class InvalidFiles : std::uint8_t {
  Fail,  // "fail": the scan fails with the first such file's error
  Skip,  // "skip": the file is left out and listed among the index's problems
};

// How link texts name nodes.
enum class LinkStyle : std::uint8_t {
  Strict,    // "strict": [[wikilinks]] and frontmatter links, by exact id or file stem
  Obsidian,  // "obsidian": as note apps resolve them (see graph/link_resolver.h)
};

struct IndexOptions {
  IdSource ids = IdSource::Frontmatter;
  // The type of a node whose file gives none; absent: `type` is required.
  std::optional<std::string> default_type;
  InvalidFiles on_invalid = InvalidFiles::Fail;
  LinkStyle links = LinkStyle::Strict;
  // Leave out every file and folder whose name starts with a dot.
  bool exclude_hidden = false;
  // Glob patterns of paths to leave out (index/options/path_glob.h).
  std::vector<std::string> exclude;

  // The options of a vault: ids "auto", default type "note", on_invalid
  // "skip", links "obsidian", dot names excluded, no patterns.
  static IndexOptions vault();

  // Whether files are read leniently (a file may lack frontmatter, id or type).
  bool lenient() const { return ids == IdSource::Auto || default_type.has_value(); }

  // The language of the words that recall indexes: a Snowball stemmer name
  // ("english", "french", "german", ... or the ISO 639 code) or "none" for no
  // stemming. Only English has stop words. `open` refuses a language that the
  // stemmer library does not know.
  std::string language = "english";

  // Keep a snapshot of the index under the root's state directory: an open
  // reads it and checks it file by file against the tree instead of reading
  // every file, and writes it after a scan (see GraphIndex::save_snapshot).
  // Off by default: then an open writes nothing.
  bool snapshot = false;

  bool operator==(const IndexOptions&) const = default;
};

// The option values by name, as the Python layer and the configuration file
// spell them; nullopt for any other text (exact, lower case).
std::optional<IdSource> id_source_from_name(std::string_view name);
std::optional<InvalidFiles> invalid_files_from_name(std::string_view name);
std::optional<LinkStyle> link_style_from_name(std::string_view name);
std::string_view id_source_name(IdSource value);
std::string_view invalid_files_name(InvalidFiles value);
std::string_view link_style_name(LinkStyle value);

// "ids must be 'auto' or 'frontmatter', got \"x\"": the message for an
// unknown option value, the same wherever the value comes from.
std::string unknown_option_value(std::string_view option, std::string_view got);

// Checks what the types cannot: a default type that is blank, and exclude
// patterns that are not valid globs. The text names the option and the value.
std::expected<void, std::string> validate_index_options(const IndexOptions& options);

}  // namespace lorewood
