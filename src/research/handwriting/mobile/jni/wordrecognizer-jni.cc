// The recognizer's JNI layer: the natives of the Java class WordRecognizerJNI. A recognizer
// lives behind a storage handle from an init native to deinitJNI; one-shot recognition converts
// Java strokes into a request, runs the recognizer and writes labels, scores and segmentations
// into the host's result object, and a request log can be switched on per storage.
//
// Incremental recognition runs on a context behind a second handle, made from the storage: strokes
// are added one by one, and each lattice step hands out the context's segmentation lattice or
// its single-character lattice interface, which the host feeds to an input engine.
//
// Every handle handed to Java is recorded in the engine bridge's handle registry: a native
// reads an object only from a live handle of its kind (a context only with the storage it was
// made from), and answers anything else with its null answer and one ERROR line. The lattice
// and interface handles are recorded as made from their context while the context holds them;
// deinitJNI frees the storage's contexts. Failures never leave a Java exception pending.
//
// A host engine handed to the compiled-in road moves out of the registry into the recognizer,
// which decodes through it and destroys it with itself: the engine bridge's nativeClose of that
// handle then does nothing, and its factory stays until the recognizer is gone.

#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/android/jni/jni_handle_registry.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"
#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"
#include "research/handwriting/mobile/jni/wordrecognizer-jni.h"

#include "research/handwriting/mobile/jni/jni_conversions.h"
#include "research/handwriting/mobile/jni/jni_helper.h"
#include "research/handwriting/mobile/jni/recognition_request_logger.h"
#include "research/handwriting/proto/config_checks.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/proto/service.pb.h"
#include "research/handwriting/segmentation/lattice_interface.h"
#include "research/handwriting/segmentation/overlapping.h"
#include "research/handwriting/segmentation/recognition_context.h"
#include "research/handwriting/service/small_loglin_recognizer.h"

#define HW_JNI(name) \
  Java_com_kestro_android_libraries_handwriting_classifiers_WordRecognizerJNI_##name

using i18n_input::engine::hmm::FromHandle;
using i18n_input::engine::hmm::HandleKind;
using i18n_input::engine::hmm::HandleRegistry;
using i18n_input::engine::hmm::ToHandle;
using research_handwriting::AbstractRecognizer;
using research_handwriting::Ink;
using research_handwriting::InkReaderProto;
using research_handwriting::LatticeInterface;
using research_handwriting::OverlappingRecognizer;
using research_handwriting::OverlappingSpec;
using research_handwriting::RecognitionContext;
using research_handwriting::RecognitionRequest;
using research_handwriting::RecognitionResponse;
using research_handwriting::RecognitionResult;
using research_handwriting::RecognizerSpec;
using research_handwriting::Stroke;

namespace {

// The answer of recognizeJNI before a recognizer exists.
constexpr char kStillInitializing[] = "Recognizer is still initializing. Please stand by.";

}  // namespace

// The factory of the host engine a storage owns, released once the engine (destroyed first,
// after the recognizer that borrows it) is gone.
struct EngineFactoryHold {
  ~EngineFactoryHold() { HandleRegistry::Get()->ReleaseMoved(factory); }
  int64_t factory = 0;
};

// The object behind a storage handle.
struct WordRecognizerStorage {
  EngineFactoryHold engine_factory;
  // The host engine the recognizer decodes through (it borrows it), destroyed after it.
  std::unique_ptr<i18n_input::engine::hmm::HmmEngineInterface> engine;
  std::unique_ptr<AbstractRecognizer> recognizer;
  RecognizerSpec reco_spec;
  std::unique_ptr<RecognitionRequestLogger> logger{new RecognitionRequestLogger};
};

namespace hwr {

// The storage of a live storage handle, else null with one ERROR line naming the native.
WordRecognizerStorage* StorageFromHandle(jlong handle, const char* native) {
  if (handle != 0 && HandleRegistry::Get()->Contains(handle, HandleKind::kHwStorage)) {
    return FromHandle<WordRecognizerStorage>(handle);
  }
  LOG(ERROR) << native << ": not a recognizer handle";
  return nullptr;
}

// A host engine taken out of the handle registry for the build of a recognizer, so that no
// native of the engine bridge reaches it meanwhile; the recognizer only borrows it. Commit hands
// it to the storage, which owns it from then on. Without a Commit the destructor records it in
// the registry again, untouched: the host still owns it. Declared before the storage, so that a
// failed build has destroyed its recognizer by then.
class MovedEngine {
 public:
  using HmmEngineInterface = i18n_input::engine::hmm::HmmEngineInterface;

  // False, with one ERROR line, unless `handle` is a live engine handle.
  bool Take(jlong handle) {
    if (!HandleRegistry::Get()->MoveOut(handle, HandleKind::kEngine, &factory_)) {
      LOG(ERROR) << "initJNICompiledVantrelNativePointer: not an engine handle";
      return false;
    }
    handle_ = handle;
    return true;
  }
  ~MovedEngine() {
    if (handle_ != 0 && !committed_) {
      HandleRegistry::Get()->MoveBack(handle_, HandleKind::kEngine, factory_);
    }
  }
  // Lends the engine to the recognizer for its next Init.
  void LendTo(OverlappingRecognizer* recognizer) const {
    recognizer->SetInputEngine(FromHandle<HmmEngineInterface>(handle_));
  }
  // `storage` owns the engine from now on and releases its factory when it is destroyed.
  void Commit(WordRecognizerStorage* storage) {
    committed_ = true;
    storage->engine.reset(FromHandle<HmmEngineInterface>(handle_));
    storage->engine_factory.factory = factory_;
  }

 private:
  jlong handle_ = 0;
  int64_t factory_ = 0;
  bool committed_ = false;
};

// The recognizer every init road builds.
OverlappingRecognizer* Recognizer(WordRecognizerStorage* storage) {
  return static_cast<OverlappingRecognizer*>(storage->recognizer.get());
}

// The context of a live context handle made from the live storage handle `storage` (its
// storage in *out), else null with one ERROR line naming the native.
RecognitionContext* ContextFromHandles(jlong storage, jlong context, const char* native,
                                       WordRecognizerStorage** out) {
  HandleRegistry* registry = HandleRegistry::Get();
  if (storage != 0 && context != 0 && registry->Contains(storage, HandleKind::kHwStorage) &&
      registry->ContainsOwned(context, HandleKind::kHwContext, storage)) {
    *out = FromHandle<WordRecognizerStorage>(storage);
    return FromHandle<RecognitionContext>(context);
  }
  LOG(ERROR) << native << ": not a recognition context of this recognizer";
  return nullptr;
}

// Records the lattice and the lattice interfaces the context holds now as made from it, and
// forgets those it has freed. Called after every call that may replace them.
void RecordBorrowedHandles(jlong context_handle, const RecognitionContext& context) {
  const std::pair<const LatticeInterface*, const LatticeInterface*> interfaces =
      context.LatticeInterfaces();
  const struct {
    HandleKind kind;
    std::vector<int64_t> live;
  } kinds[] = {
      {HandleKind::kHwSegmentationLattice, {ToHandle(context.Lattice())}},
      {HandleKind::kLattice, {ToHandle(interfaces.first), ToHandle(interfaces.second)}},
  };
  HandleRegistry* registry = HandleRegistry::Get();
  for (const auto& k : kinds) {
    for (int64_t handle : registry->Owned(context_handle, k.kind)) {
      if (std::find(k.live.begin(), k.live.end(), handle) == k.live.end()) {
        registry->Remove(handle, k.kind);
      }
    }
  }
  for (const auto& k : kinds) {
    for (int64_t handle : k.live) {
      if (handle == 0 || registry->ContainsOwned(handle, k.kind, context_handle)) continue;
      // The address was another context's object, freed since: its record is stale.
      for (const auto& stale : kinds) registry->Remove(handle, stale.kind);
      registry->Add(handle, k.kind, context_handle);
    }
  }
}

// Frees a context whose handle was just removed from the registry, with the records of its
// lattice and interfaces.
void FreeContext(jlong context_handle) {
  HandleRegistry* registry = HandleRegistry::Get();
  for (HandleKind kind : {HandleKind::kHwSegmentationLattice, HandleKind::kLattice}) {
    for (int64_t handle : registry->Owned(context_handle, kind)) registry->Remove(handle, kind);
  }
  // Out of the registry, the context is this call's.
  const std::unique_ptr<RecognitionContext> context(FromHandle<RecognitionContext>(context_handle));
  context->CloseTimings();
}

// Stores an input-engine handle into the RecognizerSpec's hmm_engine.native_engine_pointer,
// decoding on the device off. The decoder takes the engine itself from the recognizer's
// SetInputEngine, never from this field.
void SetHmmEngineNativePointer(WordRecognizerStorage* storage, int64_t handle) {
  storage->reco_spec.mutable_hmm_engine()->set_native_engine_pointer(handle);
  storage->reco_spec.MutableExtension(research_handwriting::overlapping_spec)
      ->set_decode_on_device(false);
}

// The compiled road's character recognizer: the classifier the RecognizerSpec names as
// "COMPILED:" + a registered name, over the recognizer's ink reader, without restricts.
bool SetupSmallLoglin(JNIEnv*, WordRecognizerStorage* storage, const std::string&,
                      const std::string* model) {
  if (model != nullptr) return false;
  const OverlappingSpec& overlapping =
      storage->reco_spec.GetExtension(research_handwriting::overlapping_spec);
  if (overlapping.base_recognizer_size() == 0) return false;
  const std::string& location = overlapping.base_recognizer(0)
                                    .GetExtension(research_handwriting::zeqo_spec)
                                    .classifier_name();
  if (location.compare(0, 9, "COMPILED:") != 0) return false;
  std::unique_ptr<zeqo::SmallLogLinClassifier> classifier(
      zeqo::CreateCompiledSmallLogLinClassifier(location.substr(9), nullptr));
  if (classifier == nullptr || !classifier->LoadModel("")) return false;
  auto* recognizer = static_cast<OverlappingRecognizer*>(storage->recognizer.get());
  recognizer->SetBaseRecognizer(
      std::unique_ptr<AbstractRecognizer>(new research_handwriting::SmallLogLinRecognizer(
          classifier.release(), recognizer->mutable_ink_reader(),
          research_handwriting::SmallLogLinRecognizer::LanguageRestricts())));
  return true;
}

void CollectRecognitionResults(const RecognitionResponse& response,
                               std::vector<std::string>* results, std::vector<float>* scores,
                               std::vector<ResultSegmentation>* segmentations) {
  results->reserve(response.result_size());
  bool any_segment = false;
  for (int i = 0; i < response.result_size(); ++i) {
    const RecognitionResult& result = response.result(i);
    results->push_back(result.label());
    scores->push_back(result.score());
    if (i == 0) {
      // The label is what the user wrote: only its length is logged.
      LOG(INFO) << "Recognition result: " << result.label().size()
                << " bytes with score: " << result.score();
    }
    if (result.external_segmentation().segment_size() > 0) any_segment = true;
  }
  if (!any_segment) return;
  segmentations->resize(response.result_size());
  for (int i = 0; i < response.result_size(); ++i) {
    ResultSegmentation& out = (*segmentations)[i];
    for (const auto& segment : response.result(i).external_segmentation().segment()) {
      out.substrings.push_back(segment.label());
      out.inkranges.emplace_back();
      for (const auto& range : segment.ink_range()) {
        out.inkranges.back().push_back(
            {range.start_stroke(), range.start_point(), range.end_stroke(), range.end_point()});
      }
    }
  }
}

// Runs one request of the converted strokes on the storage's recognizer.
void RecognizeStrokes(WordRecognizerStorage* storage, const JavaStrokePoints& strokes, int width,
                      int height, const std::string& pre_context, bool enable_pre_space,
                      std::vector<std::string>* results, std::vector<float>* scores,
                      std::vector<ResultSegmentation>* segmentations) {
  RecognitionRequest request;
  Ink* ink = request.mutable_ink();
  BuildInkFromStrokes(strokes, width, height, ink);
  ink->set_pre_context(pre_context);
  ink->set_enable_pre_space(enable_pre_space);
  if (storage->reco_spec.languages_size() > 0) ink->set_language(storage->reco_spec.languages(0));
  request.set_enable_external_segmentation(true);
  RecognitionResponse response;
  storage->recognizer->RecognizeImpl(request, &response);
  CollectRecognitionResults(response, results, scores, segmentations);
  storage->logger->LogRequest(strokes, width, height, enable_pre_space, pre_context, *results,
                              *scores);
}

void CopyResultsToJNIResult(JNIEnv* env, const std::vector<std::string>& results,
                            const std::vector<float>& scores,
                            const std::vector<ResultSegmentation>& segmentations, jobject result) {
  if (result == nullptr) {
    LOG(ERROR) << "no result object";
    return;
  }
  jclass result_class = env->GetObjectClass(result);
  jfieldID results_id = env->GetFieldID(result_class, "results", "[Ljava/lang/String;");
  jfieldID scores_id =
      results_id == nullptr ? nullptr : env->GetFieldID(result_class, "scores", "[F");
  jfieldID strings_id = scores_id == nullptr ? nullptr
                                             : env->GetFieldID(result_class, "segmentationStrings",
                                                               "[[Ljava/lang/String;");
  jfieldID points_id = strings_id == nullptr
                           ? nullptr
                           : env->GetFieldID(result_class, "segmentationPoints", "[[[[I");
  env->DeleteLocalRef(result_class);
  if (ClearedException(env, "the result object lacks a result field") || points_id == nullptr) {
    return;
  }
  jclass string_class = env->FindClass("java/lang/String");
  jclass string_array_class = env->FindClass("[Ljava/lang/String;");
  jclass int_array_class = env->FindClass("[I");
  jclass int_array2_class = env->FindClass("[[I");
  jclass int_array3_class = env->FindClass("[[[I");
  jobjectArray labels = nullptr;
  jfloatArray score_array = nullptr;
  jobjectArray strings = nullptr;
  jobjectArray points = nullptr;
  bool ok = !ClearedException(env, "FindClass");
  const jsize n = static_cast<jsize>(results.size());
  if (ok) {
    labels = env->NewObjectArray(n, string_class, nullptr);
    ok = labels != nullptr && !ClearedException(env, "no result");
    for (jsize i = 0; ok && i < n; ++i) {
      jstring label = nullptr;
      ConvertUTF8ToJavaString(env, results[i], &label);
      ok = label != nullptr;
      if (ok) env->SetObjectArrayElement(labels, i, label);
      if (label != nullptr) env->DeleteLocalRef(label);
    }
    if (!ok) LOG(ERROR) << "no result";
  }
  if (ok) {
    score_array = env->NewFloatArray(n);
    ok = score_array != nullptr && !ClearedException(env, "no scores");
    if (ok && n > 0) env->SetFloatArrayRegion(score_array, 0, n, scores.data());
    if (!ok) LOG(ERROR) << "no scores";
  }
  if (ok && !segmentations.empty()) {
    strings = env->NewObjectArray(n, string_array_class, nullptr);
    points = env->NewObjectArray(n, int_array3_class, nullptr);
    ok =
        strings != nullptr && points != nullptr && !ClearedException(env, "no segmentation arrays");
    for (jsize i = 0; ok && i < n; ++i) {
      const ResultSegmentation& s = segmentations[i];
      const jsize segments = static_cast<jsize>(s.substrings.size());
      jobjectArray texts = env->NewObjectArray(segments, string_class, nullptr);
      jobjectArray ranges = env->NewObjectArray(segments, int_array2_class, nullptr);
      ok = texts != nullptr && ranges != nullptr && !ClearedException(env, "segment arrays");
      for (jsize j = 0; ok && j < segments; ++j) {
        jstring text = nullptr;
        ConvertUTF8ToJavaString(env, s.substrings[j], &text);
        const jsize count = static_cast<jsize>(s.inkranges[j].size());
        jobjectArray segment_ranges = env->NewObjectArray(count, int_array_class, nullptr);
        ok = text != nullptr && segment_ranges != nullptr &&
             !ClearedException(env, "segment range arrays");
        for (jsize k = 0; ok && k < count; ++k) {
          jintArray range = env->NewIntArray(4);
          ok = range != nullptr && !ClearedException(env, "a range array");
          if (ok) {
            const std::vector<int32_t>& r = s.inkranges[j][k];
            const jint values[4] = {r[0], r[1], r[2], r[3]};
            env->SetIntArrayRegion(range, 0, 4, values);
            env->SetObjectArrayElement(segment_ranges, k, range);
          }
          if (range != nullptr) env->DeleteLocalRef(range);
        }
        if (ok) {
          env->SetObjectArrayElement(texts, j, text);
          env->SetObjectArrayElement(ranges, j, segment_ranges);
        }
        if (text != nullptr) env->DeleteLocalRef(text);
        if (segment_ranges != nullptr) env->DeleteLocalRef(segment_ranges);
      }
      if (ok) {
        env->SetObjectArrayElement(strings, i, texts);
        env->SetObjectArrayElement(points, i, ranges);
      }
      if (texts != nullptr) env->DeleteLocalRef(texts);
      if (ranges != nullptr) env->DeleteLocalRef(ranges);
    }
    if (!ok) LOG(ERROR) << "no segmentationStrings array";
  }
  if (ok) {
    env->SetObjectField(result, results_id, labels);
    env->SetObjectField(result, scores_id, score_array);
    env->SetObjectField(result, strings_id, strings);
    env->SetObjectField(result, points_id, points);
  }
  for (jobject local :
       {static_cast<jobject>(labels), static_cast<jobject>(score_array),
        static_cast<jobject>(strings), static_cast<jobject>(points),
        static_cast<jobject>(string_class), static_cast<jobject>(string_array_class),
        static_cast<jobject>(int_array_class), static_cast<jobject>(int_array2_class),
        static_cast<jobject>(int_array3_class)}) {
    if (local != nullptr) env->DeleteLocalRef(local);
  }
}

// The int field of java.io.FileDescriptor that holds the descriptor: Android's `descriptor`,
// else the JDK's `fd`; null (exception pending) when neither exists.
jfieldID DescriptorField(JNIEnv* env, jclass fd_class) {
  jfieldID field = env->GetFieldID(fd_class, "descriptor", "I");
  if (field != nullptr) return field;
  env->ExceptionClear();
  return env->GetFieldID(fd_class, "fd", "I");
}

// The descriptor of a stream: `getter` of `stream_class` gives a java.io.FileDescriptor whose
// int field holds it. -1 for a null stream or when anything fails (logged).
int DescriptorOf(JNIEnv* env, jobject stream, const char* stream_class, const char* getter) {
  if (stream == nullptr) return -1;
  int fd = -1;
  jclass cls = env->FindClass(stream_class);
  jmethodID get =
      cls == nullptr ? nullptr : env->GetMethodID(cls, getter, "()Ljava/io/FileDescriptor;");
  jclass fd_class = get == nullptr ? nullptr : env->FindClass("java/io/FileDescriptor");
  jfieldID fd_field = fd_class == nullptr ? nullptr : DescriptorField(env, fd_class);
  if (!ClearedException(env, "descriptor class lookup") && fd_field != nullptr &&
      env->IsInstanceOf(stream, cls)) {
    jobject descriptor = env->CallObjectMethod(stream, get);
    if (!ClearedException(env, getter) && descriptor != nullptr) {
      fd = env->GetIntField(descriptor, fd_field);
    }
    if (descriptor != nullptr) env->DeleteLocalRef(descriptor);
  } else if (fd_field == nullptr) {
    LOG(ERROR) << "Check failed: fd_class_descriptor != nullptr ";
  }
  if (cls != nullptr) env->DeleteLocalRef(cls);
  if (fd_class != nullptr) env->DeleteLocalRef(fd_class);
  return fd;
}

// The storage handle of a recognizer built from three descriptor ranges, or 0.
jlong InitFromStreams(JNIEnv* env, const char* stream_class, const char* getter, jobject bundle,
                      jlong bundle_offset, jlong bundle_length, jobject lm, jlong lm_offset,
                      jlong lm_length, jobject wordlist, jlong wordlist_offset,
                      jlong wordlist_length, jstring language) {
  const int bundle_fd = DescriptorOf(env, bundle, stream_class, getter);
  if (bundle_fd < 0) {
    LOG(ERROR) << "No recognizer bundle descriptor";
    return 0;
  }
  // A missing stream has no descriptor and no bytes.
  const int lm_fd = DescriptorOf(env, lm, stream_class, getter);
  const int wordlist_fd = DescriptorOf(env, wordlist, stream_class, getter);
  std::string language_override;
  ConvertJavaStringToUTF8(env, language, &language_override);
  std::unique_ptr<WordRecognizerStorage> storage(new WordRecognizerStorage);
  storage->recognizer.reset(research_handwriting::GetOverlappingRecognizerFromFileDescriptors(
      bundle_fd, bundle_offset, bundle_length, lm_fd, lm_fd < 0 ? 0 : lm_offset,
      lm_fd < 0 ? 0 : lm_length, wordlist_fd, wordlist_fd < 0 ? 0 : wordlist_offset,
      wordlist_fd < 0 ? 0 : wordlist_length, language_override, &storage->reco_spec));
  if (storage->recognizer == nullptr) return 0;
  const jlong handle = ToHandle(storage.get());
  if (!HandleRegistry::Get()->Add(handle, HandleKind::kHwStorage, 0)) return 0;
  static_cast<void>(storage.release());  // owned through its handle now
  return handle;
}

}  // namespace hwr

extern "C" {

JNIEXPORT jlong JNICALL HW_JNI(initJNIFromFileInputStream)(
    JNIEnv* env, jclass, jobject bundle, jlong bundle_offset, jlong bundle_length, jobject lm,
    jlong lm_offset, jlong lm_length, jobject wordlist, jlong wordlist_offset,
    jlong wordlist_length, jstring language) {
  return hwr::InitFromStreams(env, "java/io/FileInputStream", "getFD", bundle, bundle_offset,
                              bundle_length, lm, lm_offset, lm_length, wordlist, wordlist_offset,
                              wordlist_length, language);
}

JNIEXPORT jlong JNICALL HW_JNI(initJNIFromAssetFileDescriptor)(
    JNIEnv* env, jclass, jobject bundle, jlong bundle_offset, jlong bundle_length, jobject lm,
    jlong lm_offset, jlong lm_length, jobject wordlist, jlong wordlist_offset,
    jlong wordlist_length, jstring language) {
  return hwr::InitFromStreams(env, "android/content/res/AssetFileDescriptor", "getFileDescriptor",
                              bundle, bundle_offset, bundle_length, lm, lm_offset, lm_length,
                              wordlist, wordlist_offset, wordlist_length, language);
}

JNIEXPORT jlong JNICALL HW_JNI(initJNICompiledVantrelNativePointer)(JNIEnv* env, jclass,
                                                                    jstring recognizer_name,
                                                                    jstring library_name,
                                                                    jlong engine) {
  std::string name, library;
  ConvertJavaStringToUTF8(env, recognizer_name, &name);
  ConvertJavaStringToUTF8(env, library_name, &library);
  // Only an engine the bridge handed out and that is still live moves to the recognizer.
  hwr::MovedEngine moved;
  if (engine != 0 && !moved.Take(engine)) return 0;
  std::unique_ptr<WordRecognizerStorage> storage(new WordRecognizerStorage);
  std::string error;
  if (!hwr::ReadProtoFromBuiltInDataFile(library, name + "_spec", &storage->reco_spec)) {
    LOG(ERROR) << "Check failed: hwr::ReadProtoFromBuiltInDataFile( library_name, recognizer_name"
                  " + \"_spec\", &(storage->reco_spec)) Could not get recospec from library for: '"
               << name << "'";
    return 0;
  }
  research_handwriting::SanitizeStoredSpec(&storage->reco_spec);
  if (!research_handwriting::CheckRecognizerSpec(storage->reco_spec, &error)) {
    LOG(ERROR) << "Invalid built-in RecognizerSpec: " << error;
    return 0;
  }
  if (engine != 0) hwr::SetHmmEngineNativePointer(storage.get(), engine);
  auto* recognizer = new OverlappingRecognizer;
  storage->recognizer.reset(recognizer);
  InkReaderProto reader;
  if (!hwr::ReadProtoFromBuiltInDataFile(library, name + "_feature_reader", &reader)) {
    LOG(ERROR) << "Check failed: hwr::ReadProtoFromBuiltInDataFile( library_name, recognizer_name"
                  " + \"_feature_reader\", &inkreader) Could not get feature reader from library";
    return 0;
  }
  if (!recognizer->mutable_ink_reader()->InitFromProto(reader)) return 0;
  if (!hwr::SetupSmallLoglin(env, storage.get(), library, nullptr)) {
    const OverlappingSpec& overlapping =
        storage->reco_spec.GetExtension(research_handwriting::overlapping_spec);
    LOG(ERROR) << "Check failed: hwr::SetupSmallLoglin(env, storage, library_name, nullptr) "
                  "Could not initialize small loglin: "
               << (overlapping.base_recognizer_size() > 0
                       ? overlapping.base_recognizer(0)
                             .GetExtension(research_handwriting::zeqo_spec)
                             .classifier_name()
                       : std::string());
    return 0;
  }
  if (engine != 0) moved.LendTo(recognizer);
  recognizer->Init(storage->reco_spec);
  if (!recognizer->ok()) return 0;
  size_t size = 0;
  const void* classes = LoadBuiltInDataFile(library, name + "_char_classes", &size);
  const std::string class_text =
      classes == nullptr ? std::string() : std::string(static_cast<const char*>(classes), size);
  if (!recognizer->SetCharClasses(class_text) ||
      !recognizer->SetCutClassifier(
          "", library,
          storage->reco_spec.GetExtension(research_handwriting::overlapping_spec)
              .segmenter_spec())) {
    return 0;
  }
  const jlong handle = ToHandle(storage.get());
  if (!HandleRegistry::Get()->Add(handle, HandleKind::kHwStorage, 0)) return 0;
  if (engine != 0) moved.Commit(storage.get());
  static_cast<void>(storage.release());  // owned through its handle now
  return handle;
}

JNIEXPORT void JNICALL HW_JNI(deinitJNI)(JNIEnv*, jclass, jlong handle) {
  if (handle == 0) return;
  if (!HandleRegistry::Get()->Remove(handle, HandleKind::kHwStorage)) {
    LOG(ERROR) << "deinitJNI: not a recognizer handle";
    return;
  }
  // Its contexts read the recognizer's RecognizerSpec: they go first.
  for (int64_t context : HandleRegistry::Get()->Owned(handle, HandleKind::kHwContext)) {
    if (HandleRegistry::Get()->Remove(context, HandleKind::kHwContext)) hwr::FreeContext(context);
  }
  // Out of the registry, the storage is this call's: freed on return.
  const std::unique_ptr<WordRecognizerStorage> storage(FromHandle<WordRecognizerStorage>(handle));
}

JNIEXPORT void JNICALL HW_JNI(recognizeJNI)(JNIEnv* env, jclass, jlong handle, jobjectArray strokes,
                                            jint width, jint height, jstring pre_context,
                                            jboolean enable_pre_space, jobject result) {
  std::vector<std::string> results;
  std::vector<float> scores;
  std::vector<ResultSegmentation> segmentations;
  if (handle == 0) {
    results.push_back(kStillInitializing);
    scores.push_back(-1.0f);
  } else {
    WordRecognizerStorage* storage = hwr::StorageFromHandle(handle, "recognizeJNI");
    if (storage == nullptr) return;
    JavaStrokePoints points;
    if (!JavaStrokesToPoints(env, strokes, &points)) return;
    std::string context;
    ConvertJavaStringToUTF8(env, pre_context, &context);
    hwr::RecognizeStrokes(storage, points, width, height, context, enable_pre_space == 1, &results,
                          &scores, &segmentations);
  }
  hwr::CopyResultsToJNIResult(env, results, scores, segmentations, result);
}

JNIEXPORT jlong JNICALL HW_JNI(startRecognition)(JNIEnv* env, jclass, jlong handle, jint width,
                                                 jint height, jstring pre_context,
                                                 jboolean enable_pre_space) {
  LOG(INFO) << "startRecognition";
  if (handle == 0) return 0;
  WordRecognizerStorage* storage = hwr::StorageFromHandle(handle, "startRecognition");
  if (storage == nullptr) return 0;
  Ink ink;
  BuildInkFromStrokes(JavaStrokePoints(), width, height, &ink);
  std::string text;
  ConvertJavaStringToUTF8(env, pre_context, &text);
  ink.set_pre_context(text);
  ink.set_enable_pre_space(enable_pre_space == 1);
  std::unique_ptr<RecognitionContext> context(
      hwr::Recognizer(storage)->CreateRecognitionContext(ink));
  const jlong context_handle = ToHandle(context.get());
  if (!HandleRegistry::Get()->Add(context_handle, HandleKind::kHwContext, handle)) return 0;
  static_cast<void>(context.release());  // owned through its handle now
  return context_handle;
}

JNIEXPORT void JNICALL HW_JNI(addStroke)(JNIEnv* env, jclass, jlong handle, jlong context_handle,
                                         jobject points) {
  if (handle == 0 || context_handle == 0) {
    LOG(INFO) << "addStroke without context or storage";
    return;
  }
  WordRecognizerStorage* storage = nullptr;
  RecognitionContext* context =
      hwr::ContextFromHandles(handle, context_handle, "addStroke", &storage);
  if (context == nullptr) return;
  std::vector<JavaPoint> stroke_points;
  if (!JavaPointsToVector(env, static_cast<jobjectArray>(points), &stroke_points)) return;
  Stroke stroke;
  AddPointsToStroke(stroke_points, &stroke);
  hwr::Recognizer(storage)->AddStroke(context, stroke);
}

JNIEXPORT jlong JNICALL HW_JNI(getLattice)(JNIEnv*, jclass, jlong handle, jlong context_handle) {
  LOG(INFO) << "GetLattice";
  WordRecognizerStorage* storage = nullptr;
  RecognitionContext* context =
      hwr::ContextFromHandles(handle, context_handle, "getLattice", &storage);
  if (context == nullptr) return 0;
  hwr::Recognizer(storage)->RunIncrementalLatticePipeline(context);
  hwr::RecordBorrowedHandles(context_handle, *context);
  return ToHandle(context->Lattice());
}

JNIEXPORT jlong JNICALL HW_JNI(getLatticeInterface)(JNIEnv*, jclass, jlong handle,
                                                    jlong context_handle) {
  WordRecognizerStorage* storage = nullptr;
  RecognitionContext* context =
      hwr::ContextFromHandles(handle, context_handle, "getLatticeInterface", &storage);
  if (context == nullptr) return 0;
  hwr::Recognizer(storage)->RunIncrementalLatticePipeline(context);
  const LatticeInterface* interface = context->BuildLatticeInterface();
  hwr::RecordBorrowedHandles(context_handle, *context);
  return ToHandle(interface);
}

JNIEXPORT void JNICALL HW_JNI(decode)(JNIEnv* env, jclass, jlong handle, jlong context_handle,
                                      jobject result) {
  LOG(INFO) << "decode";
  WordRecognizerStorage* storage = nullptr;
  RecognitionContext* context = hwr::ContextFromHandles(handle, context_handle, "decode", &storage);
  if (context == nullptr) return;
  hwr::Recognizer(storage)->Decode(context);
  std::vector<std::string> results;
  std::vector<float> scores;
  std::vector<ResultSegmentation> segmentations;
  if (context->response() != nullptr) {
    hwr::CollectRecognitionResults(*context->response(), &results, &scores, &segmentations);
  }
  hwr::CopyResultsToJNIResult(env, results, scores, segmentations, result);
}

// The storage is not needed: a context is freed by its own handle.
JNIEXPORT void JNICALL HW_JNI(finalizeRecognition)(JNIEnv*, jclass, jlong, jlong context_handle) {
  LOG(INFO) << "finalizeRecognition";
  if (context_handle == 0) return;
  if (!HandleRegistry::Get()->Remove(context_handle, HandleKind::kHwContext)) {
    LOG(ERROR) << "finalizeRecognition: not a recognition context";
    return;
  }
  hwr::FreeContext(context_handle);
}

JNIEXPORT void JNICALL HW_JNI(enableJniLogging)(JNIEnv* env, jclass, jlong handle,
                                                jstring directory) {
  WordRecognizerStorage* storage = hwr::StorageFromHandle(handle, "enableJniLogging");
  if (storage == nullptr) return;
  std::string path;
  ConvertJavaStringToUTF8(env, directory, &path);
  storage->logger->set_directory(path);
  storage->logger->Enable();
}

JNIEXPORT void JNICALL HW_JNI(disableJniLogging)(JNIEnv*, jclass, jlong handle) {
  WordRecognizerStorage* storage = hwr::StorageFromHandle(handle, "disableJniLogging");
  if (storage != nullptr) storage->logger->Disable();
}

}  // extern "C"
