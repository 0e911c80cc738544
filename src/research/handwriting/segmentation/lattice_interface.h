// The read-only single-character lattice that the text input engine consumes, and the converter
// that builds it from a labelled segmentation lattice.
//
// Positions are numbered 0 .. NumPositions() - 1; every edge carries one UTF-8 character and a
// cost (lower is better) and runs from a lower to a higher position. Edges are grouped by the
// position where they end, so feeding positions in increasing order feeds every edge after the
// edges that reach its start.
//
//   SingleCharLatticeConverter converter(&cost_delegate);
//   converter.Convert(lattice, nullptr, 0);
//   for (int p = 0; p < converter.NumPositions(); ++p)
//     for (int i = 0; i < converter.NumEdges(p); ++i) Feed(*converter.GetEdge(p, i));
//
// The interface holds its own copy of the labels: it stays readable when the segmentation lattice
// changes or goes. One thread at a time.
//
// This header depends on the standard library only, so the input engine's handwriting bridge can
// read a LatticeInterface without the handwriting schemas.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_INTERFACE_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_INTERFACE_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace research_handwriting {

class Cuts;
class LatticeEdgeCostDelegate;
class LatticeState;
class SegmentationLattice;

struct LatticeInterfaceEdge {
  // Positions; end > start.
  int32_t start = 0;
  int32_t end = 0;
  // Cost of the edge: the source lattice edge's whole cost on the record of its last character,
  // 0 on its other characters.
  float score = 0.0f;
  // The source lattice edge was kept from an earlier, truncated lattice (already fed).
  bool kept = false;
  // Ascending, contiguous ink stroke indices the source edge covers; empty unless the conversion
  // had cuts and the edge's sub-ink is made of whole strokes.
  std::vector<int32_t> stroke_ids;
  // First byte of one UTF-8 character of the source edge's label, in the interface's own copy of
  // the labels: not terminated.
  const char* label = nullptr;
  // Its byte length (1 to 4).
  int32_t label_length = 0;
};

class LatticeInterface {
 public:
  virtual ~LatticeInterface() = default;
  // The number of positions (highest end position plus one).
  virtual int32_t NumPositions() const = 0;
  // The number of edges that end at `position`; std::out_of_range when `position` is not in
  // [0, NumPositions()).
  virtual int32_t NumEdges(int32_t position) const = 0;
  // Edge `index` of those ending at `position`; std::out_of_range outside the bounds above. Valid
  // until the lattice changes.
  virtual const LatticeInterfaceEdge* GetEdge(int32_t position, int32_t index) const = 0;
};

// Splits the labels of a segmentation lattice's edges into one edge per character. Each lattice
// state becomes the position of the first edge (in edges() order) that touches it; the inner
// points of a multi-character label belong to that edge alone. Positions are numbered by a
// topological sort that always takes the smallest ready (edge index, offset) key.
class SingleCharLatticeConverter : public LatticeInterface {
 public:
  // `cost_delegate` is not owned and must outlive every Convert.
  explicit SingleCharLatticeConverter(const LatticeEdgeCostDelegate* cost_delegate);
  ~SingleCharLatticeConverter() override;
  SingleCharLatticeConverter(const SingleCharLatticeConverter&) = delete;
  SingleCharLatticeConverter& operator=(const SingleCharLatticeConverter&) = delete;

  int32_t NumPositions() const override;
  int32_t NumEdges(int32_t position) const override;
  const LatticeInterfaceEdge* GetEdge(int32_t position, int32_t index) const override;

  // Replaces the content by the conversion of `lattice`. With `cuts` (of an ink of `num_strokes`
  // strokes), edges over whole-stroke sub-inks list their strokes; null gives no stroke lists.
  void Convert(const SegmentationLattice& lattice, const Cuts* cuts, int32_t num_strokes);

  // "<start---char,score---y|n---<strokes>---end>\n" per edge, one more "\n" after each position.
  std::string DebugString() const;

 private:
  // (index of a lattice edge in edges(), number of its label's characters before the point).
  typedef std::pair<int32_t, int32_t> PositionKey;

  const LatticeEdgeCostDelegate* cost_delegate_;
  std::vector<std::vector<LatticeInterfaceEdge>> positions_;
  // Scratch of the last Convert: the key each lattice state got.
  std::unordered_map<const LatticeState*, PositionKey> state_keys_;
  // The labels of the converted edges, one after another; the edges point into it.
  std::string labels_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_INTERFACE_H_
