/*
 * Tests the ranking helpers, the whole-ink segmentation, the registry lookup and the fatal
 * defaults of the recognizer interface. Ranking is compared with a plain full sort on random input
 * and with hand-written cases for ties, NaN and narrowing. The empty-string recognizer serves as
 * the concrete class wherever a real object is needed, and it is created through the registry in
 * the test of its own answers.
 */
#include "research/handwriting/service/recognizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "research/handwriting/service/empty_string_recognizer.h"
#include "research/handwriting/util/ink_test_util.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;

// Puts the score before the label, so the outcome compares directly with a candidate list, in
// order and including the costs.
ScoredLabels ResultsOf(const RecognitionResponse& response) {
  ScoredLabels out;
  for (const RecognitionResult& r : response.result()) out.emplace_back(r.score(), r.label());
  return out;
}

// The reference: a full sort of a copy by (cost, label), then the first n.
ScoredLabels SortedPrefix(ScoredLabels pairs, int n) {
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    // Comparing costs directly is a strict order here because the random costs contain no NaN. The
    // NaN order has its own test.
    if (a.first != b.first) return a.first < b.first;
    return a.second < b.second;
  });
  // A negative n would become a huge size in the cast below, and the reference would then keep
  // everything where nothing is expected.
  if (n < 0) n = 0;
  pairs.resize(std::min(pairs.size(), static_cast<size_t>(n)));
  return pairs;
}

TEST(HwRecognizerTest, AddTopResultsMatchesAFullSort) {
  // The fixed seed makes each run draw the same sequence, so a round number in a failure message
  // can be reproduced.
  std::mt19937 rng(81);
  const char* kLabels[] = {"", "a", "ab", "abc", "b", "\xe2\x8a\xa5", "\xc3\xa9", "A", "ba"};
  for (int round = 0; round < 200; ++round) {
    const int size = static_cast<int>(rng() % 40);
    ScoredLabels pairs;
    for (int i = 0; i < size; ++i) {
      // Few distinct costs, so ties between labels (and whole duplicates) are common.
      const float cost = static_cast<float>(rng() % 5) * 0.5f;
      pairs.emplace_back(cost, kLabels[rng() % 9]);
    }
    // Covers nothing requested, a partial selection, an exact fit and more than there is. For an
    // empty input size - 1 is -1, and for small sizes some values coincide, which is harmless.
    for (int n : {-1, 0, 1, 3, size - 1, size, size + 5}) {
      ScoredLabels work = pairs;
      RecognitionResponse response;
      // A result present beforehand shows that the helper appends; it is removed from the copy
      // before the comparison.
      response.add_result()->set_label("kept");
      AddTopResults(&work, n, &response);
      ASSERT_GE(response.result_size(), 1);
      EXPECT_EQ(response.result(0).label(), "kept");
      ScoredLabels got = ResultsOf(response);
      got.erase(got.begin());
      EXPECT_EQ(got, SortedPrefix(pairs, n)) << "round " << round << " n " << n;
      // The vector is only reordered.
      std::sort(work.begin(), work.end());
      ScoredLabels sorted_input = pairs;
      // Sorting both sides by the default pair order compares them as multisets, so a lost,
      // doubled or altered candidate would show.
      std::sort(sorted_input.begin(), sorted_input.end());
      EXPECT_EQ(work, sorted_input);
    }
  }
}

TEST(HwRecognizerTest, AddTopResultsTiesAndPrefixes) {
  const struct {
    ScoredLabels pairs;
    int n;
    ScoredLabels expected;
  } kCases[] = {
      {{{1.0f, "b"}, {1.0f, "a"}}, 2, {{1.0f, "a"}, {1.0f, "b"}}},
      {{{1.0f, "ab"}, {1.0f, "a"}}, 1, {{1.0f, "a"}}},
      {{{2.0f, "a"}, {1.0f, "b"}}, 5, {{1.0f, "b"}, {2.0f, "a"}}},
      // Byte-wise: "Z" (0x5a) before "a", "a" before U+00E9 (0xc3 ...).
      {{{0.0f, "\xc3\xa9"}, {0.0f, "a"}, {0.0f, "Z"}},
       3,
       {{0.0f, "Z"}, {0.0f, "a"}, {0.0f, "\xc3\xa9"}}},
      {{{1.0f, "a"}}, 0, {}},
      {{{1.0f, "a"}}, -1, {}},
      {{}, 20, {}},
  };
  // Works on a copy because the helper reorders its input and the table is const.
  for (const auto& c : kCases) {
    ScoredLabels work = c.pairs;
    RecognitionResponse response;
    AddTopResults(&work, c.n, &response);
    EXPECT_EQ(ResultsOf(response), c.expected);
  }
}

// NaN compares false with every number, so a plain cost comparison would not give the sort a
// consistent order. The expected sequence is the two numbers by cost, then the three NaN entries
// by label.
TEST(HwRecognizerTest, NaNCostsSortLast) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  ScoredLabels pairs = {{kNaN, "b"}, {3.0f, "z"}, {kNaN, "a"}, {-1.0f, "y"}, {kNaN, "c"}};
  // 2 stops after the numbers, 3 takes in the first NaN entry and 5 takes all of them.
  for (int n : {2, 3, 5}) {
    ScoredLabels work = pairs;
    RecognitionResponse response;
    AddTopResults(&work, n, &response);
    const char* kOrder[] = {"y", "z", "a", "b", "c"};
    ASSERT_EQ(response.result_size(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(response.result(i).label(), kOrder[i]);
  }
}

TEST(HwRecognizerTest, AddTopResultsFromMapNarrowsToFloat) {
  // Both 0.1 entries narrow to the same float and tie, so their labels decide. 1e300 exceeds the
  // float range and is expected as infinity, which still sorts after the finite costs.
  const std::map<std::string, double> map = {{"b", 0.1}, {"a", 0.1}, {"c", -2.5}, {"d", 1e300}};
  RecognitionResponse response;
  AddTopResultsFromMap(map, 10, &response);
  const ScoredLabels expected = {
      {-2.5f, "c"}, {0.1f, "a"}, {0.1f, "b"}, {std::numeric_limits<float>::infinity(), "d"}};
  EXPECT_EQ(ResultsOf(response), expected);
  RecognitionResponse two;
  AddTopResultsFromMap(map, 2, &two);
  EXPECT_EQ(two.result_size(), 2);
}

TEST(HwRecognizerTest, WholeInkSegmentation) {
  RecognitionRequest request;
  *request.mutable_ink() = MakeInk("0,0 1,1|2,2 3,3 4,4 5,5 6,6");
  RecognitionResponse response;
  response.add_result()->set_label("ab");
  RecognitionResult* second = response.add_result();
  second->set_label("c");
  // An older segment on the second result shows that the call replaces segments and does not add
  // to them.
  second->mutable_external_segmentation()->add_segment()->set_label("old");
  AddWholeInkSegmentation(request, &response);
  for (const RecognitionResult& result : response.result()) {
    ASSERT_EQ(result.external_segmentation().segment_size(), 1);
    const ExternalSegment& segment = result.external_segmentation().segment(0);
    EXPECT_EQ(segment.label(), result.label());
    ASSERT_EQ(segment.ink_range_size(), 1);
    EXPECT_EQ(segment.ink_range(0).start_stroke(), 0);
    EXPECT_EQ(segment.ink_range(0).start_point(), 0);
    // The ink has two strokes, of two and five points, so the inclusive end is stroke 1, point 4.
    EXPECT_EQ(segment.ink_range(0).end_stroke(), 1);
    EXPECT_EQ(segment.ink_range(0).end_point(), 4);
  }
}

// The empty-string recognizer's cases: ink with two strokes (the second of five points), an empty
// ink, and no external segmentation asked.
TEST(HwRecognizerTest, EmptyStringRecognizer) {
  const struct {
    const char* ink;
    bool segmentation;
    bool has_range;
  } kCases[] = {
      {"0,0 1,1|2,2 3,3 4,4 5,5 6,6", true, true},
      {"", true, false},
      {"0,0 1,1|2,2 3,3 4,4 5,5 6,6", false, false},
  };
  for (const auto& c : kCases) {
    std::unique_ptr<AbstractRecognizer> recognizer(
        RecognizerRegistry::Create("empty_string", true));
    ASSERT_NE(recognizer, nullptr);
    // The cast confirms that the key leads to this class and not merely to some recognizer.
    ASSERT_NE(dynamic_cast<EmptyStringRecognizer*>(recognizer.get()), nullptr);
    recognizer->Init(RecognizerSpec());
    RecognitionRequest request;
    *request.mutable_ink() = MakeInk(c.ink);
    request.set_enable_external_segmentation(c.segmentation);
    RecognitionResponse response;
    recognizer->RecognizeImpl(request, &response);
    ASSERT_EQ(response.result_size(), 1);
    EXPECT_EQ(response.result(0).label(), "");
    EXPECT_EQ(response.result(0).score(), 0.0f);
    // The field is present whenever segmentation was asked for, even with an empty ink, where the
    // segment merely lacks a range.
    EXPECT_EQ(response.result(0).has_external_segmentation(), c.segmentation);
    if (c.segmentation) {
      ASSERT_EQ(response.result(0).external_segmentation().segment_size(), 1);
      const ExternalSegment& segment = response.result(0).external_segmentation().segment(0);
      EXPECT_EQ(segment.label(), "");
      EXPECT_EQ(segment.ink_range_size(), c.has_range ? 1 : 0);
      if (c.has_range) {
        EXPECT_EQ(segment.ink_range(0).end_stroke(), 1);
        EXPECT_EQ(segment.ink_range(0).end_point(), 4);
      }
    }
    // A second call appends a second result.
    recognizer->RecognizeImpl(request, &response);
    EXPECT_EQ(response.result_size(), 2);
  }
}

// A key without a registered class yields null, whichever value the second argument has.
TEST(HwRecognizerTest, UnknownKeyGivesNoRecognizer) {
  EXPECT_EQ(RecognizerRegistry::Create("no_such_recognizer", true), nullptr);
  EXPECT_EQ(RecognizerRegistry::Create("", false), nullptr);
}

TEST(HwRecognizerDeathTest, DefaultOperationsAreFatal) {
  EmptyStringRecognizer recognizer;
  // EmptyStringRecognizer overrides neither operation, so both calls reach the defaults of the
  // base class.
  AbstractRecognizer& base = recognizer;
  RecognitionResponse response;
  std::vector<RecognitionResponse*> responses;
  // The message is matched as a regular expression, hence the escaped full stop.
  EXPECT_DEATH(base.RecognizeBatch(RecognitionRequest(), {}, &responses),
               "RecognizeBatch not implemented\\.");
  EXPECT_DEATH(base.RecognizeInk(Ink(), &response), "RecognizeInk not implemented\\.");
}

}  // namespace
}  // namespace research_handwriting
