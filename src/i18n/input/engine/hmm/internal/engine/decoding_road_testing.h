// Test support: the decoding road. DecodingRoad owns what the input engine owns for decoding (the
// input decoder, the token decoder made by class name, the state decoder with its sub decoders,
// the recorders, the Viterbi decoder over the word states) over data and settings read through a
// real DataManager and SettingManager, and plays the engine's order on every keystroke:
//
//   1. truncate every component to the first vertex that goes;
//   2. Append the key's scored inputs to the input lattice (vertex v);
//   3. truncate the token to-end recorder at v and let the token decoder decode from v, which
//      answers the vertex t from which the token lattice changed;
//   4. truncate the state recorders at t and let the state decoder decode from t;
//   5. run the Viterbi decoder over the word states from t to the last state vertex;
//   6. ask the state decoder for its earliest updated vertex (the completion run) and, when
//      there is one, run the Viterbi decoder again from it.
//
// Beside them it owns the engine's candidate list over the state lattice (with its converted-state
// recorder, state compatible filter and segment builder), filled on request by Fill.
//
// The decoder setting is the scheme's type 28 (DecoderSetting). The token decoder's class name
// comes from its token_decoder_setting: an unknown name logs one ERROR line and leaves the road
// without decoders (Init answers false).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_DECODING_ROAD_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_DECODING_ROAD_TESTING_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/decoder/bfs_token_decoder.h"
#include "i18n/input/engine/hmm/internal/engine/candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/converted_state_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/input_decoder.h"
#include "i18n/input/engine/hmm/internal/engine/ngram_viterbi_decoder_delegate.h"
#include "i18n/input/engine/hmm/internal/engine/segment.h"
#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_compatible_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_base.h"
#include "i18n/input/engine/hmm/internal/corrector/korean_correction_model.h"
#include "i18n/input/engine/hmm/internal/corrector/latin_correction_model.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace road_testing {

class DecodingRoad {
 public:
  DecodingRoad(DataManagerInterface* data_manager, SettingManagerInterface* setting_manager,
               const std::string& setting_id, const std::string& user_id)
      : setting_manager_(setting_manager),
        setting_id_(setting_id),
        user_id_(user_id),
        main_tokens_(data_manager, setting_manager, setting_id, user_id, false),
        corrector_tokens_(data_manager, setting_manager, setting_id, user_id, true),
        main_model_(data_manager, setting_manager, setting_id, user_id, kDictionarySettingType),
        prediction_model_(data_manager, setting_manager, setting_id, user_id,
                          kSecondaryDictionarySettingType) {}

  ~DecodingRoad() {
    // The state decoder's states are borrowed by the Viterbi decoder; the builder and the
    // recorders point into the decoders.
    viterbi_.Initialize(ViterbiDecoder<DecodingState>::Options(), nullptr);
    candidates_.reset();
    segments_.reset();
    filter_.reset();
    converted_.reset();
    token_builder_.reset();
    states_.reset();
    selections_.reset();
    tokens_.reset();
  }
  DecodingRoad(const DecodingRoad&) = delete;
  DecodingRoad& operator=(const DecodingRoad&) = delete;

  // Reads the data and the decoder setting and makes the components. The state decoder walks
  // `main` and `prediction` when given (a benchmark's recording wrappers of main_model() and
  // prediction_model()), else the road's own generation models. False, with one ERROR line, when
  // the setting is missing or unreadable or names an unknown token decoder.
  bool Init(GenerationModelInterface* main = nullptr,
            GenerationModelInterface* prediction = nullptr) {
    main_tokens_.RefreshData();
    corrector_tokens_.RefreshData();
    main_model_.RefreshData();
    prediction_model_.RefreshData();
    RefPtr<std::string> holder(setting_manager_->Get(setting_id_, user_id_, kDecoderSettingType));
    if (holder == nullptr) {
      LOG(ERROR) << "No decoder setting for the road";
      return false;
    }
    const bool parsed = setting_.ParseFromString(*holder.object());
    if (!parsed) {
      LOG(ERROR) << "Unreadable decoder setting for the road";
      return false;
    }
    const std::string& class_name = setting_.token_decoder_setting().class_name();
    if (!Registerer<TokenDecoderBase>::HasName(class_name)) {
      LOG(ERROR) << "Unknown token decoder class: " << class_name;
      return false;
    }
    tokens_.reset(Registerer<TokenDecoderBase>::CreateByName(
        class_name, input_.lattice(), separators_, &token_to_end_, &second_token_to_end_,
        setting_.token_decoder_setting()));
    selections_.reset(new SelectedTokenRecorder(&tokens_->token_lattice()));
    states_.reset(new StateDecoder(&tokens_->token_lattice(), main != nullptr ? main : &main_model_,
                                   prediction != nullptr ? prediction : &prediction_model_,
                                   &separators_, &viterbi_, selections_.get(), &state_from_start_,
                                   &state_to_end_, &second_token_to_end_));
    token_builder_.reset(new TokenBuilder(&input_.lattice(), &tokens_->token_lattice(),
                                          tokens_.get(), states_.get(), selections_.get(),
                                          &main_tokens_));
    states_->set_token_builder(token_builder_.get());
    converted_.reset(new ConvertedStateRecorder(&states_->state_lattice()));
    filter_.reset(new StateCompatibleFilter(converted_.get()));
    segments_.reset(new SegmentBuilder(converted_.get(), token_builder_.get()));
    candidates_.reset(new CandidateList(&states_->state_lattice(), &state_to_end_, filter_.get(),
                                        &viterbi_, token_builder_.get(), segments_.get()));
    tokens_->SetTokenDictionary(&main_tokens_);
    tokens_->SetCorrectorTokenDictionary(&corrector_tokens_);
    states_->SetTokenDictionary(&main_tokens_);
    tokens_->SetSelectedTokenRecorder(selections_.get());

    // The components take the setting in the engine's order.
    input_.ApplySetting(setting_);
    token_to_end_.SetMaxEdgesPerVertex(setting_.max_token_edges_per_vertex());
    second_token_to_end_.SetMaxEdgesPerVertex(setting_.max_token_edges_per_vertex());
    tokens_->ApplySetting(setting_);
    state_to_end_.SetMaxEdgesPerVertex(setting_.max_states_per_vertex());
    delegate_.ApplySetting(setting_);
    ViterbiDecoder<DecodingState>::Options options;
    options.max_vertex = setting_.max_input_length();
    options.paths_per_group = setting_.viterbi_limit();
    options.transition_offset = WordScoreOffset(setting_);
    options.beam = ViterbiBeam(setting_);
    options.keep_minimum = ViterbiKeepsMinimum(setting_);
    viterbi_.Initialize(options, &delegate_);
    states_->ApplySetting(setting_);
    converted_->SetMaxStatesPerVertex(setting_.max_states_per_vertex());
    candidates_->ApplySetting(setting_);
    return true;
  }

  // One keystroke: the key's scored inputs as one new vertex, decoded (input type 0 is a key
  // press, the type the correction model corrects). The new last vertex, or
  // -1 when the input is full or empty.
  int Append(const std::vector<ScoredInput>& inputs, int32_t input_type = 0) {
    const int last = LastInputVertex();
    if (tokens_ == nullptr || last >= setting_.max_input_length() || inputs.empty()) return -1;
    Truncate(last + 1);
    const int v = input_.Append(inputs, input_type);
    token_to_end_.Truncate(v);
    const int from = tokens_->Decode(v);
    if (!DefersStateDecoding(setting_)) DecodeStates(from);
    return v;
  }

  // Drops every vertex from `v` on (at least vertex 0 stays).
  void Truncate(int v) {
    if (tokens_ == nullptr) return;
    v = std::max(0, std::min(v, 0x7fff));
    input_.Truncate(v);
    separators_.Truncate(v);
    token_to_end_.Truncate(v);
    tokens_->Truncate(v);
    states_->Truncate(v);
    state_from_start_.Truncate(v);
    state_to_end_.Truncate(v);
    viterbi_.Truncate(v);
    selections_->Truncate(v);
    candidates_->Clear();
    filter_->ClearCache();
    converted_->Truncate(v);
    pending_viterbi_ = std::min(pending_viterbi_, v);
  }

  // Empties the road.
  void Reset() { Truncate(0); }

  // Types `text` key by key, one input per key (score 0). The last vertex, or -1.
  int Type(const std::string& text) {
    int v = -1;
    for (char c : text) {
      v = Append({{std::string(1, c), 0.0f}});
      if (v < 0) return -1;
    }
    return v;
  }

  // Fills the candidate list over `range` of the decoded states, as the engine does after its
  // Viterbi decode. False when the road has no decoders or the list refuses the range.
  bool Fill(const VertexRange& range) { return candidates_ != nullptr && candidates_->Fill(range); }

  int LastInputVertex() const {
    const int n = input_.lattice().GetVertexCount();
    return n == 0 ? 0 : n - 1;
  }
  int LastStateVertex() const {
    const int n = states_->state_lattice().GetVertexCount();
    return n == 0 ? 0 : n - 1;
  }
  // The earliest vertex the last keystroke's completion run reported (0x7fff for none).
  int earliest_updated() const { return earliest_updated_; }

  const proto::DecoderSetting& setting() const { return setting_; }
  const InputDecoder& input_decoder() const { return input_; }
  TokenDecoderBase* token_decoder() { return tokens_.get(); }
  StateDecoder* state_decoder() { return states_.get(); }
  const StateLattice& state_lattice() const { return states_->state_lattice(); }
  ViterbiDecoder<DecodingState>* viterbi() { return &viterbi_; }
  TokenBuilder* token_builder() { return token_builder_.get(); }
  CandidateList* candidate_list() { return candidates_.get(); }
  SelectedTokenRecorder* selections() { return selections_.get(); }
  SeparatorManager* separators() { return &separators_; }
  TokenDictionaryManager* main_tokens() { return &main_tokens_; }
  TokenDictionaryManager* corrector_tokens() { return &corrector_tokens_; }
  GenerationModel* main_model() { return &main_model_; }
  GenerationModel* prediction_model() { return &prediction_model_; }
  LatticeBestPathFromStartRecorder* state_from_start() { return &state_from_start_; }
  LatticeBestPathToEndRecorder* state_to_end() { return &state_to_end_; }
  LatticeBestPathToEndRecorder* token_to_end() { return &token_to_end_; }

 private:
  void DecodeStates(int from) {
    state_from_start_.Truncate(from);
    state_to_end_.Truncate(from);
    states_->Decode(from);
    RunViterbi(from);
    earliest_updated_ = StateDecoder::kNoVertex;
    states_->GetEarliestUpdatedVertex(from, &earliest_updated_);
    if (earliest_updated_ != StateDecoder::kNoVertex) RunViterbi(earliest_updated_);
  }

  // The word states of the vertices from min(v, pending) (at least 1) to the last state vertex
  // as Viterbi paths, then the decode up to it.
  void RunViterbi(int v) {
    if (setting_.viterbi_limit() <= 0) return;
    const int c = LastStateVertex();
    int b = std::min(v, pending_viterbi_);
    if (b <= 0) b = 1;
    pending_viterbi_ = c + 1;
    if (c < b) return;
    viterbi_.Truncate(b);
    const StateLattice& lattice = states_->state_lattice();
    const int per_vertex = BestStatesPerVertex(setting_);
    for (int t = b; t <= c && t < lattice.GetVertexCount(); ++t) {
      int added = 0;
      for (int i = 0; i < lattice.GetEdgeCount(t) && added < per_vertex; ++i) {
        const DecodingState& state = lattice.GetEdge(t, i);
        if ((state.flags & DecodingState::kWordStateFlag) == 0) continue;
        viterbi_.AddPath(state.start_vertex, state.end_vertex, &state);
        ++added;
      }
    }
    viterbi_.Decode(c);
  }

  SettingManagerInterface* const setting_manager_;
  const std::string setting_id_;
  const std::string user_id_;
  proto::DecoderSetting setting_;
  TokenDictionaryManager main_tokens_;
  TokenDictionaryManager corrector_tokens_;
  GenerationModel main_model_;
  GenerationModel prediction_model_;
  SeparatorManager separators_;
  InputDecoder input_;
  LatticeBestPathToEndRecorder token_to_end_;
  LatticeBestPathToEndRecorder second_token_to_end_;
  LatticeBestPathFromStartRecorder state_from_start_;
  LatticeBestPathToEndRecorder state_to_end_;
  NGramViterbiDecoderDelegate delegate_;
  ViterbiDecoder<DecodingState> viterbi_;
  std::unique_ptr<TokenDecoderBase> tokens_;
  std::unique_ptr<SelectedTokenRecorder> selections_;
  std::unique_ptr<StateDecoder> states_;
  std::unique_ptr<TokenBuilder> token_builder_;
  std::unique_ptr<ConvertedStateRecorder> converted_;
  std::unique_ptr<StateCompatibleFilter> filter_;
  std::unique_ptr<SegmentBuilder> segments_;
  std::unique_ptr<CandidateList> candidates_;
  int pending_viterbi_ = 1;
  int earliest_updated_ = StateDecoder::kNoVertex;
};

}  // namespace road_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_DECODING_ROAD_TESTING_H_
