#include "platform/copy_on_write.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorewood {
namespace {

TEST(CopyOnWrite, CopiesShareUntilOneChanges) {
  CopyOnWrite<std::vector<std::string>> original;
  original.mutate().push_back("a");
  const std::vector<std::string>* alone = &*original;
  EXPECT_EQ(&original.mutate(), alone);  // the sole holder changes in place

  CopyOnWrite<std::vector<std::string>> copy = original;
  EXPECT_EQ(&*copy, &*original);
  copy.mutate().push_back("b");
  EXPECT_NE(&*copy, &*original);
  EXPECT_EQ(*original, std::vector<std::string>{"a"});
  EXPECT_EQ(*copy, (std::vector<std::string>{"a", "b"}));

  // Once the other holder lets go, changes happen in place again.
  {
    CopyOnWrite<std::vector<std::string>> third = copy;
    third = original;
  }
  const std::vector<std::string>* shared_before = &*copy;
  copy.mutate().clear();
  EXPECT_EQ(&*copy, shared_before);
  EXPECT_EQ(*original, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace lorewood
