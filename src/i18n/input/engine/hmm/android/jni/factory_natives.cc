// The natives of EngineFactory, DataManagerImpl and SettingManagerImpl: the factory's life, its
// managers, the engines and accessors made from it, and the enrolment of data and settings.

#include <memory>
#include <string>

#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"
#include "i18n/input/engine/hmm/android/jni/hmm_decoder_natives.h"
#include "i18n/input/engine/hmm/android/jni/jni_handle_registry.h"
#include "i18n/input/engine/hmm/android/jni/jni_natives_util.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/mutable_dictionary_accessor_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/mmap.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// Manages the life of a factory on behalf of Java and passes data and settings to its two
// managers. CreateEngineFactory registers the factory together with the addresses of both
// managers, so a manager handle is honoured only while the registry can name its factory. Engines
// and accessors are registered with the factory handle beside them and then belong to Java. The
// enrolment natives find their manager, convert the arguments and make one manager call; a step
// that fails ends the call with JNI_FALSE, 0 or null. Content built into a library is reached
// through FindBlob.
HmmEngineFactory* LiveFactory(jlong handle) {
  if (!HandleRegistry::Get()->Contains(handle, HandleKind::kFactory)) return nullptr;
  return FromHandle<HmmEngineFactory>(handle);
}

// The managers cross as the addresses of their interfaces.
jlong DataManagerHandle(HmmEngineFactory* factory) {
  // The cast to the interface comes before the conversion to a number, because a base class can
  // lie at another address than the whole object. LiveDataManager turns the number back into a
  // DataManagerInterface pointer, so that is the address that must cross.
  return ToHandle(static_cast<DataManagerInterface*>(factory->GetDataManager()));
}

// Pairs with LiveSettingManager, which reads the number back as the same interface type. Change
// one of the two and the other has to follow.
jlong SettingManagerHandle(HmmEngineFactory* factory) {
  return ToHandle(static_cast<SettingManagerInterface*>(factory->GetSettingManager()));
}

// A manager has no registration of its own kind; it is live when the registry can name the factory
// it belongs to, and 0 means there is none. So a manager handle kept by Java stops working once
// its factory is gone from the registry.
DataManagerInterface* LiveDataManager(jlong handle) {
  if (HandleRegistry::Get()->FactoryOfDataManager(handle) == 0) return nullptr;
  return FromHandle<DataManagerInterface>(handle);
}

SettingManagerInterface* LiveSettingManager(jlong handle) {
  if (HandleRegistry::Get()->FactoryOfSettingManager(handle) == 0) return nullptr;
  return FromHandle<SettingManagerInterface>(handle);
}

// The int of a Java FileDescriptor; false for a null one or before initJNI.
bool ReadFileDescriptor(JNIEnv* env, jobject descriptor, int32_t* fd) {
  // Both tests come before the read, since GetIntField needs a real object and a valid field id.
  if (descriptor == nullptr || FileDescriptorField() == nullptr) return false;
  *fd = env->GetIntField(descriptor, FileDescriptorField());
  // Only the number is copied. The descriptor is not duplicated here, and the Java object keeps
  // its own reference to it.
  return true;
}

// ---- EngineFactory

jlong CreateEngineFactory(JNIEnv* /*env*/, jclass /*clazz*/) {
  HmmEngineFactory* factory = new HmmEngineFactory;
  const jlong handle = ToHandle(factory);
  // The manager handles come from the same helpers that GetDataManager and GetSettingManager use,
  // so the numbers registered here are the ones Java gets later. If they differed, the manager
  // lookups would refuse them.
  HandleRegistry::Get()->AddFactory(handle, DataManagerHandle(factory),
                                    SettingManagerHandle(factory));
  return handle;
}

void DeleteEngineFactory(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  // The handle leaves the registry before the factory is destroyed, so a repeated delete returns
  // here and the factory is freed once.
  if (!HandleRegistry::Get()->Remove(handle, HandleKind::kFactory)) return;
  std::unique_ptr<HmmEngineFactory> factory(FromHandle<HmmEngineFactory>(handle));
}

// Hands out an address without giving up ownership: Java must not free it, and it is of use only
// while the factory lives.
jlong GetDataManager(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  HmmEngineFactory* factory = LiveFactory(handle);
  return factory == nullptr ? 0 : DataManagerHandle(factory);
}

jlong GetSettingManager(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  HmmEngineFactory* factory = LiveFactory(handle);
  return factory == nullptr ? 0 : SettingManagerHandle(factory);
}

// Returns 0 for a dead factory, a failed conversion, a factory that makes no engine and a
// registration that fails, so Java has to test for 0 but cannot tell these cases apart.
jlong CreateEngine(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring setting_id,
                   jstring user_id) {
  HmmEngineFactory* factory = LiveFactory(handle);
  if (factory == nullptr) return 0;
  std::string setting, user;
  if (!JavaStringToUtf8(env, setting_id, &setting) || !JavaStringToUtf8(env, user_id, &user)) {
    return 0;
  }
  // The smart pointer owns the engine until it is registered, so both early returns below free
  // whatever was made.
  std::unique_ptr<HmmEngineInterface> engine(factory->CreateEngine(setting, user));
  if (engine == nullptr) return 0;
  // Taken from the interface pointer, because the engine natives turn the number back into an
  // HmmEngineInterface.
  const jlong engine_handle = ToHandle(engine.get());
  // The third argument records which factory the engine came from. When the registration fails the
  // engine is destroyed on return, and Java never sees a handle that the registry does not know.
  if (!HandleRegistry::Get()->Add(engine_handle, HandleKind::kEngine, handle)) return 0;
  static_cast<void>(engine.release());  // Java holds it now, through the handle
  return engine_handle;
}

jlong CreateMutableDictionaryAccessor(JNIEnv* env, jclass /*clazz*/, jlong handle,
                                      jstring setting_id, jstring user_id, jstring data_id) {
  HmmEngineFactory* factory = LiveFactory(handle);
  // The three ids are refused when null, ahead of any conversion; CreateEngine leaves null ids to
  // JavaStringToUtf8.
  if (factory == nullptr || setting_id == nullptr || user_id == nullptr || data_id == nullptr) {
    return 0;
  }
  std::string setting, user, data;
  if (!JavaStringToUtf8(env, setting_id, &setting) || !JavaStringToUtf8(env, user_id, &user) ||
      !JavaStringToUtf8(env, data_id, &data)) {
    return 0;
  }
  std::unique_ptr<MutableDictionaryAccessorInterface> accessor(
      factory->CreateDictionaryAccessor(setting, user, data));
  if (accessor == nullptr) return 0;
  const jlong accessor_handle = ToHandle(accessor.get());
  // Follows the same order as CreateEngine: register first, release second. Released earlier, an
  // accessor whose registration failed would have no owner left.
  if (!HandleRegistry::Get()->Add(accessor_handle, HandleKind::kAccessor, handle)) return 0;
  static_cast<void>(accessor.release());  // Java holds it now, through the handle
  return accessor_handle;
}

// ---- DataManagerImpl

// Enrols `info` under the data id; false on a failed conversion.
jboolean Enroll(JNIEnv* env, DataManagerInterface* manager, jstring data_id,
                const DataEnrollmentInfo& info) {
  std::string id;
  // The last step of the enrolments that come through here, so the id is converted after `info`
  // was built. `manager` is used without a test; callers must have checked it.
  if (!JavaStringToUtf8(env, data_id, &id)) return JNI_FALSE;
  return manager->EnrollData(id, info) ? JNI_TRUE : JNI_FALSE;
}

jboolean EnrollDataFile(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring data_id,
                        jint data_type, jstring path) {
  DataManagerInterface* manager = LiveDataManager(handle);
  if (manager == nullptr) return JNI_FALSE;
  std::string file_path;
  // The path is only converted here and not opened; it travels in the enrolment info as text.
  if (!JavaStringToUtf8(env, path, &file_path)) return JNI_FALSE;
  return Enroll(env, manager, data_id, DataEnrollmentInfo(data_type, file_path));
}

// Serves both descriptor natives. `extra` is the one difference between them: EnrollDataFd passes
// 0, EnrollMutableDictFd passes on the value from Java. Offset and length go to the enrolment info
// unchecked.
jboolean EnrollFd(JNIEnv* env, jlong handle, jstring data_id, jint data_type, jobject descriptor,
                  jint offset, jint length, jint extra) {
  DataManagerInterface* manager = LiveDataManager(handle);
  int32_t fd = -1;
  // The -1 set above does not get past this line: when the descriptor cannot be read the call ends
  // here.
  if (manager == nullptr || !ReadFileDescriptor(env, descriptor, &fd)) return JNI_FALSE;
  DataEnrollmentInfo info(data_type, fd, offset, length);
  // The constructor used above takes no capacity, so it is set separately, before the info is
  // handed over.
  info.capacity = extra;
  return Enroll(env, manager, data_id, info);
}

jboolean EnrollDataFd(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring data_id, jint data_type,
                      jobject descriptor, jint offset, jint length) {
  return EnrollFd(env, handle, data_id, data_type, descriptor, offset, length, 0);
}

jboolean EnrollMutableDictFd(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring data_id,
                             jint data_type, jobject descriptor, jint offset, jint length,
                             jint extra) {
  return EnrollFd(env, handle, data_id, data_type, descriptor, offset, length, extra);
}

// The blob `name` of `library` (bare names), kept mapped; null when absent or empty.
std::unique_ptr<MMap> FindBlob(JNIEnv* env, jstring name, jstring library) {
  std::string blob_name, library_name;
  if (!JavaStringToUtf8(env, name, &blob_name) || !JavaStringToUtf8(env, library, &library_name)) {
    return nullptr;
  }
  // The pointer is owned from the moment it is returned, so the caller decides how long the
  // mapping lives by keeping the result or letting it go.
  std::unique_ptr<MMap> blob(FindBuiltInBlob(blob_name, library_name));
  // An empty blob is dropped and becomes null, so callers need a single test and can rely on a
  // size above 0.
  if (blob != nullptr && blob->GetSize() == 0) blob.reset();
  return blob;
}

jboolean EnrollBuiltInData(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring data_id,
                           jint data_type, jstring name, jstring library) {
  DataManagerInterface* manager = LiveDataManager(handle);
  if (manager == nullptr) return JNI_FALSE;
  std::string id;
  // The id is converted before the blob is looked up, so a bad id ends the call without mapping
  // anything. This is why the native does not go through Enroll, which converts the id last.
  if (!JavaStringToUtf8(env, data_id, &id)) return JNI_FALSE;
  std::unique_ptr<MMap> blob = FindBlob(env, name, library);
  if (blob == nullptr) return JNI_FALSE;
  // The chunk owns the mapping, which keeps a bundle library loaded; the bytes stay in place.
  const MemoryChunk chunk(blob.release());
  return manager->EnrollData(id, DataEnrollmentInfo(data_type, chunk)) ? JNI_TRUE : JNI_FALSE;
}

// Enrols an id with an empty chunk in place of content, for data that starts with nothing in it.
// `extra` becomes the capacity, and EnrollEmptyData passes 0 for it.
jboolean EnrollEmpty(JNIEnv* env, jlong handle, jstring data_id, jint data_type, jint extra) {
  DataManagerInterface* manager = LiveDataManager(handle);
  if (manager == nullptr) return JNI_FALSE;
  DataEnrollmentInfo info(data_type, MemoryChunk());
  info.capacity = extra;
  return Enroll(env, manager, data_id, info);
}

jboolean EnrollEmptyData(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring data_id,
                         jint data_type) {
  return EnrollEmpty(env, handle, data_id, data_type, 0);
}

jboolean EnrollEmptyMutableDict(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring data_id,
                                jint data_type, jint extra) {
  return EnrollEmpty(env, handle, data_id, data_type, extra);
}

jboolean WithdrawData(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring data_id) {
  DataManagerInterface* manager = LiveDataManager(handle);
  if (manager == nullptr) return JNI_FALSE;
  std::string id;
  // When the conversion fails the manager is not called, so nothing is withdrawn under a wrong or
  // empty id.
  if (!JavaStringToUtf8(env, data_id, &id)) return JNI_FALSE;
  return manager->WithdrawData(id) ? JNI_TRUE : JNI_FALSE;
}

jboolean WithdrawDataScheme(JNIEnv* env, jclass /*clazz*/, jlong handle, jbyteArray scheme) {
  DataManagerInterface* manager = LiveDataManager(handle);
  std::string bytes;
  // The scheme crosses as a byte array, and the string is used as a plain byte buffer, so the
  // content need not be valid text.
  if (manager == nullptr || !JavaByteArrayToString(env, scheme, &bytes)) return JNI_FALSE;
  return manager->WithdrawDataScheme(bytes) ? JNI_TRUE : JNI_FALSE;
}

// Takes the scheme from Java; EnrollBuiltInDataScheme reaches the same manager call with bytes
// from a library.
jboolean EnrollDataScheme(JNIEnv* env, jclass /*clazz*/, jlong handle, jbyteArray scheme) {
  DataManagerInterface* manager = LiveDataManager(handle);
  std::string bytes;
  if (manager == nullptr || !JavaByteArrayToString(env, scheme, &bytes)) return JNI_FALSE;
  return manager->EnrollDataScheme(bytes) ? JNI_TRUE : JNI_FALSE;
}

jboolean EnrollBuiltInDataScheme(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring name,
                                 jstring library) {
  DataManagerInterface* manager = LiveDataManager(handle);
  if (manager == nullptr) return JNI_FALSE;
  std::unique_ptr<MMap> blob = FindBlob(env, name, library);
  if (blob == nullptr) return JNI_FALSE;
  // Copied with an explicit length, so zero bytes inside the scheme are kept. Because `bytes` is a
  // copy, it does not depend on the mapping, which ends with this function; EnrollBuiltInData
  // instead hands its mapping over to a chunk.
  const std::string bytes(static_cast<const char*>(blob->GetData()), blob->GetSize());
  return manager->EnrollDataScheme(bytes) ? JNI_TRUE : JNI_FALSE;
}

jint GetTokenCategoryFromDataId(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring data_id) {
  DataManagerInterface* manager = LiveDataManager(handle);
  // The answer is 0 for a dead manager and for a failed conversion, so Java cannot tell these
  // apart from a category 0 given by the manager.
  if (manager == nullptr) return 0;
  std::string id;
  if (!JavaStringToUtf8(env, data_id, &id)) return 0;
  return manager->GetTokenCategory(id);
}

// ---- SettingManagerImpl

jboolean EnrollSetting(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring setting_id,
                       jstring user_id, jint setting_type, jstring value) {
  SettingManagerInterface* manager = LiveSettingManager(handle);
  if (manager == nullptr) return JNI_FALSE;
  std::string setting, user, bytes;
  // The value always arrives as a string, whatever `setting_type` says, and goes to the manager as
  // UTF-8 bytes next to that type. The first conversion that fails stops the others and leaves the
  // settings untouched.
  if (!JavaStringToUtf8(env, setting_id, &setting) || !JavaStringToUtf8(env, user_id, &user) ||
      !JavaStringToUtf8(env, value, &bytes)) {
    return JNI_FALSE;
  }
  return manager->Set(setting, user, setting_type, bytes) ? JNI_TRUE : JNI_FALSE;
}

// Needs no live manager, since the handle is ignored: it only copies a blob into a Java array and
// enrols nothing. The array has the form that EnrollSettingScheme takes.
jbyteArray LoadBuiltInSettingScheme(JNIEnv* env, jclass /*clazz*/, jlong /*handle*/, jstring name,
                                    jstring library) {
  std::unique_ptr<MMap> blob = FindBlob(env, name, library);
  // Java array lengths are signed 32-bit numbers. A blob of 2147483648 bytes would turn negative
  // in the cast below, so anything above 2147483647 is refused here.
  if (blob == nullptr || blob->GetSize() > static_cast<uint32_t>(INT32_MAX)) return nullptr;
  const jsize length = static_cast<jsize>(blob->GetSize());
  jbyteArray array = env->NewByteArray(length);
  // NewByteArray returns null with an OutOfMemoryError pending, so the function has to return at
  // once and let Java raise it.
  if (array == nullptr) return nullptr;
  // Copies the bytes into the Java heap, so the array stays valid after `blob` is destroyed on
  // return.
  env->SetByteArrayRegion(array, 0, length, static_cast<const jbyte*>(blob->GetData()));
  return array;
}

jboolean EnrollSettingScheme(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring setting_id,
                             jstring user_id, jbyteArray scheme) {
  SettingManagerInterface* manager = LiveSettingManager(handle);
  if (manager == nullptr) return JNI_FALSE;
  std::string setting, user, bytes;
  // The two ids are text and the scheme is raw bytes, hence the different converters. All three
  // must succeed before the manager is called, so a setting scheme is not set under half-converted
  // ids.
  if (!JavaStringToUtf8(env, setting_id, &setting) || !JavaStringToUtf8(env, user_id, &user) ||
      !JavaByteArrayToString(env, scheme, &bytes)) {
    return JNI_FALSE;
  }
  return manager->SetSettingScheme(setting, user, bytes) ? JNI_TRUE : JNI_FALSE;
}

// The signatures must follow the C++ parameters after env and clazz. Handles are J, a 64-bit long,
// wide enough for an address on 32-bit and 64-bit devices alike.
const JNINativeMethod kEngineFactoryMethods[] = {
    HMM_NATIVE("nativeCreateEngineFactory", "()J", CreateEngineFactory),
    HMM_NATIVE("nativeDeleteEngineFactory", "(J)V", DeleteEngineFactory),
    HMM_NATIVE("nativeGetDataManager", "(J)J", GetDataManager),
    HMM_NATIVE("nativeGetSettingManager", "(J)J", GetSettingManager),
    HMM_NATIVE("nativeCreateEngine", "(JLjava/lang/String;Ljava/lang/String;)J", CreateEngine),
    HMM_NATIVE("nativeCreateMutableDictionaryAccessor",
               "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)J",
               CreateMutableDictionaryAccessor),
};

// The plain and the mutable forms differ by one trailing int: "II)Z" for EnrollDataFd ends with
// offset and length, "III)Z" for EnrollMutableDictFd adds `extra`. Schemes are passed as "[B", a
// byte array.
const JNINativeMethod kDataManagerMethods[] = {
    HMM_NATIVE("nativeEnrollDataFile", "(JLjava/lang/String;ILjava/lang/String;)Z", EnrollDataFile),
    HMM_NATIVE("nativeEnrollDataFd", "(JLjava/lang/String;ILjava/io/FileDescriptor;II)Z",
               EnrollDataFd),
    HMM_NATIVE("nativeEnrollBuiltInData",
               "(JLjava/lang/String;ILjava/lang/String;Ljava/lang/String;)Z", EnrollBuiltInData),
    HMM_NATIVE("nativeEnrollEmptyData", "(JLjava/lang/String;I)Z", EnrollEmptyData),
    HMM_NATIVE("nativeWithdrawData", "(JLjava/lang/String;)Z", WithdrawData),
    HMM_NATIVE("nativeWithdrawDataScheme", "(J[B)Z", WithdrawDataScheme),
    HMM_NATIVE("nativeEnrollDataScheme", "(J[B)Z", EnrollDataScheme),
    HMM_NATIVE("nativeEnrollBuiltInDataScheme", "(JLjava/lang/String;Ljava/lang/String;)Z",
               EnrollBuiltInDataScheme),
    HMM_NATIVE("nativeEnrollMutableDictFd", "(JLjava/lang/String;ILjava/io/FileDescriptor;III)Z",
               EnrollMutableDictFd),
    HMM_NATIVE("nativeEnrollEmptyMutableDict", "(JLjava/lang/String;II)Z", EnrollEmptyMutableDict),
    HMM_NATIVE("nativeGetTokenCategoryFromDataId", "(JLjava/lang/String;)I",
               GetTokenCategoryFromDataId),
};

// "[B" appears once as a result and once as a parameter: what LoadBuiltInSettingScheme returns can
// be given to EnrollSettingScheme.
const JNINativeMethod kSettingManagerMethods[] = {
    HMM_NATIVE("nativeEnrollSetting", "(JLjava/lang/String;Ljava/lang/String;ILjava/lang/String;)Z",
               EnrollSetting),
    HMM_NATIVE("nativeLoadBuiltInSettingScheme", "(JLjava/lang/String;Ljava/lang/String;)[B",
               LoadBuiltInSettingScheme),
    HMM_NATIVE("nativeEnrollSettingScheme", "(JLjava/lang/String;Ljava/lang/String;[B)Z",
               EnrollSettingScheme),
};

}  // namespace

// One table per Java class, since JNI registers natives class by class. The array is static, so
// the returned pointer outlives the call.
JniNativeTable EngineFactoryNatives() {
  return {HMM_JAVA_PACKAGE "EngineFactory", kEngineFactoryMethods,
          HMM_ARRAY_SIZE(kEngineFactoryMethods)};
}

JniNativeTable DataManagerNatives() {
  return {HMM_JAVA_PACKAGE "DataManagerImpl", kDataManagerMethods,
          HMM_ARRAY_SIZE(kDataManagerMethods)};
}

JniNativeTable SettingManagerNatives() {
  return {HMM_JAVA_PACKAGE "SettingManagerImpl", kSettingManagerMethods,
          HMM_ARRAY_SIZE(kSettingManagerMethods)};
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
