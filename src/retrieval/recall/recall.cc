#include "retrieval/recall/recall.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "error/display_path.h"
#include "index/entry_walk.h"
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
constexpr std::uint32_t kNoHit = 0xFFFFFFFFu;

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
  std::uint32_t hit = kNoHit;  // in the lexical hits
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
        analyzer_(Analyzer::for_known(words_.language())) {}

  Status prepare();
  std::vector<RecallHit> run();

 private:
  bool keeps_doc(std::uint32_t doc) const;
  void score_words();
  void find_exact();
  Status score_vectors();
  void gather(std::size_t per_list, std::vector<Candidate>& out) const;
  bool complete(Candidate& c) const;
  std::vector<Candidate> rank(std::vector<Candidate> candidates) const;
  RecallHit to_hit(const Candidate& c);
  double semantic_of(const std::string& id, const NodeIndexEntry& entry) const;

  const GraphIndex& index_;
  const RecallOptions& options_;
  const RecallTuning& tuning_;
  const WordsIndex& words_;
  const std::int64_t reference_;
  RecallFilter filter_;
  Analyzer analyzer_;

  std::vector<QueryTerm> terms_;
  std::vector<bool> type_allowed_;  // by type number; empty: every type
  std::vector<LexicalHit> hits_;
  std::vector<std::uint32_t> hit_of_doc_;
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
  score_words();
  find_exact();
  LW_RETURN_IF_ERROR(score_vectors());
  if (!options_.seed_ids.empty()) {
    const EntryWalk walk(index_);
    closeness_ = graph_closeness(index_, walk, options_.seed_ids);
  }
  return {};
}

void Recall::score_words() {
  hits_ = score_documents(words_, terms_, tuning_.bm25f,
                          [&](std::uint32_t doc) { return keeps_doc(doc); });
  hit_of_doc_.assign(hits_.empty() ? 0 : words_.doc_count(), kNoHit);
  for (std::uint32_t k = 0; k < hits_.size(); ++k) {
    hit_of_doc_[hits_[k].doc] = k;
    best_lexical_ = std::max(best_lexical_, hits_[k].score);
  }
}

void Recall::find_exact() {
  const std::string_view query = trim_unicode_whitespace(options_.query);
  if (query.empty()) return;
  if (const NodeIndexEntry* entry = index_.entry(query)) exact_id_ = entry;
  WordCursor words(query);
  Word word;
  if (!words.next(word)) return;
  const std::uint32_t key = title_key(query);
  for (std::uint32_t doc = 0; doc < words_.doc_count(); ++doc)
    if (words_.doc(doc).title_key == key && keeps_doc(doc)) exact_docs_.push_back(doc);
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
    if (std::optional<std::uint32_t> row = vectors_->row_of(id);
        row && vectors_->text_hash(*row) == embedding_text_hash(node_text(id, entry)))
      semantic = unit_clamp(similarities_[*row]);
  }
  if (!options_.semantic_scores.empty()) {
    auto found = options_.semantic_scores.find(id);
    if (found != options_.semantic_scores.end())
      semantic = std::max(semantic, unit_clamp(found->second));
  }
  return semantic;
}

// The best `count` of `items` by `better`, in no particular order.
template <typename T, typename Better>
std::vector<T> best_of(std::vector<T> items, std::size_t count, Better better) {
  if (items.size() > count) {
    std::nth_element(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count), items.end(),
                     better);
    items.resize(count);
  }
  return items;
}

void Recall::gather(std::size_t per_list, std::vector<Candidate>& out) const {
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
  std::vector<std::uint32_t> lexical(hits_.size());
  for (std::uint32_t k = 0; k < hits_.size(); ++k) lexical[k] = k;
  lexical = best_of(std::move(lexical), per_list, [&](std::uint32_t a, std::uint32_t b) {
    return hits_[a].score > hits_[b].score;
  });
  for (std::uint32_t k : lexical) add(words_.id_of(hits_[k].doc));
  if (vectors_) {
    std::vector<std::uint32_t> rows(vectors_->row_count());
    for (std::uint32_t r = 0; r < rows.size(); ++r) rows[r] = r;
    rows = best_of(std::move(rows), per_list, [&](std::uint32_t a, std::uint32_t b) {
      return similarities_[a] > similarities_[b];
    });
    for (std::uint32_t row : rows)
      if (similarities_[row] > 0) add(vectors_->id(row));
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
  if (std::optional<std::uint32_t> doc = words_.doc_of(*c.id);
      doc && doc < hit_of_doc_.size() && hit_of_doc_[*doc] != kNoHit) {
    c.hit = hit_of_doc_[*doc];
    c.signals.lexical = best_lexical_ > 0 ? hits_[c.hit].score / best_lexical_ : 0.0;
  }
  c.signals.semantic = semantic_of(*c.id, entry);
  c.signals.graph = closeness_.size() == 0 ? 0.0 : closeness_.value(*c.id);
  c.exact =
      &entry == exact_id_ ||
      (!exact_docs_.empty() && same_words(node_title(node_text(*c.id, entry)), options_.query));
  if (c.signals.lexical == 0 && c.signals.semantic == 0 && c.signals.graph == 0 && !c.exact)
    return false;
  c.partial = c.signals.lexical * tuning_.lexical_weight +
              c.signals.semantic * tuning_.semantic_weight +
              c.signals.graph * tuning_.graph_weight + (c.exact ? tuning_.exact_title_bonus : 0.0);
  return true;
}

// Orders the candidates, reading file times only for those that can still
// reach the first `limit` places (recency adds at most its weight).
std::vector<Candidate> Recall::rank(std::vector<Candidate> candidates) const {
  const std::uint64_t limit = options_.limit == 0 ? kDefaultRecallLimit : options_.limit;
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.partial > b.partial; });
  const ModifiedTimeReader modified_time(index_.root_path());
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
  if (c.hit != kNoHit) {
    for (std::size_t k = 0; k < terms_.size(); ++k)
      if (hits_[c.hit].matched & (1u << k)) hit.matched_terms.push_back(terms_[k].word);
  }
  hit.snippet = best_passage(*entry.body, terms_, analyzer_);
  hit.summary = entry.summary;
  hit.modified_unix = c.modified;
  const std::optional<std::string_view> canonical = entry.search.canonical_id();
  hit.canonical_id = canonical ? std::string(*canonical) : *c.id;
  return hit;
}

std::vector<RecallHit> Recall::run() {
  const std::uint64_t limit = options_.limit == 0 ? kDefaultRecallLimit : options_.limit;
  const std::size_t most =
      std::max<std::size_t>(hits_.size(), vectors_ ? vectors_->row_count() : 0);
  std::size_t per_list = std::max<std::size_t>(
      tuning_.min_candidates, static_cast<std::size_t>(std::min<std::uint64_t>(limit, most)) *
                                  tuning_.candidates_per_result);
  std::vector<Candidate> first;
  for (;;) {
    std::vector<Candidate> gathered;
    gather(per_list, gathered);
    std::vector<Candidate> kept;
    for (Candidate& c : gathered)
      if (complete(c)) kept.push_back(c);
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
