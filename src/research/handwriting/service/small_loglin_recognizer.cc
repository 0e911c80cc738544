/*
 * Scores ink with a log-linear classifier and turns the class scores into ranked results. Each
 * entry point prepares an ink, runs the shared classification step and appends the best labels
 * with negated scores as costs. The single-ink and batch paths also apply the language
 * restrictions and preselect candidates, while the request path ranks every class. A position in
 * the score vector stands for the same class throughout, so no step before the labels are attached
 * may reorder or shorten it.
 */
#include "research/handwriting/service/small_loglin_recognizer.h"

#include <algorithm>
#include <cmath>

#include "base/port/logging.h"
#include "research/handwriting/classifiers/util.h"

namespace research_handwriting {
namespace {

// Stays eligible under every language restriction.
const char kGarbageLabel[] = "\xe2\x8a\xa5";

// Descending score with NaN lowest: a strict order for the selection.
bool HigherScore(float a, float b) {
  // Answering false for a NaN on the left covers two NaNs as well, so neither ranks above the
  // other.
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a > b;
}

}  // namespace

constexpr float SmallLogLinRecognizer::kExcludedScore;

SmallLogLinRecognizer::SmallLogLinRecognizer() {}

SmallLogLinRecognizer::SmallLogLinRecognizer(zeqo::SmallLogLinClassifier* classifier,
                                             const InkReader* ink_reader,
                                             const LanguageRestricts& language_restricts)
    : classifier_(classifier), ink_reader_(ink_reader), language_restricts_(language_restricts) {}

SmallLogLinRecognizer::~SmallLogLinRecognizer() {}

void SmallLogLinRecognizer::Init(const RecognizerSpec&) {
  LOG(FATAL) << "Init not supported on Android?";
}

bool SmallLogLinRecognizer::Classify(const Ink& ink, std::vector<float>* scores) const {
  // A missing collaborator ends the process, whereas the failures below are logged and returned as
  // false.
  CHECK(classifier_ != nullptr && ink_reader_ != nullptr)
      << "SmallLogLinRecognizer without classifier or ink reader";
  const FeatureExtractor* extractor = ink_reader_->feature_extractor();
  if (extractor == nullptr) {
    LOG(ERROR) << "SmallLogLinRecognizer: the ink reader has no feature extractor";
    return false;
  }
  std::vector<float> features;
  extractor->ExtractFeatures(ink, &features);
  if (classifier_->Classify(features, scores) < 0) {
    LOG(ERROR) << "SmallLogLinRecognizer: the classifier gave no class for a vector of "
               << features.size() << " features";
    return false;
  }
  const int classes = ink_reader_->NumClasses();
  // Callers pass score positions to ClassLabel, so both counts have to agree. A negative class
  // count is taken as 0 before the unsigned cast.
  if (scores->size() != static_cast<size_t>(classes < 0 ? 0 : classes)) {
    LOG(ERROR) << "SmallLogLinRecognizer: the classifier scores " << scores->size()
               << " classes, the ink reader has " << classes;
    return false;
  }
  return true;
}

void SmallLogLinRecognizer::ApplyLanguageRestricts(const std::string& language,
                                                   std::vector<float>* scores) const {
  std::string key = language;
  for (char& c : key) {
    // Only ASCII letters are folded, so "EN" finds the key "en"; a key holding ASCII capitals is
    // never matched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto it = language_restricts_.find(key);
  if (it == language_restricts_.end()) return;
  for (size_t i = 0; i < scores->size(); ++i) {
    const std::string label = ink_reader_->ClassLabel(static_cast<int>(i));
    // The score is overwritten and not erased, because erasing would shift the later classes to
    // other labels.
    if (label != kGarbageLabel && it->second.count(label) == 0) (*scores)[i] = kExcludedScore;
  }
}

// Appends every class that scores at least as high as the k-th best, so ties can give more than k.
// For scores 0.9, 0.5, 0.5, 0.1 and limit 2 the threshold is 0.5 and three candidates come out;
// the caller's ranking then settles the tie by label.
void SmallLogLinRecognizer::SelectCandidates(const std::vector<float>& scores, int limit,
                                             ScoredLabels* candidates) const {
  const size_t k = std::min(static_cast<size_t>(std::max(limit, 0)), scores.size());
  // Without this return, k - 1 below would wrap around.
  if (k == 0) return;
  std::vector<float> copy = scores;
  // Selection reorders its input, so it runs on a copy and leaves the class positions in scores
  // intact.
  std::nth_element(copy.begin(), copy.begin() + (k - 1), copy.end(), HigherScore);
  const float threshold = copy[k - 1];
  ScoredLabels& score_vec = *candidates;
  const size_t first = score_vec.size();
  for (size_t i = 0; i < scores.size(); ++i) {
    // A NaN threshold, which arises when fewer than k scores are numbers, skips nothing. With a
    // numeric threshold, NaN scores are skipped.
    if (HigherScore(threshold, scores[i])) continue;
    score_vec.emplace_back(-scores[i], ink_reader_->ClassLabel(static_cast<int>(i)));
  }
  const size_t max_results = first + k;
  CHECK(score_vec.size() >= max_results);
}

void SmallLogLinRecognizer::AddSelected(const std::vector<float>& scores,
                                        RecognitionResponse* response) const {
  ScoredLabels candidates;
  SelectCandidates(scores, spec_.max_results(), &candidates);
  // Sorts the selection and cuts off the surplus left by ties.
  AddTopResults(&candidates, spec_.max_results(), response);
}

void SmallLogLinRecognizer::RecognizeImpl(const RecognitionRequest& request,
                                          RecognitionResponse* response) {
  Ink ink;
  RequestToInk(request, &ink);
  RemoveEmptyStrokes(&ink);
  std::vector<float> scores;
  if (!Classify(ink, &scores)) return;
  ScoredLabels candidates;
  candidates.reserve(scores.size());
  for (size_t i = 0; i < scores.size(); ++i) {
    // Negation turns scores into costs: 0.9 becomes -0.9 and sorts ahead of -0.5.
    candidates.emplace_back(-scores[i], ink_reader_->ClassLabel(static_cast<int>(i)));
  }
  AddTopResults(&candidates, spec_.max_results(), response);
}

void SmallLogLinRecognizer::RecognizeInk(const Ink& ink, RecognitionResponse* response) {
  std::vector<float> scores;
  if (!Classify(ink, &scores)) return;
  ApplyLanguageRestricts(ink.language(), &scores);
  AddSelected(scores, response);
}

void SmallLogLinRecognizer::RecognizeBatch(const RecognitionRequest& request,
                                           const std::vector<std::vector<int>>& substroke_lists,
                                           std::vector<RecognitionResponse*>* responses) {
  const size_t N = substroke_lists.size();
  // The caller supplies one response per list, matched by position.
  CHECK(N == responses->size());
  RecognitionRequest copy = request;
  Ink ink;
  std::vector<float> scores;
  for (size_t i = 0; i < N; ++i) {
    // The copied request is reused, so the ids of the previous list have to go first.
    copy.clear_substroke_ids();
    for (int id : substroke_lists[i]) copy.add_substroke_ids(id);
    ink.Clear();
    RequestToInk(copy, &ink);
    // A failed list leaves its response as it was, and the remaining lists are still handled.
    if (!Classify(ink, &scores)) continue;
    ApplyLanguageRestricts(request.ink().language(), &scores);
    AddSelected(scores, (*responses)[i]);
  }
}

REGISTER_REF_COUNTED_CLASS(AbstractRecognizer, std::string, SmallLogLinRecognizer, "smallloglin");

}  // namespace research_handwriting
