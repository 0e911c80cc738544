/*
 * Sets up and tears down the engine's JNI bridge and converts values between Java and C++. initJNI
 * registers the natives, then caches class references and member ids in file-level tables; the
 * Range and Entry conversions work from that cache and refuse while g_bridge_ready is false.
 * String conversion relies instead on a separately locked reference to java.lang.String, which two
 * bridges share through holder bits, so it can outlast this bridge. deinitJNI drops the cached
 * references and this bridge's hold. Failures come back as null or false, often with a Java
 * exception still pending.
 */
#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"

#include <memory>
#include <mutex>

#include "i18n/input/engine/hmm/android/jni/hmm_decoder_natives.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/storage/mmap.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr char kRangeClass[] = HMM_JAVA_PACKAGE "Range";
constexpr char kScoredInputClass[] = HMM_JAVA_PACKAGE "ScoredInput";
constexpr char kEntryClass[] = HMM_JAVA_PACKAGE "MutableDictionaryAccessorInterface$Entry";
constexpr char kEngineFactoryClass[] = HMM_JAVA_PACKAGE "EngineFactory";
constexpr char kStringClass[] = "java/lang/String";

// The shared String support: live while either bridge holds it. The reference is made by the
// first holder's init and deleted when the last holder releases it, so one bridge's deinit
// leaves the other's conversions working. The ids are resolved only while it is not live.
std::mutex g_string_mutex;
jclass g_string_class = nullptr;  // Guarded by g_string_mutex.
// The conversions index these rows by position, 0 for the constructor and 1 for getBytes(), so
// their order is fixed.
JniMethodRow g_string_methods[] = {
    {kStringClass, "<init>", "([B)V", nullptr},
    {kStringClass, "getBytes", "()[B", nullptr},
};
unsigned g_string_holders = 0;  // Bits of StringSupportHolder; guarded by g_string_mutex.

// A bit per holder instead of a count: a bridge that initialises twice still holds once, and a
// single release clears it. kEngineBridge gives 1 and kGestureBridge gives 2.
unsigned HolderBit(StringSupportHolder holder) { return 1u << static_cast<unsigned>(holder); }

// The bridge's own references.
jclass g_range_class = nullptr;
jclass g_scored_input_class = nullptr;
jclass g_entry_class = nullptr;
// Kept apart from g_string_class so that token arrays can be created without taking the string
// lock.
jclass g_bridge_string_class = nullptr;

// Indexes into g_fields, so the enumerators must stay in row order.
enum FieldIndex { kRangeStart, kRangeEnd, kScoredInputString, kScoredInputScore };
JniFieldRow g_fields[] = {
    {kRangeClass, "startVertexIndex", "I", nullptr},
    {kRangeClass, "endVertexIndex", "I", nullptr},
    {kScoredInputClass, "inputString", "Ljava/lang/String;", nullptr},
    {kScoredInputClass, "score", "F", nullptr},
};
// Android's FileDescriptor holds its int in `descriptor`; the JDK's in `fd` (tried second).
JniFieldRow g_file_descriptor_field[] = {
    {"java/io/FileDescriptor", "descriptor", "I", nullptr},
};
JniFieldRow g_jdk_file_descriptor_field[] = {
    {"java/io/FileDescriptor", "fd", "I", nullptr},
};

// Indexes into g_methods, in row order.
enum MethodIndex { kRangeConstructor, kEntryConstructor };
// The Entry signature must agree, type for type, with the arguments NewJavaEntryArray passes,
// because NewObject is variadic and the compiler cannot check them.
JniMethodRow g_methods[] = {
    {kRangeClass, "<init>", "(II)V", nullptr},
    {kEntryClass, "<init>", "([Ljava/lang/String;[ILjava/lang/String;IZZI)V", nullptr},
};

bool g_bridge_ready = false;

// Takes the variable's address so it can be nulled, which makes a second release do nothing.
void DeleteGlobal(JNIEnv* env, jclass* ref) {
  if (*ref != nullptr) {
    env->DeleteGlobalRef(*ref);
    *ref = nullptr;
  }
}

// Works after a partial init too, since null references are skipped. The ids in the tables are
// left as they are.
void ReleaseBridgeReferences(JNIEnv* env) {
  g_bridge_ready = false;
  DeleteGlobal(env, &g_range_class);
  DeleteGlobal(env, &g_scored_input_class);
  DeleteGlobal(env, &g_entry_class);
  DeleteGlobal(env, &g_bridge_string_class);
}

// Runs in stages: string support, registration of the natives, then the cached references and ids.
// Returns the JNI version, or -1 at the first failure. References made before a late failure stay
// in their variables until the next release deletes them.
jint InitJni(JNIEnv* env) {
  InitJavaStringSupport(env, StringSupportHolder::kEngineBridge);
  // A failed String lookup leaves its exception pending; the registration below must not run
  // over it.
  if (env->ExceptionCheck()) return -1;
  jclass factory_class = env->FindClass(kEngineFactoryClass);
  // With no factory class, init still answers success: the exception is cleared, nothing is
  // registered, and the hold on the string support remains.
  if (factory_class == nullptr) {
    env->ExceptionClear();
    return kJniVersion;
  }
  env->DeleteLocalRef(factory_class);
  for (const JniRegistrationRow& row : RegistrationTable()) {
    jclass clazz = env->FindClass(row.class_name);
    if (clazz == nullptr) return -1;
    const jint result = env->RegisterNatives(clazz, row.methods, row.count);
    env->DeleteLocalRef(clazz);
    if (result < 0) return -1;
  }
  if (!ResolveFieldIds(env, g_file_descriptor_field, 1)) {
    // The failed lookup leaves an exception pending, and FindClass must not be called again until
    // it is cleared.
    env->ExceptionClear();
    if (!ResolveFieldIds(env, g_jdk_file_descriptor_field, 1)) return -1;
    // Copied into the Android row so that FileDescriptorField() reads the same place on either
    // platform.
    g_file_descriptor_field[0].id = g_jdk_file_descriptor_field[0].id;
  }
  // A repeated init would otherwise overwrite, and so leak, the global references of the earlier
  // one.
  ReleaseBridgeReferences(env);
  g_range_class = FindClassGlobalRef(env, kRangeClass);
  if (g_range_class == nullptr) return -1;
  g_scored_input_class = FindClassGlobalRef(env, kScoredInputClass);
  if (g_scored_input_class == nullptr) return -1;
  g_entry_class = FindClassGlobalRef(env, kEntryClass);
  if (g_entry_class == nullptr) return -1;
  g_bridge_string_class = FindClassGlobalRef(env, kStringClass);
  if (g_bridge_string_class == nullptr) return -1;
  if (!ResolveFieldIds(env, g_fields, sizeof(g_fields) / sizeof(g_fields[0]))) return -1;
  if (!ResolveMethodIds(env, g_methods, sizeof(g_methods) / sizeof(g_methods[0]))) return -1;
  // Set last, once the references and ids that the conversions depend on are all in place.
  g_bridge_ready = true;
  return kJniVersion;
}

}  // namespace

// Built on first use and never freed, so the returned reference stays valid through process exit.
// The rows hold pointers to the method arrays, which must therefore live as long.
const std::vector<JniRegistrationRow>& RegistrationTable() {
  static const std::vector<JniRegistrationRow>* const table = [] {
    auto* rows = new std::vector<JniRegistrationRow>;
    const JniNativeTable tables[] = {EngineFactoryNatives(), DataManagerNatives(),
                                     SettingManagerNatives(), EngineNatives(), AccessorNatives()};
    for (const JniNativeTable& t : tables) {
      rows->push_back(JniRegistrationRow{t.class_name, t.methods, t.count});
    }
    return rows;
  }();
  return *table;
}

// Null until an init has resolved it; afterwards the id of `descriptor` or `fd`, whichever was
// found.
jfieldID FileDescriptorField() { return g_file_descriptor_field[0].id; }

jfieldID ScoredInputStringField() { return g_fields[kScoredInputString].id; }

jfieldID ScoredInputScoreField() { return g_fields[kScoredInputScore].id; }

bool BridgeReady() { return g_bridge_ready; }

// ---- String support

bool InitJavaStringSupport(JNIEnv* env, StringSupportHolder holder) {
  // Held across the lookups, so two bridges initialising at once cannot each create a reference.
  std::lock_guard<std::mutex> lock(g_string_mutex);
  if (g_string_class == nullptr) {
    jclass string_class = FindClassGlobalRef(env, kStringClass);
    if (string_class == nullptr) return false;
    if (!ResolveMethodIds(env, g_string_methods, 2)) {
      env->DeleteGlobalRef(string_class);
      return false;
    }
    // Published only after both ids resolve, so a non-null class tells the conversions that the
    // ids are usable too.
    g_string_class = string_class;
  }
  g_string_holders |= HolderBit(holder);
  return true;
}

void ReleaseJavaStringSupport(JNIEnv* env, StringSupportHolder holder) {
  std::lock_guard<std::mutex> lock(g_string_mutex);
  // With both bridges holding, the bits are 3. The engine bridge's release leaves 2 and the class
  // stays; the gesture bridge's release then leaves 0 and the reference is deleted.
  g_string_holders &= ~HolderBit(holder);
  if (g_string_holders == 0 && g_string_class != nullptr) {
    env->DeleteGlobalRef(g_string_class);
    g_string_class = nullptr;
  }
}

// The answer is a snapshot: another thread may install or release the support as soon as the lock
// is dropped.
bool HasJavaStringSupport() {
  std::lock_guard<std::mutex> lock(g_string_mutex);
  return g_string_class != nullptr;
}

// ---- Lookups

jclass FindClassGlobalRef(JNIEnv* env, const char* class_name) {
  jclass local = env->FindClass(class_name);
  if (local == nullptr) return nullptr;
  // A local reference ends with the native call that made it, so only a global one can be cached.
  jclass global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

bool ResolveFieldIds(JNIEnv* env, JniFieldRow* rows, int count) {
  for (int i = 0; i < count; ++i) {
    jclass clazz = env->FindClass(rows[i].class_name);
    if (clazz == nullptr) return false;
    // The id needs no reference of its own, but it is valid only while the class stays loaded.
    rows[i].id = env->GetFieldID(clazz, rows[i].name, rows[i].signature);
    env->DeleteLocalRef(clazz);
    if (rows[i].id == nullptr) return false;
  }
  return true;
}

bool ResolveMethodIds(JNIEnv* env, JniMethodRow* rows, int count) {
  for (int i = 0; i < count; ++i) {
    jclass clazz = env->FindClass(rows[i].class_name);
    if (clazz == nullptr) return false;
    rows[i].id = env->GetMethodID(clazz, rows[i].name, rows[i].signature);
    env->DeleteLocalRef(clazz);
    if (rows[i].id == nullptr) return false;
  }
  return true;
}

// ---- Conversions

jstring Utf8ToJavaString(JNIEnv* env, const std::string& text) {
  // The length is cast to a signed 32-bit jsize below, so a larger size would not fit.
  if (text.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  // Room for the class, the byte array and the resulting string.
  if (env->EnsureLocalCapacity(3) < 0) return nullptr;
  // A local reference of the class, so that a release meanwhile cannot delete it under us.
  jclass string_class;
  jmethodID constructor;
  {
    // The lock covers only taking the class and the id; the Java calls run outside it.
    std::lock_guard<std::mutex> lock(g_string_mutex);
    if (g_string_class == nullptr) return nullptr;
    string_class = static_cast<jclass>(env->NewLocalRef(g_string_class));
    constructor = g_string_methods[0].id;
  }
  if (string_class == nullptr) return nullptr;
  const jsize length = static_cast<jsize>(text.size());
  jbyteArray bytes = env->NewByteArray(length);
  if (bytes == nullptr) {
    env->DeleteLocalRef(string_class);
    return nullptr;
  }
  env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(text.data()));
  jstring result = static_cast<jstring>(env->NewObject(string_class, constructor, bytes));
  // DeleteLocalRef is allowed with an exception pending, so this cleanup also runs when the
  // constructor threw and `result` is null.
  env->DeleteLocalRef(bytes);
  env->DeleteLocalRef(string_class);
  return result;
}

bool JavaStringToUtf8(JNIEnv* env, jstring text, std::string* out) {
  if (text == nullptr) return true;
  jmethodID get_bytes;
  {
    // java.lang.String is never unloaded: its method id stays valid after a release.
    std::lock_guard<std::mutex> lock(g_string_mutex);
    if (g_string_class == nullptr) return false;
    get_bytes = g_string_methods[1].id;
  }
  if (env->EnsureLocalCapacity(2) < 0) return false;
  jbyteArray bytes = static_cast<jbyteArray>(env->CallObjectMethod(text, get_bytes));
  jthrowable thrown = env->ExceptionOccurred();
  // ExceptionOccurred returns a local reference, which is deleted here; the exception itself stays
  // pending for the caller.
  if (thrown != nullptr) {
    env->DeleteLocalRef(thrown);
    if (bytes != nullptr) env->DeleteLocalRef(bytes);
    return false;
  }
  if (bytes == nullptr) return false;
  const jsize length = env->GetArrayLength(bytes);
  // Sized first so that JNI can copy straight into the string's buffer. An empty Java string
  // empties `out` and skips the copy.
  out->assign(static_cast<size_t>(length), '\0');
  if (length > 0) env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(&(*out)[0]));
  env->DeleteLocalRef(bytes);
  return true;
}

bool JavaRangeToNative(JNIEnv* env, jobject range, VertexRange* out) {
  // Before a completed init the field ids may be null, so the range is not read at all.
  if (range == nullptr || !g_bridge_ready) return false;
  out->first = env->GetIntField(range, g_fields[kRangeStart].id);
  out->second = env->GetIntField(range, g_fields[kRangeEnd].id);
  return true;
}

jobject NewJavaRange(JNIEnv* env, const VertexRange* range) {
  if (range == nullptr || !g_bridge_ready) return nullptr;
  return env->NewObject(g_range_class, g_methods[kRangeConstructor].id,
                        static_cast<jint>(range->first), static_cast<jint>(range->second));
}

bool JavaIntArrayToVector(JNIEnv* env, jintArray array, std::vector<int32_t>* out) {
  out->clear();
  if (array == nullptr) return true;
  const jsize length = env->GetArrayLength(array);
  // No other JNI call and no blocking is allowed until the matching release, so only the plain
  // copy happens in between.
  void* elements = env->GetPrimitiveArrayCritical(array, nullptr);
  if (elements == nullptr) return false;
  const jint* ints = static_cast<const jint*>(elements);
  out->assign(ints, ints + length);
  // JNI_ABORT frees the buffer without writing it back, as the ints were only read.
  env->ReleasePrimitiveArrayCritical(array, elements, JNI_ABORT);
  return true;
}

bool JavaStringArrayToVector(JNIEnv* env, jobjectArray array, std::vector<std::string>* out) {
  if (array == nullptr) return true;
  const jsize length = env->GetArrayLength(array);
  out->resize(static_cast<size_t>(length));
  for (jsize i = 0; i < length; ++i) {
    jstring element = static_cast<jstring>(env->GetObjectArrayElement(array, i));
    // Checked here because JavaStringToUtf8 accepts a null string as success, which would turn a
    // null element into an empty text.
    if (element == nullptr) return false;
    const bool converted = JavaStringToUtf8(env, element, &(*out)[static_cast<size_t>(i)]);
    // Dropped on each pass so that a long array does not pile up local references.
    env->DeleteLocalRef(element);
    if (!converted) return false;
  }
  return true;
}

bool JavaByteArrayToString(JNIEnv* env, jbyteArray array, std::string* out) {
  if (array == nullptr) return false;
  const jsize length = env->GetArrayLength(array);
  if (length <= 0) return false;
  void* elements = env->GetPrimitiveArrayCritical(array, nullptr);
  if (elements == nullptr) return false;
  out->assign(static_cast<const char*>(elements), static_cast<size_t>(length));
  env->ReleasePrimitiveArrayCritical(array, elements, JNI_ABORT);
  return true;
}

// All or nothing: a failure at any entry deletes the partly filled array and returns null. Each
// pass frees its own local references, so their number does not grow with the entries.
jobjectArray NewJavaEntryArray(
    JNIEnv* env, const std::vector<MutableDictionaryAccessorInterface::Entry>& entries) {
  if (!g_bridge_ready || entries.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  jobjectArray result =
      env->NewObjectArray(static_cast<jsize>(entries.size()), g_entry_class, nullptr);
  if (result == nullptr) return nullptr;
  for (size_t i = 0; i < entries.size(); ++i) {
    const MutableDictionaryAccessorInterface::Entry& entry = entries[i];
    jobjectArray tokens = env->NewObjectArray(static_cast<jsize>(entry.tokens.size()),
                                              g_bridge_string_class, nullptr);
    if (tokens == nullptr) {
      env->DeleteLocalRef(result);
      return nullptr;
    }
    for (size_t t = 0; t < entry.tokens.size(); ++t) {
      // Needs the shared string support as well as the ready bridge; without it the whole export
      // returns null.
      jstring token = Utf8ToJavaString(env, entry.tokens[t]);
      if (token == nullptr) {
        env->DeleteLocalRef(tokens);
        env->DeleteLocalRef(result);
        return nullptr;
      }
      env->SetObjectArrayElement(tokens, static_cast<jsize>(t), token);
      env->DeleteLocalRef(token);
    }
    const jsize id_count = static_cast<jsize>(entry.language_ids.size());
    jintArray language_ids = env->NewIntArray(id_count);
    if (language_ids == nullptr) {
      env->DeleteLocalRef(tokens);
      env->DeleteLocalRef(result);
      return nullptr;
    }
    if (id_count > 0) {
      // The cast requires the language ids to be stored as 32-bit integers, the layout of jint.
      env->SetIntArrayRegion(language_ids, 0, id_count,
                             reinterpret_cast<const jint*>(entry.language_ids.data()));
    }
    jstring value = Utf8ToJavaString(env, entry.value);
    // A failed value conversion skips the constructor, so a null java_entry stands for either
    // failure and one cleanup path below serves both.
    jobject java_entry =
        value == nullptr
            ? nullptr
            : env->NewObject(
                  g_entry_class, g_methods[kEntryConstructor].id, tokens, language_ids, value,
                  static_cast<jint>(entry.count), static_cast<jboolean>(entry.modified),
                  static_cast<jboolean>(entry.key_flag), static_cast<jint>(entry.key_kind));
    if (java_entry != nullptr)
      env->SetObjectArrayElement(result, static_cast<jsize>(i), java_entry);
    if (value != nullptr) env->DeleteLocalRef(value);
    env->DeleteLocalRef(language_ids);
    env->DeleteLocalRef(tokens);
    if (java_entry == nullptr) {
      env->DeleteLocalRef(result);
      return nullptr;
    }
    env->DeleteLocalRef(java_entry);
  }
  return result;
}

// `length` is left untouched when the blob is missing. The MMap object is destroyed on return, so
// the pointer does not depend on it but on the library remaining loaded.
const char* FindBuiltInData(const std::string& library, const std::string& name, uint32_t* length) {
  std::unique_ptr<MMap> blob(FindBuiltInBlob(name, library));
  if (blob == nullptr) return nullptr;
  if (length != nullptr) *length = blob->GetSize();
  return static_cast<const char*>(blob->GetData());
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

extern "C" JNIEXPORT jint JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_EngineFactory_initJNI(JNIEnv* env,
                                                                        jclass /*clazz*/) {
  return i18n_input::engine::hmm::InitJni(env);
}

// The natives stay registered after this. Strings keep converting if the gesture bridge still
// holds the support, while Range and Entry conversions refuse until the next successful init.
extern "C" JNIEXPORT void JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_EngineFactory_deinitJNI(JNIEnv* env,
                                                                          jclass /*clazz*/) {
  i18n_input::engine::hmm::ReleaseBridgeReferences(env);
  i18n_input::engine::hmm::ReleaseJavaStringSupport(
      env, i18n_input::engine::hmm::StringSupportHolder::kEngineBridge);
}
