// The single-character recognizer: the feature vector of an ink from an InkReader, scored for
// every class by a quantized log-linear classifier. Results are (label, cost = -log-probability),
// best first, at most RecognizerSpec max_results of them (20 by default).
//
//   SmallLogLinRecognizer recognizer(classifier.release(), &ink_reader, restricts);
//   recognizer.RecognizeInk(sub_ink, &response);  // any number of threads at once
//
// Restricts: language key (lower case) -> allowed labels; RecognizeInk looks up the key in the
// ink's language and gives every other class but "⊥" the lowest score.

#ifndef RESEARCH_HANDWRITING_SERVICE_SMALL_LOGLIN_RECOGNIZER_H_
#define RESEARCH_HANDWRITING_SERVICE_SMALL_LOGLIN_RECOGNIZER_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"
#include "research/handwriting/classifiers/inkreader.h"
#include "research/handwriting/service/recognizer.h"

namespace research_handwriting {

class SmallLogLinRecognizer : public AbstractRecognizer {
 public:
  typedef std::map<std::string, std::set<std::string>> LanguageRestricts;

  // The score of a class the restricts exclude: the lowest finite float.
  static constexpr float kExcludedScore = -3.4028235e38f;

  // Without classifier or ink reader, as the registry makes it; nothing can be recognized.
  SmallLogLinRecognizer();
  // Takes `classifier`; borrows `ink_reader`, which must outlive the recognizer.
  SmallLogLinRecognizer(zeqo::SmallLogLinClassifier* classifier, const InkReader* ink_reader,
                        const LanguageRestricts& language_restricts);
  ~SmallLogLinRecognizer() override;

  // Fatal: this recognizer is set up by its builders only.
  void Init(const RecognizerSpec& spec) override;
  // The request's ink (or its character) without empty strokes, every class a candidate.
  void RecognizeImpl(const RecognitionRequest& request, RecognitionResponse* response) override;
  // Each list's sub-ink of the request, with the restricts of the request ink's language.
  void RecognizeBatch(const RecognitionRequest& request,
                      const std::vector<std::vector<int>>& substroke_lists,
                      std::vector<RecognitionResponse*>* responses) override;
  // `ink` as it is, with the restricts of its language.
  void RecognizeInk(const Ink& ink, RecognitionResponse* response) override;

  // Sets the score of every class whose label is neither "⊥" nor allowed for `language` (A-Z
  // lowered) to kExcludedScore; nothing for a language without restricts.
  void ApplyLanguageRestricts(const std::string& language, std::vector<float>* scores) const;
  // The candidates (-score, label), in class order, of every class scoring at least the k-th
  // largest score, k = min(limit, classes); ties at that score can add more. A NaN score counts
  // lowest. Nothing for a limit <= 0.
  void SelectCandidates(const std::vector<float>& scores, int limit,
                        ScoredLabels* candidates) const;

  const RecognizerSpec& spec() const { return spec_; }
  RecognizerSpec* mutable_spec() { return &spec_; }

 private:
  // One score per class of the ink's feature vector. False with one ERROR line when the
  // classifier refuses the vector or scores another number of classes than the reader has.
  bool Classify(const Ink& ink, std::vector<float>* scores) const;
  // Selects the candidates and appends the best of them to `response`.
  void AddSelected(const std::vector<float>& scores, RecognitionResponse* response) const;

  std::unique_ptr<zeqo::SmallLogLinClassifier> classifier_;
  const InkReader* ink_reader_ = nullptr;
  RecognizerSpec spec_;
  LanguageRestricts language_restricts_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SERVICE_SMALL_LOGLIN_RECOGNIZER_H_
