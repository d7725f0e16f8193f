// Texts packed back to back come back exactly as given.
#include "platform/text_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorewood {
namespace {

using Texts = std::vector<std::string>;

class TextListRoundTrip : public ::testing::TestWithParam<Texts> {};

TEST_P(TextListRoundTrip, GivesBackEveryTextInOrder) {
  const Texts& texts = GetParam();
  TextList list = TextList::of(texts);
  EXPECT_EQ(list.size(), texts.size());
  EXPECT_EQ(list.empty(), texts.empty());
  EXPECT_EQ(list.to_vector(), texts);
  // Compares against a plain vector without building a second list.
  EXPECT_TRUE(list == texts);
  EXPECT_EQ(list, TextList::of(texts));
}

// The cases cover an empty list, empty texts, duplicates, and texts with an embedded NUL, valid
// UTF-8 and bytes that are not UTF-8, which must survive unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lists, TextListRoundTrip,
    ::testing::Values(Texts{}, Texts{""}, Texts{"", "", ""}, Texts{"alpha", "beta", "alpha"},
                      // Lengths across the one- and two-byte length codes.
                      Texts{std::string(127, 'a'), std::string(128, 'b'), std::string(20000, 'c')},
                      Texts{std::string("nul\0inside", 10), "\xC3\xA9t\xC3\xA9", "\x80\xFF"}));

TEST(TextList, DiffersByOrderCountAndContent) {
  const TextList list = TextList::of({"a", "b"});
  // A reordered list, a shorter one, a longer one ending in an empty text, and a changed text each
  // compare unequal; the trailing "" checks that an empty text still counts.
  EXPECT_FALSE(list == (Texts{"b", "a"}));
  EXPECT_FALSE(list == (Texts{"a"}));
  EXPECT_FALSE(list == (Texts{"a", "b", ""}));
  EXPECT_FALSE(list == (Texts{"a", "c"}));
  EXPECT_NE(list, TextList::of({"a", "b", ""}));
}

}  // namespace
}  // namespace lorewood
