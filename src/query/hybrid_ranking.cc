#include "query/hybrid_ranking.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "query/result_order.h"

namespace lorewood {

std::int64_t total_order_key(double value) {
  auto bits = std::bit_cast<std::int64_t>(value);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

bool hybrid_ranks_before(const HybridCandidate& a, const HybridCandidate& b) {
  std::int64_t ka = total_order_key(a.score), kb = total_order_key(b.score);
  if (ka != kb) return ka > kb;
  return newer_then_id_before(a.modified, *a.id, b.modified, *b.id);
}

namespace {

std::vector<HybridCandidate> complete_all(std::vector<HybridCandidate> candidates,
                                          std::uint64_t limit,
                                          const std::function<void(HybridBatch)>& complete_batch) {
  std::vector<HybridCandidate*> all;
  all.reserve(candidates.size());
  for (HybridCandidate& c : candidates) all.push_back(&c);
  complete_batch(all);
  candidates.resize(keep_first(candidates, limit, hybrid_ranks_before));
  return candidates;
}

}  // namespace

std::vector<HybridCandidate> first_hybrid_candidates(
    std::vector<HybridCandidate> candidates, std::uint64_t limit, double recency_weight,
    const std::function<void(HybridCandidate&)>& complete) {
  return first_hybrid_candidates_batched(std::move(candidates), limit, recency_weight,
                                         [&](HybridBatch batch) {
                                           for (HybridCandidate* c : batch) complete(*c);
                                         });
}

std::vector<HybridCandidate> first_hybrid_candidates_batched(
    std::vector<HybridCandidate> candidates, std::uint64_t limit, double recency_weight,
    const std::function<void(HybridBatch)>& complete_batch) {
  const std::size_t n = candidates.size();
  if (limit >= n || limit == 0 || !std::isfinite(recency_weight) || recency_weight < 0.0)
    return complete_all(std::move(candidates), limit, complete_batch);
  const auto kept = static_cast<std::size_t>(limit);

  // Every score lies in [lower, upper]. The kept-th largest lower bound is a
  // score that at least `kept` candidates reach, so a candidate whose upper
  // bound is below it is out.
  std::vector<std::int64_t> lower(n), upper(n);
  for (std::size_t k = 0; k < n; ++k) {
    lower[k] = total_order_key(candidates[k].partial);
    upper[k] = total_order_key(candidates[k].partial + recency_weight);
  }
  std::vector<std::int64_t> lows = lower;
  std::nth_element(lows.begin(), lows.begin() + static_cast<std::ptrdiff_t>(kept - 1), lows.end(),
                   std::greater<>());
  const std::int64_t floor = lows[kept - 1];

  std::vector<std::size_t> contenders;
  for (std::size_t k = 0; k < n; ++k)
    if (upper[k] >= floor) contenders.push_back(k);
  // Bounds all alike (nothing but recency tells the candidates apart) are
  // already in order.
  const auto [lowest, highest] =
      std::minmax_element(contenders.begin(), contenders.end(),
                          [&](std::size_t a, std::size_t b) { return upper[a] < upper[b]; });
  if (!contenders.empty() && upper[*lowest] != upper[*highest])
    std::sort(contenders.begin(), contenders.end(),
              [&](std::size_t a, std::size_t b) { return upper[a] > upper[b]; });

  // Taken in descending upper bound; `best` holds the first `kept` so far as
  // a heap whose top ranks last. Once that one's score beats the next upper
  // bound, no later candidate can displace it.
  auto before = [&](std::size_t a, std::size_t b) {
    return hybrid_ranks_before(candidates[a], candidates[b]);
  };
  std::vector<std::size_t> best;
  best.reserve(kept + 1);
  std::vector<HybridCandidate*> batch;
  std::size_t next = 0;
  for (std::size_t batch_size = kept; next < contenders.size(); batch_size *= 2) {
    const std::size_t end = std::min(contenders.size(), next + batch_size);
    batch.clear();
    for (std::size_t at = next; at < end; ++at) batch.push_back(&candidates[contenders[at]]);
    complete_batch(batch);
    for (; next < end; ++next) {
      const std::size_t k = contenders[next];
      if (best.size() == kept && total_order_key(candidates[best.front()].score) > upper[k]) break;
      // One that does not rank before the last kept would leave the heap at once.
      if (best.size() == kept && !before(k, best.front())) continue;
      best.push_back(k);
      std::push_heap(best.begin(), best.end(), before);
      if (best.size() > kept) {
        std::pop_heap(best.begin(), best.end(), before);
        best.pop_back();
      }
    }
    if (next < end) break;
  }
  std::sort(best.begin(), best.end(), before);
  std::vector<HybridCandidate> first;
  first.reserve(best.size());
  for (std::size_t k : best) first.push_back(candidates[k]);
  return first;
}

}  // namespace lorewood
