// The handwriting lattice native's half that does not depend on the lattice feeding: copying
// the stroke segmentation into the host's array.

#include <algorithm>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/android/jni/engine_natives.h"

namespace i18n_input {
namespace engine {
namespace hmm {

void CopySegmentation(JNIEnv* env, const std::vector<int>& segmentation, jintArray array) {
  if (segmentation.empty() || array == nullptr) return;
  const jsize length = env->GetArrayLength(array);
  void* elements = env->GetPrimitiveArrayCritical(array, nullptr);
  if (elements == nullptr) return;
  if (static_cast<size_t>(length) < segmentation.size()) {
    LOG(ERROR) << "segmentation size should not be greater than length, "
               << "len = " << length << "segmentation size = " << segmentation.size();
  }
  const size_t count = std::min(static_cast<size_t>(length), segmentation.size());
  jint* values = static_cast<jint*>(elements);
  for (size_t i = 0; i < count; ++i) values[i] = segmentation[i];
  env->ReleasePrimitiveArrayCritical(array, elements, 0);
}

jobject FeedLatticeNative(JNIEnv* /*env*/, HmmEngineInterface* /*engine*/, jlong /*lattice*/,
                          const VertexRange& /*range*/, jintArray /*segmentation*/) {
  // No lattice handle is issued until the recognizer hands its lattices to the engine.
  return nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
