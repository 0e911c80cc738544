/*
 * Defines the handle registry's and the conversions' functions as thin calls into the engine
 * library, so that the test natives and the engine's own natives work on one registry. Each
 * forwarder finds its target by name through FindEngineLibraryFunction, keeps the pointer in a
 * local static and passes its arguments on unchanged. The lookup runs at a forwarder's first call,
 * so a renamed function shows up there as a fatal line and not at link time.
 */
#include "i18n/input/engine/hmm/android/jni/jni_test_forwarders.h"

#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/android/jni/engine_natives.h"
#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"
#include "i18n/input/engine/hmm/android/jni/jni_handle_registry.h"
#include "testing/library_functions.h"

namespace i18n_input {
namespace engine {
namespace hmm {

void* FindEngineLibraryFunction(const char* name) {
  // An entry point the engine library exports names the library.
  const void* anchor = reinterpret_cast<const void*>(
      &Java_com_kestro_android_apps_inputmethod_libs_hmm_EngineFactory_initJNI);
  std::string error;
  void* function = hmm_testing::FindLibraryFunction(anchor, name, &error);
  if (function == nullptr) LOG(FATAL) << "test natives: " << error;
  return function;
}

HandleRegistry* HandleRegistry::Get() {
  // A local static is set once, even when several threads make the first call together, so the
  // symbol search runs once per forwarder.
  static const auto get =
      EngineLibraryFunction<HandleRegistry* (*)()>("i18n_input::engine::hmm::HandleRegistry::Get");
  return get();
}

bool HandleRegistry::Add(int64_t handle, HandleKind kind, int64_t owner) {
  // This pointer type is written by hand and the lookup goes by name alone: a changed parameter
  // list must be repeated here, with the object first.
  static const auto add =
      EngineLibraryFunction<bool (*)(HandleRegistry*, int64_t, HandleKind, int64_t)>(
          "i18n_input::engine::hmm::HandleRegistry::Add");
  return add(this, handle, kind, owner);
}

bool HandleRegistry::Contains(int64_t handle, HandleKind kind) {
  static const auto contains =
      EngineLibraryFunction<bool (*)(HandleRegistry*, int64_t, HandleKind)>(
          "i18n_input::engine::hmm::HandleRegistry::Contains");
  return contains(this, handle, kind);
}

jstring Utf8ToJavaString(JNIEnv* env, const std::string& text) {
  // decltype takes the signature from the declaration, so the pointer type follows it when it
  // changes.
  static const auto convert = EngineLibraryFunction<decltype(&Utf8ToJavaString)>(
      "i18n_input::engine::hmm::Utf8ToJavaString");
  return convert(env, text);
}

bool JavaStringToUtf8(JNIEnv* env, jstring text, std::string* out) {
  static const auto convert = EngineLibraryFunction<decltype(&JavaStringToUtf8)>(
      "i18n_input::engine::hmm::JavaStringToUtf8");
  return convert(env, text, out);
}

bool JavaIntArrayToVector(JNIEnv* env, jintArray array, std::vector<int32_t>* out) {
  static const auto convert = EngineLibraryFunction<decltype(&JavaIntArrayToVector)>(
      "i18n_input::engine::hmm::JavaIntArrayToVector");
  return convert(env, array, out);
}

bool JavaStringArrayToVector(JNIEnv* env, jobjectArray array, std::vector<std::string>* out) {
  static const auto convert = EngineLibraryFunction<decltype(&JavaStringArrayToVector)>(
      "i18n_input::engine::hmm::JavaStringArrayToVector");
  return convert(env, array, out);
}

void CopySegmentation(JNIEnv* env, const std::vector<int>& segmentation, jintArray array) {
  static const auto copy = EngineLibraryFunction<decltype(&CopySegmentation)>(
      "i18n_input::engine::hmm::CopySegmentation");
  copy(env, segmentation, array);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
