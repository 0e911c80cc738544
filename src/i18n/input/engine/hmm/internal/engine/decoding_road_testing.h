// Test support: the decoding road. DecodingRoad drives the input engine's own DecodingPipeline
// (the decoders, the recorders and the Viterbi search over the word states) over data and
// settings read through a real DataManager and SettingManager, key by key as the engine does:
//
//   1. Append the key's scored inputs to the input lattice (vertex v);
//   2. decode the tokens from v, which answers the vertex t from which the token lattice
//      changed;
//   3. decode the states from t: the Viterbi search over the word states from t to the last
//      state vertex, then again from the state decoder's earliest updated vertex (the
//      completion run) when there is one.
//
// Beside the pipeline it owns the data the pipeline reads and the engine's candidate list over
// the state lattice, filled on request by Fill; it has no composition and converts nothing.
//
// The decoder setting is the scheme's type 28 (DecoderSetting). The token decoder's class name
// comes from its token_decoder_setting: an unknown name logs one ERROR line and leaves the road
// without decoders (Init answers false).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_DECODING_ROAD_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_DECODING_ROAD_TESTING_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/engine/candidate_list.h"
#include "i18n/input/engine/hmm/internal/engine/decoding_pipeline.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_expander_manager.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"

// The correction models a setting may name register from their headers: a benchmark links only
// the objects it references.
#include "i18n/input/engine/hmm/internal/corrector/korean_correction_model.h"
#include "i18n/input/engine/hmm/internal/corrector/latin_correction_model.h"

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
        expanders_(data_manager, setting_manager, setting_id, user_id),
        main_model_(data_manager, setting_manager, setting_id, user_id, kDictionarySettingType),
        prediction_model_(data_manager, setting_manager, setting_id, user_id,
                          kSecondaryDictionarySettingType),
        pipeline_(&setting_) {}
  DecodingRoad(const DecodingRoad&) = delete;
  DecodingRoad& operator=(const DecodingRoad&) = delete;

  // Reads the data and the decoder setting, makes the components and configures them. The state
  // decoder walks `main` and `prediction` when given (a benchmark's recording wrappers of
  // main_model() and prediction_model()), else the road's own generation models. False, with one
  // ERROR line, when the setting is missing or unreadable or names an unknown token decoder.
  bool Init(GenerationModelInterface* main = nullptr,
            GenerationModelInterface* prediction = nullptr) {
    main_tokens_.RefreshData();
    corrector_tokens_.RefreshData();
    expanders_.RefreshData();
    main_model_.RefreshData();
    prediction_model_.RefreshData();
    RefPtr<std::string> holder(setting_manager_->Get(setting_id_, user_id_, kDecoderSettingType));
    if (holder == nullptr) {
      LOG(ERROR) << "No decoder setting for the road";
      return false;
    }
    if (!setting_.ParseFromString(*holder.object())) {
      LOG(ERROR) << "Unreadable decoder setting for the road";
      return false;
    }
    DecodingPipeline::Data data;
    data.main_tokens = &main_tokens_;
    data.corrector_tokens = &corrector_tokens_;
    data.expanders = &expanders_;
    data.main_model = main != nullptr ? main : &main_model_;
    data.prediction_model = prediction != nullptr ? prediction : &prediction_model_;
    // The list borrows the components that Create makes anew.
    candidates_.reset();
    if (!pipeline_.Create(data)) return false;
    candidates_.reset(new CandidateList(&pipeline_.state_decoder()->state_lattice(),
                                        pipeline_.state_to_end(),
                                        pipeline_.state_compatible_filter(), pipeline_.viterbi(),
                                        pipeline_.token_builder(), pipeline_.segment_builder()));
    pipeline_.Configure();
    candidates_->ApplySetting(setting_);
    return true;
  }

  // One keystroke: the key's scored inputs as one new vertex, decoded (input type 0 is a key
  // press, the type the correction model corrects). The new last vertex, or -1 when the input
  // is full or empty.
  int Append(const std::vector<ScoredInput>& inputs, int32_t input_type = 0) {
    if (!pipeline_.created() || pipeline_.LastInputVertex() >= setting_.max_input_length() ||
        inputs.empty()) {
      return -1;
    }
    candidates_->Clear();
    const int v = pipeline_.input_decoder()->Append(inputs, input_type);
    const int from = pipeline_.DecodeTokens(v);
    if (!DefersStateDecoding(setting_)) earliest_updated_ = pipeline_.DecodeStates(from, nullptr);
    return v;
  }

  // Drops every vertex from `v` on (at least vertex 0 stays).
  void Truncate(int v) {
    if (!pipeline_.created()) return;
    candidates_->Clear();
    pipeline_.LowerPendingViterbiVertex(pipeline_.Truncate(v));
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

  // The earliest vertex the last keystroke's completion run reported (0x7fff for none).
  int earliest_updated() const { return earliest_updated_; }

  const proto::DecoderSetting& setting() const { return setting_; }
  DecodingPipeline* pipeline() { return &pipeline_; }
  TokenDecoderBase* token_decoder() { return pipeline_.token_decoder(); }
  const StateLattice& state_lattice() const { return pipeline_.state_decoder()->state_lattice(); }
  CandidateList* candidate_list() { return candidates_.get(); }
  GenerationModel* main_model() { return &main_model_; }
  GenerationModel* prediction_model() { return &prediction_model_; }

 private:
  SettingManagerInterface* const setting_manager_;
  const std::string setting_id_;
  const std::string user_id_;
  proto::DecoderSetting setting_;
  TokenDictionaryManager main_tokens_;
  TokenDictionaryManager corrector_tokens_;
  TokenExpanderManager expanders_;
  GenerationModel main_model_;
  GenerationModel prediction_model_;
  DecodingPipeline pipeline_;
  std::unique_ptr<CandidateList> candidates_;
  int earliest_updated_ = StateDecoder::kNoVertex;
};

}  // namespace road_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_DECODING_ROAD_TESTING_H_
