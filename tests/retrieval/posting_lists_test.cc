/*
 * Tests PostingLists, per-term lists of document numbers with field counts that are read back
 * through PostingReader. One test interleaves appends to two terms with varied gaps and counts
 * above 65535. The other renumbers a list through compact and then appends again.
 */
#include "retrieval/posting_lists.h"

#include <gtest/gtest.h>

#include <vector>

namespace lorewood {
namespace {

FieldCounts counts(std::uint32_t title, std::uint32_t body, std::uint32_t links = 0) {
  FieldCounts c;
  c.count[kTitleField] = title;
  c.count[kBodyField] = body;
  c.count[kLinksField] = links;
  return c;
}

std::vector<std::pair<std::uint32_t, FieldCounts>> read(const PostingLists& lists,
                                                        std::uint32_t term) {
  std::vector<std::pair<std::uint32_t, FieldCounts>> out;
  Posting p;
  // Drains the reader for term into pairs so whole lists compare with one check.
  for (PostingReader r = lists.reader(term); r.next(p);) out.emplace_back(p.doc, p.counts);
  return out;
}

TEST(PostingLists, RoundTripsAppendsAcrossTailMoves) {
  PostingLists lists;
  lists.add_terms(2);
  std::vector<std::pair<std::uint32_t, FieldCounts>> expected;
  // Interleaved appends make the two tails move past each other.
  for (std::uint32_t doc = 0; doc < 2000; doc += 1 + doc % 300) {
    // Body counts from 70000 up do not fit in 16 bits.
    const FieldCounts c = doc % 3 == 0 ? counts(0, 1) : counts(doc % 5, 70000 + doc, doc % 2);
    lists.append(0, doc, c);
    lists.append(1, doc, counts(1, 0));
    expected.emplace_back(doc, c);
  }
  EXPECT_EQ(read(lists, 0), expected);
  EXPECT_EQ(read(lists, 1).size(), expected.size());
}

TEST(PostingLists, CompactionDropsAndRenumbers) {
  PostingLists lists;
  lists.add_terms(1);
  for (std::uint32_t doc : {0u, 5u, 6u, 900u}) lists.append(0, doc, counts(0, doc + 1));
  // Docs mapped to kNoDoc, here doc 5, are dropped, and the rest take their new numbers.
  std::vector<std::uint32_t> renumber(901, kNoDoc);
  renumber[0] = 0;
  renumber[6] = 1;
  renumber[900] = 2;
  lists.compact(renumber);
  EXPECT_EQ(read(lists, 0), (std::vector<std::pair<std::uint32_t, FieldCounts>>{
                                {0, counts(0, 1)}, {1, counts(0, 7)}, {2, counts(0, 901)}}));
  EXPECT_EQ(lists.doc_count(0), 3u);
  lists.append(0, 3, counts(2, 0));  // appends go on after the compacted list
  EXPECT_EQ(read(lists, 0).back(), std::make_pair(3u, counts(2, 0)));
}

}  // namespace
}  // namespace lorewood
