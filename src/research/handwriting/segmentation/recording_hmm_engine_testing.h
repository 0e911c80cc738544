// Test kit: a text input engine that records every call the handwriting decoder makes, with a
// small input model of its own. Input edges extend the input from its last vertex (an edge that
// starts beyond it, or whose text is refused, is refused with -1); the decoding range is (0, last
// vertex); SelectRange converts up to its end; the candidate list is what the test sets.
// Refused texts and start vertices make more refusals.
//
//   auto log = std::make_shared<std::vector<std::string>>();
//   RecordingHmmEngine engine(log);
//   engine.candidates = {{"good", {0, 4}}};
//   decoder.Init(spec, &engine);
//
// Calls are recorded as "AddInputEdge 1 2 g -0.5 2" (start, end, text, score, input type),
// "SelectRange 0 4", "FillCandidateList 0 32767", or the operation's name; the destructor
// records "~". Any other operation fails the test.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_RECORDING_HMM_ENGINE_TESTING_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_RECORDING_HMM_ENGINE_TESTING_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"

namespace research_handwriting {
namespace hw_testing {

// The test steers the engine through the public fields, and the engine keeps only two numbers of
// its own, the end of the input and the end of the converted part. Every override logs its call
// before it decides on an answer, so calls that are refused or fail still show up in the log, in
// the order they were made.
class RecordingHmmEngine : public i18n_input::engine::hmm::HmmEngineInterface {
 public:
  using InputUnit = i18n_input::engine::hmm::InputUnit;
  using ScoredInput = i18n_input::engine::hmm::ScoredInput;
  using Segment = i18n_input::engine::hmm::Segment;
  using SegmentToken = i18n_input::engine::hmm::SegmentToken;
  using VertexRange = i18n_input::engine::hmm::VertexRange;

  // The log must not be null: recording and the destructor both dereference it without a check. It
  // is shared so that the test can still read it after the engine is gone.
  explicit RecordingHmmEngine(std::shared_ptr<std::vector<std::string>> log)
      : log_(std::move(log)) {}
  // The final entry shows where in the sequence of calls the engine was destroyed. Pushing here
  // works because members are still alive while the destructor body runs.
  ~RecordingHmmEngine() override { log_->push_back("~"); }

  // What the engine answers.
  std::set<std::string> refused_texts;
  // Matched against the exact start vertex of an edge. With 2 in the set, an edge from 2 to 3 gets
  // -1 even if the input already reaches vertex 2. An empty set refuses nothing.
  std::set<int> refused_start_vertices;
  // When false, SelectRange is still logged but leaves the converted end where it was.
  bool select_succeeds = true;
  // Sets only the return value of FillCandidateList. The candidates stay readable through the
  // count and the getters either way.
  bool fill_succeeds = true;
  // (text, covered range) in list order.
  std::vector<std::pair<std::string, VertexRange>> candidates;

  // Reads the input end without adding a log entry, so a test can check it between calls and still
  // compare the log exactly. GetDecodingRange gives the same number but is recorded.
  int last_vertex() const { return last_vertex_; }

  void RefreshData() override { Record("RefreshData"); }
  // Clears only the input model. The refusal sets, the success flags, the candidates and the log
  // are kept, so what a test sets up beforehand still holds after a Reset.
  void Reset() override {
    Record("Reset");
    last_vertex_ = 0;
    converted_end_ = 0;
  }
  // Returns the end vertex of an accepted edge, or -1. On a fresh engine, 0 to 2 is accepted and
  // moves the input end to 2; then 1 to 2 is accepted as a second way over the same stretch, 3 to
  // 4 is refused because 3 lies beyond 2, and 2 to 2 is refused because it covers nothing.
  int AddInputEdge(int start_vertex, int end_vertex, const ScoredInput& input,
                   int input_type) override {
    // A stream prints the score in short form, -0.5, where std::to_string would write -0.500000.
    // Tests compare these strings exactly, so the format is part of the contract.
    std::ostringstream call;
    call << "AddInputEdge " << start_vertex << " " << end_vertex << " " << input.input_string << " "
         << input.score << " " << input_type;
    Record(call.str());
    // A start equal to the input end passes, since that is how the input grows. A refused edge
    // leaves the input end untouched, so a following edge that starts at its end vertex may be
    // refused as well.
    if (refused_texts.count(input.input_string) || refused_start_vertices.count(start_vertex) ||
        start_vertex < 0 || start_vertex > last_vertex_ || end_vertex <= start_vertex) {
      return -1;
    }
    // The maximum keeps an edge inside the existing input from shortening it: with the end at 5,
    // an edge from 1 to 3 leaves it at 5.
    last_vertex_ = std::max(last_vertex_, end_vertex);
    return end_vertex;
  }
  // Only the end of the range has an effect; the start is just logged. Selecting (2, 4) makes the
  // converted range (0, 4).
  bool SelectRange(const VertexRange& range) override {
    Record("SelectRange " + std::to_string(range.first) + " " + std::to_string(range.second));
    if (!select_succeeds) return false;
    // This is an assignment, not a maximum, so a later selection with a smaller end moves the
    // converted end back. The end is not compared with the input end.
    converted_end_ = range.second;
    return true;
  }
  // Gives (0, 0) before any edge is accepted and again after Reset.
  VertexRange GetDecodingRange() override {
    Record("GetDecodingRange");
    return VertexRange(0, last_vertex_);
  }
  // Stays (0, 0) until a SelectRange succeeds. Adding edges does not change it.
  VertexRange GetConvertedSegmentsRange() override {
    Record("GetConvertedSegmentsRange");
    return VertexRange(0, converted_end_);
  }
  // The range is logged but does not filter the candidates: the list is the same for every range,
  // and a test that wants another one must change the field itself.
  bool FillCandidateList(const VertexRange& range) override {
    Record("FillCandidateList " + std::to_string(range.first) + " " + std::to_string(range.second));
    return fill_succeeds;
  }
  // Each call is logged, so a caller that asks for the count in a loop condition leaves one entry
  // per check.
  int GetCandidateCount() override {
    Record("GetCandidateCount");
    return static_cast<int>(candidates.size());
  }
  // A bad index yields an empty string and does not fail the test; the log entry still shows which
  // index was asked for.
  std::string GetCandidateString(int index) override {
    Record("GetCandidateString " + std::to_string(index));
    // The size is cast to int so that the comparison is signed. Against an unsigned size, a
    // negative index would turn into a huge number.
    if (index < 0 || index >= static_cast<int>(candidates.size())) return "";
    return candidates[index].first;
  }
  VertexRange GetCandidateRange(int index) override {
    Record("GetCandidateRange " + std::to_string(index));
    // (-1, -1) cannot be mistaken for the empty range (0, 0) at the start of the input.
    if (index < 0 || index >= static_cast<int>(candidates.size())) return VertexRange(-1, -1);
    return candidates[index].second;
  }

  // Operations the decoder never uses.
  void ResetUserId(const std::string& /*user_id*/) override {
    // C++ allows returning a void expression from a void function, which lets void operations use
    // the same one-line form as the others.
    return Unexpected<void>("ResetUserId");
  }
  int Append(const std::vector<ScoredInput>& /*inputs*/, int /*input_type*/) override {
    return Unexpected<int>("Append");
  }
  VertexRange BulkInput(
      const std::vector<i18n_input::engine::gesture::SourceTokenSequence>& /*results*/,
      const VertexRange& /*range*/) override {
    return Unexpected<VertexRange>("BulkInput");
  }
  bool AddSeparator(int /*vertex*/) override { return Unexpected<bool>("AddSeparator"); }
  bool RemoveSeparator(int /*vertex*/) override { return Unexpected<bool>("RemoveSeparator"); }
  bool HasSeparator(int /*vertex*/) override { return Unexpected<bool>("HasSeparator"); }
  bool SetSeparator(int /*vertex*/, int8_t /*mark*/) override {
    return Unexpected<bool>("SetSeparator");
  }
  int8_t GetSeparator(int /*vertex*/) override { return Unexpected<int8_t>("GetSeparator"); }
  bool Delete(const VertexRange& /*range*/) override { return Unexpected<bool>("Delete"); }
  void SuspendDecoding() override { return Unexpected<void>("SuspendDecoding"); }
  void ResumeDecoding() override { return Unexpected<void>("ResumeDecoding"); }
  int GetSegmentCount() override { return Unexpected<int>("GetSegmentCount"); }
  const Segment* GetSegment(int /*index*/) override {
    // For a pointer type the fallback value is null, so a caller that goes on to dereference the
    // result crashes after the failure has been reported.
    return Unexpected<const Segment*>("GetSegment");
  }
  bool IsSegmentConverted(const Segment* /*segment*/) override {
    return Unexpected<bool>("IsSegmentConverted");
  }
  bool IsSegmentConvertible(const Segment* /*segment*/) override {
    return Unexpected<bool>("IsSegmentConvertible");
  }
  bool IsSegmentTargeted(const Segment* /*segment*/) override {
    return Unexpected<bool>("IsSegmentTargeted");
  }
  bool IsSegmentTokenFullyMatched(const Segment* /*segment*/) override {
    return Unexpected<bool>("IsSegmentTokenFullyMatched");
  }
  VertexRange GetSegmentRange(const Segment* /*segment*/) override {
    return Unexpected<VertexRange>("GetSegmentRange");
  }
  std::string GetSegmentConvertedString(const Segment* /*segment*/) override {
    return Unexpected<std::string>("GetSegmentConvertedString");
  }
  int GetSegmentTokenCount(const Segment* /*segment*/) override {
    return Unexpected<int>("GetSegmentTokenCount");
  }
  const SegmentToken* GetSegmentToken(const Segment* /*segment*/, int /*index*/) override {
    return Unexpected<const SegmentToken*>("GetSegmentToken");
  }
  bool IsTokenSelected(const SegmentToken* /*token*/) override {
    return Unexpected<bool>("IsTokenSelected");
  }
  VertexRange GetTokenRange(const SegmentToken* /*token*/) override {
    return Unexpected<VertexRange>("GetTokenRange");
  }
  std::string GetTokenString(const SegmentToken* /*token*/) override {
    return Unexpected<std::string>("GetTokenString");
  }
  int GetTokenInputType(const SegmentToken* /*token*/) override {
    return Unexpected<int>("GetTokenInputType");
  }
  std::string GetTokenConfidentString(const SegmentToken* /*token*/) override {
    return Unexpected<std::string>("GetTokenConfidentString");
  }
  bool IsTokenConfident(const SegmentToken* /*token*/) override {
    return Unexpected<bool>("IsTokenConfident");
  }
  std::string GetTokenNormalizedString(const SegmentToken* /*token*/) override {
    return Unexpected<std::string>("GetTokenNormalizedString");
  }
  int GetTokenCategory(const SegmentToken* /*token*/) override {
    return Unexpected<int>("GetTokenCategory");
  }
  int GetTokenLanguage(const SegmentToken* /*token*/) override {
    return Unexpected<int>("GetTokenLanguage");
  }
  int GetTokenInputUnitCount(const SegmentToken* /*token*/) override {
    return Unexpected<int>("GetTokenInputUnitCount");
  }
  const InputUnit* GetTokenInputUnit(const SegmentToken* /*token*/, int /*index*/) override {
    return Unexpected<const InputUnit*>("GetTokenInputUnit");
  }
  VertexRange GetInputUnitRange(const InputUnit* /*unit*/) override {
    return Unexpected<VertexRange>("GetInputUnitRange");
  }
  std::string GetInputUnitString(const InputUnit* /*unit*/) override {
    return Unexpected<std::string>("GetInputUnitString");
  }
  std::string GetInputUnitConfidentString(const InputUnit* /*unit*/) override {
    return Unexpected<std::string>("GetInputUnitConfidentString");
  }
  bool IsInputUnitConfident(const InputUnit* /*unit*/) override {
    return Unexpected<bool>("IsInputUnitConfident");
  }
  bool IsInputUnitEmpty(const InputUnit* /*unit*/) override {
    return Unexpected<bool>("IsInputUnitEmpty");
  }
  bool FillTokenCandidateList(const VertexRange& /*range*/) override {
    return Unexpected<bool>("FillTokenCandidateList");
  }
  int GetTokenCandidateCount() override { return Unexpected<int>("GetTokenCandidateCount"); }
  std::string GetTokenCandidateString(int /*index*/) override {
    return Unexpected<std::string>("GetTokenCandidateString");
  }
  VertexRange GetTokenCandidateRange(int /*index*/) override {
    return Unexpected<VertexRange>("GetTokenCandidateRange");
  }
  bool SelectTokenCandidate(int /*index*/) override {
    return Unexpected<bool>("SelectTokenCandidate");
  }
  int SelectTokens(const std::vector<const SegmentToken*>& /*tokens*/) override {
    return Unexpected<int>("SelectTokens");
  }
  bool SelectCandidate(int /*index*/) override { return Unexpected<bool>("SelectCandidate"); }
  bool DeleteCandidate(int /*index*/) override { return Unexpected<bool>("DeleteCandidate"); }
  bool GetCandidateFlagBit1(int /*index*/) override {
    return Unexpected<bool>("GetCandidateFlagBit1");
  }
  bool HighlightCandidate(int /*index*/) override { return Unexpected<bool>("HighlightCandidate"); }
  // The fallback answer here is 0, which by itself looks like a valid index. The reported failure
  // is what tells the two apart.
  int GetHighlightedCandidate() override { return Unexpected<int>("GetHighlightedCandidate"); }
  int GetCandidateDetailCount(int /*index*/) override {
    return Unexpected<int>("GetCandidateDetailCount");
  }
  const Segment* GetCandidateDetail(int /*index*/, int /*detail_index*/) override {
    return Unexpected<const Segment*>("GetCandidateDetail");
  }
  int GetCandidateType(int /*index*/) override { return Unexpected<int>("GetCandidateType"); }
  bool IsCandidateDuplicated(int /*index*/) override {
    return Unexpected<bool>("IsCandidateDuplicated");
  }
  int GetCandidateTokenCount(int /*index*/) override {
    return Unexpected<int>("GetCandidateTokenCount");
  }
  const SegmentToken* GetCandidateToken(int /*index*/, int /*token_index*/) override {
    return Unexpected<const SegmentToken*>("GetCandidateToken");
  }
  int GetCandidatePrimaryDataSource(int /*index*/) override {
    return Unexpected<int>("GetCandidatePrimaryDataSource");
  }
  bool IsCandidateFromSingleDataSource(int /*index*/) override {
    return Unexpected<bool>("IsCandidateFromSingleDataSource");
  }
  int GetDataSourceIndex(const std::string& /*data_id*/) override {
    return Unexpected<int>("GetDataSourceIndex");
  }
  float GetCandidateListValue() override { return Unexpected<float>("GetCandidateListValue"); }
  bool FillPredictionCandidateList() override {
    return Unexpected<bool>("FillPredictionCandidateList");
  }
  int GetPredictionCandidateCount() override {
    return Unexpected<int>("GetPredictionCandidateCount");
  }
  std::string GetPredictionCandidateString(int /*index*/) override {
    return Unexpected<std::string>("GetPredictionCandidateString");
  }
  bool UnconvertSegments(const VertexRange& /*range*/) override {
    return Unexpected<bool>("UnconvertSegments");
  }
  bool UnselectTokens(const VertexRange& /*range*/) override {
    return Unexpected<bool>("UnselectTokens");
  }
  float GetCandidateScore(int /*index*/) override { return Unexpected<float>("GetCandidateScore"); }
  float GetCandidatePathScore(int /*index*/) override {
    return Unexpected<float>("GetCandidatePathScore");
  }
  float GetCandidatePathSecondaryScore(int /*index*/) override {
    return Unexpected<float>("GetCandidatePathSecondaryScore");
  }
  void NoOperation() override { return Unexpected<void>("NoOperation"); }

 private:
  // The engine never clears the log. A test interested only in later calls can clear the shared
  // vector itself between steps.
  void Record(const std::string& call) { log_->push_back(call); }
  // Uses ADD_FAILURE because it is non-fatal and works in a function that returns a value; FAIL
  // contains a plain return and would not compile here. The test therefore runs on and the caller
  // needs some answer: T() gives 0, false, null or an empty string, and is also valid for void.
  template <typename T>
  T Unexpected(const char* name) {
    ADD_FAILURE() << "the decoder called " << name;
    Record(name);
    return T();
  }

  std::shared_ptr<std::vector<std::string>> log_;
  // Highest end vertex accepted since construction or the last Reset; 0 means no input yet. It
  // never goes below 0, because an accepted edge starts at 0 or later and ends after its start.
  int last_vertex_ = 0;
  // End of the last successful SelectRange, or 0 if there was none since construction or Reset.
  int converted_end_ = 0;
};

}  // namespace hw_testing
}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_RECORDING_HMM_ENGINE_TESTING_H_
