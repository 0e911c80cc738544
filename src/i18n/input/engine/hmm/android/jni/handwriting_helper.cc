/*
 * Adapts a recognizer lattice to the engine's edge feeder and passes on the vertex range the
 * feeder reports; the one thing added here is the error line for a failed stroke segmentation.
 */
#include "i18n/input/engine/hmm/android/jni/handwriting_helper.h"

#include "base/port/logging.h"
#include "research/handwriting/segmentation/lattice_edge_source.h"

namespace i18n_input {
namespace engine {
namespace hmm {

VertexRange FeedHandwritingLattice(HmmEngineInterface* engine,
                                   const research_handwriting::LatticeInterface& lattice,
                                   int start_vertex, int /*end_vertex*/,
                                   std::vector<int>* segmentation) {
  HandwritingFeedOptions options;
  options.start_vertex = start_vertex;
  const HandwritingFeedResult fed = FeedHandwritingEdges(
      engine, research_handwriting::LatticeEdgeSource(lattice), options, segmentation);
  // A failed segmentation does not fail the feed: the range is still returned.
  if (fed.segmentation_failed) LOG(ERROR) << "Can't found meaningful stroke segmentation";
  return fed.range;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
