// EntryIndexes: the structures derived from an index's entries (for example
// the words of recall, the tokens of keyword search, the resolved edges),
// kept current with every change of the entries.
//
//   EntryIndexes derived;
//   derived.rebuild(entries);              // after a scan: every entry at once
//   derived.add(id, entry);                // an entry entered the index
//   derived.remove(id, entry);             // an entry left it (before it is freed)
//   const KeywordIndex& k = derived.keywords(index);   // built at first use
//
// The index calls these from exactly three places (an entry is added, removed
// or replaced, a replacement being a removal followed by an addition), so a
// structure registered here can never fall behind the entries. Each member is
// copied with the index maps when a copy of the index changes (copy on write),
// so members must be copyable values. The cost of add and remove should be
// proportional to the size of the entry, never to the size of the index.
//
// The words index of recall is built at its first use rather than by
// `rebuild` (tokenizing every body costs more than the rest of a scan, and
// many callers never ask a question); from then on add and remove keep it
// current. Node vectors, which callers store, are kept here too, so that they
// follow the index through its copies.
//
// The keyword index of search and the resolved edges of the graph are built
// at their first use rather than by `rebuild` (reading every text, or
// resolving every link, costs a large share of a scan, and many callers never
// search or ask for links); from then on add and remove keep them current.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "graph/links/link_graph.h"
#include "index/lazy_shared.h"
#include "platform/copy_on_write.h"
#include "platform/seeded_hash.h"
#include "query/keyword_index/keyword_index.h"
#include "retrieval/model_vectors.h"
#include "retrieval/words_index.h"

namespace lorewood {

struct NodeIndexEntry;
class EntryMap;
class GraphIndex;

class EntryIndexes {
 public:
  // Replaces whatever was derived before by what `entries` give.
  void rebuild(const EntryMap& entries);
  void add(const std::string& id, const NodeIndexEntry& entry);
  void remove(const std::string& id, const NodeIndexEntry& entry);
  // An attachment (a file that is not Markdown, with obsidian links) came or left.
  void add_attachment(std::string_view path, std::string_view folded);
  void remove_attachment(std::string_view path, std::string_view folded);

  // The words of recall (retrieval/words_index.h) for `index`, which must be
  // the index that holds these structures: built from its entries at the
  // first call, with its options, on several threads for a large index. Safe
  // to call from several readers at once.
  const WordsIndex& words(const GraphIndex& index) const;
  // Whether the words index has been built.
  bool words_built() const { return words_->built.load(std::memory_order_acquire); }

  // The vectors stored for `model`, read from the index's state directory at
  // the first call (see retrieval/vector_file.h); null when there are none.
  std::shared_ptr<const ModelVectors> vectors(const GraphIndex& index,
                                              const std::string& model) const;
  // Replaces the vectors of a model (the caller has written them to disk).
  void set_vectors(std::shared_ptr<const ModelVectors> vectors);

  // Every entry of `index` (the index that holds these structures), in the
  // order of its map, listed at the first call after a change: walks over
  // every entry start from it rather than from the map. Safe to call from
  // several readers at once.
  const std::vector<const NodeIndexEntry*>& entry_list(const GraphIndex& index) const;

  // Whether some entry names `id` as a string under "supersedes".
  bool is_superseded(std::string_view id) const {
    // Most graphs supersede nothing: no hash per entry of a walk then.
    return !superseded_.empty() && superseded_.contains(id);
  }

  // The keyword index of the entries of `index` (the index that holds these
  // structures), each entry filed with its search texts and body. Built at
  // the first call, on several threads for a large index; safe to call from
  // several readers at once.
  const KeywordIndex& keywords(const GraphIndex& index) const;
  // The resolved edges of the entries of `index` (graph/links/link_graph.h),
  // in its link mode. Built at the first call, like `keywords`.
  const LinkGraph& links(const GraphIndex& index) const;

 private:
  // Readers build the words under the mutex and read them without it once
  // `built` is set; a copy (taken when an index copy changes) copies them only
  // if they are built.
  struct LazyWords {
    LazyWords() = default;
    LazyWords(const LazyWords& other);
    LazyWords& operator=(const LazyWords&) = delete;

    mutable std::mutex mutex;
    mutable std::atomic<bool> built{false};
    mutable WordsIndex index;
  };
  struct Vectors {
    std::mutex mutex;
    // A model read (or stored) already; null when its file is absent or bad.
    std::map<std::string, std::shared_ptr<const ModelVectors>, std::less<>> models;
  };
  // The words to change: a copy of its own first when another index copy
  // shares them; null when they are not built (nothing to keep current).
  WordsIndex* words_to_change();

  // Shared by index copies until one changes them; the holder count orders
  // every read by a copy that let go before a change in place.
  CopyOnWrite<LazyWords> words_;
  // How many entries supersede each id.
  TextMap<std::uint32_t> superseded_;
  std::shared_ptr<Vectors> vectors_ = std::make_shared<Vectors>();
  LazyShared<KeywordIndex> keywords_;
  LazyShared<LinkGraph> links_;
  // Dropped at every change; entries are shared by the index copies that
  // share the list, so its pointers live as long as the list does.
  LazyShared<std::vector<const NodeIndexEntry*>> entry_list_;
};

}  // namespace lorewood
