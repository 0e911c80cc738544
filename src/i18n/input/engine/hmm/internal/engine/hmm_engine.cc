#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"

#include <algorithm>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/decoder/bfs_token_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// The setting types the engine subscribes to, in subscription order.
constexpr int32_t kSubscribedTypes[] = {
    kDecoderSettingType,
    kLanguageModelIdsSettingType,
    kTwiddlerIdsSettingType,
    kExtraDataIdsSettingType,
    kPredictionLanguageModelIdsSettingType,
    kEmojiDictionaryIdsSettingType,
};
constexpr int kSubscribedTypeCount = sizeof(kSubscribedTypes) / sizeof(kSubscribedTypes[0]);

// The state decoder type of the confident-input decoder.
constexpr int32_t kConfidentStateType = 7;
constexpr int kNoEnd = -1;
const VertexRange kNoRange(-1, -1);

// Takes the getter's reference on `holder`, hands the new object to its users, then gives back
// the old reference (so no user ever holds an object whose last reference is gone).
template <typename T, typename Users>
void ReplaceHeld(RefPtr<T>* held, RefHolder<T>* holder, Users users) {
  RefPtr<T> old(std::move(*held));
  held->reset(holder);
  users(held->object());
}

}  // namespace

HmmEngine::HmmEngine(const std::string& setting_id, const std::string& user_id,
                     DataManager* data_manager, SettingManagerInterface* setting_manager)
    : setting_id_(setting_id),
      data_manager_(data_manager),
      setting_manager_(setting_manager),
      setting_client_(setting_manager, setting_id, user_id, kSubscribedTypes, kSubscribedTypeCount,
                      this),
      main_token_dictionary_manager_(data_manager, setting_manager, setting_id, user_id, false),
      prediction_token_dictionary_manager_(data_manager, setting_manager, setting_id, user_id,
                                           true),
      token_expander_manager_(data_manager, setting_manager, setting_id, user_id),
      main_generation_model_(data_manager, setting_manager, setting_id, user_id,
                             kDictionarySettingType),
      prediction_generation_model_(data_manager, setting_manager, setting_id, user_id,
                                   kSecondaryDictionarySettingType),
      prediction_candidate_list_(new PredictionCandidateList(&input_decoder_.lattice(), &viterbi_,
                                                             &prediction_generation_model_,
                                                             &separators_, &state_from_start_)) {}

HmmEngine::~HmmEngine() {
  // The composition tells the first-token score provider that its tokens are gone.
  if (composition_manager_ != nullptr) composition_manager_->Clear();
}

// ---------------------------------------------------------------------------------------------
// Settings.

void HmmEngine::OnSettingChanged(int32_t type, const std::string& value) {
  switch (type) {
    case kDecoderSettingType:
      ApplyDecoderSetting(value);
      break;
    case kLanguageModelIdsSettingType:
      ApplyLanguageModelSetting(value);
      break;
    case kTwiddlerIdsSettingType:
      ApplyTwiddlerSetting(value);
      break;
    case kPredictionLanguageModelIdsSettingType:
      ApplyPredictionLanguageModelSetting(value);
      break;
    case kEmojiDictionaryIdsSettingType:
      ApplyEmojiDictionarySetting(value);
      break;
    default:
      break;
  }
}

void HmmEngine::ApplyDecoderSetting(const std::string& value) {
  proto::DecoderSetting parsed;
  if (!parsed.ParseFromString(value)) {
    LOG(ERROR) << "Parse decoder setting failed.";
    return;
  }
  // Reconfiguring empties the component lattices: the engine's own view of the input goes too.
  if (initialized_) TruncateTo(0);
  decoder_setting_.Swap(&parsed);
  if (!initialized_) CreateComponents();
  if (decoder_setting_.decoder_enabled() && token_decoder_ != nullptr) ConfigureComponents();
  if (token_candidate_list_ != nullptr) {
    token_candidate_list_->SetExcludedLanguages(
        std::vector<int32_t>(decoder_setting_.token_candidate_filter_values().begin(),
                             decoder_setting_.token_candidate_filter_values().end()));
  }
  if (candidate_list_ != nullptr) {
    candidate_list_->ClearSeparatorRules();
    for (const proto::CandidateSeparatorRule& rule : decoder_setting_.candidate_separator_rule()) {
      candidate_list_->SetSeparatorRule(rule.rule_key(), rule.separator());
    }
  }
}

void HmmEngine::DestroyComponents() {
  // In the reverse order of their creation; the composition first lets go of its tokens.
  if (composition_manager_ != nullptr) composition_manager_->Clear();
  composition_manager_.reset();
  token_candidate_list_.reset();
  token_string_provider_.reset();
  candidate_list_.reset();
  handed_candidate_tokens_.clear();
  state_compatible_filter_.reset();
  segment_builder_.reset();
  token_builder_.reset();
  converted_state_recorder_.reset();
  state_decoder_.reset();
  selected_token_recorder_.reset();
  token_decoder_.reset();
}

void HmmEngine::CreateComponents() {
  DestroyComponents();
  const proto::TokenDecoderSetting& token_setting = decoder_setting_.token_decoder_setting();
  const std::string& class_name = token_setting.class_name();
  if (!Registerer<TokenDecoderBase>::HasName(class_name)) {
    LOG(ERROR) << "Unknown token decoder class \"" << ClassNameForLog(class_name)
               << "\": the engine has no decoding components.";
    return;
  }
  token_decoder_.reset(Registerer<TokenDecoderBase>::CreateByName(
      class_name, input_decoder_.lattice(), static_cast<const SeparatorManager&>(separators_),
      &token_to_end_, &second_token_to_end_, token_setting));
  if (token_decoder_ == nullptr) {
    LOG(ERROR) << "Creating token decoder \"" << class_name << "\" failed.";
    return;
  }
  const TokenLattice* token_lattice = &token_decoder_->token_lattice();
  selected_token_recorder_.reset(new SelectedTokenRecorder(token_lattice));
  state_decoder_.reset(new StateDecoder(token_lattice, &main_generation_model_,
                                        &prediction_generation_model_, &separators_, &viterbi_,
                                        selected_token_recorder_.get(), &state_from_start_,
                                        &state_to_end_, &second_token_to_end_));
  const StateLattice* state_lattice = &state_decoder_->state_lattice();
  converted_state_recorder_.reset(new ConvertedStateRecorder(state_lattice));
  token_builder_.reset(new TokenBuilder(
      &input_decoder_.lattice(), token_lattice, token_decoder_.get(), state_decoder_.get(),
      selected_token_recorder_.get(), &main_token_dictionary_manager_));
  state_decoder_->set_token_builder(token_builder_.get());
  segment_builder_.reset(new SegmentBuilder(converted_state_recorder_.get(), token_builder_.get()));
  state_compatible_filter_.reset(new StateCompatibleFilter(converted_state_recorder_.get()));
  candidate_list_.reset(new CandidateList(state_lattice, &state_to_end_,
                                          state_compatible_filter_.get(), &viterbi_,
                                          token_builder_.get(), segment_builder_.get()));
  token_string_provider_.reset(new TokenStringProvider(token_decoder_.get()));
  token_candidate_list_.reset(new TokenCandidateList(token_lattice, token_decoder_.get(),
                                                     token_string_provider_.get(), &token_to_end_,
                                                     &first_token_score_provider_));
  composition_manager_.reset(new CompositionManager(
      &input_decoder_.lattice(), state_lattice, &viterbi_, converted_state_recorder_.get(),
      segment_builder_.get(), &first_token_score_provider_));
  token_decoder_->SetSelectedTokenRecorder(selected_token_recorder_.get());

  // Components made anew keep the data the engine already holds.
  token_decoder_->SetTokenDictionary(&main_token_dictionary_manager_);
  token_decoder_->SetCorrectorTokenDictionary(&prediction_token_dictionary_manager_);
  token_decoder_->SetTokenExpanderManager(&token_expander_manager_);
  state_decoder_->SetTokenDictionary(&main_token_dictionary_manager_);
  candidate_list_->SetTwiddler(twiddler_.object());
  candidate_list_->SetEmojiDictionary(emoji_dictionary_.object());
}

void HmmEngine::ConfigureComponents() {
  const proto::DecoderSetting& s = decoder_setting_;
  input_decoder_.ApplySetting(s);
  token_to_end_.SetMaxEdgesPerVertex(s.max_token_edges_per_vertex());
  second_token_to_end_.SetMaxEdgesPerVertex(s.max_token_edges_per_vertex());
  token_decoder_->ApplySetting(s);
  state_to_end_.SetMaxEdgesPerVertex(s.max_states_per_vertex());
  ngram_delegate_.ApplySetting(s);
  ViterbiDecoder<DecodingState>::Options options;
  options.max_vertex = s.max_input_length();
  options.paths_per_group = s.viterbi_limit();
  options.transition_offset = WordScoreOffset(s);
  options.beam = ViterbiBeam(s);
  options.keep_minimum = ViterbiKeepsMinimum(s);
  viterbi_.Initialize(options, &ngram_delegate_);
  state_decoder_->ApplySetting(s);
  converted_state_recorder_->SetMaxStatesPerVertex(s.max_states_per_vertex());
  candidate_list_->ApplySetting(s);
  prediction_candidate_list_->ApplySetting(s);
  initialized_ = true;
}

std::string HmmEngine::FirstDataId(const std::string& value, const char* parse_error) {
  std::vector<std::string> ids;
  if (!ParseDataIdList(value, &ids)) LOG(ERROR) << parse_error;
  return ids.empty() ? std::string() : ids.front();
}

void HmmEngine::ApplyLanguageModelSetting(const std::string& value) {
  if (decoder_setting_.viterbi_limit() <= 0) return;
  const std::string id = FirstDataId(value, "Parsing language model setting failed.");
  ReplaceHeld(&language_model_, id.empty() ? nullptr : data_manager_->GetLanguageModel(id),
              [this](LanguageModelReaderBase* model) {
                ngram_delegate_.SetLanguageModel(model);
                viterbi_.Refresh();
              });
}

void HmmEngine::ApplyTwiddlerSetting(const std::string& value) {
  const std::string id = FirstDataId(value, "Parsing twiddler setting failed.");
  ReplaceHeld(&twiddler_, id.empty() ? nullptr : data_manager_->GetTwiddler(id),
              [this](Twiddler* twiddler) {
                if (candidate_list_ != nullptr) candidate_list_->SetTwiddler(twiddler);
              });
}

void HmmEngine::ApplyPredictionLanguageModelSetting(const std::string& value) {
  const std::string id = FirstDataId(value, "Parsing prediction language model setting failed.");
  ReplaceHeld(&prediction_language_model_,
              id.empty() ? nullptr : data_manager_->GetLanguageModel(id),
              [this](LanguageModelReaderBase* model) {
                prediction_candidate_list_->SetLanguageModel(model);
              });
}

void HmmEngine::ApplyEmojiDictionarySetting(const std::string& value) {
  const std::string id = FirstDataId(value, "Parsing emoji dictionary setting failed.");
  ReplaceHeld(&emoji_dictionary_, id.empty() ? nullptr : data_manager_->GetDictionary(id),
              [this](DictionaryInterface* dictionary) {
                if (candidate_list_ != nullptr) candidate_list_->SetEmojiDictionary(dictionary);
                prediction_candidate_list_->SetEmojiDictionary(dictionary);
              });
}

void HmmEngine::RefreshData() {
  Reset();
  setting_client_.Refresh();
  if (!initialized_) {
    LOG(ERROR) << "Engine not initialized. Check whether decoder settings are specified "
                  "completely.";
    return;
  }
  if (main_token_dictionary_manager_.RefreshData()) {
    token_decoder_->SetTokenDictionary(&main_token_dictionary_manager_);
    state_decoder_->SetTokenDictionary(&main_token_dictionary_manager_);
  }
  if (prediction_token_dictionary_manager_.RefreshData()) {
    token_decoder_->SetCorrectorTokenDictionary(&prediction_token_dictionary_manager_);
  }
  if (decoder_setting_.viterbi_limit() > 0 && language_model_.IsNullOrStale()) {
    const std::string* value = setting_client_.GetSetting(kLanguageModelIdsSettingType);
    if (value != nullptr) {
      ApplyLanguageModelSetting(*value);
    } else {
      LOG(ERROR) << "Unable to get language model data setting";
    }
  }
  if (prediction_language_model_.IsNullOrStale()) {
    const std::string* value = setting_client_.GetSetting(kPredictionLanguageModelIdsSettingType);
    if (value != nullptr) ApplyPredictionLanguageModelSetting(*value);
  }
  if (twiddler_.IsNullOrStale()) {
    const std::string* value = setting_client_.GetSetting(kTwiddlerIdsSettingType);
    if (value != nullptr) ApplyTwiddlerSetting(*value);
  }
  token_expander_manager_.RefreshData();
  token_decoder_->SetTokenExpanderManager(&token_expander_manager_);
  main_generation_model_.RefreshData();
  prediction_generation_model_.RefreshData();
  state_decoder_->SetGenerationModel(&main_generation_model_);
  candidate_list_->ClearDataSourceLimits();
  for (const proto::CandidateLimitByDataSource& limit :
       decoder_setting_.candidate_limit_by_data_source()) {
    const int index = main_generation_model_.GetDictionaryIndex(limit.data_id());
    if (index >= 0) candidate_list_->SetDataSourceLimit(index, limit.max_candidates());
  }
}

void HmmEngine::ResetUserId(const std::string& user_id) {
  token_expander_manager_.ResetUserId(user_id);
  main_generation_model_.ResetUserId(user_id);
  prediction_generation_model_.ResetUserId(user_id);
  setting_client_.SetUserId(user_id);
  RefreshData();
}

// ---------------------------------------------------------------------------------------------
// Lattice ends and ranges.

int HmmEngine::LastInputVertex() const { return input_decoder_.lattice().GetLastVertex(); }

int HmmEngine::LastTokenVertex() const {
  return token_decoder_ != nullptr ? token_decoder_->token_lattice().GetLastVertex() : 0;
}

int HmmEngine::LastStateVertex() const {
  return state_decoder_ != nullptr ? state_decoder_->state_lattice().GetLastVertex() : 0;
}

bool HmmEngine::IsValidRange(const VertexRange& range) const {
  return 0 <= range.first && range.first <= range.second && range.second <= LastInputVertex();
}

VertexRange HmmEngine::Resolve(const VertexRange& range, int last) {
  return VertexRange(range.first == kLastVertex ? last : range.first,
                     range.second == kLastVertex ? last : range.second);
}

bool HmmEngine::HasKeptStateAt(int vertex) const {
  return state_decoder_->state_lattice().GetEdgeCount(vertex) > 0;
}

// ---------------------------------------------------------------------------------------------
// Driver steps.

void HmmEngine::ClearCandidates() {
  candidate_list_->Clear();
  handed_candidate_tokens_.clear();
}

void HmmEngine::OnInputChanged() {
  // Candidates hold input edges, token edges and states that the change may move or drop.
  ClearCandidates();
  token_candidate_list_->Clear();
}

std::vector<HmmEngine::ConvertedMark> HmmEngine::SnapshotConversion() const {
  std::vector<ConvertedMark> marks;
  const int converted_end = converted_state_recorder_->GetConvertedRange().second;
  std::vector<const DecodingState*> states;
  for (int t = 1; t <= converted_end; ++t) {
    states.clear();
    converted_state_recorder_->GetConvertedStatesAt(t, &states);
    for (const DecodingState* state : states) {
      marks.push_back({state, state->entry_id, state->start_vertex, t});
    }
  }
  return marks;
}

void HmmEngine::DropChangedConversion(const std::vector<ConvertedMark>& marks) {
  const StateLattice& lattice = state_decoder_->state_lattice();
  for (const ConvertedMark& mark : marks) {
    bool live = false;
    if (mark.end < lattice.GetVertexCount()) {
      for (int i = 0, n = lattice.GetEdgeCount(mark.end); i < n && !live; ++i) {
        live = &lattice.GetEdge(mark.end, i) == mark.state;
      }
    }
    if (live && mark.state->entry_id == mark.entry_id) continue;
    // Keeps the conversion up to the changed state's start, as it stood before that state.
    converted_state_recorder_->Truncate(mark.start + 1);
    return;
  }
}

void HmmEngine::PruneBulkInput() {
  const int last = LastInputVertex();
  if (pending_bulk_start_ == -1 || pending_bulk_start_ >= last) return;
  input_decoder_.ResetBulkInput();
  const VertexRange range(pending_bulk_start_, last);
  const std::vector<ConvertedMark> conversion = SnapshotConversion();
  // A lattice not decoded up to the range's end (decoding suspended or deferred) holds nothing
  // to prune there: the input is pruned all the same, so that it does not depend on when the
  // decoding ran.
  const bool states_pruned =
      state_decoder_->PruneDisconnectedStates(range) || LastStateVertex() < range.second;
  DropChangedConversion(conversion);
  if (states_pruned &&
      (token_decoder_->PruneDisconnectedTokens(range) || LastTokenVertex() < range.second)) {
    input_decoder_.PruneDisconnectedEdges(range);
  }
  pending_bulk_start_ = -1;
}

void HmmEngine::RedecodeTokens(int vertex) {
  OnInputChanged();
  token_to_end_.Truncate(vertex);
  const int changed = token_decoder_->Decode(vertex);
  if (!DefersStateDecoding(decoder_setting_)) RedecodeStates(changed);
}

void HmmEngine::RedecodeStates(int vertex) {
  ClearCandidates();
  state_from_start_.Truncate(vertex);
  state_to_end_.Truncate(vertex);
  const std::vector<ConvertedMark> conversion = SnapshotConversion();
  state_decoder_->Decode(vertex);
  DropChangedConversion(conversion);
  UpdateComposition(vertex);
  int earliest = kLastVertex;
  state_decoder_->GetEarliestUpdatedVertex(vertex, &earliest);
  if (earliest != kLastVertex) UpdateComposition(earliest);
}

void HmmEngine::UpdateComposition(int vertex) {
  const int last_state = LastStateVertex();
  if (decoder_setting_.viterbi_limit() > 0) {
    const int from = std::min(vertex, pending_viterbi_vertex_);
    RunViterbi(from != 0 ? from : 1, last_state);
    pending_viterbi_vertex_ = last_state + 1;
  }
  ComposeAt(last_state);
  pending_state_vertex_ = LastInputVertex() + 1;
}

bool HmmEngine::ComposeAt(int vertex) {
  if (ComposesConfidentState(decoder_setting_)) {
    const StateLattice& states = state_decoder_->state_lattice();
    const int count = states.GetEdgeCount(vertex);
    for (int i = 0; i < count; ++i) {
      const DecodingState& state = states.GetEdge(vertex, i);
      if (state.provider == nullptr || state.provider->GetStateType(state) != kConfidentStateType) {
        continue;
      }
      if (state_compatible_filter_->IsCompatible(state)) {
        return composition_manager_->ShowState(state);
      }
      break;
    }
  }
  return composition_manager_->Update();
}

void HmmEngine::RunViterbi(int from, int to) {
  if (to < from || LastStateVertex() < from) return;
  viterbi_.Truncate(from);
  const int converted_end = converted_state_recorder_->GetConvertedRange().second;
  std::vector<const DecodingState*> converted;
  for (int t = from; t <= converted_end; ++t) {
    converted.clear();
    converted_state_recorder_->GetConvertedStatesAt(t, &converted);
    for (const DecodingState* state : converted) {
      if ((state->flags & DecodingState::kWordStateFlag) == 0) continue;
      viterbi_.AddPath(state->start_vertex, state->end_vertex, state);
    }
  }
  const StateLattice& states = state_decoder_->state_lattice();
  const int per_vertex = BestStatesPerVertex(decoder_setting_);
  const bool take_compatible = decoder_setting_.candidate_start_filter_enabled();
  for (int t = std::max(from, converted_end + 1); t <= to && t < states.GetVertexCount(); ++t) {
    const int count = states.GetEdgeCount(t);
    int added = 0;
    for (int i = 0; i < count && added < per_vertex; ++i) {
      const DecodingState& state = states.GetEdge(t, i);
      if ((state.flags & DecodingState::kWordStateFlag) == 0) continue;
      if (state.start_vertex < converted_end &&
          !(take_compatible && state_compatible_filter_->IsCompatible(state))) {
        continue;
      }
      viterbi_.AddPath(state.start_vertex, state.end_vertex, &state);
      ++added;
    }
  }
  viterbi_.Decode(to);
}

void HmmEngine::TruncateTo(int vertex) {
  pending_bulk_start_ = -1;
  prediction_candidate_list_->Clear();
  composition_manager_->Clear();
  vertex = std::min(std::max(vertex, 0), static_cast<int>(kLastVertex));
  input_decoder_.Truncate(vertex);
  separators_.Truncate(vertex);
  token_to_end_.Truncate(vertex);
  token_decoder_->Truncate(vertex);
  const std::vector<ConvertedMark> conversion = SnapshotConversion();
  state_decoder_->Truncate(vertex);
  DropChangedConversion(conversion);
  state_from_start_.Truncate(vertex);
  state_to_end_.Truncate(vertex);
  viterbi_.Truncate(vertex);
  ClearCandidates();
  token_candidate_list_->Clear();
  state_compatible_filter_->ClearCache();
  converted_state_recorder_->Truncate(vertex);
  selected_token_recorder_->Truncate(vertex);
  if (pending_state_vertex_ > vertex) pending_state_vertex_ = vertex;
  if (pending_viterbi_vertex_ > pending_state_vertex_) {
    pending_viterbi_vertex_ = pending_state_vertex_;
  }
}

void HmmEngine::LowerPendingStateVertex(int vertex) {
  if (vertex < pending_state_vertex_ || pending_state_vertex_ == 0) pending_state_vertex_ = vertex;
}

void HmmEngine::RedecodeAfterTokenSelection(int vertex) {
  if (decoder_setting_.least_initial_filter_enabled()) {
    if (!decoding_suspended_) RedecodeTokens(vertex);
  } else {
    RedecodeStates(vertex);
  }
}

// ---------------------------------------------------------------------------------------------
// Input operations.

int HmmEngine::Append(const std::vector<ScoredInput>& inputs, int input_type) {
  if (!initialized_) return -1;
  if (LastInputVertex() >= decoder_setting_.max_input_length() || inputs.empty()) return -1;
  PruneBulkInput();
  const int vertex = input_decoder_.Append(inputs, input_type);
  if (pending_state_vertex_ == 0) pending_state_vertex_ = vertex;
  if (decoding_suspended_) {
    OnInputChanged();
  } else {
    RedecodeTokens(vertex);
  }
  return vertex;
}

VertexRange HmmEngine::BulkInput(const std::vector<gesture::SourceTokenSequence>& results,
                                 const VertexRange& range) {
  if (!initialized_) return kNoRange;
  if (LastInputVertex() >= decoder_setting_.max_input_length() || results.empty()) {
    return kNoRange;
  }
  VertexRange resolved = Resolve(range, LastInputVertex());
  if (resolved.first != pending_bulk_start_) PruneBulkInput();
  int changed = 0;
  if (!input_decoder_.BulkInput(results, &resolved, &changed)) return kNoRange;
  // The rebuilt part must be decoded again also when decoding is deferred or suspended.
  LowerPendingStateVertex(changed);
  if (decoding_suspended_) {
    OnInputChanged();
  } else {
    RedecodeTokens(changed);
  }
  pending_bulk_start_ = resolved.first;
  return VertexRange(resolved.first, LastInputVertex());
}

int HmmEngine::AddInputEdge(int start_vertex, int end_vertex, const ScoredInput& input,
                            int input_type) {
  if (!initialized_) return -1;
  const int vertex = input_decoder_.AddInputEdge(start_vertex, end_vertex, input, input_type);
  if (vertex == -1) return -1;
  PruneBulkInput();
  LowerPendingStateVertex(vertex);
  if (decoding_suspended_) {
    OnInputChanged();
  } else {
    RedecodeTokens(vertex);
  }
  return vertex;
}

bool HmmEngine::AddSeparator(int vertex) { return SetSeparator(vertex, 1); }

bool HmmEngine::RemoveSeparator(int vertex) { return SetSeparator(vertex, 0); }

bool HmmEngine::HasSeparator(int vertex) {
  if (!initialized_) return false;
  if (vertex == kLastVertex) vertex = LastInputVertex();
  if (vertex < 0 || vertex > LastInputVertex() || vertex >= separators_.size()) return false;
  return separators_.GetSeparator(vertex) == 1;
}

bool HmmEngine::SetSeparator(int vertex, int8_t mark) {
  if (!initialized_) return false;
  if (vertex == kLastVertex) vertex = LastInputVertex();
  if (vertex < 0 || vertex > LastInputVertex()) return false;
  if (separators_.GetSeparator(vertex) == mark) return true;
  PruneBulkInput();
  separators_.SetSeparator(vertex, mark);
  if (decoding_suspended_) {
    // Resuming decodes from the pending vertex: the tokens after the mark must be among them.
    if (vertex + 1 <= LastInputVertex()) LowerPendingStateVertex(vertex + 1);
  } else {
    RedecodeTokens(vertex + 1);
  }
  return true;
}

int8_t HmmEngine::GetSeparator(int vertex) {
  if (!initialized_) return 0;
  if (vertex == kLastVertex) vertex = LastInputVertex();
  return separators_.GetSeparator(vertex);
}

bool HmmEngine::Delete(const VertexRange& range) {
  if (!initialized_) return false;
  const int last = LastInputVertex();
  const VertexRange r = Resolve(range, last);
  if (!IsValidRange(r) || r.second != last) return false;
  TruncateTo(r.first + 1);
  if (!UseViterbiHistories(decoder_setting_)) {
    const bool no_states = state_decoder_->state_lattice().GetVertexCount() == 0;
    if ((no_states && r.first == 0) || (r.first <= LastStateVertex() && !HasKeptStateAt(r.first))) {
      RedecodeStates(r.first);
    }
  }
  if (DefersStateDecoding(decoder_setting_)) return true;
  return ComposeAt(LastStateVertex());
}

bool HmmEngine::SelectRange(const VertexRange& range) {
  if (!initialized_) return false;
  if (pending_state_vertex_ <= LastInputVertex()) RedecodeStates(pending_state_vertex_);
  const int last_state = LastStateVertex();
  const bool explicit_end = range.second != kLastVertex;
  const VertexRange r = Resolve(range, last_state);
  if (!IsValidRange(r) || (explicit_end && r.second != last_state)) return false;
  int from = 0;
  if (!converted_state_recorder_->ConvertRange(r, &from)) return false;
  UpdateComposition(from);
  return true;
}

void HmmEngine::Reset() {
  if (!initialized_) return;
  TruncateTo(0);
  main_generation_model_.UpdateUserDictionaryWeights();
  prediction_generation_model_.UpdateUserDictionaryWeights();
  decoding_suspended_ = false;
}

void HmmEngine::SuspendDecoding() {
  if (!initialized_) return;
  decoding_suspended_ = true;
}

void HmmEngine::ResumeDecoding() {
  if (!initialized_) return;
  decoding_suspended_ = false;
  // 0: nothing was fed since the last truncation to vertex 0.
  if (pending_state_vertex_ > 0) RedecodeTokens(pending_state_vertex_);
}

VertexRange HmmEngine::GetDecodingRange() { return VertexRange(0, LastInputVertex()); }

VertexRange HmmEngine::GetConvertedSegmentsRange() {
  if (!initialized_) return VertexRange(0, 0);
  return converted_state_recorder_->GetConvertedRange();
}

// ---------------------------------------------------------------------------------------------
// Live records. Pointers from the host are compared with the records the engine holds before
// anything is read through them.

bool HmmEngine::IsLiveSegment(const Segment* segment) const {
  if (segment == nullptr || !initialized_ || pending_state_vertex_ <= LastInputVertex()) {
    return false;
  }
  for (const Segment& s : composition_manager_->segments()) {
    if (&s == segment) return true;
  }
  return false;
}

template <typename Visit>
bool HmmEngine::ForEachLiveToken(Visit visit) const {
  if (!initialized_) return false;
  if (pending_state_vertex_ > LastInputVertex()) {
    for (const Segment& s : composition_manager_->segments()) {
      for (const SegmentToken& t : s.tokens) {
        if (visit(&t)) return true;
      }
    }
  }
  for (const SegmentToken* t : handed_candidate_tokens_) {
    if (visit(t)) return true;
  }
  return false;
}

bool HmmEngine::IsLiveToken(const SegmentToken* token) const {
  if (token == nullptr) return false;
  return ForEachLiveToken([token](const SegmentToken* t) { return t == token; });
}

bool HmmEngine::IsLiveInputUnit(const InputUnit* unit) const {
  if (unit == nullptr) return false;
  return ForEachLiveToken([unit](const SegmentToken* t) {
    for (const InputUnit& slot : t->input_units) {
      if (&slot == unit) return true;
    }
    return false;
  });
}

bool HmmEngine::IsCandidateIndex(int index) const {
  return initialized_ && index >= 0 && index < candidate_list_->GetCount();
}

// ---------------------------------------------------------------------------------------------
// Segments, tokens and input units.

int HmmEngine::GetSegmentCount() {
  if (!initialized_ || pending_state_vertex_ <= LastInputVertex()) return 0;
  return composition_manager_->GetSegmentCount();
}

const Segment* HmmEngine::GetSegment(int index) {
  if (index < 0 || index >= GetSegmentCount()) return nullptr;
  return composition_manager_->GetSegment(index);
}

bool HmmEngine::IsSegmentConverted(const Segment* segment) {
  return IsLiveSegment(segment) && segment->converted;
}

bool HmmEngine::IsSegmentConvertible(const Segment* segment) {
  return IsLiveSegment(segment) && segment->convertible;
}

bool HmmEngine::IsSegmentTargeted(const Segment* segment) {
  return IsLiveSegment(segment) && segment->targeted;
}

bool HmmEngine::IsSegmentTokenFullyMatched(const Segment* segment) {
  return IsLiveSegment(segment) && segment->IsFullyMatched();
}

VertexRange HmmEngine::GetSegmentRange(const Segment* segment) {
  if (!IsLiveSegment(segment)) return kNoRange;
  return VertexRange(segment->start, segment->end);
}

std::string HmmEngine::GetSegmentConvertedString(const Segment* segment) {
  if (!IsLiveSegment(segment)) return std::string();
  return segment->converted_text;
}

int HmmEngine::GetSegmentTokenCount(const Segment* segment) {
  if (!IsLiveSegment(segment)) return 0;
  return static_cast<int>(segment->tokens.size());
}

const SegmentToken* HmmEngine::GetSegmentToken(const Segment* segment, int index) {
  if (!IsLiveSegment(segment) || index < 0 ||
      static_cast<size_t>(index) >= segment->tokens.size()) {
    return nullptr;
  }
  return &segment->tokens[static_cast<size_t>(index)];
}

bool HmmEngine::IsTokenSelected(const SegmentToken* token) {
  return IsLiveToken(token) && token->selected;
}

VertexRange HmmEngine::GetTokenRange(const SegmentToken* token) {
  if (!IsLiveToken(token)) return kNoRange;
  return VertexRange(token->start_vertex, token->end_vertex);
}

std::string HmmEngine::GetTokenString(const SegmentToken* token) {
  if (!IsLiveToken(token)) return std::string();
  return JoinInputUnitTexts(*token, false);
}

int HmmEngine::GetTokenInputType(const SegmentToken* token) {
  if (!IsLiveToken(token)) return 0;
  return GetFirstInputUnitType(*token);
}

std::string HmmEngine::GetTokenConfidentString(const SegmentToken* token) {
  if (!IsLiveToken(token)) return std::string();
  return JoinInputUnitTexts(*token, true);
}

bool HmmEngine::IsTokenConfident(const SegmentToken* token) {
  return IsLiveToken(token) && token->confident;
}

std::string HmmEngine::GetTokenNormalizedString(const SegmentToken* token) {
  if (!IsLiveToken(token)) return std::string();
  std::string text;
  if (!main_token_dictionary_manager_.GetTokenString(token->source, &text)) return std::string();
  if (main_token_dictionary_manager_.IsUsingReversedToken()) {
    text = ReverseUtf8ByCodepoints(text.data(), static_cast<int>(text.size()));
  }
  return text;
}

int HmmEngine::GetTokenCategory(const SegmentToken* token) {
  if (!IsLiveToken(token) || !token->has_source_token) return -1;
  return static_cast<int>((token->source.id >> 28) & 0x7);
}

int HmmEngine::GetTokenLanguage(const SegmentToken* token) {
  if (!IsLiveToken(token)) return 0;
  return token->source.language;
}

int HmmEngine::GetTokenInputUnitCount(const SegmentToken* token) {
  if (!IsLiveToken(token)) return 0;
  return static_cast<int>(token->input_units.size());
}

const InputUnit* HmmEngine::GetTokenInputUnit(const SegmentToken* token, int index) {
  if (!IsLiveToken(token) || index < 0 || static_cast<size_t>(index) >= token->input_units.size()) {
    return nullptr;
  }
  return &token->input_units[static_cast<size_t>(index)];
}

VertexRange HmmEngine::GetInputUnitRange(const InputUnit* unit) {
  if (!IsLiveInputUnit(unit) || *unit == nullptr) return kNoRange;
  return VertexRange((*unit)->start_vertex, (*unit)->end_vertex);
}

std::string HmmEngine::GetInputUnitString(const InputUnit* unit) {
  if (!IsLiveInputUnit(unit) || *unit == nullptr) return std::string();
  return (*unit)->text;
}

std::string HmmEngine::GetInputUnitConfidentString(const InputUnit* unit) {
  if (!IsLiveInputUnit(unit) || *unit == nullptr) return std::string();
  return (*unit)->confident_text;
}

bool HmmEngine::IsInputUnitConfident(const InputUnit* unit) {
  return IsLiveInputUnit(unit) && *unit != nullptr && (*unit)->is_confident;
}

bool HmmEngine::IsInputUnitEmpty(const InputUnit* unit) {
  if (!IsLiveInputUnit(unit) || *unit == nullptr) return true;
  return (*unit)->text.empty();
}

// ---------------------------------------------------------------------------------------------
// Token candidates.

bool HmmEngine::FillTokenCandidateList(const VertexRange& range) {
  if (!initialized_) return false;
  const int last = LastTokenVertex();
  VertexRange r = Resolve(range, last);
  r.second = std::min(r.second, last);
  if (!IsValidRange(r) || r.first == r.second) return false;
  return token_candidate_list_->Fill(r);
}

int HmmEngine::GetTokenCandidateCount() {
  if (!initialized_) return 0;
  return token_candidate_list_->GetCount();
}

std::string HmmEngine::GetTokenCandidateString(int index) {
  if (index < 0 || index >= GetTokenCandidateCount()) return std::string();
  return token_candidate_list_->GetTokenCandidateString(index);
}

VertexRange HmmEngine::GetTokenCandidateRange(int index) {
  if (index < 0 || index >= GetTokenCandidateCount()) return kNoRange;
  VertexRange range;
  if (!token_candidate_list_->GetTokenCandidate(index, &range, nullptr)) return kNoRange;
  return range;
}

bool HmmEngine::SelectTokenCandidate(int index) {
  if (index < 0 || index >= GetTokenCandidateCount()) return false;
  VertexRange range;
  std::vector<const TokenValue*> targets;
  if (!token_candidate_list_->GetTokenCandidate(index, &range, &targets)) return false;
  // Copies: selecting may not change the list, but re-decoding below clears it.
  std::vector<TokenValue> values;
  values.reserve(targets.size());
  for (const TokenValue* target : targets) values.push_back(*target);
  bool accepted = false;
  for (const TokenValue& value : values) {
    if (selected_token_recorder_->SelectToken(range, value)) accepted = true;
  }
  if (!accepted) return false;
  RedecodeAfterTokenSelection(range.second);
  return true;
}

int HmmEngine::SelectTokens(const std::vector<const SegmentToken*>& tokens) {
  if (!initialized_ || tokens.empty()) return 0;
  if (!IsLiveToken(tokens.front())) return 0;
  const int first_end = tokens.front()->end_vertex;
  int count = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const SegmentToken* token = tokens[i];
    // A token that is not live is refused like one the recorder refuses.
    if (!IsLiveToken(token)) break;
    if (!token->selected &&
        !selected_token_recorder_->SelectToken(VertexRange(token->start_vertex, token->end_vertex),
                                               token->target)) {
      if (i == 0) return 0;
      break;
    }
    ++count;
  }
  RedecodeAfterTokenSelection(first_end);
  return count;
}

// ---------------------------------------------------------------------------------------------
// Candidates.

void HmmEngine::ComposeWithCandidate(int index, int end) {
  const Candidate* candidate = candidate_list_->GetCandidate(index);
  if (candidate == nullptr) return;
  bool converted = false;
  if (decoder_setting_.viterbi_limit() > 0 && (end == kNoEnd || candidate->GetEndVertex() < end) &&
      !candidate->IsGroup() &&
      candidate->GetStartVertex() == converted_state_recorder_->GetConvertedRange().second) {
    int from = 0;
    if (converted_state_recorder_->ConvertState(candidate->state(), &from)) {
      const int candidate_end = candidate->GetEndVertex();
      if (pending_viterbi_vertex_ > candidate_end) pending_viterbi_vertex_ = candidate_end;
      RunViterbi(candidate_end, LastStateVertex());
      converted_state_recorder_->Truncate(candidate->GetStartVertex() + 1);
      converted = viterbi_.HasPaths(LastStateVertex());
    }
  }
  if (converted) {
    composition_manager_->Update();
  } else {
    composition_manager_->UpdateWithCandidate(*candidate);
  }
}

bool HmmEngine::FillCandidateList(const VertexRange& range) {
  if (!initialized_) return false;
  ClearCandidates();
  if (pending_state_vertex_ > LastInputVertex()) {
    ComposeAt(LastStateVertex());
  } else {
    RedecodeStates(pending_state_vertex_);
  }
  VertexRange r = Resolve(range, LastInputVertex());
  if (state_decoder_->state_lattice().GetVertexCount() == 0) return false;
  const int last_state = LastStateVertex();
  if (!SelectsPastLastState(decoder_setting_) && r.second > last_state) return false;
  r.second = std::min(r.second, last_state);
  if (!IsValidRange(r) || r.first == r.second || !HasKeptStateAt(r.second) ||
      r.first != converted_state_recorder_->GetConvertedRange().second) {
    return false;
  }
  if (decoder_setting_.viterbi_limit() > 0) {
    UpdateComposition(pending_viterbi_vertex_);
    viterbi_.Decode(r.second);
  }
  if (!candidate_list_->Fill(r)) return false;
  const int composed =
      CompositionFollowsFirstCandidate(decoder_setting_) ? 0 : candidate_list_->GetHighlighted();
  ComposeWithCandidate(composed, r.second);
  return true;
}

int HmmEngine::GetCandidateCount() {
  if (!initialized_) return 0;
  return candidate_list_->GetCount();
}

bool HmmEngine::SelectCandidate(int index) {
  if (!IsCandidateIndex(index)) return false;
  const Candidate* candidate = candidate_list_->GetCandidate(index);
  int from = 0;
  bool converted;
  if (candidate->IsGroup()) {
    const ConvertedStateRecorder::StatePath path = candidate->group() != nullptr
                                                       ? candidate->group()->sequences()
                                                       : ConvertedStateRecorder::StatePath();
    converted = converted_state_recorder_->ConvertStatePath(path, &from);
  } else {
    converted = converted_state_recorder_->ConvertState(candidate->state(), &from);
  }
  if (!converted) return false;
  ClearCandidates();
  UpdateComposition(from);
  return true;
}

bool HmmEngine::DeleteCandidate(int index) {
  if (!IsCandidateIndex(index)) return false;
  const int start = candidate_list_->GetCandidate(index)->GetStartVertex();
  ClearCandidates();
  RedecodeStates(start + 1);
  return true;
}

bool HmmEngine::GetCandidateFlagBit1(int index) {
  return IsCandidateIndex(index) && candidate_list_->GetFlagBit1(index);
}

bool HmmEngine::HighlightCandidate(int index) {
  if (!IsCandidateIndex(index)) return false;
  if (index == candidate_list_->GetHighlighted()) return true;
  candidate_list_->SetHighlighted(index);
  if (CompositionFollowsFirstCandidate(decoder_setting_)) return true;
  ComposeWithCandidate(index, kNoEnd);
  return true;
}

int HmmEngine::GetHighlightedCandidate() {
  if (!initialized_) return -1;
  return candidate_list_->GetHighlighted();
}

std::string HmmEngine::GetCandidateString(int index) {
  if (!IsCandidateIndex(index)) return std::string();
  return candidate_list_->GetText(index);
}

int HmmEngine::GetCandidateDetailCount(int index) {
  if (!IsCandidateIndex(index)) return 0;
  return candidate_list_->GetSegmentCount(index);
}

const Segment* HmmEngine::GetCandidateDetail(int index, int detail_index) {
  if (!IsCandidateIndex(index) || detail_index < 0 ||
      detail_index >= candidate_list_->GetSegmentCount(index)) {
    return nullptr;
  }
  return candidate_list_->GetSegment(index, detail_index);
}

VertexRange HmmEngine::GetCandidateRange(int index) {
  if (!IsCandidateIndex(index)) return kNoRange;
  return candidate_list_->GetRange(index);
}

int HmmEngine::GetCandidateType(int index) {
  if (!IsCandidateIndex(index)) return 0;
  return candidate_list_->GetType(index);
}

bool HmmEngine::IsCandidateDuplicated(int index) {
  return IsCandidateIndex(index) && candidate_list_->IsDuplicated(index);
}

int HmmEngine::GetCandidateTokenCount(int index) {
  if (!IsCandidateIndex(index)) return 0;
  return candidate_list_->GetTokenCount(index);
}

const SegmentToken* HmmEngine::GetCandidateToken(int index, int token_index) {
  if (!IsCandidateIndex(index)) return nullptr;
  const SegmentToken* token = candidate_list_->GetToken(index, token_index);
  if (token != nullptr) handed_candidate_tokens_.insert(token);
  return token;
}

int HmmEngine::GetCandidatePrimaryDataSource(int index) {
  if (!IsCandidateIndex(index)) return -1;
  return candidate_list_->GetPrimaryDataSource(index);
}

bool HmmEngine::IsCandidateFromSingleDataSource(int index) {
  return IsCandidateIndex(index) &&
         candidate_list_->IsFromSingleDataSource(index, decoder_setting_.single_data_source_flag());
}

int HmmEngine::GetDataSourceIndex(const std::string& data_id) {
  if (!initialized_) return -1;
  return main_generation_model_.GetDictionaryIndex(data_id);
}

float HmmEngine::GetCandidateListValue() {
  if (!initialized_) return 0.0f;
  return candidate_list_->GetValue();
}

// ---------------------------------------------------------------------------------------------
// Predictions, undoing, scores.

bool HmmEngine::FillPredictionCandidateList() {
  if (!initialized_) return false;
  if (pending_state_vertex_ <= LastInputVertex()) RedecodeStates(pending_state_vertex_);
  return prediction_candidate_list_->Fill();
}

int HmmEngine::GetPredictionCandidateCount() {
  if (!initialized_) return 0;
  return prediction_candidate_list_->GetCandidateCount();
}

std::string HmmEngine::GetPredictionCandidateString(int index) {
  if (!initialized_) return std::string();
  return prediction_candidate_list_->GetCandidateText(index);
}

bool HmmEngine::UnconvertSegments(const VertexRange& range) {
  if (!initialized_) return false;
  const VertexRange r = Resolve(range, LastStateVertex());
  if (!IsValidRange(r)) return false;
  if (r.first == r.second) return true;
  int from = 0;
  if (!converted_state_recorder_->UnconvertRange(r, &from)) return false;
  UpdateComposition(from);
  return true;
}

bool HmmEngine::UnselectTokens(const VertexRange& range) {
  if (!initialized_) return false;
  const VertexRange r = Resolve(range, LastTokenVertex());
  if (!IsValidRange(r)) return false;
  if (r.first == r.second) return true;
  int from = 0;
  if (!selected_token_recorder_->UnselectRange(r, &from)) return false;
  RedecodeAfterTokenSelection(from);
  return true;
}

float HmmEngine::GetCandidateScore(int index) {
  if (!IsCandidateIndex(index)) return 0.0f;
  return candidate_list_->GetScore(index);
}

float HmmEngine::GetCandidatePathScore(int index) {
  if (!IsCandidateIndex(index)) return 0.0f;
  return candidate_list_->GetPathScore(index);
}

float HmmEngine::GetCandidatePathSecondaryScore(int index) {
  if (!IsCandidateIndex(index)) return 0.0f;
  return candidate_list_->GetPathSecondaryScore(index);
}

void HmmEngine::NoOperation() {}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
