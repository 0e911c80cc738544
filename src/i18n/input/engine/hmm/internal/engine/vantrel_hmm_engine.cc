/*
 * Builds a ready engine from an id and two scheme strings and hands it out as a single object.
 * CreateVantrelHmmEngine copies the arguments, gives both schemes to a new factory, lets the
 * factory make the engine and returns the two wrapped in a FactoryOwningEngine. The wrapper adds
 * no logic of its own: each call goes straight to the inner engine, and its only state is the pair
 * of owning pointers. If a step fails, an error is logged, what was built so far is released and
 * the caller gets null.
 */
#include "i18n/input/engine/hmm/internal/engine/vantrel_hmm_engine.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// An engine that owns the factory it was made by: every operation goes to the engine, and the
// engine is destroyed before its factory.
class FactoryOwningEngine : public HmmEngineInterface {
 public:
  // The engine must be one this factory made, and neither pointer may be null: the forwarding
  // methods below use engine_ without a check. The creation function at the end meets both
  // conditions before it calls this.
  FactoryOwningEngine(std::unique_ptr<HmmEngineFactory> factory,
                      std::unique_ptr<HmmEngineInterface> engine)
      : factory_(std::move(factory)), engine_(std::move(engine)) {}
  // The body runs before any member is destroyed, so factory_ is still whole while the engine
  // shuts down.
  ~FactoryOwningEngine() override { engine_.reset(); }

  // From here on arguments and results pass through unchanged. A virtual method added to the
  // interface needs a forwarder here too: if it is pure, this class stays abstract and cannot be
  // created; if it has a body, the base version would run and engine_ would not hear of the call.
  void RefreshData() override { engine_->RefreshData(); }
  void ResetUserId(const std::string& user_id) override { engine_->ResetUserId(user_id); }
  // The vector is passed on by reference, so the wrapper makes no copy of the inputs, and
  // input_type is not checked at this level.
  int Append(const std::vector<ScoredInput>& inputs, int input_type) override {
    return engine_->Append(inputs, input_type);
  }
  VertexRange BulkInput(const std::vector<gesture::SourceTokenSequence>& results,
                        const VertexRange& range) override {
    return engine_->BulkInput(results, range);
  }
  int AddInputEdge(int start_vertex, int end_vertex, const ScoredInput& input,
                   int input_type) override {
    return engine_->AddInputEdge(start_vertex, end_vertex, input, input_type);
  }
  bool AddSeparator(int vertex) override { return engine_->AddSeparator(vertex); }
  bool RemoveSeparator(int vertex) override { return engine_->RemoveSeparator(vertex); }
  bool HasSeparator(int vertex) override { return engine_->HasSeparator(vertex); }
  bool SetSeparator(int vertex, int8_t mark) override {
    return engine_->SetSeparator(vertex, mark);
  }
  int8_t GetSeparator(int vertex) override { return engine_->GetSeparator(vertex); }
  bool Delete(const VertexRange& range) override { return engine_->Delete(range); }
  bool SelectRange(const VertexRange& range) override { return engine_->SelectRange(range); }
  void Reset() override { engine_->Reset(); }
  // The wrapper does not record whether decoding is suspended. How repeated or unpaired suspend
  // and resume calls behave is decided by engine_ alone.
  void SuspendDecoding() override { engine_->SuspendDecoding(); }
  void ResumeDecoding() override { engine_->ResumeDecoding(); }
  VertexRange GetDecodingRange() override { return engine_->GetDecodingRange(); }
  VertexRange GetConvertedSegmentsRange() override { return engine_->GetConvertedSegmentsRange(); }
  int GetSegmentCount() override { return engine_->GetSegmentCount(); }
  // The pointer is the inner engine's own, not a wrapped one. That is why callers can pass it back
  // to the segment methods below, which hand it on as it is; the same goes for the token and input
  // unit pointers.
  const Segment* GetSegment(int index) override { return engine_->GetSegment(index); }
  bool IsSegmentConverted(const Segment* segment) override {
    return engine_->IsSegmentConverted(segment);
  }
  bool IsSegmentConvertible(const Segment* segment) override {
    return engine_->IsSegmentConvertible(segment);
  }
  bool IsSegmentTargeted(const Segment* segment) override {
    return engine_->IsSegmentTargeted(segment);
  }
  bool IsSegmentTokenFullyMatched(const Segment* segment) override {
    return engine_->IsSegmentTokenFullyMatched(segment);
  }
  VertexRange GetSegmentRange(const Segment* segment) override {
    return engine_->GetSegmentRange(segment);
  }
  // Strings come back by value, so the caller's text does not depend on the engine's later state.
  std::string GetSegmentConvertedString(const Segment* segment) override {
    return engine_->GetSegmentConvertedString(segment);
  }
  int GetSegmentTokenCount(const Segment* segment) override {
    return engine_->GetSegmentTokenCount(segment);
  }
  const SegmentToken* GetSegmentToken(const Segment* segment, int index) override {
    return engine_->GetSegmentToken(segment, index);
  }
  bool IsTokenSelected(const SegmentToken* token) override {
    return engine_->IsTokenSelected(token);
  }
  VertexRange GetTokenRange(const SegmentToken* token) override {
    return engine_->GetTokenRange(token);
  }
  std::string GetTokenString(const SegmentToken* token) override {
    return engine_->GetTokenString(token);
  }
  int GetTokenInputType(const SegmentToken* token) override {
    return engine_->GetTokenInputType(token);
  }
  std::string GetTokenConfidentString(const SegmentToken* token) override {
    return engine_->GetTokenConfidentString(token);
  }
  bool IsTokenConfident(const SegmentToken* token) override {
    return engine_->IsTokenConfident(token);
  }
  std::string GetTokenNormalizedString(const SegmentToken* token) override {
    return engine_->GetTokenNormalizedString(token);
  }
  int GetTokenCategory(const SegmentToken* token) override {
    return engine_->GetTokenCategory(token);
  }
  int GetTokenLanguage(const SegmentToken* token) override {
    return engine_->GetTokenLanguage(token);
  }
  int GetTokenInputUnitCount(const SegmentToken* token) override {
    return engine_->GetTokenInputUnitCount(token);
  }
  // Neither the token nor the index is checked here, so the handling of null or an index out of
  // range is left to engine_.
  const InputUnit* GetTokenInputUnit(const SegmentToken* token, int index) override {
    return engine_->GetTokenInputUnit(token, index);
  }
  VertexRange GetInputUnitRange(const InputUnit* unit) override {
    return engine_->GetInputUnitRange(unit);
  }
  std::string GetInputUnitString(const InputUnit* unit) override {
    return engine_->GetInputUnitString(unit);
  }
  std::string GetInputUnitConfidentString(const InputUnit* unit) override {
    return engine_->GetInputUnitConfidentString(unit);
  }
  bool IsInputUnitConfident(const InputUnit* unit) override {
    return engine_->IsInputUnitConfident(unit);
  }
  bool IsInputUnitEmpty(const InputUnit* unit) override { return engine_->IsInputUnitEmpty(unit); }
  // No list is kept in the wrapper. What a fill produces stays with engine_, and the index-taking
  // calls that follow reach that same object.
  bool FillTokenCandidateList(const VertexRange& range) override {
    return engine_->FillTokenCandidateList(range);
  }
  int GetTokenCandidateCount() override { return engine_->GetTokenCandidateCount(); }
  std::string GetTokenCandidateString(int index) override {
    return engine_->GetTokenCandidateString(index);
  }
  VertexRange GetTokenCandidateRange(int index) override {
    return engine_->GetTokenCandidateRange(index);
  }
  bool SelectTokenCandidate(int index) override { return engine_->SelectTokenCandidate(index); }
  // Hands on the caller's vector with the inner engine's own token pointers in it, so nothing has
  // to be translated.
  int SelectTokens(const std::vector<const SegmentToken*>& tokens) override {
    return engine_->SelectTokens(tokens);
  }
  bool FillCandidateList(const VertexRange& range) override {
    return engine_->FillCandidateList(range);
  }
  int GetCandidateCount() override { return engine_->GetCandidateCount(); }
  bool SelectCandidate(int index) override { return engine_->SelectCandidate(index); }
  bool DeleteCandidate(int index) override { return engine_->DeleteCandidate(index); }
  bool GetCandidateFlagBit1(int index) override { return engine_->GetCandidateFlagBit1(index); }
  bool HighlightCandidate(int index) override { return engine_->HighlightCandidate(index); }
  int GetHighlightedCandidate() override { return engine_->GetHighlightedCandidate(); }
  std::string GetCandidateString(int index) override { return engine_->GetCandidateString(index); }
  int GetCandidateDetailCount(int index) override {
    return engine_->GetCandidateDetailCount(index);
  }
  // Takes two indices of the same type, so swapping them would compile; the candidate index comes
  // first, as in GetCandidateToken.
  const Segment* GetCandidateDetail(int index, int detail_index) override {
    return engine_->GetCandidateDetail(index, detail_index);
  }
  VertexRange GetCandidateRange(int index) override { return engine_->GetCandidateRange(index); }
  int GetCandidateType(int index) override { return engine_->GetCandidateType(index); }
  bool IsCandidateDuplicated(int index) override { return engine_->IsCandidateDuplicated(index); }
  int GetCandidateTokenCount(int index) override { return engine_->GetCandidateTokenCount(index); }
  const SegmentToken* GetCandidateToken(int index, int token_index) override {
    return engine_->GetCandidateToken(index, token_index);
  }
  int GetCandidatePrimaryDataSource(int index) override {
    return engine_->GetCandidatePrimaryDataSource(index);
  }
  bool IsCandidateFromSingleDataSource(int index) override {
    return engine_->IsCandidateFromSingleDataSource(index);
  }
  int GetDataSourceIndex(const std::string& data_id) override {
    return engine_->GetDataSourceIndex(data_id);
  }
  float GetCandidateListValue() override { return engine_->GetCandidateListValue(); }
  bool FillPredictionCandidateList() override { return engine_->FillPredictionCandidateList(); }
  int GetPredictionCandidateCount() override { return engine_->GetPredictionCandidateCount(); }
  std::string GetPredictionCandidateString(int index) override {
    return engine_->GetPredictionCandidateString(index);
  }
  bool UnconvertSegments(const VertexRange& range) override {
    return engine_->UnconvertSegments(range);
  }
  bool UnselectTokens(const VertexRange& range) override { return engine_->UnselectTokens(range); }
  float GetCandidateScore(int index) override { return engine_->GetCandidateScore(index); }
  float GetCandidatePathScore(int index) override { return engine_->GetCandidatePathScore(index); }
  float GetCandidatePathSecondaryScore(int index) override {
    return engine_->GetCandidatePathSecondaryScore(index);
  }
  // Forwarded as well and not left empty, so that whatever engine_ does on this call still
  // happens.
  void NoOperation() override { engine_->NoOperation(); }

 private:
  // Keep this order. Members are destroyed in reverse, so engine_ would go before factory_ even
  // without the explicit reset in the destructor.
  std::unique_ptr<HmmEngineFactory> factory_;
  std::unique_ptr<HmmEngineInterface> engine_;
};

// The bytes of an argument; false for a negative length or null bytes with a length.
bool Bytes(const char* data, int32_t length, std::string* out) {
  // Null with length 0 is accepted as an empty argument, while null with length 3 or any pointer
  // with length -1 is refused. On refusal the output is left untouched.
  if (length < 0 || (data == nullptr && length > 0)) return false;
  // Uses the given length and not a terminator: "abc" with length 2 gives "ab", and zero bytes
  // inside the data are kept. The empty literal stands in for null so that assign does not receive
  // a null pointer.
  out->assign(data == nullptr ? "" : data, static_cast<size_t>(length));
  return true;
}

}  // namespace

// The caller owns the result and deletes it through the interface pointer, which releases the
// factory too. The argument buffers are copied first, so nothing here refers to them after the
// return.
HmmEngineInterface* CreateVantrelHmmEngine(const char* engine_id, int32_t engine_id_length,
                                           const char* data_scheme, int32_t data_scheme_length,
                                           const char* setting_scheme,
                                           int32_t setting_scheme_length) {
  std::string id, data, settings;
  // All three arguments are checked before the factory exists, so a bad one costs no setup. The
  // check stops at the first failure, and the message does not tell which argument it was.
  if (!Bytes(engine_id, engine_id_length, &id) || !Bytes(data_scheme, data_scheme_length, &data) ||
      !Bytes(setting_scheme, setting_scheme_length, &settings)) {
    LOG(ERROR) << "CreateVantrelHmmEngine: an argument has a negative length or no bytes";
    return nullptr;
  }
  // Held by a unique_ptr so that each early return below releases the factory.
  auto factory = std::make_unique<HmmEngineFactory>();
  if (!factory->GetDataManager()->EnrollDataScheme(data)) {
    LOG(ERROR) << "CreateVantrelHmmEngine: the data scheme was refused";
    return nullptr;
  }
  // Stored under the same id and user that CreateEngine is given below; if the two calls differed,
  // the engine would be requested for a pair that got no setting here.
  if (!factory->GetSettingManager()->SetSettingScheme(id, kDefaultUserId, settings)) {
    LOG(ERROR) << "CreateVantrelHmmEngine: the setting scheme was refused";
    return nullptr;
  }
  // Held as HmmEngine and not as the interface, because initialized() is called on that type.
  // Being declared after factory, it is also destroyed first when the check below returns early.
  std::unique_ptr<HmmEngine> engine(factory->CreateEngine(id, kDefaultUserId));
  // The null test has to come first, since initialized() is called through the pointer.
  if (engine == nullptr || !engine->initialized()) {
    // An engine without a complete decoder setting would answer every request with nothing.
    LOG(ERROR) << "CreateVantrelHmmEngine: the setting scheme makes no working engine";
    return nullptr;
  }
  // Both owners are moved into the wrapper, and the engine pointer is converted to the interface
  // type on the way. From here the raw pointer is the only handle to both objects.
  return new FactoryOwningEngine(std::move(factory), std::move(engine));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
