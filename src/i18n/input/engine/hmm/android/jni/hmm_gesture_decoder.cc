#include "i18n/input/engine/hmm/android/jni/hmm_gesture_decoder.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/port/mutex.h"
#include "i18n/input/engine/gesture/gesture_decoder_interface.h"
#include "i18n/input/engine/gesture/internal/gesture_decoder_manager.h"
#include "i18n/input/engine/hmm/android/jni/jni_handle_registry.h"
#include "i18n/input/engine/hmm/android/jni/jni_natives_util.h"
#include "i18n/input/engine/hmm/internal/decoder/source_token_sequence.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager_interface.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

using gesture::GestureDecoderInterface;
using gesture::SourceTokenSequence;
typedef std::vector<SourceTokenSequence> ResultList;

GestureDecoderInterface* LiveDecoder(jlong handle) {
  if (!HandleRegistry::Get()->Contains(handle, HandleKind::kGestureDecoder)) return nullptr;
  return FromHandle<GestureDecoderInterface>(handle);
}

// The result lists a decoder has handed out. The engine's bulk input takes a list (and frees
// it); the decoder frees the lists still waiting when it is released, and of those it keeps only
// the last kKeptLists: a host that decodes and never bulk-inputs (a cancelled swipe) does not
// accumulate them. A list freed so is no longer live, so the bulk input refuses its handle.
class DecoderLists {
 public:
  static constexpr size_t kKeptLists = 16;

  static DecoderLists* Get() {
    static DecoderLists* const lists = new DecoderLists();
    return lists;
  }

  // Records a new list of `decoder` and frees its lists beyond the last kKeptLists; 0 when the
  // list could not be recorded (it is freed).
  jlong HandOut(jlong decoder, std::unique_ptr<ResultList> list) {
    const jlong handle = ToHandle(list.get());
    if (!HandleRegistry::Get()->Add(handle, HandleKind::kResultList, decoder)) return 0;
    static_cast<void>(list.release());  // owned through its handle now
    std::vector<jlong> dropped;
    {
      ScopedMutexLock lock(&mutex_);
      std::deque<jlong>& handed = handed_[decoder];
      // A list taken by the bulk input leaves a stale entry; its address may come back now.
      handed.erase(std::remove(handed.begin(), handed.end(), handle), handed.end());
      handed.push_back(handle);
      while (handed.size() > kKeptLists) {
        dropped.push_back(handed.front());
        handed.pop_front();
      }
    }
    for (jlong old : dropped) Free(decoder, old);
    return handle;
  }

  // Frees every list of `decoder` that is still live; called when the decoder is released.
  void ReleaseAll(jlong decoder) {
    {
      ScopedMutexLock lock(&mutex_);
      handed_.erase(decoder);
    }
    for (jlong handle : HandleRegistry::Get()->Owned(decoder, HandleKind::kResultList)) {
      Free(decoder, handle);
    }
  }

 private:
  // Frees a list of `decoder` unless the bulk input took it already.
  static void Free(jlong decoder, jlong handle) {
    if (HandleRegistry::Get()->RemoveOwned(handle, HandleKind::kResultList, decoder)) {
      std::unique_ptr<ResultList> list(FromHandle<ResultList>(handle));
    }
  }

  Mutex mutex_;
  std::map<jlong, std::deque<jlong>> handed_ GUARDED_BY(mutex_);
};

void StartProfiling(JNIEnv*, jclass) {}
void StopProfiling(JNIEnv*, jclass) {}

jlong Create(JNIEnv* env, jclass, jlong setting_manager, jlong data_manager, jstring setting_id,
             jstring user_id) {
  // Both managers must be the live ones of one factory, each in its own place.
  HandleRegistry* registry = HandleRegistry::Get();
  const int64_t factory = registry->FactoryOfSettingManager(setting_manager);
  if (factory == 0 || registry->FactoryOfDataManager(data_manager) != factory) return 0;
  std::string setting, user;
  if (!JavaStringToUtf8(env, setting_id, &setting) || !JavaStringToUtf8(env, user_id, &user)) {
    return 0;
  }
  gesture::GestureDecoderFactory decoders(FromHandle<SettingManagerInterface>(setting_manager),
                                          FromHandle<DataManagerInterface>(data_manager));
  std::unique_ptr<GestureDecoderInterface> decoder(
      decoders.CreateGestureDecoder(setting.data(), static_cast<int>(setting.size()), user.data(),
                                    static_cast<int>(user.size())));
  const jlong handle = ToHandle(decoder.get());
  // A dependent of the factory: the factory is not deleted while the decoder lives.
  if (!registry->Add(handle, HandleKind::kGestureDecoder, factory)) return 0;
  static_cast<void>(decoder.release());  // owned through its handle now
  return handle;
}

void Release(JNIEnv*, jobject, jlong handle) {
  if (!HandleRegistry::Get()->Remove(handle, HandleKind::kGestureDecoder)) return;
  DecoderLists::Get()->ReleaseAll(handle);
  std::unique_ptr<GestureDecoderInterface> decoder(FromHandle<GestureDecoderInterface>(handle));
}

void Reset(JNIEnv*, jobject, jlong handle) {
  GestureDecoderInterface* decoder = LiveDecoder(handle);
  if (decoder != nullptr) decoder->Reset();
}

void ReloadOnDataOrSettingChanged(JNIEnv*, jobject, jlong handle) {
  GestureDecoderInterface* decoder = LiveDecoder(handle);
  if (decoder != nullptr) decoder->ReloadOnDataOrSettingChanged();
}

// The array's bytes are copied and the array released before anything is parsed.
jlong Decode(JNIEnv* env, jobject, jlong handle, jbyteArray touch_bytes) {
  GestureDecoderInterface* decoder = LiveDecoder(handle);
  std::string bytes;
  if (decoder == nullptr || !JavaByteArrayToString(env, touch_bytes, &bytes)) return 0;
  keyboard::decoder::TouchData touch_data;
  if (!touch_data.ParseFromString(bytes)) return 0;
  std::unique_ptr<ResultList> results(new ResultList());
  decoder->Decode(touch_data, results.get());
  return DecoderLists::Get()->HandOut(handle, std::move(results));
}

jlong GetFilteredResults(JNIEnv* env, jobject, jlong handle, jobjectArray words) {
  GestureDecoderInterface* decoder = LiveDecoder(handle);
  if (decoder == nullptr || words == nullptr) return 0;
  const jsize count = env->GetArrayLength(words);
  std::vector<std::string> texts(static_cast<size_t>(count));
  for (jsize i = 0; i < count; ++i) {
    jstring word = static_cast<jstring>(env->GetObjectArrayElement(words, i));
    // A null element stays the empty string; a failed conversion stops here.
    const bool converted = JavaStringToUtf8(env, word, &texts[static_cast<size_t>(i)]);
    if (word != nullptr) env->DeleteLocalRef(word);
    if (!converted) return 0;
  }
  std::unique_ptr<ResultList> results(new ResultList());
  decoder->GetFilteredResults(texts, results.get());
  if (results->empty()) return 0;
  return DecoderLists::Get()->HandOut(handle, std::move(results));
}

jboolean SetKeyboardLayout(JNIEnv* env, jobject, jlong handle, jint language_id,
                           jbyteArray layout_bytes) {
  GestureDecoderInterface* decoder = LiveDecoder(handle);
  std::string bytes;
  if (decoder == nullptr || !JavaByteArrayToString(env, layout_bytes, &bytes)) return JNI_FALSE;
  keyboard::decoder::KeyboardLayout layout;
  if (!layout.ParseFromString(bytes)) return JNI_FALSE;
  decoder->SetKeyboardLayout(language_id, layout);
  return JNI_TRUE;
}

}  // namespace

const std::vector<JNINativeMethod>& GestureDecoderNatives() {
  static const std::vector<JNINativeMethod>* const natives = new std::vector<JNINativeMethod>{
      HMM_NATIVE("nativeStartProfiling", "()V", StartProfiling),
      HMM_NATIVE("nativeStopProfiling", "()V", StopProfiling),
      HMM_NATIVE("nativeCreate", "(JJLjava/lang/String;Ljava/lang/String;)J", Create),
      HMM_NATIVE("nativeRelease", "(J)V", Release),
      HMM_NATIVE("nativeReset", "(J)V", Reset),
      HMM_NATIVE("nativeReloadOnDataOrSettingChanged", "(J)V", ReloadOnDataOrSettingChanged),
      HMM_NATIVE("nativeDecode", "(J[B)J", Decode),
      HMM_NATIVE("nativeGetFilteredResults", "(J[Ljava/lang/String;)J", GetFilteredResults),
      HMM_NATIVE("nativeSetKeyboardLayout", "(JI[B)Z", SetKeyboardLayout),
  };
  return *natives;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

extern "C" JNIEXPORT jint JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmmgesture_JniUtil_initJNI(JNIEnv* env,
                                                                         jclass /*clazz*/) {
  using namespace i18n_input::engine::hmm;  // NOLINT
  if (!InitJavaStringSupport(env, StringSupportHolder::kGestureBridge)) return -1;
  jclass decoder_class = env->FindClass(HMM_GESTURE_JAVA_PACKAGE "HmmGestureDecoder");
  if (decoder_class == nullptr) {
    // Without the class there is nothing to register.
    env->ExceptionClear();
    return kJniVersion;
  }
  const std::vector<JNINativeMethod>& natives = GestureDecoderNatives();
  const jint registered =
      env->RegisterNatives(decoder_class, natives.data(), static_cast<jint>(natives.size()));
  env->DeleteLocalRef(decoder_class);
  return registered < 0 ? -1 : kJniVersion;
}

extern "C" JNIEXPORT void JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmmgesture_JniUtil_deinitJNI(JNIEnv* env,
                                                                           jclass /*clazz*/) {
  // The shared String support stays while the engine bridge holds it.
  i18n_input::engine::hmm::ReleaseJavaStringSupport(
      env, i18n_input::engine::hmm::StringSupportHolder::kGestureBridge);
}
