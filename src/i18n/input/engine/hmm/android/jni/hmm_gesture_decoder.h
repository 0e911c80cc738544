// The gesture decoder's JNI bridge: JniUtil's entry points register the nine natives of
// HmmGestureDecoder, which create gesture decoder managers over an engine factory's managers,
// set keyboard layouts and decode touch traces into result lists for the engine's bulk input.
//
// Every handle a native reads is checked against the bridges' handle registry: a decoder handle
// the bridge did not hand out (or released) gets the native's null answer.
//
// A result list belongs to the decoder that made it until the engine's bulk input takes it: the
// decoder keeps its last 16 lists not yet taken, frees older ones as it hands out new ones, and
// frees the rest when it is released. A freed list's handle is no longer live, so the bulk input
// and the dump refuse it.

#ifndef I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HMM_GESTURE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HMM_GESTURE_DECODER_H_

#include <jni.h>

#include <vector>

#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"

#define HMM_GESTURE_JAVA_PACKAGE "com/kestro/android/apps/inputmethod/libs/hmmgesture/"

extern "C" {
JNIEXPORT jint JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmmgesture_JniUtil_initJNI(JNIEnv* env, jclass clazz);
JNIEXPORT void JNICALL Java_com_kestro_android_apps_inputmethod_libs_hmmgesture_JniUtil_deinitJNI(
    JNIEnv* env, jclass clazz);
}

namespace i18n_input {
namespace engine {
namespace hmm {

// The natives of HmmGestureDecoder, in registration order.
const std::vector<JNINativeMethod>& GestureDecoderNatives();

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HMM_GESTURE_DECODER_H_
