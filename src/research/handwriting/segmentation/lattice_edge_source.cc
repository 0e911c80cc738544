/*
 * Forwards the counts unchanged and flattens each lattice edge into the engine's struct, lending
 * its strokes and label instead of copying them.
 */
#include "research/handwriting/segmentation/lattice_edge_source.h"

namespace research_handwriting {

int32_t LatticeEdgeSource::NumPositions() const { return lattice_.NumPositions(); }

int32_t LatticeEdgeSource::NumEdges(int32_t position) const { return lattice_.NumEdges(position); }

bool LatticeEdgeSource::GetEdge(int32_t position, int32_t index,
                                i18n_input::engine::hmm::HandwritingEdge* edge) const {
  const LatticeInterfaceEdge* from = lattice_.GetEdge(position, index);
  // Returns before any write, so the caller's edge keeps its earlier contents.
  if (from == nullptr) return false;
  edge->start = from->start;
  edge->end = from->end;
  edge->score = from->score;
  edge->kept = from->kept;
  // Borrowed from the lattice edge: valid only until the lattice changes.
  edge->stroke_ids = from->stroke_ids.data();
  edge->stroke_count = static_cast<int32_t>(from->stroke_ids.size());
  edge->label = from->label;
  edge->label_length = from->label_length;
  return true;
}

}  // namespace research_handwriting
