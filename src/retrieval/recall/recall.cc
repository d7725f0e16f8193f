#include "retrieval/recall/recall.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "error/display_path.h"
#include "platform/unicode_text.h"
#include "query/graph_closeness.h"
#include "query/hybrid_ranking.h"
#include "query/modified_time.h"
#include "query/result_order.h"
#include "retrieval/bm25f.h"
#include "retrieval/node_fields.h"
#include "retrieval/recall/recall_filter.h"
#include "retrieval/recall/recall_tuning.h"
#include "retrieval/snippet.h"
#include "text/analyzer.h"

namespace lorewood {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kRecentThreshold = 0.5;

std::int64_t reference_time(const RecallOptions& options) {
  if (options.as_of_unix) return *options.as_of_unix;
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

double unit_clamp(double value) {
  if (!(value > 0.0)) return 0.0;  // NaN included
  return std::min(value, 1.0);
}

double recency(std::optional<std::int64_t> modified, std::int64_t reference, double half_life) {
  if (!modified) return 0.0;
  const __int128 age = static_cast<__int128>(reference) - *modified;
  if (age <= 0) return 1.0;
  return std::min(std::exp2(-static_cast<double>(age) / half_life), 1.0);
}

NodeText node_text(const std::string& id, const NodeIndexEntry& entry) {
  return NodeText{id,
                  entry.metadata,
                  *entry.body,
                  entry.wikilinks,
                  entry.search.folded_tags,
                  entry.search.suppressed};
}

// Whether two texts have the same words (word_cursor.h), in the same order.
bool same_words(std::string_view a, std::string_view b) {
  WordCursor words_a(a), words_b(b);
  Word word_a, word_b;
  for (;;) {
    const bool more_a = words_a.next(word_a);
    const std::string folded_a(more_a ? word_a.text : std::string_view());
    const bool more_b = words_b.next(word_b);
    if (more_a != more_b) return false;
    if (!more_a) return true;
    if (folded_a != word_b.text) return false;
  }
}

struct Candidate {
  const std::string* id = nullptr;  // the index's key
  const NodeIndexEntry* entry = nullptr;
  bool exact = false;
  RecallSignals signals;
  double partial = 0;  // the blend without recency
  double score = 0;
  std::optional<std::int64_t> modified;
};

bool ranks_before(const Candidate& a, const Candidate& b) {
  const std::int64_t ka = total_order_key(a.score), kb = total_order_key(b.score);
  if (ka != kb) return ka > kb;
  return newer_then_id_before(a.modified, *a.id, b.modified, *b.id);
}

// Everything one question needs, computed once.
class Recall {
 public:
  Recall(const GraphIndex& index, const RecallOptions& options)
      : index_(index),
        options_(options),
        tuning_(kRecallTuning),
        words_(index.derived().words(index)),
        reference_(reference_time(options)),
        filter_(index, options, reference_),
        analyzer_(Analyzer::for_known(words_.language())),
        lexical_(words_, tuning_.bm25f) {}

  Status prepare();
  std::vector<RecallHit> run();

 private:
  bool keeps_doc(std::uint32_t doc) const;
  void score_words();
  void find_exact();
  Status score_vectors();
  std::vector<std::uint32_t> best_lexical_docs(std::size_t count);
  // How many candidates each list gives at first (more when filters leave too few).
  std::size_t first_list_size() const {
    const std::uint64_t limit = options_.limit == 0 ? kDefaultRecallLimit : options_.limit;
    return static_cast<std::size_t>(std::max<std::uint64_t>(
        tuning_.min_candidates,
        std::min<std::uint64_t>(limit, 1u << 20) * tuning_.candidates_per_result));
  }
  void gather(std::size_t per_list, std::vector<Candidate>& out);
  bool complete(Candidate& c) const;
  void blend(std::vector<Candidate>& candidates) const;
  std::vector<Candidate> rank(std::vector<Candidate> candidates) const;
  RecallHit to_hit(const Candidate& c);
  void mark_matched_terms(const std::string& id, const NodeIndexEntry& entry,
                          std::vector<bool>& found);
  double semantic_of(const std::string& id, const NodeIndexEntry& entry) const;

  const GraphIndex& index_;
  const RecallOptions& options_;
  const RecallTuning& tuning_;
  const WordsIndex& words_;
  const std::int64_t reference_;
  RecallFilter filter_;
  Analyzer analyzer_;

  std::vector<QueryTerm> terms_;
  std::optional<TermMatcher> matcher_;  // over terms_, once they are known
  std::vector<bool> type_allowed_;      // by type number; empty: every type
  Bm25fAccumulator lexical_;
  std::size_t lexical_hits_ = 0;            // documents with a lexical score that pass keeps_doc
  std::vector<std::uint32_t> top_lexical_;  // the best of them (best_lexical_docs)
  float best_lexical_ = 0;
  std::vector<std::uint32_t> exact_docs_;
  const NodeIndexEntry* exact_id_ = nullptr;
  std::shared_ptr<const ModelVectors> vectors_;
  std::vector<float> similarities_;
  GraphCloseness closeness_;
};

bool Recall::keeps_doc(std::uint32_t doc) const {
  const DocRecord& record = words_.doc(doc);
  if (record.removed()) return false;
  if (!options_.include_suppressed && record.suppressed()) return false;
  if (type_allowed_.empty()) return true;
  return record.node_type < type_allowed_.size() && type_allowed_[record.node_type];
}

Status Recall::prepare() {
  if (!options_.node_types.empty()) {
    // A list of types that the index does not know leaves a vector that allows nothing.
    type_allowed_.assign(1, false);
    for (const std::string& type : options_.node_types) {
      if (std::optional<std::uint32_t> number = words_.type_number(type)) {
        if (*number >= type_allowed_.size()) type_allowed_.resize(*number + 1, false);
        type_allowed_[*number] = true;
      }
    }
  }
  terms_ = query_terms(words_, options_.query);
  matcher_.emplace(terms_, analyzer_);
  score_words();
  find_exact();
  LW_RETURN_IF_ERROR(score_vectors());
  if (!options_.seed_ids.empty()) closeness_ = graph_closeness(index_, options_.seed_ids);
  return {};
}

void Recall::score_words() {
  lexical_.add_terms(terms_);
  top_lexical_ = best_lexical_docs(first_list_size());
}

void Recall::find_exact() {
  const std::string_view query = trim_unicode_whitespace(options_.query);
  if (query.empty()) return;
  if (const NodeIndexEntry* entry = index_.entry(query)) exact_id_ = entry;
  WordCursor words(query);
  Word word;
  if (!words.next(word)) return;
  const std::uint32_t key = title_key(query);
  const std::vector<std::uint32_t>& keys = words_.title_keys();
  for (std::uint32_t doc = 0; doc < keys.size(); ++doc)
    if (keys[doc] == key && keeps_doc(doc)) exact_docs_.push_back(doc);
}

Status Recall::score_vectors() {
  if (!options_.query_vector) return {};
  if (!options_.vector_model)
    return fail(LorewoodError::index("a query vector needs the name of its vector model"));
  vectors_ = index_.derived().vectors(index_, *options_.vector_model);
  if (!vectors_) return {};
  const std::vector<float>& query = *options_.query_vector;
  if (query.size() != vectors_->dimension()) {
    return fail(LorewoodError::index("query vector has " + std::to_string(query.size()) +
                                     " values; vectors of model `" + vectors_->model() + "` have " +
                                     std::to_string(vectors_->dimension())));
  }
  vectors_->similarities(query, similarities_);
  return {};
}

// The semantic signal: the stored vector's similarity when the vector still
// belongs to the node's text, or the caller's score, whichever is larger.
double Recall::semantic_of(const std::string& id, const NodeIndexEntry& entry) const {
  double semantic = 0.0;
  if (vectors_) {
    // The text hash is checked last: it reads the whole body.
    if (std::optional<std::uint32_t> row = vectors_->row_of(id);
        row && similarities_[*row] > 0 &&
        vectors_->text_hash(*row) == embedding_text_hash(node_text(id, entry)))
      semantic = unit_clamp(similarities_[*row]);
  }
  if (!options_.semantic_scores.empty()) {
    auto found = options_.semantic_scores.find(id);
    if (found != options_.semantic_scores.end())
      semantic = std::max(semantic, unit_clamp(found->second));
  }
  return semantic;
}

// The positions of the `count` largest positive values, in no particular
// order: one pass with a heap of `count` (the smallest kept on top).
std::vector<std::uint32_t> best_positive(const std::vector<float>& values, std::size_t count) {
  std::vector<std::pair<float, std::uint32_t>> heap;
  heap.reserve(count + 1);
  const auto worse = [](const auto& a, const auto& b) { return a > b; };
  for (std::uint32_t k = 0; k < values.size() && count > 0; ++k) {
    if (!(values[k] > 0) || (heap.size() == count && values[k] <= heap.front().first)) continue;
    heap.emplace_back(values[k], k);
    std::push_heap(heap.begin(), heap.end(), worse);
    if (heap.size() > count) {
      std::pop_heap(heap.begin(), heap.end(), worse);
      heap.pop_back();
    }
  }
  std::vector<std::uint32_t> positions;
  positions.reserve(heap.size());
  for (const auto& [value, k] : heap) positions.push_back(k);
  return positions;
}

// The `count` documents with the best lexical scores (among those that pass
// keeps_doc), in no particular order: one pass with a heap of `count`, which
// also counts those documents and finds the best score.
std::vector<std::uint32_t> Recall::best_lexical_docs(std::size_t count) {
  std::vector<std::pair<float, std::uint32_t>> heap;  // the worst kept on top
  heap.reserve(count + 1);
  const auto worse = [](const auto& a, const auto& b) { return a > b; };
  lexical_hits_ = 0;
  for (std::uint32_t doc = 0; doc < words_.doc_count(); ++doc) {
    const float score = lexical_.score(doc);
    if (score <= 0 || !keeps_doc(doc)) continue;
    ++lexical_hits_;
    best_lexical_ = std::max(best_lexical_, score);
    if (heap.size() == count && score <= heap.front().first) continue;
    heap.emplace_back(score, doc);
    std::push_heap(heap.begin(), heap.end(), worse);
    if (heap.size() > count) {
      std::pop_heap(heap.begin(), heap.end(), worse);
      heap.pop_back();
    }
  }
  std::vector<std::uint32_t> docs;
  docs.reserve(heap.size());
  for (const auto& [score, doc] : heap) docs.push_back(doc);
  return docs;
}

void Recall::gather(std::size_t per_list, std::vector<Candidate>& out) {
  std::unordered_map<std::string_view, std::size_t> at;
  auto add = [&](std::string_view id) -> Candidate* {
    auto [slot, added] = at.try_emplace(id, out.size());
    if (added) {
      auto found = index_.entries().find(id);
      if (found == index_.entries().end()) {
        at.erase(slot);
        return nullptr;
      }
      Candidate c;
      c.id = &(*found).first;
      c.entry = &(*found).second;
      out.push_back(c);
    }
    return &out[slot->second];
  };
  if (per_list != first_list_size()) top_lexical_ = best_lexical_docs(per_list);
  for (std::uint32_t doc : top_lexical_) add(words_.id_of(doc));
  if (vectors_) {
    for (std::uint32_t row : best_positive(similarities_, per_list)) add(vectors_->id(row));
  }
  for (const auto& [id, score] : options_.semantic_scores)
    if (unit_clamp(score) > 0) add(id);
  closeness_.for_each([&](std::string_view id, double) { add(id); });
  for (std::uint32_t doc : exact_docs_) add(words_.id_of(doc));
  if (exact_id_ != nullptr) add(exact_id_->metadata.id);
}

// Fills a candidate's signals; false when it is filtered out or has no
// signal to stand on.
bool Recall::complete(Candidate& c) const {
  const NodeIndexEntry& entry = *c.entry;
  if (!filter_.passes(*c.id, entry)) return false;
  if (std::optional<std::uint32_t> doc = words_.doc_of(*c.id); doc && best_lexical_ > 0) {
    c.signals.lexical = lexical_.score(*doc) / best_lexical_;
  }
  c.signals.semantic = semantic_of(*c.id, entry);
  c.signals.graph = closeness_.size() == 0 ? 0.0 : closeness_.value(*c.id);
  c.exact =
      &entry == exact_id_ ||
      (!exact_docs_.empty() && same_words(node_title(node_text(*c.id, entry)), options_.query));
  return c.signals.lexical != 0 || c.signals.semantic != 0 || c.signals.graph != 0 || c.exact;
}

// Normalises the semantic signal by the best one among the candidates (as the
// lexical one is), then blends the signals other than recency.
void Recall::blend(std::vector<Candidate>& candidates) const {
  double best_semantic = 0;
  for (const Candidate& c : candidates) best_semantic = std::max(best_semantic, c.signals.semantic);
  for (Candidate& c : candidates) {
    if (best_semantic > 0) c.signals.semantic /= best_semantic;
    c.partial =
        c.signals.lexical * tuning_.lexical_weight + c.signals.semantic * tuning_.semantic_weight +
        c.signals.graph * tuning_.graph_weight + (c.exact ? tuning_.exact_title_bonus : 0.0);
  }
}

// Orders the candidates, reading file times only for those that can still
// reach the first `limit` places (recency adds at most its weight).
std::vector<Candidate> Recall::rank(std::vector<Candidate> candidates) const {
  const std::uint64_t limit = options_.limit == 0 ? kDefaultRecallLimit : options_.limit;
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.partial > b.partial; });
  ModifiedTimeReader modified_time(index_.root_path());
  const double half_life = tuning_.recency_half_life_days * kSecondsPerDay;
  std::vector<Candidate> done;
  std::vector<double> best;  // the `limit` best scores so far, smallest on top
  for (Candidate& c : candidates) {
    // Once `limit` scores beat anything this candidate could reach, no later
    // one (lower partial) can enter either.
    if (best.size() == limit && best.front() > c.partial + tuning_.recency_weight) break;
    c.modified = modified_time(c.entry->relative_path);
    c.signals.recency = recency(c.modified, reference_, half_life);
    c.score = c.partial + c.signals.recency * tuning_.recency_weight;
    done.push_back(c);
    best.push_back(c.score);
    std::push_heap(best.begin(), best.end(), std::greater<>());
    if (best.size() > limit) {
      std::pop_heap(best.begin(), best.end(), std::greater<>());
      best.pop_back();
    }
  }
  done.resize(keep_first(done, limit, ranks_before));
  return done;
}

// The question's terms that the node holds in a field other than the body
// (best_passage finds those of the body).
void Recall::mark_matched_terms(const std::string& id, const NodeIndexEntry& entry,
                                std::vector<bool>& found) {
  for_each_field_text(node_text(id, entry), [&](WordField field, std::string_view text) {
    if (field == kBodyField) return;
    WordCursor words(text);
    Word word;
    while (words.next(word))
      if (const int term = matcher_->match(word.text); term >= 0) found[term] = true;
  });
}

RecallHit Recall::to_hit(const Candidate& c) {
  const NodeIndexEntry& entry = *c.entry;
  RecallHit hit;
  hit.id = *c.id;
  hit.node_type = entry.metadata.node_type;
  hit.relative_path = display_path(entry.relative_path);
  hit.score = c.score;
  hit.signals = c.signals;
  if (c.exact) hit.reasons.emplace_back("exact title");
  if (c.signals.lexical > 0) hit.reasons.emplace_back("lexical match");
  if (c.signals.semantic > 0) hit.reasons.emplace_back("semantic match");
  if (c.signals.graph > 0) hit.reasons.emplace_back("graph relationship");
  if (c.signals.recency >= kRecentThreshold) hit.reasons.emplace_back("recent memory");
  std::vector<bool> found(terms_.size(), false);
  hit.snippet = best_passage(*entry.body, *matcher_, &found);
  if (c.signals.lexical > 0) {
    mark_matched_terms(*c.id, entry, found);
    for (std::size_t k = 0; k < terms_.size(); ++k)
      if (found[k]) hit.matched_terms.push_back(terms_[k].word);
  }
  hit.summary = std::string(entry.summary());
  hit.modified_unix = c.modified;
  const std::optional<std::string_view> canonical = entry.search.canonical_id();
  hit.canonical_id = canonical ? std::string(*canonical) : *c.id;
  return hit;
}

std::vector<RecallHit> Recall::run() {
  const std::uint64_t limit = options_.limit == 0 ? kDefaultRecallLimit : options_.limit;
  const std::size_t most =
      std::max<std::size_t>(lexical_hits_, vectors_ ? vectors_->row_count() : 0);
  std::size_t per_list = first_list_size();
  std::vector<Candidate> first;
  for (;;) {
    std::vector<Candidate> gathered;
    gather(per_list, gathered);
    std::vector<Candidate> kept;
    for (Candidate& c : gathered)
      if (complete(c)) kept.push_back(c);
    blend(kept);
    first = rank(std::move(kept));
    // Filters may have left fewer results than asked while more candidates
    // wait further down the lists: look deeper.
    if (first.size() >= limit || per_list >= most) break;
    per_list *= 4;
  }
  std::vector<RecallHit> out;
  out.reserve(first.size());
  for (const Candidate& c : first) out.push_back(to_hit(c));
  return out;
}

}  // namespace

Result<std::vector<RecallHit>> recall_index(const GraphIndex& index, const RecallOptions& options) {
  Recall recall(index, options);
  LW_RETURN_IF_ERROR(recall.prepare());
  return recall.run();
}

}  // namespace lorewood
