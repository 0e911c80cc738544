// The test natives' way into libhmm_engine.so. The library of the JniTestNatives classes is
// loaded beside the engine library and links the subsystems' archives for what it builds (kits,
// blobs, messages), but never the JNI layers: those keep the state the tests look at (the handle
// registry, the bridges' String support), so every function of theirs that a test native calls
// is defined here and in research/handwriting/mobile/jni/jni_test_forwarders.cc as a call of the
// engine library's own function, found by name in its symbol table.

#ifndef I18N_INPUT_ENGINE_HMM_ANDROID_JNI_JNI_TEST_FORWARDERS_H_
#define I18N_INPUT_ENGINE_HMM_ANDROID_JNI_JNI_TEST_FORWARDERS_H_

namespace i18n_input {
namespace engine {
namespace hmm {

// The engine library's function `name` ("ns::Class::Function"); a FATAL line when it has none.
void* FindEngineLibraryFunction(const char* name);

// The same as a pointer of type F. A member function is called as a function whose first
// argument is the object (the C++ ABI's calling convention).
template <class F>
F EngineLibraryFunction(const char* name) {
  return reinterpret_cast<F>(FindEngineLibraryFunction(name));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_ANDROID_JNI_JNI_TEST_FORWARDERS_H_
