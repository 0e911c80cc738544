// The input engine's JNI bridge: the entry points that register the natives of the five engine
// classes, the cached classes, field ids and method ids, and the conversions between Java
// values and native ones that every native of the bridge uses.
//
// Strings cross as UTF-8 byte arrays (the String(byte[]) constructor and String.getBytes(),
// so the JVM must run with UTF-8 as its default charset); the modified-UTF-8 functions of JNI
// are never used. The cached references and ids are written only by initJNI and deinitJNI; the
// shared String support is guarded, as either bridge may install or release it at any time.

#ifndef I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HMM_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HMM_DECODER_H_

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"
#include "i18n/input/engine/hmm/internal/storage/data/mutable_dictionary_accessor_interface.h"

#define HMM_JAVA_PACKAGE "com/kestro/android/apps/inputmethod/libs/hmm/"

extern "C" {
JNIEXPORT jint JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_EngineFactory_initJNI(JNIEnv* env, jclass clazz);
JNIEXPORT void JNICALL Java_com_kestro_android_apps_inputmethod_libs_hmm_EngineFactory_deinitJNI(
    JNIEnv* env, jclass clazz);
}

namespace i18n_input {
namespace engine {
namespace hmm {

// The JNI version initJNI answers on success.
constexpr jint kJniVersion = JNI_VERSION_1_4;

// One row of a field table, resolved in place.
struct JniFieldRow {
  const char* class_name;
  const char* name;
  const char* signature;
  jfieldID id;
};

// One row of a method table, resolved in place.
struct JniMethodRow {
  const char* class_name;
  const char* name;
  const char* signature;
  jmethodID id;
};

// One class's natives.
struct JniRegistrationRow {
  const char* class_name;
  const JNINativeMethod* methods;
  int count;
};

// The registration table, in registration order.
const std::vector<JniRegistrationRow>& RegistrationTable();

// The shared Java String support of the two bridges: a global reference to java.lang.String
// with its String(byte[]) constructor and getBytes(). Each bridge's init makes it its holder
// (again is once); the reference is made by the first and kept while any holder remains, and
// released by the last holder's release. Init is false when a lookup failed (its exception stays
// pending). Safe to call while other threads convert strings.
enum class StringSupportHolder { kEngineBridge, kGestureBridge };
bool InitJavaStringSupport(JNIEnv* env, StringSupportHolder holder);
void ReleaseJavaStringSupport(JNIEnv* env, StringSupportHolder holder);
bool HasJavaStringSupport();

// FindClass, then NewGlobalRef; null when the class is absent (the exception stays pending).
jclass FindClassGlobalRef(JNIEnv* env, const char* class_name);
// For each row in order: FindClass, then GetFieldID / GetMethodID into the row. False at the
// first class or member not found (later rows stay unresolved, the exception stays pending).
bool ResolveFieldIds(JNIEnv* env, JniFieldRow* rows, int count);
bool ResolveMethodIds(JNIEnv* env, JniMethodRow* rows, int count);

// A new Java string of the UTF-8 text; null on failure or without String support.
jstring Utf8ToJavaString(JNIEnv* env, const std::string& text);
// The UTF-8 bytes of a Java string into `out`. A null string leaves `out` unchanged and is
// true. False, with `out` unchanged, when getBytes() raised an exception (it stays pending: the
// caller makes no further JNI call) or there is no String support.
bool JavaStringToUtf8(JNIEnv* env, jstring text, std::string* out);

// The vertices of a Java Range; false (out unchanged) for a null Range.
bool JavaRangeToNative(JNIEnv* env, jobject range, VertexRange* out);
// A new Java Range of `range`; null for a null pointer or when it cannot be made.
jobject NewJavaRange(JNIEnv* env, const VertexRange* range);

// The ints of a Java int array; `out` is emptied first. A null array is true (no ints); false
// when the elements cannot be read.
bool JavaIntArrayToVector(JNIEnv* env, jintArray array, std::vector<int32_t>* out);
// The UTF-8 texts of a Java String array into an empty `out`. A null array is true; false at a
// null element or a failed conversion (earlier entries stay, later ones are empty).
bool JavaStringArrayToVector(JNIEnv* env, jobjectArray array, std::vector<std::string>* out);
// The bytes of a Java byte array; false for a null or empty array or one that cannot be read.
bool JavaByteArrayToString(JNIEnv* env, jbyteArray array, std::string* out);

// A Java Entry array of exported dictionary entries; null when an array cannot be made.
jobjectArray NewJavaEntryArray(
    JNIEnv* env, const std::vector<MutableDictionaryAccessorInterface::Entry>& entries);

// The blob between the symbols "_binary_<name>_start" and "_binary_<name>_end" of the library
// `library` (a bare file name), or of the whole process when the name is empty or the library
// does not open. Null when either symbol is missing; else its length goes to `length` (when
// given). The lookup closes its own handle on the library: the caller relies on the library
// staying loaded, or copies the bytes at once.
const char* FindBuiltInData(const std::string& library, const std::string& name, uint32_t* length);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_ANDROID_JNI_HMM_DECODER_H_
