/*
 * Resolves link texts and link targets against LinkTables, for strict and obsidian links. Strict
 * resolve tries the id table, then the name table. Obsidian resolve switches on the target's base
 * to by_name or by_path. These normalise the key with join_path and keep the candidates, found
 * under the key's last part, whose folded paths fit. Lookups by id, name and attachment name go
 * through find_id, for_each_named and for_each_attachment, which push keys onto the caller's list
 * when one was given.
 */
#include "graph/links/link_lookup.h"

#include "graph/links/nearest_path.h"
#include "index/graph_index.h"

namespace lorewood {
namespace {

constexpr std::string_view kMd = ".md";

std::string_view last_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view without_md(std::string_view path) {
  // The size test keeps a bare ".md" whole instead of leaving an empty name: "a.md" becomes "a",
  // ".md" stays ".md".
  if (path.size() > kMd.size() && path.ends_with(kMd)) path.remove_suffix(kMd.size());
  return path;
}

// Whether `path` is `tail` or ends with "/" and `tail`.
bool has_path_tail(std::string_view path, std::string_view tail) {
  if (!path.ends_with(tail)) return false;
  // The character before the tail must be a slash: "x/dir/note" has the tail "dir/note",
  // "xdir/note" does not.
  return path.size() == tail.size() || path[path.size() - tail.size() - 1] == '/';
}

// `folder` joined with `path`, "." and ".." applied; nullopt when ".." leaves
// the root. A path ending in "/", "." or ".." keeps a final "/" (a folder).
std::optional<std::string> join_path(std::string_view folder, std::string_view path) {
  std::vector<std::string_view> parts;
  bool is_folder = false;
  // Each part overwrites is_folder, so only the last part of `path` decides it: folder "a/b" with
  // "../c.md" gives "a/c.md", with "../" gives "a/", and with an empty path gives "a/b/".
  auto walk = [&](std::string_view text) -> bool {
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = text.find('/', start);
      const std::string_view part = text.substr(
          start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
      is_folder = part.empty() || part == "." || part == "..";
      if (part == "..") {
        // A ".." with nothing left to drop climbs above the root, as folder "" with "../x" does,
        // and the whole join fails.
        if (parts.empty()) return false;
        parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      if (slash == std::string_view::npos) return true;
      start = slash + 1;
    }
  };
  if (!walk(folder) || !walk(path)) return std::nullopt;
  std::string joined;
  for (std::string_view part : parts) {
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  if (is_folder && !joined.empty()) joined += '/';
  return joined;
}

// Keeps the preferred of the candidates it is shown (graph/links/nearest_path.h).
template <typename T>
class Nearest {
 public:
  explicit Nearest(std::string_view from) : from_(from) {}
  void offer(T value, std::string_view path) {
    // The first offer is always kept; a later one replaces it only when prefer_path ranks its path
    // above the kept one. The path is held as a view, so the offered string must outlive this
    // object.
    if (!found_ || prefer_path(from_, path, best_path_)) {
      found_ = true;
      best_ = value;
      best_path_ = path;
    }
  }
  std::optional<T> best() const { return found_ ? std::optional<T>(best_) : std::nullopt; }

 private:
  std::string_view from_;
  bool found_ = false;
  T best_{};
  std::string_view best_path_;
};

}  // namespace

std::uint64_t link_lookup_key(LinkTable table, std::string_view text) {
  // Multiplying by 3 leaves room for the three LinkTable values, so one text looked up in
  // different tables gives different keys.
  return SeededHash{}(text)*3 + static_cast<std::uint64_t>(table);
}

const std::vector<std::string>& LinkLookup::links_of(const NodeIndexEntry& entry) const {
  return entry.metadata.links;
}

const TextList& LinkLookup::wikilinks_of(const NodeIndexEntry& entry) const {
  return entry.wikilinks;
}

const std::vector<LinkTarget>& LinkLookup::targets_of(const NodeIndexEntry& entry) const {
  return entry.link_targets;
}

std::optional<std::uint32_t> LinkLookup::find_id(std::string_view id) {
  if (id.empty()) return std::nullopt;  // no node has the empty id
  std::optional<std::uint32_t> found = tables_.find_id(id);
  // A node found by its id stays the answer until it leaves (its sources are
  // then in its incoming list), unless the seen set can hide it.
  if (!found || id.starts_with(kUnresolvedKeyPrefix)) record(LinkTable::Ids, id);
  return found;
}

std::optional<std::uint32_t> LinkLookup::resolve(const NodeIndexEntry& from,
                                                 std::string_view trimmed) {
  if (trimmed.empty()) return std::nullopt;
  if (std::optional<std::uint32_t> slot = find_id(trimmed)) return slot;
  // No node has this id, so every node filed under the text as a name is a candidate, and the one
  // nearest to the linking note wins.
  Nearest<std::uint32_t> nearest(from.relative_path.native());
  for_each_named(trimmed, [&](std::uint32_t slot) {
    nearest.offer(slot, tables_.entry(slot)->relative_path.native());
  });
  return nearest.best();
}

std::optional<std::uint32_t> LinkLookup::note_by_name(std::string_view from, std::string_view key) {
  const std::string_view name_path = without_md(key);
  // For a key like "dir/Note.md", the candidates are the nodes named "Note". Because the key has a
  // folder, only those whose folded path without ".md" is "dir/Note" or ends with "/dir/Note" are
  // offered.
  const bool has_folder = name_path.find('/') != std::string_view::npos;
  Nearest<std::uint32_t> nearest(from);
  for_each_named(last_part(name_path), [&](std::uint32_t slot) {
    const NodeIndexEntry& entry = *tables_.entry(slot);
    if (!has_folder || has_path_tail(without_md(entry.folded_path), name_path))
      nearest.offer(slot, entry.relative_path.native());
  });
  return nearest.best();
}

const LinkTables::Attachment* LinkLookup::attachment_by_name(std::string_view from,
                                                             std::string_view key) {
  // Same filter as note_by_name, except that the key keeps any ".md" and is matched against the
  // attachment's folded path as it is.
  const bool has_folder = key.find('/') != std::string_view::npos;
  Nearest<const LinkTables::Attachment*> nearest(from);
  for_each_attachment(last_part(key), [&](const LinkTables::Attachment& attachment) {
    if (!has_folder || has_path_tail(attachment.folded, key))
      nearest.offer(&attachment, attachment.path);
  });
  return nearest.best().value_or(nullptr);
}

LinkNamed LinkLookup::by_name(std::string_view from, std::string_view key) {
  const std::string_view name = link_name_key(key);
  // An empty, "." or ".." name makes the key a folder. A slash is added when missing, and a note
  // named index, then one named readme, is sought inside it; attachments are not tried.
  if (name.empty() || name == "." || name == "..") {
    std::string folder(key);
    if (!folder.empty() && !folder.ends_with('/')) folder += '/';
    for (std::string_view index_name : {"index", "readme"})
      if (std::optional<std::uint32_t> node = note_by_name(from, folder + std::string(index_name)))
        return {node, nullptr};
    return {};
  }
  // A note wins over an attachment of the same name; attachments are tried only when no note fits.
  if (std::optional<std::uint32_t> node = note_by_name(from, key)) return {node, nullptr};
  return {std::nullopt, attachment_by_name(from, key)};
}

LinkNamed LinkLookup::by_path(std::string_view from, std::string_view path) {
  // Empty or slash-ending paths name a folder. The recursive calls below get paths ending in
  // ".md", so each recurses at most once more.
  if (path.empty() || path.ends_with('/')) {
    // "page.md/" (a site's address of page.md) names the page.
    if (std::string_view file = path.substr(0, path.size() - 1); file.ends_with(kMd))
      if (LinkNamed found = by_path(from, file); found.node) return found;
    for (std::string_view index_name : {"index.md", "readme.md"}) {
      LinkNamed found = by_path(from, std::string(path) + std::string(index_name));
      if (found.node) return found;
    }
    return {};
  }
  // Without ".md", "dir/a" matches a note whose folded path is "dir/a" or "dir/a.md"; with it,
  // "dir/a.md" matches only "dir/a.md".
  const bool has_md = path.ends_with(kMd);
  Nearest<std::uint32_t> note(from);
  for_each_named(link_name_key(path), [&](std::uint32_t slot) {
    const NodeIndexEntry& entry = *tables_.entry(slot);
    const std::string_view folded = entry.folded_path;
    if (folded == path || (!has_md && without_md(folded) == path && folded.ends_with(kMd)))
      note.offer(slot, entry.relative_path.native());
  });
  if (note.best()) return {note.best(), nullptr};
  Nearest<const LinkTables::Attachment*> attachment(from);
  // Attachments match only on their exact folded path.
  for_each_attachment(last_part(path), [&](const LinkTables::Attachment& a) {
    if (a.folded == path) attachment.offer(&a, a.path);
  });
  return {std::nullopt, attachment.best().value_or(nullptr)};
}

LinkNamed LinkLookup::resolve(const NodeIndexEntry& from, const LinkTarget& target) {
  const std::string_view from_path = from.relative_path.native();
  // Joins the target's key onto the folder of the linking note's folded path; nullopt when ".."
  // climbs above the root.
  auto from_folder = [&]() -> std::optional<std::string> {
    return join_path(folder_of(from.folded_path), target.key());
  };
  switch (target.base()) {
    case LinkBase::Self: return {};
    case LinkBase::Name:
      if (std::optional<std::uint32_t> slot = find_id(target.path())) return {slot, nullptr};
      return by_name(from_path, target.key());
    case LinkBase::Root: {
      // Joining onto an empty folder applies "." and ".." from the root: "a/../b.md" becomes
      // "b.md".
      std::optional<std::string> path = join_path({}, target.key());
      return path ? by_path(from_path, *path) : LinkNamed{};
    }
    case LinkBase::Note: {
      std::optional<std::string> path = from_folder();
      return path ? by_path(from_path, *path) : LinkNamed{};
    }
    case LinkBase::NoteThenName: {
      if (std::optional<std::string> path = from_folder()) {
        LinkNamed found = by_path(from_path, *path);
        // Anything found from the folder, an attachment included, ends the search. The id and name
        // rules are tried only when that fails or the path climbs above the root.
        if (found.node || found.attachment != nullptr) return found;
      }
      if (std::optional<std::uint32_t> slot = find_id(target.path())) return {slot, nullptr};
      return by_name(from_path, target.key());
    }
  }
  return {};
}

}  // namespace lorewood
