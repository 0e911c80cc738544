// A LatticeInterface read as the input engine's handwriting edge source, so that the engine's
// one feeder writes either feeding's edges:
//
//   const LatticeEdgeSource source(converter);
//   FeedHandwritingEdges(engine, source, options, nullptr);
//
// The lattice is not owned and must outlive the source; the source only reads it.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_EDGE_SOURCE_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_EDGE_SOURCE_H_

#include <cstdint>

#include "i18n/input/engine/hmm/internal/engine/handwriting_feed.h"
#include "research/handwriting/segmentation/lattice_interface.h"

namespace research_handwriting {

class LatticeEdgeSource : public i18n_input::engine::hmm::HandwritingEdgeSource {
 public:
  explicit LatticeEdgeSource(const LatticeInterface& lattice) : lattice_(lattice) {}

  int32_t NumPositions() const override;
  int32_t NumEdges(int32_t position) const override;
  // False where the lattice gives no edge (null).
  bool GetEdge(int32_t position, int32_t index,
               i18n_input::engine::hmm::HandwritingEdge* edge) const override;

 private:
  const LatticeInterface& lattice_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LATTICE_EDGE_SOURCE_H_
