/*
 * Holds the indexes derived from a GraphIndex's entries. The keyword index, link graph and entry
 * list are built on first use through get callbacks, the words index under a double-checked lock,
 * and model vectors are read once per model. add and remove bring any index that is already built
 * in step with one entry and drop the entry list. rebuild drops everything and recounts how many
 * entries name each supersedes target.
 */
#include "index/entry_indexes.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "index/graph_index.h"
#include "retrieval/vector_file.h"

namespace lorewood {

namespace {

constexpr unsigned kMaxBuildThreads = 8;

NodeText node_text(const std::string& id, const NodeIndexEntry& entry) {
  return NodeText{id,
                  entry.metadata,
                  *entry.body,
                  entry.wikilinks,
                  entry.search.folded_tags,
                  entry.search.suppressed};
}

// What keyword search reads of an entry: each search text, then the body.
void keyword_texts(KeywordIndex::Doc doc, const std::function<void(std::string_view)>& visit) {
  const SearchFields& fields = doc->search;
  for (std::size_t span = 0; span < fields.spans.size(); ++span) visit(fields.text(span));
  if (doc->body) visit(*doc->body);
}

// hardware_concurrency may report 0 when unknown; clamping gives between 1 and 8 threads.
unsigned build_threads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxBuildThreads);
}

}  // namespace

// The mutex and atomic cannot be copied, so only a finished index is copied, under other's lock;
// an unbuilt one stays unbuilt and builds from its own entries.
EntryIndexes::LazyWords::LazyWords(const LazyWords& other) {
  std::lock_guard lock(other.mutex);
  if (other.built.load(std::memory_order_relaxed)) {
    index = other.index;
    built.store(true, std::memory_order_relaxed);
  }
}

void EntryIndexes::rebuild(const EntryMap& entries) {
  keywords_.reset();
  links_.reset();
  entry_list_.reset();
  // Fresh objects replace the lazy words and vectors rather than being cleared, so other copies
  // sharing them keep what they hold.
  words_ = CopyOnWrite<LazyWords>();
  vectors_ = std::make_shared<Vectors>();
  superseded_.clear();
  // Each entry adds one to its target's count, so two entries superseding the same target give 2,
  // and remove only drops a target when its count reaches 0.
  for (const auto& [id, entry] : entries)
    if (std::optional<std::string_view> target = entry.search.supersedes())
      ++superseded_[std::string(*target)];
}

const WordsIndex& EntryIndexes::words(const GraphIndex& index) const {
  const LazyWords& lazy = *words_;
  // This acquire pairs with the release store below, so a reader that sees built also sees the
  // finished index.
  if (lazy.built.load(std::memory_order_acquire)) return lazy.index;
  std::lock_guard lock(lazy.mutex);
  // The check is repeated under the lock because another thread may have finished the build while
  // this one waited.
  if (!lazy.built.load(std::memory_order_relaxed)) {
    std::vector<NodeText> nodes;
    nodes.reserve(index.size());
    for (const auto& [id, entry] : index.entries()) nodes.push_back(node_text(id, entry));
    lazy.index = WordsIndex(index.options().language);
    lazy.index.build(nodes, build_threads());
    lazy.built.store(true, std::memory_order_release);
  }
  return lazy.index;
}

WordsIndex* EntryIndexes::words_to_change() {
  // Always our own, built or not: words another copy builds later from its
  // own entries must not become ours.
  LazyWords& own = words_.mutate();
  // A null result means nothing is built, so add and remove skip the words index and a later build
  // reads the entries as they are then.
  return own.built.load(std::memory_order_acquire) ? &own.index : nullptr;
}

void EntryIndexes::add(const std::string& id, const NodeIndexEntry& entry) {
  entry_list_.reset();
  if (KeywordIndex* keywords = keywords_.to_change()) keywords->add(&entry, keyword_texts);
  if (LinkGraph* links = links_.to_change()) links->add(entry);
  if (WordsIndex* words = words_to_change()) words->add(node_text(id, entry));
  if (std::optional<std::string_view> target = entry.search.supersedes())
    ++superseded_[std::string(*target)];
}

void EntryIndexes::remove(const std::string& id, const NodeIndexEntry& entry) {
  entry_list_.reset();
  if (KeywordIndex* keywords = keywords_.to_change()) keywords->remove(&entry, keyword_texts);
  if (LinkGraph* links = links_.to_change()) links->remove(entry);
  if (WordsIndex* words = words_to_change()) words->remove(id);
  if (std::optional<std::string_view> target = entry.search.supersedes()) {
    auto found = superseded_.find(*target);
    // A target with no live superseders is erased, so the map only holds positive counts; removing
    // an uncounted target changes nothing.
    if (found != superseded_.end() && --found->second == 0) superseded_.erase(found);
  }
}

std::shared_ptr<const ModelVectors> EntryIndexes::vectors(const GraphIndex& index,
                                                          const std::string& model) const {
  Vectors& vectors = *vectors_;
  std::lock_guard lock(vectors.mutex);
  auto found = vectors.models.find(model);
  if (found == vectors.models.end())
    found = vectors.models.emplace(model, read_model_vectors(index.root_path(), model)).first;
  return found->second;
}

void EntryIndexes::set_vectors(std::shared_ptr<const ModelVectors> model_vectors) {
  // While another EntryIndexes shares the vectors, the map is copied first, so the model set here
  // stays out of the other's view.
  if (vectors_.use_count() > 1) {
    auto own = std::make_shared<Vectors>();
    std::lock_guard lock(vectors_->mutex);
    own->models = vectors_->models;
    vectors_ = std::move(own);
  }
  std::lock_guard lock(vectors_->mutex);
  // insert_or_assign replaces any vectors already held for the same model.
  vectors_->models.insert_or_assign(model_vectors->model(), std::move(model_vectors));
}

void EntryIndexes::add_attachment(std::string_view path, std::string_view folded) {
  if (LinkGraph* links = links_.to_change()) links->add_attachment(path, folded);
}

void EntryIndexes::remove_attachment(std::string_view path, std::string_view folded) {
  if (LinkGraph* links = links_.to_change()) links->remove_attachment(path, folded);
}

const std::vector<const NodeIndexEntry*>& EntryIndexes::entry_list(const GraphIndex& index) const {
  return entry_list_.get([&](std::vector<const NodeIndexEntry*>& fresh) {
    fresh.reserve(index.size());
    for (const auto& [id, entry] : index.entries()) fresh.push_back(&entry);
  });
}

const KeywordIndex& EntryIndexes::keywords(const GraphIndex& index) const {
  return keywords_.get([&](KeywordIndex& fresh) {
    std::vector<KeywordIndex::Doc> docs;
    docs.reserve(index.size());
    for (const auto& [id, entry] : index.entries()) docs.push_back(&entry);
    fresh.build(docs, keyword_texts, build_threads());
  });
}

const LinkGraph& EntryIndexes::links(const GraphIndex& index) const {
  return links_.get([&](LinkGraph& fresh) {
    std::vector<const NodeIndexEntry*> entries;
    entries.reserve(index.size());
    for (const auto& [id, entry] : index.entries()) entries.push_back(&entry);
    // The graph is recreated with the index's current link style before the build, so a rebuilt
    // graph follows the options.
    fresh = LinkGraph(index.options().links == LinkStyle::Obsidian);
    fresh.build(entries, index.attachments(), build_threads());
  });
}

}  // namespace lorewood
