#include "research/handwriting/segmentation/overlapping.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <utility>

#include "base/port/logging.h"
#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"
#include "research/handwriting/proto/config_checks.h"
#include "research/handwriting/segmentation/classifier_segmenters.h"
#include "research/handwriting/segmentation/overlapping_bundle.h"
#include "research/handwriting/util/util.h"

namespace research_handwriting {

REGISTER_REF_COUNTED_CLASS(AbstractRecognizer, std::string, OverlappingRecognizer, "overlapping");

namespace {

bool TakesCutClassifier(int kind) {
  return kind == SegmenterSpec::CLASSIFIER || kind == SegmenterSpec::POST_FILTERING_CLASSIFIER;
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

void OverlappingRecognizer::SetBaseRecognizer(std::unique_ptr<AbstractRecognizer> recognizer) {
  base_recognizers_.emplace_back();
  base_recognizers_[0] = std::move(recognizer);
}

void OverlappingRecognizer::Init(const RecognizerSpec& spec) {
  ok_ = false;
  spec_ = spec;
  overlapping_spec_ = nullptr;
  if (!CheckSpec()) return;
  StartPool();
  LOG(INFO) << "Compiled on android: char classes are set externally";
  if (!CreateDecoder()) return;
  const std::string& wordlist_path = spec_.wordlist_path();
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
  overlapping_spec_ = &spec_.GetExtension(::research_handwriting::overlapping_spec);
  const OverlappingSpec& o = *overlapping_spec_;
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
  if (spec_.num_threads() > 0) SetNumWorkerThreads(spec_.num_threads());
  const int32_t workers = NumWorkerThreads();
  LOG(INFO) << "Initializing recognition threadpool and bringing up " << workers << " workers.";
  // The replaced pool joins its workers.
  pool_.reset(new ThreadPool(workers));
  pool_->StartWorkers();
}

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
    LOG(ERROR) << "Decoding through the input engine is not available in this library";
    return false;
  }
  LOG(INFO) << "Initializing HWRDecoder";
  hwr_decoder_.reset(new HWRDecoder(language_model.release(), spec_));
  return true;
}

bool OverlappingRecognizer::ReadWordlistFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  LOG(INFO) << "opened " << path << " successfully: " << in.good();
  std::string text;
  if (in.good()) {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ReadWordlistText(text, &wordlist_);
  return in.good();
}

bool OverlappingRecognizer::LoadClassPriors() {
  std::map<std::string, double> priors;
  // Counts that are not one positive value per label have logged their ERROR.
  if (!ink_reader_.GetClassPriors(&priors)) return false;
  for (auto& entry : priors) class_priors_[entry.first] = -std::log(entry.second);
  return true;
}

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

bool OverlappingRecognizer::CreateSegmenters() {
  const OverlappingSpec& o = *overlapping_spec_;
  const SegmenterSpec& main = o.segmenter_spec();
  segmenters_.clear();
  if (o.additional_segmenter_spec_size() > 0) {
    segmenter_.reset();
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
  return CreateRewriter(spec_.label_type(), "rewriter_", &rewriter_, &rewriter_key_) &&
         CreateRewriter("graphemes", "graphemes_rewriter_", &graphemes_rewriter_,
                        &graphemes_rewriter_key_) &&
         CreateRewriter("codepoints", "codepoints_rewriter_", &codepoints_rewriter_,
                        &codepoints_rewriter_key_);
}

void OverlappingRecognizer::CreateEdgeCache() {
  LOG(INFO) << "Initializing edge recognition cache with size " << kEdgeCacheSize;
  ScopedMutexLock lock(&edge_cache_mutex_);
  if (edge_cache_ != nullptr) edge_cache_->Clear();
  edge_cache_.reset(new EdgeResultCache(kEdgeCacheSize));
  edge_cache_->SetMaxIdleSeconds(kEdgeCacheMaxIdleSeconds);
}

bool OverlappingRecognizer::SetCutClassifier(const std::string& model,
                                             const std::string& /*library_name*/,
                                             const SegmenterSpec& segmenter_spec) {
  if (!ok_) {
    LOG(ERROR) << "SetCutClassifier on a recognizer whose Init failed";
    return false;
  }
  if (segmenter_ != nullptr) {
    if (!TakesCutClassifier(segmenter_spec.segmenter())) return true;
    return SetSegmenterClassifier(model, segmenter_spec, segmenter_.get());
  }
  for (const std::unique_ptr<Segmenter>& segmenter : segmenters_) {
    if (!TakesCutClassifier(segmenter->spec().segmenter())) continue;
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
  ClassifierSource source;
  std::string compiled_name;
  std::string error;
  std::unique_ptr<zeqo::SmallLogLinClassifier> classifier;
  if (ParseClassifierName(name, !model.empty(), IsCompiledClassifier, &source, &compiled_name,
                          &error)) {
    if (source == ClassifierSource::kBundled) {
      classifier.reset(new zeqo::SmallLogLinClassifier);
    } else {
      classifier.reset(zeqo::CreateCompiledSmallLogLinClassifier(compiled_name, nullptr));
    }
  }
  if (classifier == nullptr) {
    LOG(ERROR) << "Check failed: small_loglin_segmenter != nullptr " << error;
    return false;
  }
  // A model that does not load has logged its ERROR.
  if (!classifier->LoadModel(model)) return false;
  if (boundary_classifier) {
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

bool OverlappingRecognizer::MapLanguageModel(int fd, int64_t offset, int64_t length) {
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
  if (!ReadWordlistRange(fd, offset, length, &text)) return false;
  ReadWordlistText(text, &wordlist_);
  return true;
}

void OverlappingRecognizer::RecognizeImpl(const RecognitionRequest& /*request*/,
                                          RecognitionResponse* response) {
  response->set_status(RecognitionResponse::FAILURE);
  response->mutable_debug_info()->set_text("recognition is not built yet");
  LOG(ERROR) << "OverlappingRecognizer: recognition is not built yet";
}

}  // namespace research_handwriting
