// The natives of HmmEngineInterfaceImpl: one engine operation each, over a live engine handle.

#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"
#include "i18n/input/engine/hmm/android/jni/hmm_decoder_natives.h"

namespace i18n_input {
namespace engine {
namespace hmm {

JniNativeTable EngineNatives() {
  return {HMM_JAVA_PACKAGE "HmmEngineInterfaceImpl", nullptr, 0};
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
