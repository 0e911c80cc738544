/*
 * Recognizes handwriting by cutting ink into segments, building a lattice over them, labelling its
 * edges with a per-edge recognizer and decoding the result. Init builds the long-lived parts from
 * a spec, while what belongs to one request lives in its RecognitionContext. The factory for file
 * descriptors fills the ink reader and base recognizer before Init, and adds classifiers,
 * character classes, language model and word list after it. One-shot requests go through
 * RecognizeImpl; strokes added one at a time share its preparation and lattice steps. The edge
 * cache and the step timings are shared between requests, each under its own mutex.
 */
#include "research/handwriting/segmentation/overlapping.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"
#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"
#include "research/handwriting/proto/config_checks.h"
#include "research/handwriting/segmentation/classifier_segmenters.h"
#include "research/handwriting/segmentation/overlapping_bundle.h"
#include "research/handwriting/segmentation/recognition_results.h"
#include "research/handwriting/service/small_loglin_recognizer.h"
#include "research/handwriting/util/ink_util.h"
#include "research/handwriting/util/util.h"
#include "strings/escaping.h"

namespace research_handwriting {

REGISTER_REF_COUNTED_CLASS(AbstractRecognizer, std::string, OverlappingRecognizer, "overlapping");

namespace {

// The segmenter kinds that need a classifier loaded after Init; SetCutClassifier passes over the
// others.
bool TakesCutClassifier(int kind) {
  return kind == SegmenterSpec::CLASSIFIER || kind == SegmenterSpec::POST_FILTERING_CLASSIFIER;
}

// The classifier `name` selects with `model` loaded: "BUNDLED" (a new classifier; `model` must
// not be empty) or "COMPILED:" + the name of a registered compiled classifier. Null with one
// ERROR line, `failure` + why, or the model's own.
std::unique_ptr<zeqo::SmallLogLinClassifier> NewClassifier(const std::string& name,
                                                           const std::string& model,
                                                           const char* failure) {
  ClassifierSource source;
  std::string compiled_name;
  std::string error;
  std::unique_ptr<zeqo::SmallLogLinClassifier> classifier;
  // The parser is told whether a model is present, since a bundled classifier is nothing without
  // one. A refused name and a factory that returns null both leave the classifier null and meet in
  // the one check below.
  if (ParseClassifierName(name, !model.empty(), IsCompiledClassifier, &source, &compiled_name,
                          &error)) {
    if (source == ClassifierSource::kBundled) {
      classifier.reset(new zeqo::SmallLogLinClassifier);
    } else {
      classifier.reset(zeqo::CreateCompiledSmallLogLinClassifier(compiled_name, nullptr));
    }
  }
  if (classifier == nullptr) {
    LOG(ERROR) << failure << error;
    return nullptr;
  }
  // A model that does not load has logged its ERROR.
  if (!classifier->LoadModel(model)) return nullptr;
  return classifier;
}

}  // namespace

OverlappingRecognizer::OverlappingRecognizer() = default;

OverlappingRecognizer::~OverlappingRecognizer() {
  // The cache goes first, emptied (no entry is pinned between requests).
  if (edge_cache_ != nullptr) {
    ScopedMutexLock lock(&edge_cache_mutex_);
    edge_cache_->Clear();
  }
  edge_cache_.reset();
}

// Leaves exactly one base recognizer, replacing an earlier one. Both recognition roads refuse to
// work until it is set.
void OverlappingRecognizer::SetBaseRecognizer(std::unique_ptr<AbstractRecognizer> recognizer) {
  base_recognizers_.resize(1);
  base_recognizers_[0] = std::move(recognizer);
}

// Takes effect at the next Init, which hands the engine to the decoder it creates.
void OverlappingRecognizer::SetInputEngine(VantrelHmmDecoder::HmmEngineInterface* engine) {
  given_engine_ = engine;
}

// Builds everything in order of dependency and sets ok_ only at the end, so any early return
// leaves a recognizer that refuses requests. The ink reader must be loaded before this call,
// because the priors and geometries are read from it. The base recognizer and the character
// classes are not touched here.
void OverlappingRecognizer::Init(const RecognizerSpec& spec) {
  ok_ = false;
  spec_ = spec;
  // A second Init starts from this spec's word list and priors alone.
  wordlist_.clear();
  class_priors_.clear();
  // The old pointer led into the previous content of spec_; CheckSpec sets it again, and the later
  // steps dereference it.
  overlapping_spec_ = nullptr;
  if (!CheckSpec()) return;
  StartPool();
  LOG(INFO) << "Compiled on android: char classes are set externally";
  if (!CreateDecoder()) return;
  const std::string& wordlist_path = spec_.wordlist_path();
  // A list that cannot be read does not fail Init: the result is ignored and recognition goes on
  // without those words. "BUNDLED" is left to ReadWordlistFromDescriptor.
  if (!wordlist_path.empty() && wordlist_path != "BUNDLED") ReadWordlistFile(wordlist_path);
  wordlist_position_ = spec_.wordlist_promotion_position();
  if (overlapping_spec_->enable_class_priors() && !LoadClassPriors()) return;
  if (!SetGeometries()) return;
  if (!CreateSegmenters()) return;
  if (!CreateRewriters()) return;
  CreateEdgeCache();
  ok_ = true;
}

bool OverlappingRecognizer::CheckSpec() {
  if (!spec_.HasExtension(::research_handwriting::overlapping_spec)) {
    LOG(ERROR) << "Check failed: spec_.HasExtension(overlapping_spec) ";
    return false;
  }
  // Points into the recognizer's own copy of the spec, so the caller's may go away, but spec_ must
  // not be reassigned while requests run.
  overlapping_spec_ = &spec_.GetExtension(::research_handwriting::overlapping_spec);
  const OverlappingSpec& o = *overlapping_spec_;
  // Unigram spaces exclude the whitespace, ZWSP and relative size options that need a bigram
  // lattice. Either group alone passes.
  if ((o.enable_unigram_whitespace() || o.enable_unigram_zwsp()) &&
      (o.enable_whitespace() || o.enable_zwsp() || o.enable_relative_size())) {
    LOG(ERROR) << "Check failed: !((overlapping_spec_->enable_unigram_whitespace() || "
                  "overlapping_spec_->enable_unigram_zwsp()) && "
                  "(overlapping_spec_->enable_whitespace() || overlapping_spec_->enable_zwsp() || "
                  "overlapping_spec_->enable_relative_size())) "
               << "Cannot have unigram spaces and bigram lattices.";
    return false;
  }
  const int num_base_recos = o.base_recognizer_size();
  if (num_base_recos != 1) {
    LOG(ERROR) << "Check failed: num_base_recos == 1 ";
    return false;
  }
  return true;
}

void OverlappingRecognizer::StartPool() {
  // Zero or a negative count keeps the current number of workers.
  if (spec_.num_threads() > 0) SetNumWorkerThreads(spec_.num_threads());
  const int32_t workers = NumWorkerThreads();
  LOG(INFO) << "Initializing recognition threadpool and bringing up " << workers << " workers.";
  // The replaced pool joins its workers.
  pool_.reset(new ThreadPool(workers));
  pool_->StartWorkers();
}

// On success exactly one of hmm_decoder_ and hwr_decoder_ is set, chosen by has_hmm_engine().
// Decode repeats that test and MapLanguageModel looks at the pointers, so the three must stay in
// step.
bool OverlappingRecognizer::CreateDecoder() {
  std::unique_ptr<HwrProdLM> language_model;
  if (!spec_.lm_path().empty()) {
    LOG(INFO) << "Creating HwrProdLM";
    language_model.reset(new HwrProdLM);
    LOG(INFO) << "Initializing HwrProdLM";
    // A path opens now; "BUNDLED" waits for MapLanguageModel. A failure has logged its ERROR.
    if (!language_model->Init(spec_)) return false;
  }
  if (!spec_.wordlm_path().empty()) {
    LOG(ERROR) << "WordLM not supported in HwrDecoder";
    return false;
  }
  if (spec_.has_hmm_engine()) {
    // The language model has no user on this road.
    language_model.reset();
    LOG(INFO) << "Initializing VantrelHmmDecoder";
    hmm_decoder_.reset(new VantrelHmmDecoder);
    hwr_decoder_.reset();
    // A refusal (also of an engine setting beside a lent engine) has logged its ERROR.
    return hmm_decoder_->Init(spec_, given_engine_);
  }
  LOG(INFO) << "Initializing HWRDecoder";
  hmm_decoder_.reset();
  // The language model is null here when the spec has no lm_path; MapLanguageModel then refuses,
  // since it asks has_language_model() first.
  hwr_decoder_.reset(new HWRDecoder(language_model.release(), spec_));
  return true;
}

// Reads the whole file before parsing, so a read error halfway never leaves half a list: the text
// is dropped and the parser gets an empty one.
bool OverlappingRecognizer::ReadWordlistFile(const std::string& path) {
  // O_NONBLOCK: a FIFO or a device in place of the list must not wait for a peer; anything but a
  // regular file is refused.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  // The order matters: fstat runs only on a descriptor that opened, and st is looked at only after
  // fstat has filled it.
  bool good = fd >= 0 && fstat(fd, &st) == 0;
  if (good && !S_ISREG(st.st_mode)) {
    LOG(ERROR) << "Word list " << PathForLog(path) << " is not a regular file: not read";
    good = false;
  }
  LOG(INFO) << "opened " << PathForLog(path) << " successfully: " << good;
  std::string text;
  char buffer[65536];
  while (good) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    // A signal may interrupt the read before any byte arrives; that is no error and the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) good = false;
    // Zero is the end of the file and leaves good true; a negative count has just set it to false.
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  // A refused file, such as a directory, is open too, so closing depends on the descriptor and not
  // on good.
  if (fd >= 0) close(fd);
  if (!good) text.clear();
  ReadWordlistText(text, &wordlist_);
  return good;
}

bool OverlappingRecognizer::LoadClassPriors() {
  std::map<std::string, double> priors;
  // Counts that are not one positive value per label have logged their ERROR.
  if (!ink_reader_.GetClassPriors(&priors)) return false;
  // Priors are kept as costs, the negative natural logarithm: a prior of 1 costs 0, one of 0.01
  // about 4.6. The reader's check for positive values keeps the logarithm finite.
  for (auto& entry : priors) class_priors_[entry.first] = -std::log(entry.second);
  return true;
}

// The pointers lead into ink_reader_ and stay null when no option asks for them. With a feature
// reader configured, a missing forward table fails Init, while a missing backwards table only logs
// a warning. Without one, an empty table passes.
bool OverlappingRecognizer::SetGeometries() {
  const OverlappingSpec& o = *overlapping_spec_;
  char_geometries_ = nullptr;
  backwards_char_geometries_ = nullptr;
  if (o.enable_relative_size() || o.enable_unigram_relative_position() ||
      o.enable_unigram_relative_size()) {
    char_geometries_ = &ink_reader_.char_geometries();
    if (char_geometries_->empty() && !spec_.feature_reader().empty()) {
      LOG(ERROR) << "Check failed: char_geometries_->size() > 0 || spec_.feature_reader().empty() "
                 << "The feature reader is set but it does not contain any character geometry "
                    "information. At the same time enable_relative_size, "
                    "enable_unigram_relative_position, or enable_unigram_relative_size is set to "
                    "true.";
      return false;
    }
  }
  if (o.enable_unigram_backwards_relative_position() ||
      o.enable_unigram_backwards_relative_size()) {
    backwards_char_geometries_ = &ink_reader_.backwards_char_geometries();
    if (backwards_char_geometries_->empty() && !spec_.feature_reader().empty()) {
      LOG(WARNING) << "The feature reader is set but it does not contain any backwards character "
                      "geometry information. At the same time "
                      "enable_unigram_backwards_relative_position or "
                      "enable_unigram_backwards_relative_size is set to true.";
    }
  }
  return true;
}

// Fills either segmenter_ or segmenters_, never both, and SetCutClassifier tells the two setups
// apart by whether segmenter_ is null. Additional specs choose the list.
bool OverlappingRecognizer::CreateSegmenters() {
  const OverlappingSpec& o = *overlapping_spec_;
  const SegmenterSpec& main = o.segmenter_spec();
  segmenters_.clear();
  if (o.additional_segmenter_spec_size() > 0) {
    segmenter_.reset();
    // The main spec comes first, followed by the additional ones in spec order.
    std::vector<const SegmenterSpec*> specs = {&main};
    for (const SegmenterSpec& extra : o.additional_segmenter_spec()) specs.push_back(&extra);
    for (const SegmenterSpec* spec : specs) {
      std::unique_ptr<Segmenter> segmenter(CreateSegmenter(spec->segmenter(), false));
      if (segmenter == nullptr) {
        LOG(ERROR) << "Check failed: segmenters_.back() != nullptr Failed to get segmenter "
                   << static_cast<int>(spec->segmenter());
        segmenters_.clear();
        return false;
      }
      // A refusal has logged its ERROR.
      if (!segmenter->Init(*spec)) {
        // All or nothing: one refused segmenter also drops those already built, so no partial list
        // remains.
        segmenters_.clear();
        return false;
      }
      segmenters_.push_back(std::move(segmenter));
    }
    return true;
  }
  segmenter_type_ = main.segmenter();
  segmenter_.reset();
  segmenter_.reset(CreateSegmenter(main.segmenter(), true));
  if (segmenter_ == nullptr) {
    LOG(ERROR) << "Check failed: segmenter_.reset(segmenter_type) failed to get segmenter "
               << segmenter_type_;
    return false;
  }
  if (!segmenter_->Init(main)) {
    segmenter_.reset();
    return false;
  }
  return true;
}

// Replaces the rewriter and keeps its key beside it. The key is stored before the lookup, so after
// a failure it names the rewriter that was not found.
bool OverlappingRecognizer::CreateRewriter(const std::string& key, const char* member,
                                           RegistryRewriterPtr* rewriter, std::string* kept_key) {
  rewriter->reset();
  *kept_key = key;
  rewriter->reset(LabelRewriterRegistry::Create(key, true));
  if (*rewriter == nullptr) {
    LOG(ERROR) << "Check failed: " << member << ".get() ";
    return false;
  }
  return true;
}

bool OverlappingRecognizer::CreateRewriters() {
  // The chain stops at the first rewriter that cannot be created, and Init then fails. Only the
  // first key comes from the spec; the other two are fixed.
  return CreateRewriter(spec_.label_type(), "rewriter_", &rewriter_, &rewriter_key_) &&
         CreateRewriter("graphemes", "graphemes_rewriter_", &graphemes_rewriter_,
                        &graphemes_rewriter_key_) &&
         CreateRewriter("codepoints", "codepoints_rewriter_", &codepoints_rewriter_,
                        &codepoints_rewriter_key_);
}

void OverlappingRecognizer::CreateEdgeCache() {
  LOG(INFO) << "Initializing edge recognition cache with size " << kEdgeCacheSize;
  // RecognizeEdgesParallel gets this same mutex along with the cache, so emptying and replacing
  // the cache must hold it.
  ScopedMutexLock lock(&edge_cache_mutex_);
  if (edge_cache_ != nullptr) edge_cache_->Clear();
  edge_cache_.reset(new EdgeResultCache(kEdgeCacheSize));
  edge_cache_->SetMaxIdleSeconds(kEdgeCacheMaxIdleSeconds);
}

// Must follow a successful Init, because the segmenters do not exist before. A recognizer whose
// segmenters take no classifier accepts the call and ignores the model.
bool OverlappingRecognizer::SetCutClassifier(const std::string& model,
                                             const std::string& /*library_name*/,
                                             const SegmenterSpec& segmenter_spec) {
  if (!ok_) {
    LOG(ERROR) << "SetCutClassifier on a recognizer whose Init failed";
    return false;
  }
  if (segmenter_ != nullptr) {
    // A single segmenter goes by the spec passed in, whereas those of a list each go by the spec
    // they were initialised with.
    if (!TakesCutClassifier(segmenter_spec.segmenter())) return true;
    return SetSegmenterClassifier(model, segmenter_spec, segmenter_.get());
  }
  for (const std::unique_ptr<Segmenter>& segmenter : segmenters_) {
    if (!TakesCutClassifier(segmenter->spec().segmenter())) continue;
    // Every matching segmenter loads its own classifier from the same model. A failure stops here,
    // and segmenters served earlier keep their new classifier.
    if (!SetSegmenterClassifier(model, segmenter->spec(), segmenter.get())) return false;
  }
  return true;
}

bool OverlappingRecognizer::SetSegmenterClassifier(const std::string& model,
                                                   const SegmenterSpec& spec,
                                                   Segmenter* segmenter) {
  const bool boundary_classifier = spec.segmenter() == SegmenterSpec::CLASSIFIER;
  const std::string& name = boundary_classifier ? spec.classifier_segmenter_classifier()
                                                : spec.post_filtering_classifier();
  // The classifier is built and loaded before the segmenter is touched, so a model that fails to
  // load leaves the segmenter's present classifier in place.
  std::unique_ptr<zeqo::SmallLogLinClassifier> classifier =
      NewClassifier(name, model, "Check failed: small_loglin_segmenter != nullptr ");
  if (classifier == nullptr) return false;
  if (boundary_classifier) {
    // The kind comes from the spec and not from the object, so the cast checks that the two agree
    // before the classifier is moved in.
    auto* target = dynamic_cast<ClassifierSegmenter*>(segmenter);
    if (target == nullptr) {
      LOG(ERROR) << "The segmenter is no classifier segmenter";
      return false;
    }
    target->SetCutClassifier(std::move(classifier));
  } else {
    auto* target = dynamic_cast<PostFilteringClassifierSegmenter*>(segmenter);
    if (target == nullptr) {
      LOG(ERROR) << "The segmenter is no post-filtering classifier segmenter";
      return false;
    }
    target->SetCutClassifier(std::move(classifier));
  }
  return true;
}

bool OverlappingRecognizer::SetCharClasses(const std::string& text) {
  if (!ok_ || spec_.languages_size() == 0) {
    LOG(ERROR) << "SetCharClasses on a recognizer without a language";
    return false;
  }
  std::string error;
  std::map<std::string, std::string> classes;
  // Parsed into a local map and swapped in only on success, so invalid text leaves the earlier
  // classes in force. Only the first language of the spec counts.
  if (!ParseCharClasses(text, spec_.languages(0), &classes, &error)) {
    LOG(ERROR) << "Invalid character classes: " << error;
    return false;
  }
  char_classes_.swap(classes);
  return true;
}

bool OverlappingRecognizer::MapLanguageModel(int fd, int64_t offset, int64_t length) {
  // With an input engine the range is ignored and the call still succeeds, so a caller that passes
  // a language model anyway does not fail.
  if (hmm_decoder_ != nullptr) {
    LOG(WARNING) << "The input engine decodes: the language model range is not used";
    return true;
  }
  if (hwr_decoder_ == nullptr) {
    LOG(ERROR) << "'hwr_decoder_.get()' Must be non NULL";
    return false;
  }
  if (!hwr_decoder_->has_language_model()) {
    LOG(ERROR) << "'prod_lm_' Must be non NULL";
    return false;
  }
  return hwr_decoder_->MapLM(fd, offset, length);
}

bool OverlappingRecognizer::ReadWordlistFromDescriptor(int fd, int64_t offset, int64_t length) {
  std::string text;
  // A range that cannot be read leaves the word list as it was.
  if (!ReadWordlistRange(fd, offset, length, &text)) return false;
  ReadWordlistText(text, &wordlist_);
  return true;
}

namespace {

// The per-edge recognizer of a bundle: its character classifier (ZeqoSpec classifier_name:
// "BUNDLED" with the bundle's model, or "COMPILED:" + a registered name) over the recognizer's ink
// reader, with the language restricts of ZeqoSpec language_restrict. Null with one ERROR line.
std::unique_ptr<AbstractRecognizer> CreateEdgeRecognizer(const RecognizerBundle& bundle,
                                                         const RecognizerSpec& spec,
                                                         const InkReader* ink_reader) {
  const ZeqoSpec& zeqo =
      spec.GetExtension(overlapping_spec).base_recognizer(0).GetExtension(zeqo_spec);
  std::unique_ptr<zeqo::SmallLogLinClassifier> classifier = NewClassifier(
      zeqo.classifier_name(), bundle.char_classifier(), "Check failed: small_loglin != nullptr ");
  if (classifier == nullptr) return nullptr;
  SmallLogLinRecognizer::LanguageRestricts restricts;
  std::string error;
  if (!LoadLanguageRestricts(zeqo.language_restrict(), &restricts, &error)) {
    LOG(ERROR) << "Invalid language restricts: " << error;
    return nullptr;
  }
  // The new recognizer gets the classifier by raw pointer, and the ink reader is the one inside
  // the OverlappingRecognizer that will hold it.
  return std::unique_ptr<AbstractRecognizer>(
      new SmallLogLinRecognizer(classifier.release(), ink_reader, restricts));
}

}  // namespace

// Builds a ready recognizer from a bundle, or returns null after any failed step. On success the
// caller owns the result. The prepared spec is written to the output parameter before the bundle
// is checked, so it can be filled even when null is returned.
OverlappingRecognizer* GetOverlappingRecognizerFromFileDescriptors(
    int bundle_fd, int64_t bundle_offset, int64_t bundle_length, int lm_fd, int64_t lm_offset,
    int64_t lm_length, int wordlist_fd, int64_t wordlist_offset, int64_t wordlist_length,
    const std::string& language_code_override, RecognizerSpec* spec) {
  LOG(INFO) << "GetOverlappingRecognizerFromFileDescriptors. bundle: (" << bundle_fd << ", "
            << bundle_offset << ", " << bundle_length << ") lm: (" << lm_fd << ", " << lm_offset
            << ", " << lm_length << ") wl: (" << wordlist_fd << ", " << wordlist_offset << ", "
            << wordlist_length << ") language_code_override: " << language_code_override;
  RecognizerBundle bundle;
  // A range outside the file, a failed mapping or bytes that do not parse have logged.
  if (!ReadRecognizerBundle(bundle_fd, bundle_offset, bundle_length, &bundle)) return nullptr;
  PrepareBundleSpec(bundle.spec(), language_code_override, spec);
  SanitizeStoredSpec(spec);
  // The bundle as it will be used: its RecognizerSpec, reader, classifiers and classes.
  *bundle.mutable_spec() = *spec;
  std::string error;
  if (!CheckRecognizerBundle(bundle, IsCompiledClassifier, &error)) {
    LOG(ERROR) << "Invalid recognizer bundle: " << error;
    return nullptr;
  }
  // Held by a unique_ptr until the last line, so each early return below destroys the half-built
  // recognizer.
  std::unique_ptr<OverlappingRecognizer> recognizer(new OverlappingRecognizer);
  // A reader that does not initialise has logged its ERROR.
  if (!recognizer->mutable_ink_reader()->InitFromProto(bundle.ink_reader())) return nullptr;
  std::unique_ptr<AbstractRecognizer> edge_recognizer =
      CreateEdgeRecognizer(bundle, *spec, recognizer->mutable_ink_reader());
  if (edge_recognizer == nullptr) return nullptr;
  recognizer->SetBaseRecognizer(std::move(edge_recognizer));
  // Needs the reader filled above; the classifier, classes, language model and word list below in
  // turn need Init to have succeeded or would be cleared by it.
  recognizer->Init(*spec);
  if (!recognizer->ok()) return nullptr;
  const OverlappingSpec& overlapping = spec->GetExtension(overlapping_spec);
  if (!recognizer->SetCutClassifier(bundle.segmenter_classifier(), "",
                                    overlapping.segmenter_spec()) ||
      !recognizer->SetCharClasses(bundle.char_classes())) {
    return nullptr;
  }
  // A length of zero means no range was given: the step is skipped and the recognizer is returned
  // without a mapped model. The word list below follows the same rule.
  if (spec->lm_path() == "BUNDLED" && lm_length != 0 &&
      !recognizer->MapLanguageModel(lm_fd, lm_offset, lm_length)) {
    LOG(INFO) << "mmapping language model failed";
    return nullptr;
  }
  LOG(INFO) << "wordlist=" << spec->wordlist_path();
  if (spec->wordlist_path() == "BUNDLED" && wordlist_length != 0 &&
      !recognizer->ReadWordlistFromDescriptor(wordlist_fd, wordlist_offset, wordlist_length)) {
    return nullptr;
  }
  return recognizer.release();
}

// The one-shot road: prepare, build and label the lattice, decode, then apply the word list. A
// refused request returns early with its empty answer, before decoding and timings.
void OverlappingRecognizer::RecognizeImpl(const RecognitionRequest& request,
                                          RecognitionResponse* response) {
  if (!ok_ || base_recognizers_.empty() || base_recognizers_[0] == nullptr) {
    SetEmptyAnswer("the recognizer is not initialised", response);
    return;
  }
  RecognitionContext context(&request, response, spec_, *overlapping_spec_);
  if (!PrepareContext(&context)) return;
  RunLatticePipeline(&context);
  if (context.refused()) return;
  // Without on-device decoding or an input engine there is no decoder to use, so the request ends
  // with an empty answer although the lattice is built.
  if (!overlapping_spec_->decode_on_device() && !spec_.has_hmm_engine()) {
    context.SetEmptyAnswer("not on Android");
    return;
  }
  Decode(&context);
  const ResultContext results = context.MakeResultContext();
  if (!wordlist_.empty()) PostProcessWithWordlist(results, wordlist_, wordlist_position_);
  // Taken only for merging this request's timings into the shared map, so recognition itself does
  // not run under the lock.
  ScopedMutexLock lock(&timing_mutex_);
  FinishTimings(results, context.mutable_timings(), &step_timings_);
}

// False means that the request ends here. AddStroke uses it too, so a change affects both the
// one-shot and the incremental road.
bool OverlappingRecognizer::PrepareContext(RecognitionContext* context) {
  context->Init();
  if (context->refused()) return false;
  context->LogRequest();
  if (context->CheckNoStrokes()) return false;
  // segmenter_ is null when the list is in use, so both are passed.
  context->PreprocessFeaturizeAndCut(ink_reader_, segmenter_.get(), segmenters_);
  // Can be tested only after cutting, which yields the substrokes, and before the costly lattice
  // work.
  if (context->CheckSubstrokeLimit()) return false;
  context->SetRewriters(rewriter_.get(), graphemes_rewriter_.get(), codepoints_rewriter_.get());
  context->SetPreContext();
  return true;
}

// The order is part of the contract: a previous lattice is merged before pruning, pruning precedes
// edge recognition so that dropped edges are not recognized, and labelling needs the recognized
// edges. The costs and spaces are then added to the labelled lattice.
void OverlappingRecognizer::RunLatticePipeline(RecognitionContext* context) {
  context->CreateSegmentationLattice();
  context->ExpandMergedStatesIfNeeded();
  if (context->has_previous_lattice()) {
    context->TruncatePreviousLattice();
    context->MergeIntoPreviousLattice();
    context->AdoptPreviousLattice();
  }
  context->PruneSegmentationLattice();
  context->RecognizeEdgesParallel(NumWorkerThreads(), base_recognizers_, pool_.get(),
                                  edge_cache_.get(), &edge_cache_mutex_);
  context->LabelLatticeAndPrune(char_classes_, class_priors_);
  context->InsertWholeStrokeHeuristics();
  // The geometry pointer is null when Init found no option that uses it; the same holds for the
  // backwards table below.
  context->InsertUnigramRelativeSizeCosts(char_geometries_);
  context->InsertUnigramBackwardsRelativeSizeCosts(backwards_char_geometries_);
  context->InsertUnigramSpaces();
  context->RefuseUnsupportedOptions();
  // The pre-context is added only to a lattice that will be decoded, so a refusal stops before it.
  if (context->refused()) return;
  context->InsertPrecontext();
}

void OverlappingRecognizer::Decode(RecognitionContext* context) {
  // A refused request or one without a lattice keeps the answer it has.
  if (context->refused() || context->lattice() == nullptr) return;
  LOG(INFO) << "Using the android decoder";
  const ResultContext results = context->MakeResultContext();
  if (spec_.has_hmm_engine()) {
    DecodeAndroidByHMM(results, context->lattice(), hmm_decoder_.get());
  } else {
    DecodeAndroid(results, context->lattice(), hwr_decoder_.get(), pool_.get());
  }
}

// The caller owns the context. The spec must have passed CheckSpec's extension test, since
// overlapping_spec_ is dereferenced here.
RecognitionContext* OverlappingRecognizer::CreateRecognitionContext(const Ink& ink) {
  return new RecognitionContext(ink, spec_, *overlapping_spec_);
}

// Returns -1 when the stroke or the ink is refused, otherwise the context's count of matching
// segments. Only the preparation is redone here; the lattice waits for
// RunIncrementalLatticePipeline.
int32_t OverlappingRecognizer::AddStroke(RecognitionContext* context, const Stroke& stroke) {
  // An invalid stroke is refused before it joins the context's ink: the preparation would
  // clear the whole ink, and with it every stroke added before.
  Ink alone;
  *alone.add_strokes() = stroke;
  if (!IsValidInk(alone)) {
    context->SetEmptyAnswer("invalid ink in input");
    return -1;
  }
  // The one-shot road's substroke limit: once the ink was refused for it, a further stroke is
  // refused at once, neither kept nor prepared (the whole ink would be prepared again only to
  // be refused, ever longer with every stroke).
  if (context->over_substroke_limit()) {
    context->SetEmptyAnswer("too many substrokes, no recognition attempt");
    return -1;
  }
  // From here on the stroke belongs to the ink, even if a later check returns -1.
  context->AppendStroke(stroke);
  if (!ok_ || base_recognizers_.empty() || base_recognizers_[0] == nullptr) {
    context->SetEmptyAnswer("the recognizer is not initialised");
    return -1;
  }
  Ink ink;
  Cuts cuts;
  PointMapping mapping;
  // Must come before PrepareContext, which prepares the whole ink anew; the values set aside are
  // handed back afterwards by KeepPendingPreparation.
  context->SetAsidePreparation(&ink, &cuts, &mapping);
  // A refusal drops what was set aside; the committed preparation holds what was prepared.
  if (!PrepareContext(context)) return -1;
  context->KeepPendingPreparation(&ink, &cuts, &mapping);
  return context->CountMatchingSegments();
}

void OverlappingRecognizer::RunIncrementalLatticePipeline(RecognitionContext* context) {
  // Nothing runs when the commit reports false. Decoding is not part of this call: Decode is a
  // separate step after it.
  if (!context->CommitPendingPreparation()) return;
  RunLatticePipeline(context);
}

std::map<std::string, double> OverlappingRecognizer::step_timings() {
  // The map is copied while the lock is held, so the caller's copy is unaffected by requests that
  // finish later.
  ScopedMutexLock lock(&timing_mutex_);
  return step_timings_;
}

}  // namespace research_handwriting
