#include "graph/link_resolver.h"

#include "error/display_path.h"
#include "graph/nearest_path.h"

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
  if (path.size() > kMd.size() && path.ends_with(kMd)) path.remove_suffix(kMd.size());
  return path;
}

// Whether `path` is `tail` or ends with "/" and `tail`.
bool has_path_tail(std::string_view path, std::string_view tail) {
  if (!path.ends_with(tail)) return false;
  return path.size() == tail.size() || path[path.size() - tail.size() - 1] == '/';
}

// `folder` joined with `path`, "." and ".." applied; nullopt when ".." leaves
// the root. A path ending in "/", "." or ".." keeps a final "/" (a folder).
std::optional<std::string> join_path(std::string_view folder, std::string_view path) {
  std::vector<std::string_view> parts;
  bool is_folder = false;
  auto walk = [&](std::string_view text) -> bool {
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = text.find('/', start);
      const std::string_view part = text.substr(
          start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
      is_folder = part.empty() || part == "." || part == "..";
      if (part == "..") {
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

// Keeps the preferred of the candidates it is shown (graph/nearest_path.h).
template <typename T>
class Nearest {
 public:
  explicit Nearest(std::string_view from) : from_(from) {}
  void offer(T value, std::string_view path) {
    if (best_ == nullptr || prefer_path(from_, path, best_path_)) {
      best_ = value;
      best_path_ = path;
    }
  }
  T best() const { return best_; }

 private:
  std::string_view from_;
  T best_ = nullptr;
  std::string_view best_path_;
};

}  // namespace

std::string_view file_stem(const std::filesystem::path& relative_path) {
  // The last component that is neither empty nor "." is the file name.
  std::string_view text = relative_path.native();
  std::string_view name;
  while (!text.empty()) {
    std::size_t slash = text.rfind('/');
    std::string_view part = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (!part.empty() && part != ".") {
      name = part;
      break;
    }
    text = slash == std::string_view::npos ? std::string_view() : text.substr(0, slash);
  }
  if (name.empty() || name == "..") return {};
  // A leading dot does not start an extension: ".md" is all stem.
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

void CandidateTable::add(std::string_view key, std::uint32_t position) {
  if (next_.size() <= position) next_.resize(position + 1, kNone);
  auto [head, inserted] = heads_.try_emplace(key, position);
  if (!inserted) {
    next_[position] = head->second;
    head->second = position;
  }
}

LinkResolver::LinkResolver(const GraphIndex& index, const IdTable* ids)
    : index_(index), ids_(ids), obsidian_(index.options().links == LinkStyle::Obsidian) {}

void LinkResolver::build_nodes() {
  if (!node_ids_.empty() || index_.size() == 0) return;
  node_ids_.reserve(index_.size());
  node_entries_.reserve(index_.size());
  std::uint32_t position = 0;
  for (const auto& [id, entry] : index_.entries()) {
    node_ids_.push_back(ids_ != nullptr ? &ids_->id(position) : &id);
    node_entries_.push_back(&entry);
    ++position;
  }
}

void LinkResolver::build_stem_table() {
  stems_built_ = true;
  build_nodes();
  stems_.reserve(node_entries_.size());
  for (std::uint32_t k = 0; k < node_entries_.size(); ++k) {
    std::string_view stem = file_stem(node_entries_[k]->relative_path);
    if (!stem.empty() && is_valid_utf8(stem)) stems_.add(stem, k);
  }
}

void LinkResolver::build_name_table() {
  names_built_ = true;
  build_nodes();
  names_.reserve(node_entries_.size());
  for (std::uint32_t k = 0; k < node_entries_.size(); ++k)
    names_.add(link_name_key(node_entries_[k]->folded_path), k);
}

void LinkResolver::build_attachment_table() {
  attachments_built_ = true;
  attachments_.reserve(index_.attachments().size());
  attachment_names_.reserve(index_.attachments().size());
  for (const auto& [path, folded] : index_.attachments()) {
    attachment_names_.add(last_part(folded), static_cast<std::uint32_t>(attachments_.size()));
    attachments_.emplace_back(&path, &folded);
  }
}

const std::string* LinkResolver::id_of(std::string_view text) {
  if (text.empty()) return nullptr;
  if (ids_ != nullptr) {
    if (auto position = ids_->find(text)) return &ids_->id(*position);
  } else if (auto it = index_.entries().find(text); it != index_.entries().end()) {
    return &(*it).first;
  }
  return nullptr;
}

const std::string* LinkResolver::resolve(const NodeIndexEntry& from, std::string_view trimmed) {
  if (trimmed.empty()) return nullptr;
  if (const std::string* id = id_of(trimmed)) return id;
  if (!stems_built_) build_stem_table();
  Nearest<const std::string*> nearest(from.relative_path.native());
  stems_.for_each(trimmed, [&](std::uint32_t k) {
    nearest.offer(node_ids_[k], node_entries_[k]->relative_path.native());
  });
  return nearest.best();
}

void LinkResolver::resolve_collected(const NodeIndexEntry& from) {
  targets_.assign(trimmed_.size(), nullptr);
  if (ids_ != nullptr) {
    ids_->find_many(trimmed_, positions_);
    for (std::size_t k = 0; k < trimmed_.size(); ++k)
      if (positions_[k] && !trimmed_[k].empty()) targets_[k] = &ids_->id(*positions_[k]);
  }
  for (std::size_t k = 0; k < trimmed_.size(); ++k)
    if (targets_[k] == nullptr) targets_[k] = resolve(from, trimmed_[k]);
}

const std::string* LinkResolver::note_by_name(std::string_view from, std::string_view key) {
  if (!names_built_) build_name_table();
  const std::string_view name_path = without_md(key);
  const bool has_folder = name_path.find('/') != std::string_view::npos;
  Nearest<const std::string*> nearest(from);
  names_.for_each(last_part(name_path), [&](std::uint32_t k) {
    const NodeIndexEntry& entry = *node_entries_[k];
    if (!has_folder || has_path_tail(without_md(entry.folded_path), name_path))
      nearest.offer(node_ids_[k], entry.relative_path.native());
  });
  return nearest.best();
}

const std::string* LinkResolver::attachment_by_name(std::string_view from, std::string_view key) {
  if (!attachments_built_) build_attachment_table();
  const bool has_folder = key.find('/') != std::string_view::npos;
  Nearest<const std::string*> nearest(from);
  attachment_names_.for_each(last_part(key), [&](std::uint32_t k) {
    const auto [path, folded] = attachments_[k];
    if (!has_folder || has_path_tail(*folded, key)) nearest.offer(path, *path);
  });
  return nearest.best();
}

LinkResolution LinkResolver::by_name(std::string_view from, std::string_view key) {
  const std::string_view name = link_name_key(key);
  if (name.empty() || name == "." || name == "..") {
    std::string folder(key);
    if (!folder.empty() && !folder.ends_with('/')) folder += '/';
    for (std::string_view index_name : {"index", "readme"})
      if (const std::string* node = note_by_name(from, folder + std::string(index_name)))
        return {node, nullptr};
    return {};
  }
  if (const std::string* node = note_by_name(from, key)) return {node, nullptr};
  return {nullptr, attachment_by_name(from, key)};
}

LinkResolution LinkResolver::by_path(std::string_view from, std::string_view path) {
  if (path.empty() || path.ends_with('/')) {
    // "page.md/" (a site's address of page.md) names the page.
    if (std::string_view file = path.substr(0, path.size() - 1); file.ends_with(kMd))
      if (LinkResolution found = by_path(from, file); found.node != nullptr) return found;
    for (std::string_view index_name : {"index.md", "readme.md"}) {
      LinkResolution found = by_path(from, std::string(path) + std::string(index_name));
      if (found.node != nullptr) return found;
    }
    return {};
  }
  if (!names_built_) build_name_table();
  const bool has_md = path.ends_with(kMd);
  Nearest<const std::string*> note(from);
  names_.for_each(link_name_key(path), [&](std::uint32_t k) {
    const std::string_view folded = node_entries_[k]->folded_path;
    if (folded == path || (!has_md && without_md(folded) == path && folded.ends_with(kMd)))
      note.offer(node_ids_[k], node_entries_[k]->relative_path.native());
  });
  if (note.best() != nullptr) return {note.best(), nullptr};
  if (!attachments_built_) build_attachment_table();
  Nearest<const std::string*> attachment(from);
  attachment_names_.for_each(last_part(path), [&](std::uint32_t k) {
    if (*attachments_[k].second == path)
      attachment.offer(attachments_[k].first, *attachments_[k].first);
  });
  return {nullptr, attachment.best()};
}

LinkResolution LinkResolver::resolve(const NodeIndexEntry& from, const LinkTarget& target) {
  const std::string_view from_path = from.relative_path.native();
  auto from_folder = [&]() -> std::optional<std::string> {
    return join_path(folder_of(from.folded_path), target.key());
  };
  switch (target.base()) {
    case LinkBase::Self: return {};
    case LinkBase::Name:
      if (const std::string* id = id_of(target.path())) return {id, nullptr};
      return by_name(from_path, target.key());
    case LinkBase::Root: {
      std::optional<std::string> path = join_path({}, target.key());
      return path ? by_path(from_path, *path) : LinkResolution{};
    }
    case LinkBase::Note: {
      std::optional<std::string> path = from_folder();
      return path ? by_path(from_path, *path) : LinkResolution{};
    }
    case LinkBase::NoteThenName: {
      if (std::optional<std::string> path = from_folder()) {
        LinkResolution found = by_path(from_path, *path);
        if (found.node != nullptr || found.attachment != nullptr) return found;
      }
      if (const std::string* id = id_of(target.path())) return {id, nullptr};
      return by_name(from_path, target.key());
    }
  }
  return {};
}

}  // namespace lorewood
