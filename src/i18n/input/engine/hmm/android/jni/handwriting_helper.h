// Feeds a handwriting recognizer's incremental lattice into an engine as input edges, and maps
// the engine's decoded input units back to the strokes that produced them: the engine's
// handwriting feeder (internal/engine/handwriting_feed.h) over the lattice.

#ifndef I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HANDWRITING_HELPER_H_
#define I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HANDWRITING_HELPER_H_

#include <vector>

#include "i18n/input/engine/hmm/internal/engine/handwriting_feed.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"
#include "research/handwriting/segmentation/lattice_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Lattice position p is engine vertex s + p, where s is `start_vertex` (0x7fff: the engine's last
// vertex). The engine keeps its input up to the end of the lattice's leading run of positions
// whose edges were all fed before (kept); everything after is deleted and fed again, with
// decoding suspended meanwhile. Returns (s, the engine's last vertex), or (-1, -1) when the
// engine refused an edge. When `segmentation` is given and edges were fed, it receives one
// value per input unit of the composition after s: one past the last stroke of the lattice
// edge matched to the unit; empty, with an ERROR line, when some unit has no such edge.
// `end_vertex` is not used. The lattice is only read, and only during the call.
VertexRange FeedHandwritingLattice(HmmEngineInterface* engine,
                                   const research_handwriting::LatticeInterface& lattice,
                                   int start_vertex, int end_vertex,
                                   std::vector<int>* segmentation);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HANDWRITING_HELPER_H_
