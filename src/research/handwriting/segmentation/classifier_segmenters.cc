/*
 * Scores candidate cuts with a two-class classifier and appends those whose log-odds reaches a
 * threshold. Segment first matches the classifier's shape against the window sizes read by Init,
 * then fills a fresh batch instance with one feature vector per candidate and reads the scores
 * back by position. The candidates are the stroke starts, or the output of a base segmenter that
 * Init creates and sets up from a nested spec. Init and SetCutClassifier must both have run before
 * Segment.
 */
#include "research/handwriting/segmentation/classifier_segmenters.h"

#include <string>
#include <utility>

#include "base/port/logging.h"
#include "research/handwriting/proto/config_checks.h"
#include "research/handwriting/segmentation/segmenter_util.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {

REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, ClassifierSegmenter,
                           SegmenterSpec::CLASSIFIER);
REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, PostFilteringClassifierSegmenter,
                           SegmenterSpec::POST_FILTERING_CLASSIFIER);

namespace {

// Whether `classifier` takes two classes and feature vectors of `length` values; else one ERROR
// line. Stored specs and stored classifiers come apart from outside, so they are matched here.
bool ClassifierFits(const AbstractCutClassifier& classifier, int64_t length) {
  if (classifier.num_classes() == 2 && classifier.input_count() == length) return true;
  LOG(ERROR) << "Cut classifier of " << classifier.num_classes() << " classes and "
             << classifier.input_count() << " inputs does not fit cut features of " << length
             << " values; no cuts";
  return false;
}

}  // namespace

SmallLogLinCutClassifier::SmallLogLinCutClassifier(
    std::unique_ptr<zeqo::SmallLogLinClassifier> classifier)
    : classifier_(std::move(classifier)) {}

std::unique_ptr<AbstractCutClassifierInstance> SmallLogLinCutClassifier::CreateInstance() const {
  // The instance keeps a raw pointer to the classifier owned here, so it must not outlive this
  // object.
  return std::unique_ptr<AbstractCutClassifierInstance>(
      new SmallLogLinCutClassifierInstance(classifier_.get()));
}

void SmallLogLinCutClassifierInstance::AddCutFeatures(
    std::unique_ptr<std::vector<double>> features) {
  // Rows accumulate and are not cleared by ComputeScores, so an instance serves one batch.
  rows_.emplace_back(features->begin(), features->end());
}

void SmallLogLinCutClassifierInstance::ComputeScores(std::vector<double>* scores) {
  std::vector<int> labels;
  std::vector<std::vector<float>> class_scores;
  classifier_->ClassifyBatch(rows_, &labels, &class_scores);
  scores->clear();
  for (const std::vector<float>& row : class_scores) {
    // Reading row[0] and row[1] relies on the two-class check in ClassifierFits. Scores of -1.5
    // and -0.5 give log-odds of 1.0.
    const float log_odds = row[1] - row[0];
    scores->push_back(log_odds);
  }
}

bool ClassifierSegmenter::Init(const SegmenterSpec& spec) {
  if (!Segmenter::Init(spec)) return false;
  num_strokes_before_ = spec.classifier_segmenter_num_strokes_before();
  num_strokes_after_ = spec.classifier_segmenter_num_strokes_after();
  cut_threshold_ = spec.classifier_segmenter_cut_threshold();
  return true;
}

void ClassifierSegmenter::SetCutClassifier(
    std::unique_ptr<zeqo::SmallLogLinClassifier> classifier) {
  cut_classifier_.reset(new SmallLogLinCutClassifier(std::move(classifier)));
}

void ClassifierSegmenter::Segment(const Ink& input_ink, Cuts* cuts) {
  CHECK(cut_classifier_ != nullptr) << "cut_classifier_ not loaded";
  // The window takes 4 values per stroke: 2 strokes before and 1 after need 12 inputs. Widening
  // the first count to 64 bits keeps the sum and the product from overflowing int32_t.
  if (!ClassifierFits(*cut_classifier_, 4 * (int64_t{num_strokes_before_} + num_strokes_after_))) {
    return;
  }
  // No stroke start to score (and no "- 1" below zero).
  if (input_ink.strokes_size() == 0) return;
  BoundingBox box;
  InkBoundingBox(input_ink, &box);
  std::unique_ptr<AbstractCutClassifierInstance> instance = cut_classifier_->CreateInstance();
  // Stroke 0 opens the ink and is no candidate, so three strokes give two vectors, and stroke i
  // has its score at index i - 1.
  for (int i = 1; i < input_ink.strokes_size(); ++i) {
    instance->AddCutFeatures(
        StrokeBoundaryFeatures(input_ink, i, box, num_strokes_before_, num_strokes_after_));
  }
  std::vector<double> cut_scores;
  instance->ComputeScores(&cut_scores);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
  CHECK(cut_scores.size() == input_ink.strokes_size() - 1);
#pragma GCC diagnostic pop
  for (int i = 1; i < input_ink.strokes_size(); ++i) {
    const double c = cut_scores[i - 1];
    // The negation makes a surer cut score lower: log-odds 1.2 is stored as -1.2. A NaN score
    // fails the comparison and drops the cut.
    if (c >= cut_threshold_) AddCut(i, 0, -c, Cut::CLASSIFIER, cuts);
  }
}

bool PostFilteringClassifierSegmenter::Init(const SegmenterSpec& spec) {
  if (!Segmenter::Init(spec)) return false;
  num_substrokes_before_ = spec.post_filtering_num_substrokes_before();
  num_substrokes_after_ = spec.post_filtering_num_substrokes_after();
  cut_threshold_ = spec.post_filtering_cut_threshold();
  cut_types_used_.assign(spec.post_filtering_cut_types_used().begin(),
                         spec.post_filtering_cut_types_used().end());
  const SegmenterSpec& base_spec = spec.post_filtering_base_segmenter_spec();
  base_segmenter_type_ = base_spec.segmenter();
  const SegmenterSpec_Segmenter base_segmenter_type = base_spec.segmenter();
  if (!base_segmenter_.reset(base_segmenter_type)) {
    LOG(ERROR) << "Check failed: base_segmenter_.reset(base_segmenter_type) "
               << "failed to get base segmenter " << base_segmenter_type_;
    return false;
  }
  LOG(INFO) << "got base segmenter " << base_segmenter_type_;
  // The base segmenter reads its own nested spec, and its failure fails the whole Init.
  return base_segmenter_->Init(base_spec);
}

void PostFilteringClassifierSegmenter::SetCutClassifier(
    std::unique_ptr<zeqo::SmallLogLinClassifier> classifier) {
  cut_classifier_.reset(new SmallLogLinCutClassifier(std::move(classifier)));
}

void PostFilteringClassifierSegmenter::Segment(const Ink& ink, Cuts* cuts) {
  CHECK(cut_classifier_ != nullptr) << "cut_classifier_ not loaded";
  const int64_t t_count = static_cast<int64_t>(cut_types_used_.size());
  // With 3 cut types and 2 substrokes on each side, the length is 3 + (3 + 4) * 4 = 31.
  if (!ClassifierFits(*cut_classifier_, t_count + (t_count + 4) * (int64_t{num_substrokes_before_} +
                                                                   num_substrokes_after_))) {
    return;
  }
  BoundingBox box;
  InkBoundingBox(ink, &box);
  std::unique_ptr<AbstractCutClassifierInstance> instance = cut_classifier_->CreateInstance();
  Cuts base_cuts;
  // Base cuts go into a local list, so the caller's cuts receive accepted ones only.
  base_segmenter_->Segment(ink, &base_cuts);
  for (int i = 0; i < base_cuts.cuts_size(); ++i) {
    // Features are drawn from the unfiltered base list, so rejecting one candidate does not change
    // the features of its neighbours.
    instance->AddCutFeatures(CutWindowFeatures(ink, base_cuts, i, box, num_substrokes_before_,
                                               num_substrokes_after_, cut_types_used_));
  }
  std::vector<double> cut_scores;
  instance->ComputeScores(&cut_scores);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
  CHECK(cut_scores.size() == base_cuts.cuts_size());
#pragma GCC diagnostic pop
  for (int i = 0; i < base_cuts.cuts_size(); ++i) {
    const double c = cut_scores[i];
    const Cut& base = base_cuts.cuts(i);
    // Position and type come from the base cut, but its score is replaced by the negated log-odds.
    if (c >= cut_threshold_) AddCut(base.stroke(), base.point(), -c, base.type(), cuts);
  }
}

}  // namespace research_handwriting
