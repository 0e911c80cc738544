// Test build only: the natives of the Java class JniTestNatives, which let the Java tests reach
// the bridge's conversions directly and hand the natives objects with known answers (a fake
// accessor). Exported under their JNI names; never part of a Release library.

#include <dlfcn.h>
#include <jni.h>

#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"
#include "i18n/input/engine/hmm/android/jni/jni_handle_registry.h"
#include "i18n/input/engine/hmm/internal/storage/data/mutable_dictionary_accessor_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// An accessor that answers with set values and counts the calls that reach it.
class FakeAccessor : public MutableDictionaryAccessorInterface {
 public:
  FakeAccessor(int64_t count, bool export_answer) : count_(count), export_answer_(export_answer) {}

  int calls() const { return calls_; }

  void RefreshData() override { ++calls_; }
  void ResetUserId(const std::string&, const std::string&) override { ++calls_; }
  bool ExportEntries(uint32_t, std::vector<Entry>*) override { return Call(export_answer_); }
  bool Persist(StoragePersisterInterface*) override { return Call(false); }
  bool Compact(int32_t) override { return Call(true); }
  int32_t GetDictionarySize() override { return Call(7); }
  int64_t GetDictionaryCount() override { return Call(count_); }
  int64_t GetLastSyncTime() override { return Call(sync_time_); }
  void SetLastSyncTime(int64_t time) override {
    ++calls_;
    sync_time_ = time;
  }
  bool InsertOrUpdate(const std::vector<std::string>&, const std::vector<int32_t>&,
                      const std::string&, int32_t, bool, bool) override {
    return Call(true);
  }
  bool InsertOrUpdate(const std::vector<std::string>&, const std::string&, int32_t,
                      bool) override {
    return Call(true);
  }
  bool InsertOrUpdate(const std::string&, int32_t, bool) override { return Call(true); }
  bool AddCount(const std::vector<std::string>&, const std::vector<int32_t>&, const std::string&,
                int32_t, bool) override {
    return Call(true);
  }
  bool AddCount(const std::vector<std::string>&, const std::string&, int32_t) override {
    return Call(true);
  }
  bool DecreaseCount(const std::vector<std::string>&, const std::vector<int32_t>&,
                     const std::string&, int32_t) override {
    return Call(true);
  }
  bool DecreaseCount(const std::vector<std::string>&, const std::string&, int32_t) override {
    return Call(true);
  }
  bool MarkAsUnmodified(const std::vector<std::string>&, const std::vector<int32_t>&,
                        const std::string&) override {
    return Call(true);
  }
  bool MarkAsUnmodified(const std::vector<std::string>&, const std::string&) override {
    return Call(true);
  }
  bool MarkAsUnmodifiedIfCount(const std::vector<std::string>&, const std::vector<int32_t>&,
                               const std::string&, int32_t) override {
    return Call(true);
  }
  bool MarkAsUnmodifiedIfCount(const std::vector<std::string>&, const std::string&,
                               int32_t) override {
    return Call(true);
  }
  bool RemoveByTokenAndValue(const std::vector<std::string>&, const std::vector<int32_t>&,
                             const std::string&) override {
    return Call(true);
  }
  bool RemoveByTokenAndValue(const std::vector<std::string>&, const std::string&) override {
    return Call(true);
  }
  bool RemoveByValue(const std::string&) override { return Call(true); }
  bool Clear() override { return Call(true); }
  bool DuplicateDictionary() override { return Call(true); }
  bool NewEmptyDictionary() override { return Call(true); }

 private:
  template <class T>
  T Call(T answer) {
    ++calls_;
    return answer;
  }

  const int64_t count_;
  const bool export_answer_;
  int64_t sync_time_ = 0;
  int calls_ = 0;
};

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

using i18n_input::engine::hmm::FakeAccessor;
using i18n_input::engine::hmm::FromHandle;
using i18n_input::engine::hmm::HandleKind;
using i18n_input::engine::hmm::HandleRegistry;
using i18n_input::engine::hmm::ToHandle;

// The text through JavaStringToUtf8 and back through Utf8ToJavaString.
extern "C" JNIEXPORT jstring JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_echo(JNIEnv* env, jclass,
                                                                       jstring text) {
  std::string native;
  if (!i18n_input::engine::hmm::JavaStringToUtf8(env, text, &native)) return nullptr;
  return i18n_input::engine::hmm::Utf8ToJavaString(env, native);
}

// The native bytes JavaStringToUtf8 leaves in a string that held "unchanged".
extern "C" JNIEXPORT jbyteArray JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_utf8Bytes(JNIEnv* env, jclass,
                                                                            jstring text) {
  std::string native = "unchanged";
  if (!i18n_input::engine::hmm::JavaStringToUtf8(env, text, &native)) return nullptr;
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(native.size()));
  if (bytes == nullptr) return nullptr;
  env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(native.size()),
                          reinterpret_cast<const jbyte*>(native.data()));
  return bytes;
}

// A fake accessor registered as a live accessor (made from `factory` when that is not 0).
extern "C" JNIEXPORT jlong JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_newFakeAccessor(
    JNIEnv*, jclass, jlong factory, jlong count, jboolean export_answer) {
  auto* accessor = new FakeAccessor(count, export_answer != JNI_FALSE);
  const jlong handle =
      ToHandle(static_cast<i18n_input::engine::hmm::MutableDictionaryAccessorInterface*>(accessor));
  if (!HandleRegistry::Get()->Add(handle, HandleKind::kAccessor, factory)) {
    delete accessor;
    return 0;
  }
  return handle;
}

// The calls that reached a live fake accessor; -1 for any other handle.
extern "C" JNIEXPORT jint JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_fakeAccessorCalls(JNIEnv*, jclass,
                                                                                    jlong handle) {
  if (!HandleRegistry::Get()->Contains(handle, HandleKind::kAccessor)) return -1;
  auto* accessor = dynamic_cast<FakeAccessor*>(
      FromHandle<i18n_input::engine::hmm::MutableDictionaryAccessorInterface>(handle));
  return accessor == nullptr ? -1 : accessor->calls();
}

// Whether the library of that bare name is loaded in the process (nothing is loaded).
extern "C" JNIEXPORT jboolean JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_isLibraryLoaded(JNIEnv* env,
                                                                                  jclass,
                                                                                  jstring name) {
  std::string library;
  if (!i18n_input::engine::hmm::JavaStringToUtf8(env, name, &library)) return JNI_FALSE;
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return JNI_FALSE;
  dlclose(handle);
  return JNI_TRUE;
}

// A typed blob of a direct token dictionary of the letters a-z (category 1, language 1), as the
// data manager reads data type 4.
extern "C" JNIEXPORT jbyteArray JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_letterTokenBlob(JNIEnv* env,
                                                                                  jclass) {
  using i18n_input::engine::MemoryChunk;
  using i18n_input::engine::MemoryChunkStoragePersister;
  using i18n_input::engine::hmm::DirectTokenDictionaryBuilder;
  using i18n_input::engine::hmm::TokenDictionaryBuilderInterface;
  using i18n_input::engine::hmm::TokenDictionaryInterface;
  TokenDictionaryBuilderInterface::Options options;
  options.category = 1;
  options.language = 1;
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (char c = 'a'; c <= 'z'; ++c) {
    TokenDictionaryBuilderInterface::Entry entry;
    entry.text = std::string(1, c);
    entry.index = static_cast<uint32_t>(c);
    entries.push_back(entry);
  }
  std::unique_ptr<TokenDictionaryInterface> dictionary(
      DirectTokenDictionaryBuilder().Build(options, &entries));
  MemoryChunk chunk;
  MemoryChunkStoragePersister out(&chunk);
  if (dictionary == nullptr || !dictionary->Save(&out)) return nullptr;
  // The typed blob: the class name's length (u32, little-endian) and name, then the object,
  // each padded with zeros to 8 bytes.
  const std::string name = dictionary->GetName();
  std::string blob;
  for (int i = 0; i < 4; ++i) blob.push_back(static_cast<char>((name.size() >> (8 * i)) & 0xff));
  blob += name;
  blob.resize((blob.size() + 7) / 8 * 8, '\0');
  blob.append(chunk.data(), chunk.size());
  blob.resize((blob.size() + 7) / 8 * 8, '\0');
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(blob.size()));
  if (bytes == nullptr) return nullptr;
  env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(blob.size()),
                          reinterpret_cast<const jbyte*>(blob.data()));
  return bytes;
}
