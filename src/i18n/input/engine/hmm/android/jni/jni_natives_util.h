// Small helpers of the native tables.

#ifndef I18N_INPUT_ENGINE_HMM_ANDROID_JNI_JNI_NATIVES_UTIL_H_
#define I18N_INPUT_ENGINE_HMM_ANDROID_JNI_JNI_NATIVES_UTIL_H_

#include <jni.h>

// One JNINativeMethod row (JNI declares the name and signature as non-const char*).
#define HMM_NATIVE(name, signature, function) \
  { const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(function) }

#define HMM_ARRAY_SIZE(array) static_cast<int>(sizeof(array) / sizeof((array)[0]))

#endif  // I18N_INPUT_ENGINE_HMM_ANDROID_JNI_JNI_NATIVES_UTIL_H_
