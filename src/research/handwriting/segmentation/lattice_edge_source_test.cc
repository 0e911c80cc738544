/*
 * Reads a small fake lattice through the edge source and checks both outcomes of a read: a filled
 * edge whose pointers lead into the lattice, and a refusal where the lattice returns null.
 */
#include "research/handwriting/segmentation/lattice_edge_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace research_handwriting {
namespace {

using i18n_input::engine::hmm::HandwritingEdge;

// Position 1 has two edges, the second of which the lattice does not give (null).
class TwoEdgeLattice : public LatticeInterface {
 public:
  // Start, end, score and kept all differ from the lattice edge's defaults except start, so a
  // field left uncopied is likely to show.
  TwoEdgeLattice() {
    edge_.start = 0;
    edge_.end = 1;
    edge_.score = 1.5f;
    edge_.kept = true;
    edge_.stroke_ids = {3, 4};
    edge_.label = labels_;
    edge_.label_length = 2;
  }
  int32_t NumPositions() const override { return 2; }
  int32_t NumEdges(int32_t position) const override { return position == 1 ? 2 : 0; }
  const LatticeInterfaceEdge* GetEdge(int32_t position, int32_t index) const override {
    return position == 1 && index == 0 ? &edge_ : nullptr;
  }

 private:
  // Two label bytes plus the terminator fill the array; label_length is 2 and leaves the
  // terminator out.
  const char labels_[3] = "\xc3\xa9";
  LatticeInterfaceEdge edge_;
};

TEST(HwLatticeEdgeSourceTest, ReadsEveryFieldAndPassesOverNullEdges) {
  const TwoEdgeLattice lattice;
  const LatticeEdgeSource source(lattice);
  EXPECT_EQ(2, source.NumPositions());
  EXPECT_EQ(0, source.NumEdges(0));
  ASSERT_EQ(2, source.NumEdges(1));

  HandwritingEdge edge;
  ASSERT_TRUE(source.GetEdge(1, 0, &edge));
  const LatticeInterfaceEdge& from = *lattice.GetEdge(1, 0);
  EXPECT_EQ(0, edge.start);
  EXPECT_EQ(1, edge.end);
  EXPECT_EQ(1.5f, edge.score);
  EXPECT_TRUE(edge.kept);
  // The lattice's own strokes and label bytes, not copies.
  EXPECT_EQ(from.stroke_ids.data(), edge.stroke_ids);
  EXPECT_EQ(std::vector<int32_t>({3, 4}),
            std::vector<int32_t>(edge.stroke_ids, edge.stroke_ids + edge.stroke_count));
  // Both sides are char pointers, so this compares addresses; the next check compares the bytes.
  EXPECT_EQ(from.label, edge.label);
  EXPECT_EQ("\xc3\xa9", std::string(edge.label, edge.label_length));

  // Index 1 is within the reported count of 2, yet the read fails: a count does not promise that
  // each edge exists.
  EXPECT_FALSE(source.GetEdge(1, 1, &edge));
}

}  // namespace
}  // namespace research_handwriting
