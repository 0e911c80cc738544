// The abstract text input engine: what the host's bridge and the handwriting decoder call, in
// this order (callers outside this library reach the operations by their place in the table,
// so the order never changes and new operations are never inserted).
//
// Vertices are int; 0x7fff at either end of a range stands for the last vertex of the lattice
// the operation resolves against. A range is valid when 0 <= start <= end <= the last input
// vertex. An index out of range, an invalid range or a record that is not live is answered
// with the neutral value (false, 0, -1, (-1, -1), null, "" or 0.0) and changes nothing.
//
// Records handed out by pointer (segments, segment tokens, input units, candidate details)
// belong to the engine and stay valid until the next operation that changes input, selection
// or composition. An input unit is the address of one slot of a segment token's unit vector;
// the slot holds the input edge pointer (which may be null).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HMM_ENGINE_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HMM_ENGINE_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/input_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/segment_token.h"
#include "i18n/input/engine/hmm/internal/decoder/source_token_sequence.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"
#include "i18n/input/engine/hmm/internal/engine/segment.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The slot type of a segment token's unit vector; an input-unit handle points at one slot.
using InputUnit = const InputEdge*;

class HmmEngineInterface {
 public:
  // The vertex value that stands for the last vertex.
  static constexpr int kLastVertex = 0x7fff;

  virtual ~HmmEngineInterface() {}

  // Lifecycle.
  virtual void RefreshData() = 0;
  virtual void ResetUserId(const std::string& user_id) = 0;

  // Input.
  // The new last input vertex, or -1.
  virtual int Append(const std::vector<ScoredInput>& inputs, int input_type) = 0;
  // The covered range, or (-1, -1).
  virtual VertexRange BulkInput(const std::vector<gesture::SourceTokenSequence>& results,
                                const VertexRange& range) = 0;
  // The vertex the input decoder reports, or -1.
  virtual int AddInputEdge(int start_vertex, int end_vertex, const ScoredInput& input,
                           int input_type) = 0;
  virtual bool AddSeparator(int vertex) = 0;
  virtual bool RemoveSeparator(int vertex) = 0;
  virtual bool HasSeparator(int vertex) = 0;
  virtual bool SetSeparator(int vertex, int8_t mark) = 0;
  virtual int8_t GetSeparator(int vertex) = 0;
  virtual bool Delete(const VertexRange& range) = 0;
  // Converts the best path over the range.
  virtual bool SelectRange(const VertexRange& range) = 0;
  virtual void Reset() = 0;
  virtual void SuspendDecoding() = 0;
  virtual void ResumeDecoding() = 0;
  // (0, last input vertex).
  virtual VertexRange GetDecodingRange() = 0;
  // (0, end of the converted part).
  virtual VertexRange GetConvertedSegmentsRange() = 0;

  // Segments of the composition.
  virtual int GetSegmentCount() = 0;
  virtual const Segment* GetSegment(int index) = 0;
  virtual bool IsSegmentConverted(const Segment* segment) = 0;
  virtual bool IsSegmentConvertible(const Segment* segment) = 0;
  virtual bool IsSegmentTargeted(const Segment* segment) = 0;
  virtual bool IsSegmentTokenFullyMatched(const Segment* segment) = 0;
  virtual VertexRange GetSegmentRange(const Segment* segment) = 0;
  virtual std::string GetSegmentConvertedString(const Segment* segment) = 0;
  virtual int GetSegmentTokenCount(const Segment* segment) = 0;
  virtual const SegmentToken* GetSegmentToken(const Segment* segment, int index) = 0;

  // Segment tokens.
  virtual bool IsTokenSelected(const SegmentToken* token) = 0;
  virtual VertexRange GetTokenRange(const SegmentToken* token) = 0;
  virtual std::string GetTokenString(const SegmentToken* token) = 0;
  virtual int GetTokenInputType(const SegmentToken* token) = 0;
  virtual std::string GetTokenConfidentString(const SegmentToken* token) = 0;
  virtual bool IsTokenConfident(const SegmentToken* token) = 0;
  virtual std::string GetTokenNormalizedString(const SegmentToken* token) = 0;
  // Bits 28 to 30 of the source token id; -1 without a source token.
  virtual int GetTokenCategory(const SegmentToken* token) = 0;
  virtual int GetTokenLanguage(const SegmentToken* token) = 0;
  virtual int GetTokenInputUnitCount(const SegmentToken* token) = 0;
  virtual const InputUnit* GetTokenInputUnit(const SegmentToken* token, int index) = 0;

  // Input units.
  virtual VertexRange GetInputUnitRange(const InputUnit* unit) = 0;
  virtual std::string GetInputUnitString(const InputUnit* unit) = 0;
  virtual std::string GetInputUnitConfidentString(const InputUnit* unit) = 0;
  virtual bool IsInputUnitConfident(const InputUnit* unit) = 0;
  virtual bool IsInputUnitEmpty(const InputUnit* unit) = 0;

  // Token candidates.
  virtual bool FillTokenCandidateList(const VertexRange& range) = 0;
  virtual int GetTokenCandidateCount() = 0;
  virtual std::string GetTokenCandidateString(int index) = 0;
  virtual VertexRange GetTokenCandidateRange(int index) = 0;
  virtual bool SelectTokenCandidate(int index) = 0;
  // The number of tokens gone through before a refusal (all of them without one).
  virtual int SelectTokens(const std::vector<const SegmentToken*>& tokens) = 0;

  // Conversion candidates.
  virtual bool FillCandidateList(const VertexRange& range) = 0;
  virtual int GetCandidateCount() = 0;
  virtual bool SelectCandidate(int index) = 0;
  virtual bool DeleteCandidate(int index) = 0;
  virtual bool GetCandidateFlagBit1(int index) = 0;
  virtual bool HighlightCandidate(int index) = 0;
  virtual int GetHighlightedCandidate() = 0;
  virtual std::string GetCandidateString(int index) = 0;
  virtual int GetCandidateDetailCount(int index) = 0;
  virtual const Segment* GetCandidateDetail(int index, int detail_index) = 0;
  virtual VertexRange GetCandidateRange(int index) = 0;
  virtual int GetCandidateType(int index) = 0;
  virtual bool IsCandidateDuplicated(int index) = 0;
  virtual int GetCandidateTokenCount(int index) = 0;
  virtual const SegmentToken* GetCandidateToken(int index, int token_index) = 0;
  virtual int GetCandidatePrimaryDataSource(int index) = 0;
  virtual bool IsCandidateFromSingleDataSource(int index) = 0;
  // The main lexicon's dictionary index of a data id, -1 when absent.
  virtual int GetDataSourceIndex(const std::string& data_id) = 0;
  virtual float GetCandidateListValue() = 0;

  // Predictions.
  virtual bool FillPredictionCandidateList() = 0;
  virtual int GetPredictionCandidateCount() = 0;
  virtual std::string GetPredictionCandidateString(int index) = 0;

  // Undoing conversions and token selections.
  virtual bool UnconvertSegments(const VertexRange& range) = 0;
  virtual bool UnselectTokens(const VertexRange& range) = 0;

  // Candidate scores.
  virtual float GetCandidateScore(int index) = 0;
  virtual float GetCandidatePathScore(int index) = 0;
  virtual float GetCandidatePathSecondaryScore(int index) = 0;

  virtual void NoOperation() = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HMM_ENGINE_INTERFACE_H_
