// The natives of MutableDictionaryAccessorInterfaceImpl: one accessor call each, over a live
// accessor handle.

#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"
#include "i18n/input/engine/hmm/android/jni/hmm_decoder_natives.h"
#include "i18n/input/engine/hmm/android/jni/jni_handle_registry.h"
#include "i18n/input/engine/hmm/android/jni/jni_natives_util.h"
#include "i18n/input/engine/hmm/internal/storage/data/mutable_dictionary_accessor_interface.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

using Accessor = MutableDictionaryAccessorInterface;

Accessor* LiveAccessor(jlong handle) {
  if (!HandleRegistry::Get()->Contains(handle, HandleKind::kAccessor)) return nullptr;
  return FromHandle<Accessor>(handle);
}

// An entry's arguments in native form.
struct EntryArgs {
  std::vector<std::string> tokens;
  std::vector<int32_t> language_ids;
  std::string value;
};

// Converts the token array, then the language ids (when `ids` is given), then the value; false
// at the first failure (a null token, an unreadable array, a pending exception).
bool ReadEntryArgs(JNIEnv* env, jobjectArray tokens, const jintArray* ids, jstring value,
                   EntryArgs* out) {
  if (!JavaStringArrayToVector(env, tokens, &out->tokens)) return false;
  if (ids != nullptr && !JavaIntArrayToVector(env, *ids, &out->language_ids)) return false;
  return JavaStringToUtf8(env, value, &out->value);
}

jboolean Answer(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

void RefreshData(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  if (Accessor* accessor = LiveAccessor(handle)) accessor->RefreshData();
}

jobjectArray Export(JNIEnv* env, jlong handle, uint32_t options) {
  Accessor* accessor = LiveAccessor(handle);
  if (accessor == nullptr) return nullptr;
  std::vector<Accessor::Entry> entries;
  if (!accessor->ExportEntries(options, &entries)) return nullptr;
  return NewJavaEntryArray(env, entries);
}

jobjectArray ExportAllEntries(JNIEnv* env, jclass /*clazz*/, jlong handle) {
  return Export(env, handle, Accessor::kCountedOnly);
}

jobjectArray ExportAllModifiedEntries(JNIEnv* env, jclass /*clazz*/, jlong handle) {
  return Export(env, handle, Accessor::kCountedOnly | Accessor::kModifiedOnly);
}

jboolean Persist(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring path) {
  Accessor* accessor = LiveAccessor(handle);
  if (accessor == nullptr) return JNI_FALSE;
  std::string file_path;
  if (!JavaStringToUtf8(env, path, &file_path)) return JNI_FALSE;
  FileStoragePersister persister;
  persister.Open(file_path);
  const bool persisted = accessor->Persist(&persister);
  // Only a complete save replaces the file; anything a failed one wrote is dropped.
  if (persisted) return Answer(persister.Close());
  persister.Discard();
  return JNI_FALSE;
}

jboolean Compact(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jint capacity) {
  Accessor* accessor = LiveAccessor(handle);
  return Answer(accessor != nullptr && accessor->Compact(capacity));
}

jint GetDictionarySize(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  Accessor* accessor = LiveAccessor(handle);
  return accessor == nullptr ? 0 : accessor->GetDictionarySize();
}

jint GetDictionaryCount(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  Accessor* accessor = LiveAccessor(handle);
  if (accessor == nullptr) return 0;
  // The low 32 bits, as the Java int of the same bits.
  return static_cast<jint>(
      static_cast<uint32_t>(static_cast<uint64_t>(accessor->GetDictionaryCount())));
}

jlong GetLastSyncTime(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  Accessor* accessor = LiveAccessor(handle);
  return accessor == nullptr ? 0 : accessor->GetLastSyncTime();
}

void SetLastSyncTime(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jlong time) {
  if (Accessor* accessor = LiveAccessor(handle)) accessor->SetLastSyncTime(time);
}

jboolean InsertOrUpdateWithIds(JNIEnv* env, jclass /*clazz*/, jlong handle, jobjectArray tokens,
                               jintArray ids, jstring value, jint count, jboolean modified,
                               jboolean key_flag) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, tokens, &ids, value, &args)) return JNI_FALSE;
  return Answer(accessor->InsertOrUpdate(args.tokens, args.language_ids, args.value, count,
                                         modified != JNI_FALSE, key_flag != JNI_FALSE));
}

jboolean InsertOrUpdate(JNIEnv* env, jclass /*clazz*/, jlong handle, jobjectArray tokens,
                        jstring value, jint count, jboolean modified) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, tokens, nullptr, value, &args)) return JNI_FALSE;
  return Answer(accessor->InsertOrUpdate(args.tokens, args.value, count, modified != JNI_FALSE));
}

jboolean InsertOrUpdateValue(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring value, jint count,
                             jboolean modified) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, nullptr, nullptr, value, &args)) return JNI_FALSE;
  return Answer(accessor->InsertOrUpdate(args.value, count, modified != JNI_FALSE));
}

jboolean AddCountWithIds(JNIEnv* env, jclass /*clazz*/, jlong handle, jobjectArray tokens,
                         jintArray ids, jstring value, jint count, jboolean key_flag) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, tokens, &ids, value, &args)) return JNI_FALSE;
  return Answer(
      accessor->AddCount(args.tokens, args.language_ids, args.value, count, key_flag != JNI_FALSE));
}

jboolean AddCount(JNIEnv* env, jclass /*clazz*/, jlong handle, jobjectArray tokens, jstring value,
                  jint count) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, tokens, nullptr, value, &args)) return JNI_FALSE;
  return Answer(accessor->AddCount(args.tokens, args.value, count));
}

jboolean DecreaseCountWithIds(JNIEnv* env, jclass /*clazz*/, jlong handle, jobjectArray tokens,
                              jintArray ids, jstring value, jint count) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, tokens, &ids, value, &args)) return JNI_FALSE;
  return Answer(accessor->DecreaseCount(args.tokens, args.language_ids, args.value, count));
}

jboolean DecreaseCount(JNIEnv* env, jclass /*clazz*/, jlong handle, jobjectArray tokens,
                       jstring value, jint count) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, tokens, nullptr, value, &args)) return JNI_FALSE;
  return Answer(accessor->DecreaseCount(args.tokens, args.value, count));
}

jboolean MarkAsUnmodifiedWithIds(JNIEnv* env, jclass /*clazz*/, jlong handle, jobjectArray tokens,
                                 jintArray ids, jstring value) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, tokens, &ids, value, &args)) return JNI_FALSE;
  return Answer(accessor->MarkAsUnmodified(args.tokens, args.language_ids, args.value));
}

jboolean MarkAsUnmodified(JNIEnv* env, jclass /*clazz*/, jlong handle, jobjectArray tokens,
                          jstring value) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, tokens, nullptr, value, &args)) return JNI_FALSE;
  return Answer(accessor->MarkAsUnmodified(args.tokens, args.value));
}

jboolean RemoveByTokenAndValueWithIds(JNIEnv* env, jclass /*clazz*/, jlong handle,
                                      jobjectArray tokens, jintArray ids, jstring value) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, tokens, &ids, value, &args)) return JNI_FALSE;
  return Answer(accessor->RemoveByTokenAndValue(args.tokens, args.language_ids, args.value));
}

jboolean RemoveByTokenAndValue(JNIEnv* env, jclass /*clazz*/, jlong handle, jobjectArray tokens,
                               jstring value) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, tokens, nullptr, value, &args)) return JNI_FALSE;
  return Answer(accessor->RemoveByTokenAndValue(args.tokens, args.value));
}

jboolean RemoveByValue(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring value) {
  Accessor* accessor = LiveAccessor(handle);
  EntryArgs args;
  if (accessor == nullptr || !ReadEntryArgs(env, nullptr, nullptr, value, &args)) return JNI_FALSE;
  return Answer(accessor->RemoveByValue(args.value));
}

jboolean Clear(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  Accessor* accessor = LiveAccessor(handle);
  return Answer(accessor != nullptr && accessor->Clear());
}

jboolean DuplicateDictionary(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  Accessor* accessor = LiveAccessor(handle);
  return Answer(accessor != nullptr && accessor->DuplicateDictionary());
}

jboolean NewEmptyDictionary(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  Accessor* accessor = LiveAccessor(handle);
  return Answer(accessor != nullptr && accessor->NewEmptyDictionary());
}

void Close(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  if (!HandleRegistry::Get()->Remove(handle, HandleKind::kAccessor)) return;
  std::unique_ptr<Accessor> accessor(FromHandle<Accessor>(handle));
}

#define HMM_ENTRY_CLASS "L" HMM_JAVA_PACKAGE "MutableDictionaryAccessorInterface$Entry;"

const JNINativeMethod kAccessorMethods[] = {
    HMM_NATIVE("nativeRefreshData", "(J)V", RefreshData),
    HMM_NATIVE("nativeExportAllEntries", "(J)[" HMM_ENTRY_CLASS, ExportAllEntries),
    HMM_NATIVE("nativeExportAllModifiedEntries", "(J)[" HMM_ENTRY_CLASS, ExportAllModifiedEntries),
    HMM_NATIVE("nativePersist", "(JLjava/lang/String;)Z", Persist),
    HMM_NATIVE("nativeCompact", "(JI)Z", Compact),
    HMM_NATIVE("nativeGetDictionarySize", "(J)I", GetDictionarySize),
    HMM_NATIVE("nativeGetDictionaryCount", "(J)I", GetDictionaryCount),
    HMM_NATIVE("nativeGetLastSyncTime", "(J)J", GetLastSyncTime),
    HMM_NATIVE("nativeSetLastSyncTime", "(JJ)V", SetLastSyncTime),
    HMM_NATIVE("nativeInsertOrUpdate", "(J[Ljava/lang/String;[ILjava/lang/String;IZZ)Z",
               InsertOrUpdateWithIds),
    HMM_NATIVE("nativeInsertOrUpdate", "(J[Ljava/lang/String;Ljava/lang/String;IZ)Z",
               InsertOrUpdate),
    HMM_NATIVE("nativeInsertOrUpdate", "(JLjava/lang/String;IZ)Z", InsertOrUpdateValue),
    HMM_NATIVE("nativeAddCount", "(J[Ljava/lang/String;[ILjava/lang/String;IZ)Z", AddCountWithIds),
    HMM_NATIVE("nativeAddCount", "(J[Ljava/lang/String;Ljava/lang/String;I)Z", AddCount),
    HMM_NATIVE("nativeDecreaseCount", "(J[Ljava/lang/String;[ILjava/lang/String;I)Z",
               DecreaseCountWithIds),
    HMM_NATIVE("nativeDecreaseCount", "(J[Ljava/lang/String;Ljava/lang/String;I)Z", DecreaseCount),
    HMM_NATIVE("nativeMarkAsUnmodified", "(J[Ljava/lang/String;[ILjava/lang/String;)Z",
               MarkAsUnmodifiedWithIds),
    HMM_NATIVE("nativeMarkAsUnmodified", "(J[Ljava/lang/String;Ljava/lang/String;)Z",
               MarkAsUnmodified),
    HMM_NATIVE("nativeRemoveByTokenAndValue", "(J[Ljava/lang/String;[ILjava/lang/String;)Z",
               RemoveByTokenAndValueWithIds),
    HMM_NATIVE("nativeRemoveByTokenAndValue", "(J[Ljava/lang/String;Ljava/lang/String;)Z",
               RemoveByTokenAndValue),
    HMM_NATIVE("nativeRemoveByValue", "(JLjava/lang/String;)Z", RemoveByValue),
    HMM_NATIVE("nativeClear", "(J)Z", Clear),
    HMM_NATIVE("nativeDuplicateDictionary", "(J)Z", DuplicateDictionary),
    HMM_NATIVE("nativeNewEmptyDictionary", "(J)Z", NewEmptyDictionary),
    HMM_NATIVE("nativeClose", "(J)V", Close),
};

}  // namespace

JniNativeTable AccessorNatives() {
  return {HMM_JAVA_PACKAGE "MutableDictionaryAccessorInterfaceImpl", kAccessorMethods,
          HMM_ARRAY_SIZE(kAccessorMethods)};
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
