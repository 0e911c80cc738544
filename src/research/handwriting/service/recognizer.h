// The interface of every handwriting recognizer, the recognizer registry and the helpers that
// append ranked results to a response.
//
//   AbstractRecognizer* r = RecognizerRegistry::Create("empty_string", true);
//   r->Init(spec);
//   r->RecognizeImpl(request, &response);
//   RecognizerRegistry::Release(r);
//
// Scores are costs: lower is better, and results are appended best first.

#ifndef RESEARCH_HANDWRITING_SERVICE_RECOGNIZER_H_
#define RESEARCH_HANDWRITING_SERVICE_RECOGNIZER_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/proto/service.pb.h"
#include "util/registration/ref_counted_simple_registry.h"

namespace research_handwriting {

class AbstractRecognizer {
 public:
  AbstractRecognizer() = default;
  virtual ~AbstractRecognizer();
  AbstractRecognizer(const AbstractRecognizer&) = delete;
  AbstractRecognizer& operator=(const AbstractRecognizer&) = delete;

  virtual void Init(const RecognizerSpec& spec) = 0;
  // Appends the results for the request's ink (or for its character, when it names one).
  virtual void RecognizeImpl(const RecognitionRequest& request, RecognitionResponse* response) = 0;
  // One response per substroke list, each for the request's ink restricted to that list. Fatal
  // unless a recognizer provides it.
  virtual void RecognizeBatch(const RecognitionRequest& request,
                              const std::vector<std::vector<int>>& substroke_lists,
                              std::vector<RecognitionResponse*>* responses);
  // Appends the results for `ink`, taken as one character. Fatal unless a recognizer provides it.
  virtual void RecognizeInk(const Ink& ink, RecognitionResponse* response);
};

typedef util::RefCountedSimpleRegistry<AbstractRecognizer, std::string> RecognizerRegistry;

// (cost, label) candidates.
typedef std::vector<std::pair<float, std::string>> ScoredLabels;

// Orders candidates by cost ascending, then label byte-wise ascending (a proper prefix first).
// A NaN cost sorts after every number (NaN costs by label among themselves), which keeps the
// order strict for the sorts.
bool ScoredLabelLess(const std::pair<float, std::string>& a,
                     const std::pair<float, std::string>& b);

// Appends the best min(n, size) candidates in that order as results (label, score). The vector
// is reordered: a heap selection of the best n, then their sort. n <= 0 appends nothing.
void AddTopResults(ScoredLabels* candidates, int n, RecognitionResponse* response);
// The same over a map from label to cost; each cost is narrowed to float.
void AddTopResultsFromMap(const std::map<std::string, double>& candidates, int n,
                          RecognitionResponse* response);
// Gives every result of the response one external segment with the result's label, covering the
// whole request ink: stroke 0 point 0 to the last point of the last stroke. An ink without
// strokes gives a segment without an ink range.
void AddWholeInkSegmentation(const RecognitionRequest& request, RecognitionResponse* response);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SERVICE_RECOGNIZER_H_
