#include "i18n/input/engine/hmm/internal/engine/handwriting_feed.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/engine/handwriting_feed_testing.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using feed_testing::kAbc;
using E = feed_testing::EdgeSpec;

// A source of explicit edges per end position that records every read outside its bounds and,
// with `watched` set, how many edges were read while that engine's decoding was suspended.
class FakeSource : public HandwritingEdgeSource {
 public:
  explicit FakeSource(feed_testing::LatticeSpec positions) : positions_(std::move(positions)) {}

  int32_t NumPositions() const override { return static_cast<int32_t>(positions_.size()); }
  int32_t NumEdges(int32_t p) const override {
    if (p < 0 || p >= NumPositions()) {
      ++bad_reads;
      return 0;
    }
    return static_cast<int32_t>(positions_[p].size());
  }
  bool GetEdge(int32_t p, int32_t i, HandwritingEdge* edge) const override {
    if (i < 0 || i >= NumEdges(p)) {
      ++bad_reads;
      return false;
    }
    if (missing.count({p, i})) return false;
    if (watched != nullptr && watched->decoding_suspended()) ++suspended_reads;
    const E& e = positions_[p][i];
    edge->start = e.start;
    edge->end = e.end;
    edge->score = e.score;
    edge->kept = e.kept;
    edge->stroke_ids = e.strokes.data();
    edge->stroke_count = static_cast<int32_t>(e.strokes.size());
    edge->label = e.label.empty() ? nullptr : e.label.data();
    edge->label_length = static_cast<int32_t>(e.label.size());
    return true;
  }

  // (position, index) of edges the source does not give.
  std::set<std::pair<int32_t, int32_t>> missing;
  const HmmEngine* watched = nullptr;
  mutable int bad_reads = 0;
  mutable int suspended_reads = 0;

 private:
  feed_testing::LatticeSpec positions_;
};

// The options of a feed that appends positions [from, to) after the engine's last vertex
// `last`, decoding edge by edge and going on past refused edges.
HandwritingFeedOptions Appending(int last, int from, int to) {
  HandwritingFeedOptions options;
  options.start_vertex = last - from + 1;
  options.first_position = from;
  options.end_position = to;
  options.reuse_kept_prefix = false;
  options.suspend_decoding = false;
  options.stop_at_refused_edge = false;
  return options;
}

class HandwritingFeedTest : public feed_testing::HandwritingEngineTest {
 protected:
  // The feed the host's lattice gets: from `start_vertex`, the kept prefix reused.
  HandwritingFeedResult Feed(const FakeSource& source, int start_vertex,
                             std::vector<int>* segmentation) {
    HandwritingFeedOptions options;
    options.start_vertex = start_vertex;
    return FeedHandwritingEdges(engine_.get(), source, options, segmentation);
  }
};

TEST_F(HandwritingFeedTest, FeedsEveryPositionSuspendedAndMapsUnitsToStrokes) {
  FakeSource source(kAbc);
  source.watched = engine_.get();
  std::vector<int> segmentation = {99};
  const HandwritingFeedResult fed = Feed(source, 0, &segmentation);
  EXPECT_EQ(VertexRange(0, 3), fed.range);
  EXPECT_FALSE(fed.segmentation_failed);
  EXPECT_EQ(std::vector<int>({2, 3, 5}), segmentation);
  EXPECT_EQ(std::vector<std::string>({"b"}), TextsAt(2));
  EXPECT_EQ(kHandwritingInputType, engine_->input_decoder().lattice().GetEdge(2, 0).input_type);
  EXPECT_EQ(-2.0f, engine_->input_decoder().lattice().GetEdge(2, 0).score);
  // Every fed edge was read with decoding suspended; it is resumed afterwards.
  EXPECT_EQ(3, source.suspended_reads);
  EXPECT_FALSE(engine_->decoding_suspended());
  EXPECT_EQ(0, source.bad_reads);
}

TEST_F(HandwritingFeedTest, KeptPrefixStaysAndTheRestIsFedAgain) {
  FakeSource first(kAbc);
  Feed(first, 0, nullptr);
  // Everything kept, no more positions than the engine holds: input after vertex 2 goes, nothing
  // is added, the list is left alone.
  std::vector<std::vector<E>> shorter(kAbc.begin(), kAbc.begin() + 3);
  for (auto& column : shorter) {
    for (E& e : column) e.kept = true;
  }
  FakeSource kept(shorter);
  std::vector<int> segmentation = {99};
  EXPECT_EQ(VertexRange(0, 2), Feed(kept, 0, &segmentation).range);
  EXPECT_EQ(std::vector<int>({99}), segmentation);
  EXPECT_EQ(VertexRange(0, 2), engine_->GetDecodingRange());

  // Position 1 not kept: the engine is reset and fed from position 1.
  std::vector<std::vector<E>> changed = kAbc;
  changed[1][0].label = "o";
  FakeSource fresh(changed);
  EXPECT_EQ(VertexRange(0, 3), Feed(fresh, 0, nullptr).range);
  EXPECT_EQ(std::vector<std::string>({"o"}), TextsAt(1));

  // A kept source whose only position is 0 resets the engine.
  FakeSource origin(std::vector<std::vector<E>>(1));
  EXPECT_EQ(VertexRange(0, 0), Feed(origin, 0, nullptr).range);
  EXPECT_EQ(VertexRange(0, 0), engine_->GetDecodingRange());
}

TEST_F(HandwritingFeedTest, LastVertexStartFeedsAfterTheEngineInput) {
  ASSERT_EQ(1, engine_->Append({{"x", 0.0f}}, 1));
  ASSERT_EQ(2, engine_->Append({{"y", 0.0f}}, 1));
  FakeSource source(kAbc);
  std::vector<int> segmentation;
  EXPECT_EQ(VertexRange(2, 5), Feed(source, HmmEngineInterface::kLastVertex, &segmentation).range);
  EXPECT_EQ(std::vector<std::string>({"y"}), TextsAt(2));
  EXPECT_EQ(std::vector<std::string>({"a"}), TextsAt(3));
  EXPECT_EQ(std::vector<std::string>({"c"}), TextsAt(5));
  // Units up to vertex 2 are not the source's.
  EXPECT_EQ(std::vector<int>({2, 3, 5}), segmentation);
}

TEST_F(HandwritingFeedTest, SegmentationTable) {
  struct Case {
    const char* name;
    std::vector<std::vector<E>> source;
    std::vector<int> expected;
    bool failed;
  };
  const Case cases[] = {
      {"the first unit may start at any stroke",
       {{}, {{0, 1, "a", {4}, false, 0}}, {{1, 2, "b", {5, 6}, false, 0}}},
       {5, 7},
       false},
      {"same label twice: the first that continues",
       {{},
        {{0, 1, "a", {0}, false, 0}},
        {{1, 2, "b", {3}, false, 0}, {1, 2, "b", {1, 2}, false, 0}, {1, 2, "b", {1}, false, 0}}},
       {1, 3},
       false},
      {"a later unit must continue",
       {{}, {{0, 1, "a", {0}, false, 0}}, {{1, 2, "b", {2}, false, 0}}},
       {},
       true},
      {"a matching label without strokes", {{}, {{0, 1, "a", {}, false, 0}}}, {}, true},
      {"one stroke each",
       {{}, {{0, 1, "a", {0}, false, 0}}, {{1, 2, "b", {1}, false, 0}}},
       {1, 2},
       false},
      {"a unit past the last position",
       {{}, {{0, 1, "a", {0}, false, 0}}, {{1, 2, "b", {1}, false, 0}, {2, 3, "c", {2}, false, 0}}},
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSource source(c.source);
    std::vector<int> segmentation = {99};
    hmm_testing::ScopedLogCapture log;
    const HandwritingFeedResult fed = Feed(source, 0, &segmentation);
    EXPECT_EQ(0, fed.range.first);
    EXPECT_EQ(engine_->GetDecodingRange().second, fed.range.second);
    EXPECT_EQ(c.expected, segmentation);
    EXPECT_EQ(c.failed, fed.segmentation_failed);
    // The caller says what failed; the feeder logs nothing of its own.
    EXPECT_EQ("", log.text());
    EXPECT_EQ(0, source.bad_reads);
  }
}

TEST_F(HandwritingFeedTest, RefusedEdgeResumesAndFails) {
  FakeSource source({{}, {{0, 1, "a", {0}, false, 0}}, {{2, 1, "b", {1}, false, 0}}});
  std::vector<int> segmentation = {99};
  EXPECT_EQ(VertexRange(-1, -1), Feed(source, 0, &segmentation).range);
  EXPECT_FALSE(engine_->decoding_suspended());
  EXPECT_EQ(std::vector<int>({99}), segmentation);
  // The edges before the refused one stay.
  EXPECT_EQ(VertexRange(0, 1), engine_->GetDecodingRange());
}

TEST_F(HandwritingFeedTest, AppendingFeedWritesItsPositionsAfterTheLastVertexAsTheyCome) {
  ASSERT_EQ(1, engine_->Append({{"x", 0.0f}}, 1));
  ASSERT_EQ(2, engine_->Append({{"y", 0.0f}}, 1));
  // Kept flags do not count here: nothing of the engine's input goes.
  std::vector<std::vector<E>> kept = kAbc;
  for (auto& column : kept) {
    for (E& e : column) e.kept = true;
  }
  FakeSource source(kept);
  source.watched = engine_.get();
  HandwritingFeedOptions options = Appending(2, 2, 4);
  options.input_type = 0;
  std::vector<int> segmentation = {99};
  // Position 1 sits at vertex 2: positions 2 and 3 go to vertices 3 and 4.
  const HandwritingFeedResult fed =
      FeedHandwritingEdges(engine_.get(), source, options, &segmentation);
  EXPECT_EQ(VertexRange(1, 4), fed.range);
  EXPECT_EQ(std::vector<std::string>({"y"}), TextsAt(2));
  EXPECT_EQ(std::vector<std::string>({"b"}), TextsAt(3));
  EXPECT_EQ(std::vector<std::string>({"c"}), TextsAt(4));
  EXPECT_EQ(0, engine_->input_decoder().lattice().GetEdge(3, 0).input_type);
  EXPECT_EQ(0, source.suspended_reads);

  // An end past the source and a first position at or after it: nothing is written.
  for (const int from : {4, 6}) {
    FakeSource more(kAbc);
    EXPECT_EQ(VertexRange(4 - from + 1, 4),
              FeedHandwritingEdges(engine_.get(), more, Appending(4, from, 9), nullptr).range);
    EXPECT_EQ(0, more.bad_reads);
  }
  EXPECT_EQ(VertexRange(0, 4), engine_->GetDecodingRange());
}

TEST_F(HandwritingFeedTest, UnexpectedAnswersAreToldAndStopTheFeedOnlyWhenAsked) {
  // b is refused (it runs backwards); c, beside it, is not.
  const std::vector<std::vector<E>> lattice = {
      {},
      {{0, 1, "a", {0}, false, 0}},
      {{2, 1, "b", {1}, false, 0.5f}, {1, 2, "c", {1}, false, 0}},
  };
  struct Case {
    bool stop;
    VertexRange range;
    std::vector<std::string> texts_at_2;
  };
  for (const Case& c :
       {Case{true, VertexRange(-1, -1), {}}, Case{false, VertexRange(0, 2), {"c"}}}) {
    SCOPED_TRACE(c.stop);
    engine_->Reset();
    FakeSource source(lattice);
    HandwritingFeedOptions options = Appending(0, 1, 3);
    options.stop_at_refused_edge = c.stop;
    std::vector<std::string> told;
    options.on_unexpected_answer = [&told](int32_t position, const HandwritingEdge& edge,
                                           int answer) {
      told.push_back(std::to_string(position) + ": " + std::string(edge.label, 1) + " " +
                     std::to_string(edge.start) + "-" + std::to_string(edge.end) + " " +
                     std::to_string(edge.score) + " -> " + std::to_string(answer));
    };
    EXPECT_EQ(c.range, FeedHandwritingEdges(engine_.get(), source, options, nullptr).range);
    EXPECT_EQ(std::vector<std::string>({"2: b 2-1 0.500000 -> -1"}), told);
    EXPECT_EQ(c.texts_at_2, TextsAt(2));
  }
}

TEST_F(HandwritingFeedTest, VerticesOutsideTheEngineRangeGoInAsMinusOne) {
  struct Case {
    int start_vertex;
    E edge;
    const char* logged;
    // Whether the answer (-1) differs from the edge's end vertex, s + end.
    bool told;
  };
  const Case cases[] = {
      {-3, {0, 1, "a", {}, false, 0}, "start_vertex: -1 end_vertex: -1 ", true},
      // Its end vertex is -1 itself: the refusal is the answer the edge's end stands for.
      {-2, {0, 1, "a", {}, false, 0}, "start_vertex: -1 end_vertex: -1 ", false},
      {0, {0, 0x8000, "a", {}, false, 0}, "start_vertex: 0 end_vertex: -1 ", true},
      {0, {-1, 1, "a", {}, false, 0}, "start_vertex: -1 end_vertex: 1 ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    FakeSource source({{}, {c.edge}});
    HandwritingFeedOptions options = Appending(0, 1, 2);
    options.start_vertex = c.start_vertex;
    int told = 0;
    options.on_unexpected_answer = [&told](int32_t, const HandwritingEdge&, int answer) {
      EXPECT_EQ(-1, answer);
      ++told;
    };
    hmm_testing::ScopedLogCapture log;
    FeedHandwritingEdges(engine_.get(), source, options, nullptr);
    EXPECT_TRUE(log.Contains(std::string("Invalid input edge ") + c.logged)) << log.text();
    EXPECT_EQ(c.told ? 1 : 0, told);
  }
}

TEST_F(HandwritingFeedTest, MissingEdgesArePassedOverAndANullLabelIsEmptyText) {
  FakeSource first(kAbc);
  Feed(first, 0, nullptr);
  // Position 1's edges are kept but one is missing, which does not count as kept: the engine is
  // reset and position 1 fed again, without the missing edge.
  FakeSource source(
      {{}, {{0, 1, "q", {0}, true, 0}, {0, 1, "", {0}, true, 0}}, {{1, 2, "b", {1}, false, 0}}});
  source.missing = {{1, 0}};
  EXPECT_EQ(VertexRange(0, 2), Feed(source, 0, nullptr).range);
  EXPECT_EQ(std::vector<std::string>({""}), TextsAt(1));
  EXPECT_EQ(std::vector<std::string>({"b"}), TextsAt(2));
  EXPECT_EQ(0, source.bad_reads);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
