// Segmenters that keep the candidate cuts a two-class cut classifier accepts: ClassifierSegmenter
// scores every stroke start, PostFilteringClassifierSegmenter every cut of a base segmenter. A
// cut is kept when its log-odds (class 1 against class 0) reaches the threshold, and scores the
// negated log-odds. The recognizer hands the classifier over with SetCutClassifier after Init.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_CLASSIFIER_SEGMENTERS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_CLASSIFIER_SEGMENTERS_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"
#include "research/handwriting/segmentation/segmenter.h"

namespace research_handwriting {

// One batch of cut feature vectors scored together.
class AbstractCutClassifierInstance {
 public:
  virtual ~AbstractCutClassifierInstance() = default;
  virtual void AddCutFeatures(std::unique_ptr<std::vector<double>> features) = 0;
  // Replaces `scores` by the log-odds of every added vector, in order.
  virtual void ComputeScores(std::vector<double>* scores) = 0;
};

class AbstractCutClassifier {
 public:
  virtual ~AbstractCutClassifier() = default;
  virtual std::unique_ptr<AbstractCutClassifierInstance> CreateInstance() const = 0;
  // The feature vector length and class count the classifier takes.
  virtual int64_t input_count() const = 0;
  virtual int64_t num_classes() const = 0;
};

// A cut classifier over a two-class quantized log-linear classifier.
class SmallLogLinCutClassifier : public AbstractCutClassifier {
 public:
  explicit SmallLogLinCutClassifier(std::unique_ptr<zeqo::SmallLogLinClassifier> classifier);
  std::unique_ptr<AbstractCutClassifierInstance> CreateInstance() const override;
  int64_t input_count() const override { return classifier_->input_count(); }
  int64_t num_classes() const override { return classifier_->num_classes(); }

 private:
  std::unique_ptr<zeqo::SmallLogLinClassifier> classifier_;
};

class SmallLogLinCutClassifierInstance : public AbstractCutClassifierInstance {
 public:
  explicit SmallLogLinCutClassifierInstance(const zeqo::SmallLogLinClassifier* classifier)
      : classifier_(classifier) {}
  // Keeps the values narrowed to float.
  void AddCutFeatures(std::unique_ptr<std::vector<double>> features) override;
  // Per row, log p(1) - log p(0) in single precision.
  void ComputeScores(std::vector<double>* scores) override;

 private:
  const zeqo::SmallLogLinClassifier* classifier_;
  std::vector<std::vector<float>> rows_;
};

// Kind 11: keeps the stroke starts (type 8) the classifier accepts; classifier_segmenter_* fields
// give the strokes before and after and the cut threshold.
class ClassifierSegmenter : public Segmenter {
 public:
  bool Init(const SegmenterSpec& spec) override;
  // Appends the accepted stroke starts. Fatal before SetCutClassifier.
  void Segment(const Ink& ink, Cuts* cuts) override;
  void SetCutClassifier(std::unique_ptr<zeqo::SmallLogLinClassifier> classifier);

 private:
  std::unique_ptr<AbstractCutClassifier> cut_classifier_;
  int32_t num_strokes_before_ = 0;
  int32_t num_strokes_after_ = 0;
  double cut_threshold_ = 0.0;
};

// Kind 13: keeps the cuts of the base segmenter (post_filtering_base_segmenter_spec) the classifier
// accepts, with their types; post_filtering_* fields give the substrokes before and after, the
// cut threshold and the cut types used.
class PostFilteringClassifierSegmenter : public Segmenter {
 public:
  bool Init(const SegmenterSpec& spec) override;
  // Appends the accepted base cuts. Fatal before SetCutClassifier.
  void Segment(const Ink& ink, Cuts* cuts) override;
  void SetCutClassifier(std::unique_ptr<zeqo::SmallLogLinClassifier> classifier);

 private:
  std::unique_ptr<AbstractCutClassifier> cut_classifier_;
  int32_t num_substrokes_before_ = 0;
  int32_t num_substrokes_after_ = 0;
  double cut_threshold_ = 0.0;
  SegmenterPtr base_segmenter_;
  int32_t base_segmenter_type_ = 0;
  std::vector<int32_t> cut_types_used_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_CLASSIFIER_SEGMENTERS_H_
