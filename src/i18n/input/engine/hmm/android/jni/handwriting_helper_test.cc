#include "i18n/input/engine/hmm/android/jni/handwriting_helper.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using research_handwriting::LatticeInterface;
using research_handwriting::LatticeInterfaceEdge;

constexpr char kSegmentationError[] = "Can't found meaningful stroke segmentation";

// A lattice of explicit edges per end position that records every read outside its bounds.
class FakeLattice : public LatticeInterface {
 public:
  struct E {
    int start, end;
    std::string label;
    std::vector<int32_t> strokes;
    bool kept;
    float score;
  };
  explicit FakeLattice(const std::vector<std::vector<E>>& positions) {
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
        edges_[p][i].label = labels_[p][i].empty() ? nullptr : labels_[p][i].data();
        edges_[p][i].label_length = static_cast<int32_t>(labels_[p][i].size());
      }
    }
  }
  int32_t NumPositions() const override { return static_cast<int32_t>(edges_.size()); }
  int32_t NumEdges(int32_t p) const override {
    if (p < 0 || p >= NumPositions()) {
      ++bad_reads;
      return 0;
    }
    return static_cast<int32_t>(edges_[p].size());
  }
  const LatticeInterfaceEdge* GetEdge(int32_t p, int32_t i) const override {
    if (i < 0 || i >= NumEdges(p)) {
      ++bad_reads;
      return nullptr;
    }
    return &edges_[p][i];
  }

  mutable int bad_reads = 0;

 private:
  std::vector<std::vector<LatticeInterfaceEdge>> edges_;
  std::vector<std::vector<std::string>> labels_;
};

using E = FakeLattice::E;

class HandwritingFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proto::DecoderSetting s;
    s.set_decoder_enabled(true);
    s.set_max_input_length(32);
    s.set_max_input_edges_per_vertex(8);
    s.set_max_token_edges_per_vertex(8);
    s.set_max_states_per_vertex(8);
    ASSERT_TRUE(factory_.GetSettingManager()->Set("hw", "default_user", 28,
                                                  s.SerializeAsString()));
    engine_.reset(factory_.CreateEngine("hw", "default_user"));
    ASSERT_TRUE(engine_->initialized());
  }
  // The texts of the engine's input edges ending at the vertex.
  std::vector<std::string> TextsAt(int vertex) {
    std::vector<std::string> out;
    const InputLattice& lattice = engine_->input_decoder().lattice();
    for (int i = 0; i < lattice.GetEdgeCount(vertex); ++i) {
      out.push_back(lattice.GetEdge(vertex, i).text);
    }
    return out;
  }

  HmmEngineFactory factory_;
  std::unique_ptr<HmmEngine> engine_;
};

// "abc" written in strokes 0-1, 2, 3-4.
const std::vector<std::vector<E>> kAbc = {
    {},
    {{0, 1, "a", {0, 1}, false, 1.0f}},
    {{1, 2, "b", {2}, false, 2.0f}},
    {{2, 3, "c", {3, 4}, false, 3.0f}},
};

TEST_F(HandwritingFeedTest, FeedsEveryPositionAndMapsUnitsToStrokes) {
  FakeLattice lattice(kAbc);
  std::vector<int> segmentation = {99};
  EXPECT_EQ(VertexRange(0, 3), FeedHandwritingLattice(engine_.get(), lattice, 0, 0x7fff,
                                                      &segmentation));
  EXPECT_EQ(std::vector<int>({2, 3, 5}), segmentation);
  EXPECT_EQ(std::vector<std::string>({"b"}), TextsAt(2));
  EXPECT_EQ(2, engine_->input_decoder().lattice().GetEdge(2, 0).input_type);
  EXPECT_EQ(-2.0f, engine_->input_decoder().lattice().GetEdge(2, 0).score);
  EXPECT_FALSE(engine_->decoding_suspended());
  EXPECT_EQ(0, lattice.bad_reads);
}

TEST_F(HandwritingFeedTest, KeptPrefixStaysAndTheRestIsFedAgain) {
  FakeLattice first(kAbc);
  FeedHandwritingLattice(engine_.get(), first, 0, 0, nullptr);
  // Everything kept, no more positions than the engine holds: input after vertex 2 goes, nothing
  // is added, the list is left alone.
  std::vector<std::vector<E>> shorter(kAbc.begin(), kAbc.begin() + 3);
  for (auto& column : shorter) {
    for (E& e : column) e.kept = true;
  }
  FakeLattice kept(shorter);
  std::vector<int> segmentation = {99};
  EXPECT_EQ(VertexRange(0, 2), FeedHandwritingLattice(engine_.get(), kept, 0, 0, &segmentation));
  EXPECT_EQ(std::vector<int>({99}), segmentation);
  EXPECT_EQ(VertexRange(0, 2), engine_->GetDecodingRange());

  // Position 1 not kept: the engine is reset and fed from position 1.
  std::vector<std::vector<E>> changed = kAbc;
  changed[1][0].label = "o";
  FakeLattice fresh(changed);
  EXPECT_EQ(VertexRange(0, 3), FeedHandwritingLattice(engine_.get(), fresh, 0, 0, nullptr));
  EXPECT_EQ(std::vector<std::string>({"o"}), TextsAt(1));

  // A kept lattice whose only position is 0 resets the engine.
  FakeLattice origin(std::vector<std::vector<E>>(1));
  EXPECT_EQ(VertexRange(0, 0), FeedHandwritingLattice(engine_.get(), origin, 0, 0, nullptr));
  EXPECT_EQ(VertexRange(0, 0), engine_->GetDecodingRange());
}

TEST_F(HandwritingFeedTest, LastVertexStartFeedsAfterTheEngineInput) {
  ASSERT_EQ(1, engine_->Append({{"x", 0.0f}}, 1));
  ASSERT_EQ(2, engine_->Append({{"y", 0.0f}}, 1));
  FakeLattice lattice(kAbc);
  std::vector<int> segmentation;
  EXPECT_EQ(VertexRange(2, 5), FeedHandwritingLattice(engine_.get(), lattice, 0x7fff, 0,
                                                      &segmentation));
  EXPECT_EQ(std::vector<std::string>({"y"}), TextsAt(2));
  EXPECT_EQ(std::vector<std::string>({"a"}), TextsAt(3));
  EXPECT_EQ(std::vector<std::string>({"c"}), TextsAt(5));
  // Units up to vertex 2 are not the lattice's.
  EXPECT_EQ(std::vector<int>({2, 3, 5}), segmentation);
}

TEST_F(HandwritingFeedTest, SegmentationTable) {
  struct Case {
    const char* name;
    std::vector<std::vector<E>> lattice;
    std::vector<int> expected;
    bool error;
  };
  const Case cases[] = {
      {"the first unit may start at any stroke", {{}, {{0, 1, "a", {4}, false, 0}},
        {{1, 2, "b", {5, 6}, false, 0}}}, {5, 7}, false},
      {"same label twice: the first that continues",
       {{}, {{0, 1, "a", {0}, false, 0}},
        {{1, 2, "b", {3}, false, 0}, {1, 2, "b", {1, 2}, false, 0}, {1, 2, "b", {1}, false, 0}}},
       {1, 3}, false},
      {"a later unit must continue", {{}, {{0, 1, "a", {0}, false, 0}},
        {{1, 2, "b", {2}, false, 0}}}, {}, true},
      {"a matching label without strokes", {{}, {{0, 1, "a", {}, false, 0}}}, {}, true},
      {"one stroke each", {{}, {{0, 1, "a", {0}, false, 0}},
        {{1, 2, "b", {1}, false, 0}}}, {1, 2}, false},
      {"a unit past the last position", {{}, {{0, 1, "a", {0}, false, 0}},
        {{1, 2, "b", {1}, false, 0}, {2, 3, "c", {2}, false, 0}}}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLattice lattice(c.lattice);
    std::vector<int> segmentation = {99};
    hmm_testing::ScopedLogCapture log;
    const VertexRange range = FeedHandwritingLattice(engine_.get(), lattice, 0, 0, &segmentation);
    EXPECT_EQ(0, range.first);
    EXPECT_EQ(engine_->GetDecodingRange().second, range.second);
    EXPECT_EQ(c.expected, segmentation);
    EXPECT_EQ(c.error, log.Contains(kSegmentationError));
    EXPECT_EQ(0, lattice.bad_reads);
  }
}

TEST_F(HandwritingFeedTest, RefusedEdgeResumesAndFails) {
  FakeLattice lattice({{}, {{0, 1, "a", {0}, false, 0}}, {{2, 1, "b", {1}, false, 0}}});
  std::vector<int> segmentation = {99};
  EXPECT_EQ(VertexRange(-1, -1), FeedHandwritingLattice(engine_.get(), lattice, 0, 0,
                                                        &segmentation));
  EXPECT_FALSE(engine_->decoding_suspended());
  EXPECT_EQ(std::vector<int>({99}), segmentation);
  // The edges before the refused one stay.
  EXPECT_EQ(VertexRange(0, 1), engine_->GetDecodingRange());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
