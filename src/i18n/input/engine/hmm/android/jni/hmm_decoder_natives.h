// The native tables of the engine classes, one per Java class, and what their natives share
// beyond the conversions of hmm_decoder.h.

#ifndef I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HMM_DECODER_NATIVES_H_
#define I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HMM_DECODER_NATIVES_H_

#include <jni.h>

namespace i18n_input {
namespace engine {
namespace hmm {

struct JniNativeTable {
  const char* class_name;
  const JNINativeMethod* methods;
  int count;
};

// In registration order.
JniNativeTable EngineFactoryNatives();
JniNativeTable DataManagerNatives();
JniNativeTable SettingManagerNatives();
JniNativeTable EngineNatives();
JniNativeTable AccessorNatives();

// The int field of java.io.FileDescriptor; null before initJNI.
jfieldID FileDescriptorField();
// The fields ScoredInput.inputString and ScoredInput.score; null before initJNI.
jfieldID ScoredInputStringField();
jfieldID ScoredInputScoreField();
// Whether initJNI resolved every class, field and method the conversions use.
bool BridgeReady();

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HMM_DECODER_NATIVES_H_
