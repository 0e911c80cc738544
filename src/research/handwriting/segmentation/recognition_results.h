// The last steps of a recognition: decoding the labelled lattice into ranked results (by the beam
// decoder or through the input engine), writing each result with its cuts, segments and external
// segmentation, promoting the first word-list match, and closing the step timings.
//
// The recognition context owns everything these steps read; it hands them a ResultContext that
// points at its members:
//
//   ResultContext results = ...;  // request, response, specs, rewriters, inks, cuts
//   DecodeAndroidByHMM(results, lattice, &decoder);
//   PostProcessWithWordlist(results, wordlist, spec.wordlist_promotion_position());
//   FinishTimings(results, &marks, &table);
//
// Recognized and pre-context text never goes into the log: lines give lengths and indices.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_RECOGNITION_RESULTS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_RECOGNITION_RESULTS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "research/handwriting/features/resampling.h"
#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"
#include "research/handwriting/proto/service.pb.h"

class ThreadPool;

namespace research_handwriting {

class HWRDecoder;
class LabelRewriter;
class SegmentationLattice;
class VantrelHmmDecoder;

// Step marks: (step name, start in seconds), in the order the steps began.
using StepMarks = std::vector<std::pair<std::string, double>>;
// Accumulated seconds per step name, plus "total" for whole requests.
using TimingTable = std::map<std::string, double>;

// What the result steps read of a recognition context. Pointers are not owned.
struct ResultContext {
  // Null on the incremental road.
  const RecognitionRequest* request = nullptr;
  RecognitionResponse* response = nullptr;
  const RecognizerSpec* spec = nullptr;
  const OverlappingSpec* overlapping_spec = nullptr;
  // Converts between internal and external labels.
  const LabelRewriter* label_rewriter = nullptr;
  // Splits result labels into the symbols the user sees.
  const LabelRewriter* graphemes_rewriter = nullptr;
  // The input ink, the preprocessed (working) ink (null: the input ink), the cuts of the
  // working ink and the point mapping between the two inks.
  const Ink* ink = nullptr;
  const Ink* working_ink = nullptr;
  const Cuts* cuts = nullptr;
  const PointMapping* ink_mapping = nullptr;
  std::string pre_context;
  int32_t num_precontext_symbols = 0;
  // Appends a step mark (the context's MarkTime); may be empty.
  std::function<void(const std::string&)> mark_time;
};

// "codepoints" when OverlappingSpec segmentation_in_codepoints is set, else the rewriter name of
// RecognizerSpec label_type.
std::string LabelType(const ResultContext& context);

// Records a refusal: ERROR `message`, the response's debug text and status 1.
void SetEmptyAnswer(const std::string& message, RecognitionResponse* response);

// Copies the cuts into `segmentation`, mapped to the input ink unless they are to refer to the
// working ink (OverlappingSpec return_preprocessed_ink). A cut outside the mapping is fatal.
void SetSegmentationCuts(const ResultContext& context, Segmentation* segmentation);

// Appends a result with its label, score, label type and cuts.
RecognitionResult* AddResult(const ResultContext& context, const std::string& label, float score);

// The beam decoder's n-best paths as results (pre-context removed, external form), with one
// segment per internal symbol and the external segmentation; under Malayalam only the valid ones
// when any is. Forced alignment is refused.
void DecodeAndroid(const ResultContext& context, SegmentationLattice* lattice, HWRDecoder* decoder,
                   ThreadPool* pool);

// The input engine's candidates as results (word markers removed), with cuts and label type only.
void DecodeAndroidByHMM(const ResultContext& context, SegmentationLattice* lattice,
                        VantrelHmmDecoder* decoder);

// Quotes the words of the lattice for the input engine: "{" before the first character, "}{"
// for every space, "}" after the last character.
void InsertWordMarkers(SegmentationLattice* lattice);

// "}{" becomes a space; "{" and "}" go.
std::string RemoveWordMarkers(const std::string& text);

// Moves the first result whose label (one leading space dropped, case-folded) is in `wordlist`
// up to `position` (below 0 counts as 0) when it stands lower, rescoring it between its new
// neighbours.
void PostProcessWithWordlist(const ResultContext& context, const std::set<std::string>& wordlist,
                             int32_t position);

// Cuts the result's label into the pieces the user sees, each with the ink ranges of the
// internal symbols that make it. Only when the request asks for it (always without a request).
// Ranges name points of the ink the result's cuts refer to: the working ink when the response
// carries it (OverlappingSpec return_preprocessed_ink), else the input ink.
void BuildExternalSegmentation(const ResultContext& context,
                               const std::vector<std::string>& internal_symbols,
                               RecognitionResult* result);

// Marks "End", folds the marks into `table` and writes the timing summary into the response.
void FinishTimings(const ResultContext& context, StepMarks* marks, TimingTable* table);

// Adds each step's duration and the request's total to `table` and logs one line per step.
void PrintTimings(const StepMarks& marks, TimingTable* table);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_RECOGNITION_RESULTS_H_
