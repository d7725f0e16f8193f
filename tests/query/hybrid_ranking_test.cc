#include "query/hybrid_ranking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace lorewood {
namespace {

struct Pool {
  std::vector<std::string> ids;
  std::vector<std::optional<std::int64_t>> times;
  std::vector<double> recencies;
  std::vector<HybridCandidate> candidates;
};

// Candidates with few distinct values, so that equal scores, equal times and
// bounds that touch are common; a few NaNs of either sign.
Pool random_pool(std::mt19937& random, std::size_t n) {
  Pool pool;
  pool.ids.resize(n);
  for (std::size_t k = 0; k < n; ++k) pool.ids[k] = "n" + std::to_string(random() % 1000);
  std::sort(pool.ids.begin(), pool.ids.end());
  pool.ids.erase(std::unique(pool.ids.begin(), pool.ids.end()), pool.ids.end());
  const double partials[] = {0.0, 0.09, 0.1, 0.19, 0.3, 0.45, std::nan(""), -std::nan("")};
  const double recencies[] = {0.0, 0.25, 0.5, 1.0};
  for (std::size_t k = 0; k < pool.ids.size(); ++k) {
    const bool unusual = random() % 20 == 0;
    pool.times.push_back(random() % 8 == 0 ? std::nullopt
                                           : std::optional<std::int64_t>(random() % 4));
    pool.recencies.push_back(recencies[random() % 4]);
    HybridCandidate c{};
    c.id = &pool.ids[k];
    c.partial = partials[random() % (unusual ? 8 : 6)];
    pool.candidates.push_back(c);
  }
  return pool;
}

std::vector<std::string> ranked_ids(const std::vector<HybridCandidate>& ranked) {
  std::vector<std::string> ids;
  for (const HybridCandidate& c : ranked) ids.push_back(*c.id);
  return ids;
}

// Reading times only where they can matter must give the same first results,
// and the same scores and times, as completing every candidate.
TEST(HybridRanking, BoundedSelectionAgreesWithCompletingAll) {
  std::mt19937 random(4242);
  for (int round = 0; round < 400; ++round) {
    Pool pool = random_pool(random, 5 + random() % 60);
    // Some rounds where only recency tells the candidates apart (a query
    // that matched nothing): every bound is the same.
    if (round % 7 == 3)
      for (HybridCandidate& c : pool.candidates) c.partial = 0.0;
    const double weight = round % 10 == 0 ? 0.0 : 0.1;
    std::size_t completed = 0;
    auto complete = [&](HybridCandidate& c) {
      const std::size_t k = static_cast<std::size_t>(c.id - pool.ids.data());
      c.modified = pool.times[k];
      c.signals.recency = pool.recencies[k];
      c.score = c.partial + c.signals.recency * weight;
      ++completed;
    };
    const std::uint64_t limit = 1 + random() % 25;
    // A negative weight gives no bound: every candidate is completed.
    auto reference = first_hybrid_candidates(pool.candidates, limit, -1.0, complete);
    ASSERT_EQ(completed, pool.candidates.size());
    completed = 0;
    auto bounded = first_hybrid_candidates(pool.candidates, limit, weight, complete);
    ASSERT_EQ(ranked_ids(bounded), ranked_ids(reference)) << "round " << round;
    for (std::size_t k = 0; k < bounded.size(); ++k) {
      EXPECT_EQ(bounded[k].modified, reference[k].modified);
      EXPECT_EQ(total_order_key(bounded[k].score), total_order_key(reference[k].score));
    }
    EXPECT_LE(completed, pool.candidates.size());
  }
}

TEST(HybridRanking, TimesOfHopelessCandidatesAreNotRead) {
  std::vector<std::string> ids = {"hit1", "hit2", "miss1", "miss2", "miss3"};
  std::vector<HybridCandidate> candidates;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    HybridCandidate c{};
    c.id = &ids[k];
    c.partial = k < 2 ? 0.5 : 0.0;
    candidates.push_back(c);
  }
  std::vector<std::string> read;
  auto complete = [&](HybridCandidate& c) {
    read.push_back(*c.id);
    c.signals.recency = 1.0;
    c.modified = 1;
    c.score = c.partial + 0.1;
  };
  auto first = first_hybrid_candidates(candidates, 2, 0.1, complete);
  EXPECT_EQ(ranked_ids(first), (std::vector<std::string>{"hit1", "hit2"}));
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::string>{"hit1", "hit2"}));
}

TEST(HybridRanking, TotalOrderKey) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double ordered[] = {-nan, -inf, -1.0, -0.0, 0.0, 1e-300, 1.0, inf, nan};
  for (std::size_t k = 1; k < std::size(ordered); ++k)
    EXPECT_LT(total_order_key(ordered[k - 1]), total_order_key(ordered[k])) << k;
}

}  // namespace
}  // namespace lorewood
