/*
 * Checks the interval set with fixed rows of one Add followed by one Difference, with direct
 * checks of the listing and comparison members, and with a long pseudo-random run against a plain
 * std::set of integers. The random run changes set and model in step and compares them after each
 * operation, by text and by members, along with the ordering rule that the other methods rely on.
 */
#include "research/handwriting/util/interval_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace research_handwriting {
namespace {

// Goes through Add, so the intervals may come in any order, overlap or touch: {0, 1} and {1, 2}
// become the single interval [0, 2).
IntervalSet Make(const std::vector<IntervalSet::Interval>& intervals) {
  IntervalSet set;
  for (const auto& x : intervals) set.Add(x);
  return set;
}

// Ascending, non-empty, with gaps between neighbours.
void ExpectInvariant(const IntervalSet& set) {
  bool first = true;
  int previous_end = 0;
  for (const auto& x : set) {
    EXPECT_LT(x.first, x.second) << set.ToString();
    // The first interval has no left neighbour. Strictly less also rejects touching neighbours:
    // [0, 2) [2, 5) would fail, because Add has to merge them.
    if (!first) {
      EXPECT_LT(previous_end, x.first) << set.ToString();
    }
    previous_end = x.second;
    first = false;
  }
}

// The text form of a plain set of integers.
std::string ModelText(const std::set<int>& model) {
  std::string text;
  for (auto it = model.begin(); it != model.end();) {
    int begin = *it, end = *it + 1;
    // Extends the run while the next integer follows directly: 0, 1, 2 leaves end at 3, and a
    // following 5 starts a new piece.
    for (++it; it != model.end() && *it == end; ++it) ++end;
    if (!text.empty()) text += ' ';
    text += "[" + std::to_string(begin) + ", " + std::to_string(end) + ")";
  }
  return text;
}

TEST(IntervalSetTest, CasesOfAddAndDifference) {
  const struct {
    std::vector<IntervalSet::Interval> start;
    IntervalSet::Interval add;
    std::vector<IntervalSet::Interval> minus;
    const char* text;
  } kCases[] = {
      {{}, {3, 3}, {}, ""},
      {{{1, 2}}, {4, 2}, {}, "[1, 2)"},
      {{{0, 2}}, {2, 5}, {}, "[0, 5)"},
      {{{0, 2}, {3, 6}}, {1, 4}, {}, "[0, 6)"},
      {{{0, 10}}, {2, 5}, {}, "[0, 10)"},
      {{{0, 10}}, {0, 5}, {}, "[0, 10)"},
      {{{4, 6}}, {0, 2}, {}, "[0, 2) [4, 6)"},
      {{{0, 1}, {5, 6}}, {2, 3}, {}, "[0, 1) [2, 3) [5, 6)"},
      {{{0, 1}, {3, 4}, {6, 7}}, {1, 6}, {}, "[0, 7)"},
      {{{0, 10}}, {0, 0}, {{2, 3}, {5, 6}}, "[0, 2) [3, 5) [6, 10)"},
      {{{0, 4}}, {0, 0}, {{0, 4}}, ""},
      {{{0, 4}}, {0, 0}, {{4, 8}}, "[0, 4)"},
      {{{0, 4}}, {0, 0}, {}, "[0, 4)"},
      {{{0, 3}, {5, 9}}, {0, 0}, {{2, 6}}, "[0, 2) [6, 9)"},
      {{{0, 3}, {5, 9}}, {0, 0}, {{-4, 1}, {8, 20}}, "[1, 3) [5, 8)"},
      {{}, {0, 0}, {{0, 4}}, ""},
      {{{0, 1}}, {0, 0}, {}, "[0, 1)"},
  };
  for (const auto& c : kCases) {
    IntervalSet set = Make(c.start);
    // An add of {0, 0} changes nothing, so the rows with it test the start set and Difference
    // alone.
    set.Add(c.add);
    set.Difference(Make(c.minus));
    EXPECT_EQ(set.ToString(), c.text);
    ExpectInvariant(set);
  }
}

TEST(IntervalSetTest, ToVectorReplacesTheContents) {
  std::vector<int> out = {9, 9};
  Make({{0, 2}, {5, 7}}).ToVector(&out);
  EXPECT_EQ(out, (std::vector<int>{0, 1, 5, 6}));
  IntervalSet().ToVector(&out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(Make({{0, 2}, {5, 7}}).last(), 6);
  EXPECT_EQ(Make({{0, 2}}), Make({{0, 1}, {1, 2}}));
  EXPECT_NE(Make({{0, 2}}), Make({{0, 3}}));
}

TEST(IntervalSetTest, RandomOperationsAgreeWithASetOfIntegers) {
  uint32_t x = 12345;
  // A xorshift generator: the fixed seed repeats the same run every time. It must not be zero,
  // since a zero state would stay zero.
  const auto next = [&x](int n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<int>(x % static_cast<uint32_t>(n));
  };
  IntervalSet set;
  std::set<int> model;
  for (int step = 0; step < 10000; ++step) {
    // Set and model have to start over together, or the next comparison would fail.
    if (step % 500 == 0) {
      set = IntervalSet();
      model.clear();
    }
    // Bounds in [-5, 60), empty and reversed intervals included.
    const int begin = next(65) - 5, end = next(65) - 5;
    if (next(3) != 0) {
      set.Add({begin, end});
      for (int i = begin; i < end; ++i) model.insert(i);
    } else {
      IntervalSet other;
      other.Add({begin, end});
      if (next(2) == 0) other.Add({next(65) - 5, next(65) - 5});
      std::vector<int> removed;
      other.ToVector(&removed);
      set.Difference(other);
      for (int i : removed) model.erase(i);
    }
    ExpectInvariant(set);
    ASSERT_EQ(set.ToString(), ModelText(model)) << "step " << step;
    std::vector<int> members;
    set.ToVector(&members);
    ASSERT_EQ(members, std::vector<int>(model.begin(), model.end()));
  }
}

}  // namespace
}  // namespace research_handwriting
