// HmmEngine: the text input engine that the host drives key by key. It owns the decoding pipeline
// (the input, token and state decoders with their lattices and recorders, the Viterbi search
// over decoding states, the conversion), the data the pipeline reads, the composition and the
// conversion, token and prediction candidate lists, and reconfigures them from the settings it
// subscribes to (types 28, 24, 26, 27, 29, 34).
//
// Nothing is read at construction: settings arrive through RefreshData. Each decoder setting
// creates the decoding components anew until one marked complete (decoder_enabled) configures them
// and marks the engine initialised; every input, query and selection operation of an uninitialised
// engine answers neutrally and changes nothing.
//
// One thread at a time; no lock of its own. The managers are borrowed and must outlive it.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HMM_ENGINE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HMM_ENGINE_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/engine/candidate_list.h"
#include "i18n/input/engine/hmm/internal/engine/composition_first_token_score_provider.h"
#include "i18n/input/engine/hmm/internal/engine/composition_manager.h"
#include "i18n/input/engine/hmm/internal/engine/decoding_pipeline.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"
#include "i18n/input/engine/hmm/internal/engine/prediction_candidate_list.h"
#include "i18n/input/engine/hmm/internal/engine/segment.h"
#include "i18n/input/engine/hmm/internal/engine/token_candidate_list.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_expander_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/twiddler.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class HmmEngine : public HmmEngineInterface, public SettingDelegate {
 public:
  // Builds every member; reads no setting. The managers are borrowed.
  HmmEngine(const std::string& setting_id, const std::string& user_id, DataManager* data_manager,
            SettingManagerInterface* setting_manager);
  ~HmmEngine() override;
  HmmEngine(const HmmEngine&) = delete;
  HmmEngine& operator=(const HmmEngine&) = delete;

  // Lifecycle.
  void RefreshData() override;
  void ResetUserId(const std::string& user_id) override;

  // Input.
  int Append(const std::vector<ScoredInput>& inputs, int input_type) override;
  VertexRange BulkInput(const std::vector<gesture::SourceTokenSequence>& results,
                        const VertexRange& range) override;
  int AddInputEdge(int start_vertex, int end_vertex, const ScoredInput& input,
                   int input_type) override;
  bool AddSeparator(int vertex) override;
  bool RemoveSeparator(int vertex) override;
  bool HasSeparator(int vertex) override;
  bool SetSeparator(int vertex, int8_t mark) override;
  int8_t GetSeparator(int vertex) override;
  bool Delete(const VertexRange& range) override;
  bool SelectRange(const VertexRange& range) override;
  void Reset() override;
  void SuspendDecoding() override;
  void ResumeDecoding() override;
  VertexRange GetDecodingRange() override;
  VertexRange GetConvertedSegmentsRange() override;

  // Segments.
  int GetSegmentCount() override;
  const Segment* GetSegment(int index) override;
  bool IsSegmentConverted(const Segment* segment) override;
  bool IsSegmentConvertible(const Segment* segment) override;
  bool IsSegmentTargeted(const Segment* segment) override;
  bool IsSegmentTokenFullyMatched(const Segment* segment) override;
  VertexRange GetSegmentRange(const Segment* segment) override;
  std::string GetSegmentConvertedString(const Segment* segment) override;
  int GetSegmentTokenCount(const Segment* segment) override;
  const SegmentToken* GetSegmentToken(const Segment* segment, int index) override;

  // Tokens.
  bool IsTokenSelected(const SegmentToken* token) override;
  VertexRange GetTokenRange(const SegmentToken* token) override;
  std::string GetTokenString(const SegmentToken* token) override;
  int GetTokenInputType(const SegmentToken* token) override;
  std::string GetTokenConfidentString(const SegmentToken* token) override;
  bool IsTokenConfident(const SegmentToken* token) override;
  std::string GetTokenNormalizedString(const SegmentToken* token) override;
  int GetTokenCategory(const SegmentToken* token) override;
  int GetTokenLanguage(const SegmentToken* token) override;
  int GetTokenInputUnitCount(const SegmentToken* token) override;
  const InputUnit* GetTokenInputUnit(const SegmentToken* token, int index) override;

  // Input units.
  VertexRange GetInputUnitRange(const InputUnit* unit) override;
  std::string GetInputUnitString(const InputUnit* unit) override;
  std::string GetInputUnitConfidentString(const InputUnit* unit) override;
  bool IsInputUnitConfident(const InputUnit* unit) override;
  bool IsInputUnitEmpty(const InputUnit* unit) override;

  // Token candidates.
  bool FillTokenCandidateList(const VertexRange& range) override;
  int GetTokenCandidateCount() override;
  std::string GetTokenCandidateString(int index) override;
  VertexRange GetTokenCandidateRange(int index) override;
  bool SelectTokenCandidate(int index) override;
  int SelectTokens(const std::vector<const SegmentToken*>& tokens) override;

  // Candidates.
  bool FillCandidateList(const VertexRange& range) override;
  int GetCandidateCount() override;
  bool SelectCandidate(int index) override;
  bool DeleteCandidate(int index) override;
  bool GetCandidateFlagBit1(int index) override;
  bool HighlightCandidate(int index) override;
  int GetHighlightedCandidate() override;
  std::string GetCandidateString(int index) override;
  int GetCandidateDetailCount(int index) override;
  const Segment* GetCandidateDetail(int index, int detail_index) override;
  VertexRange GetCandidateRange(int index) override;
  int GetCandidateType(int index) override;
  bool IsCandidateDuplicated(int index) override;
  int GetCandidateTokenCount(int index) override;
  const SegmentToken* GetCandidateToken(int index, int token_index) override;
  int GetCandidatePrimaryDataSource(int index) override;
  bool IsCandidateFromSingleDataSource(int index) override;
  int GetDataSourceIndex(const std::string& data_id) override;
  float GetCandidateListValue() override;

  // Predictions.
  bool FillPredictionCandidateList() override;
  int GetPredictionCandidateCount() override;
  std::string GetPredictionCandidateString(int index) override;

  bool UnconvertSegments(const VertexRange& range) override;
  bool UnselectTokens(const VertexRange& range) override;

  float GetCandidateScore(int index) override;
  float GetCandidatePathScore(int index) override;
  float GetCandidatePathSecondaryScore(int index) override;

  void NoOperation() override;

  // The settings the engine subscribes to.
  void OnSettingChanged(int32_t type, const std::string& value) override;

  // For tests and benchmarks.
  bool initialized() const { return initialized_; }
  bool decoding_suspended() const { return decoding_suspended_; }
  int pending_state_vertex() const { return pending_state_vertex_; }
  int pending_viterbi_vertex() const { return pipeline_.pending_viterbi_vertex(); }
  int pending_bulk_start() const { return pending_bulk_start_; }
  const proto::DecoderSetting& decoder_setting() const { return decoder_setting_; }
  const InputDecoder& input_decoder() const { return pipeline_.input_decoder(); }
  const SeparatorManager& separators() const { return pipeline_.separators(); }
  const TokenDecoderBase* token_decoder() const { return pipeline_.token_decoder(); }
  const StateDecoder* state_decoder() const { return pipeline_.state_decoder(); }
  ViterbiDecoder<DecodingState>* viterbi() { return pipeline_.viterbi(); }
  const CandidateList* candidate_list() const { return candidate_list_.get(); }
  const PredictionCandidateList& prediction_candidate_list() const {
    return *prediction_candidate_list_;
  }
  const CompositionManager* composition_manager() const { return composition_manager_.get(); }
  const LanguageModelReaderBase* language_model() const { return language_model_.object(); }
  const LanguageModelReaderBase* prediction_language_model() const {
    return prediction_language_model_.object();
  }
  const DictionaryInterface* emoji_dictionary() const { return emoji_dictionary_.object(); }
  const Twiddler* twiddler() const { return twiddler_.object(); }

 private:
  // Settings.
  void ApplyDecoderSetting(const std::string& value);
  void DestroyComponents();
  // The pipeline's components, then the lists and the composition over them.
  void CreateComponents();
  void ConfigureComponents();
  void ApplyLanguageModelSetting(const std::string& value);
  void ApplyTwiddlerSetting(const std::string& value);
  void ApplyPredictionLanguageModelSetting(const std::string& value);
  void ApplyEmojiDictionarySetting(const std::string& value);
  // Parses a data id list (an ERROR line and an empty list when it does not parse); the first
  // id, or "" for an empty list.
  static std::string FirstDataId(const std::string& value, const char* parse_error);

  // Lattice ends.
  int LastInputVertex() const { return pipeline_.LastInputVertex(); }
  int LastTokenVertex() const { return pipeline_.LastTokenVertex(); }
  int LastStateVertex() const { return pipeline_.LastStateVertex(); }
  bool IsValidRange(const VertexRange& range) const;
  // 0x7fff at either end becomes `last`.
  static VertexRange Resolve(const VertexRange& range, int last);

  // Driver steps.
  void ClearCandidates();
  // Clears the lists whose entries the new input may invalidate.
  void OnInputChanged();
  // To `vertex` when it is below the pending state vertex or none is pending.
  void LowerPendingStateVertex(int vertex);
  void PruneBulkInput();
  void RedecodeTokens(int vertex);
  void RedecodeStates(int vertex);
  // The Viterbi search from `vertex`, then Recompose.
  void UpdateComposition(int vertex);
  // Composes at the last state vertex and moves the pending state vertex past the input.
  void Recompose();
  bool ComposeAt(int vertex);
  void TruncateTo(int vertex);
  // Tokens when least_initial_filter_enabled is set and decoding is not suspended, states when
  // it is unset.
  void RedecodeAfterTokenSelection(int vertex);
  // Composes with candidate `index`, bounded by `end` (-1: no bound).
  void ComposeWithCandidate(int index, int end);
  // Whether the state lattice holds a kept state ending at `vertex`.
  bool HasKeptStateAt(int vertex) const;

  // Record checks: whether a pointer is one the engine handed out and still holds.
  bool IsLiveSegment(const Segment* segment) const;
  bool IsLiveToken(const SegmentToken* token) const;
  bool IsLiveInputUnit(const InputUnit* unit) const;
  // Calls visit on every live token until it answers true; whether it did.
  template <typename Visit>
  bool ForEachLiveToken(Visit visit) const;
  bool IsCandidateIndex(int index) const;

  // 1.
  const std::string setting_id_;
  // 2.
  proto::DecoderSetting decoder_setting_;
  // 3. Borrowed.
  DataManager* const data_manager_;
  SettingManagerInterface* const setting_manager_;
  // 4.
  SettingClient setting_client_;
  // 5, 6, 7.
  TokenDictionaryManager main_token_dictionary_manager_;
  TokenDictionaryManager prediction_token_dictionary_manager_;
  TokenExpanderManager token_expander_manager_;
  // 8.
  RefPtr<LanguageModelReaderBase> language_model_;
  RefPtr<LanguageModelReaderBase> prediction_language_model_;
  RefPtr<DictionaryInterface> emoji_dictionary_;
  // 14, 19.
  GenerationModel main_generation_model_;
  GenerationModel prediction_generation_model_;
  // 9 to 13, 15 to 18, 20: the decoding components (with the pending Viterbi vertex, 25).
  DecodingPipeline pipeline_;
  // 20.
  RefPtr<Twiddler> twiddler_;
  std::unique_ptr<CandidateList> candidate_list_;
  std::unique_ptr<TokenStringProvider> token_string_provider_;
  // 21.
  CompositionFirstTokenScoreProvider first_token_score_provider_;
  // 22.
  std::unique_ptr<TokenCandidateList> token_candidate_list_;
  std::unique_ptr<CompositionManager> composition_manager_;
  // 23.
  std::unique_ptr<PredictionCandidateList> prediction_candidate_list_;
  // The candidate tokens handed out since the candidate list was last cleared or filled.
  std::set<const SegmentToken*> handed_candidate_tokens_;
  // 24, 26 to 28.
  int pending_state_vertex_ = 0;
  int pending_bulk_start_ = -1;
  bool initialized_ = false;
  bool decoding_suspended_ = false;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HMM_ENGINE_H_
