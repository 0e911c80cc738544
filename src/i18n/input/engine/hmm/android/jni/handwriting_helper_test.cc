/*
 * Checks that a lattice reaches the engine intact through the bridge, and that the bridge itself
 * logs a failed segmentation. A fake lattice built from edge specs plays the recognizer and counts
 * out-of-range reads, while the shared fixture supplies the engine. The tests feed lattices and
 * then compare the returned range, the segmentation and the engine's input. In the first test the
 * second feed builds on the input left by the first, so their order matters.
 */
#include "i18n/input/engine/hmm/android/jni/handwriting_helper.h"

#include <string>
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
using research_handwriting::LatticeInterface;
using research_handwriting::LatticeInterfaceEdge;
using E = feed_testing::EdgeSpec;

constexpr char kSegmentationError[] = "Can't found meaningful stroke segmentation";

// A lattice of explicit edges per end position that records every read outside its bounds.
class FakeLattice : public LatticeInterface {
 public:
  explicit FakeLattice(const feed_testing::LatticeSpec& positions) {
    for (const auto& column : positions) {
      edges_.emplace_back();
      labels_.emplace_back();
      for (const E& e : column) labels_.back().push_back(e.label);
      for (size_t i = 0; i < column.size(); ++i) {
        LatticeInterfaceEdge edge;
        edge.start = column[i].start;
        edge.end = column[i].end;
        edge.score = column[i].score;
        edge.kept = column[i].kept;
        edge.stroke_ids = column[i].strokes;
        edges_.back().push_back(edge);
      }
    }
    // Labels point into strings that no longer move.
    for (size_t p = 0; p < edges_.size(); ++p) {
      for (size_t i = 0; i < edges_[p].size(); ++i) {
        // An empty label is presented as a null pointer with length 0.
        edges_[p][i].label = labels_[p][i].empty() ? nullptr : labels_[p][i].data();
        edges_[p][i].label_length = static_cast<int32_t>(labels_[p][i].size());
      }
    }
  }
  int32_t NumPositions() const override { return static_cast<int32_t>(edges_.size()); }
  int32_t NumEdges(int32_t p) const override {
    if (p < 0 || p >= NumPositions()) {
      // Counted rather than failed on the spot, so that a test can assert afterwards that no such
      // read happened.
      ++bad_reads;
      return 0;
    }
    return static_cast<int32_t>(edges_[p].size());
  }
  const LatticeInterfaceEdge* GetEdge(int32_t p, int32_t i) const override {
    // For a bad position and i = 0, NumEdges counts one bad read and returns 0, then this branch
    // counts another, so only a total of zero is meaningful.
    if (i < 0 || i >= NumEdges(p)) {
      ++bad_reads;
      return nullptr;
    }
    return &edges_[p][i];
  }

  mutable int bad_reads = 0;

 private:
  std::vector<std::vector<LatticeInterfaceEdge>> edges_;
  // Owns the text that the labels in edges_ point into, so it must not change after construction.
  std::vector<std::vector<std::string>> labels_;
};

using HandwritingLatticeBridgeTest = feed_testing::HandwritingEngineTest;

// The feeding itself is the engine's feeder's (handwriting_feed_test.cc); these check the lattice
// that reaches it and what the bridge adds.
TEST_F(HandwritingLatticeBridgeTest, FeedsEveryPositionAndMapsUnitsToStrokes) {
  FakeLattice lattice(kAbc);
  // The 99 is a marker: the feed must replace the old contents, not append to them.
  std::vector<int> segmentation = {99};
  EXPECT_EQ(VertexRange(0, 3),
            FeedHandwritingLattice(engine_.get(), lattice, 0, 0x7fff, &segmentation));
  // Each value is one past a unit's last stroke, so the three units end at strokes 1, 2 and 4.
  EXPECT_EQ(std::vector<int>({2, 3, 5}), segmentation);
  EXPECT_EQ(std::vector<std::string>({"b"}), TextsAt(2));
  EXPECT_EQ(2, engine_->input_decoder().lattice().GetEdge(2, 0).input_type);
  EXPECT_EQ(-2.0f, engine_->input_decoder().lattice().GetEdge(2, 0).score);
  EXPECT_FALSE(engine_->decoding_suspended());
  EXPECT_EQ(0, lattice.bad_reads);

  // The kept flags reach the feeder: the engine's input over a kept lattice stays as it was fed.
  feed_testing::LatticeSpec kept(kAbc.begin(), kAbc.begin() + 3);
  // These new labels must not reach the engine: with the edges marked kept, vertices 1 and 2 still
  // read "a" and "b" below.
  kept[1][0].label = "p";
  kept[2][0].label = "o";
  for (auto& column : kept) {
    for (E& e : column) e.kept = true;
  }
  FakeLattice shorter(kept);
  EXPECT_EQ(VertexRange(0, 2), FeedHandwritingLattice(engine_.get(), shorter, 0, 0, nullptr));
  EXPECT_EQ(std::vector<std::string>({"a"}), TextsAt(1));
  EXPECT_EQ(std::vector<std::string>({"b"}), TextsAt(2));
}

TEST_F(HandwritingLatticeBridgeTest, UnmatchedUnitsAreLoggedHere) {
  // "b" does not continue "a"'s strokes.
  FakeLattice lattice({{}, {{0, 1, "a", {0}, false, 0}}, {{1, 2, "b", {2}, false, 0}}});
  std::vector<int> segmentation = {99};
  hmm_testing::ScopedLogCapture log;
  // Both edges are accepted, hence the full range, but "a" ends at stroke 0 and "b" starts at
  // stroke 2, so stroke 1 is left uncovered.
  EXPECT_EQ(VertexRange(0, 2), FeedHandwritingLattice(engine_.get(), lattice, 0, 0, &segmentation));
  EXPECT_TRUE(segmentation.empty());
  EXPECT_TRUE(log.Contains(std::string("handwriting_helper.cc:")) &&
              log.Contains(kSegmentationError))
      << log.text();

  // A refused edge: (-1, -1), nothing logged here.
  FakeLattice backwards({{}, {{0, 1, "a", {0}, false, 0}}, {{2, 1, "b", {1}, false, 0}}});
  // Without this, the error line from the first feed would still be found below.
  log.Clear();
  EXPECT_EQ(VertexRange(-1, -1),
            FeedHandwritingLattice(engine_.get(), backwards, 0, 0, &segmentation));
  EXPECT_FALSE(log.Contains(kSegmentationError));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
