#include "util/gtl/top_n.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "gtest/gtest.h"

namespace gtl {
namespace {

using IntTop = TopN<int, std::greater<int>>;

std::vector<int> Kept(const IntTop& top) {
  std::vector<int> kept(
      top.elements().begin(),
      top.elements().begin() + static_cast<long>(std::min(top.limit(), top.elements().size())));
  std::sort(kept.begin(), kept.end());
  return kept;
}

TEST(TopNTest, RearrangedFullListIsMadeAHeapAgain) {
  IntTop top(3);
  for (int v : {1, 2, 3, 4}) top.Push(v);
  ASSERT_TRUE(top.is_heap());
  ASSERT_EQ((std::vector<int>{2, 3, 4}), Kept(top));
  // Raise the worst kept entry in place, as a user that updates entries does.
  std::vector<int>& e = *top.mutable_elements();
  *std::min_element(e.begin(), e.begin() + 3) = 10;
  top.set_heap(false);
  top.Push(5);
  EXPECT_TRUE(top.is_heap());
  EXPECT_EQ((std::vector<int>{4, 5, 10}), Kept(top));
  EXPECT_EQ(4, top.elements()[0]);
}

TEST(TopNTest, HeapOrderKeptWhileTheFlagIsSet) {
  IntTop top(3);
  for (int v : {5, 1, 3, 2}) top.Push(v);
  const std::vector<int> before = top.elements();
  top.Push(0);  // Not better than the worst kept entry.
  EXPECT_EQ(before, top.elements());
}

}  // namespace
}  // namespace gtl
