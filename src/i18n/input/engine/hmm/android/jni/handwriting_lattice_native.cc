// The handwriting lattice native's half that does not depend on the lattice feeding: copying
// the stroke segmentation into the host's array.

#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/android/jni/engine_natives.h"
#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"

namespace i18n_input {
namespace engine {
namespace hmm {

jobject FeedLatticeNative(JNIEnv* /*env*/, HmmEngineInterface* /*engine*/, jlong /*lattice*/,
                          const VertexRange& /*range*/, jintArray /*segmentation*/) {
  // No lattice handle is issued until the recognizer hands its lattices to the engine.
  return nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
