/*
 * Drives a staged decoder for a host: input edits go into the input lattice, and tokens, states,
 * Viterbi paths and the composition are then rebuilt from the first vertex the edit touches. The
 * stages share pending_state_vertex_, the first vertex whose states still have to be decoded; once
 * it is past the last input vertex, the composition is current and its segments may be handed out.
 * Edits can be collected while decoding is suspended or deferred, and a later call catches up from
 * that vertex. Candidate lists point into the lattices, so they are cleared before the lattices
 * change. Settings arrive through OnSettingChanged, and the decoder setting has to create and
 * configure the components before the input operations do anything.
 */
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"

#include <algorithm>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"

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
// Passed to ComposeWithCandidate when no range end limits the candidate, so one that reaches the
// end of the input may take the conversion route too.
constexpr int kNoEnd = -1;
// The answer for a refused range query. It differs from an empty but valid range such as (3, 3),
// and IsValidRange rejects it.
const VertexRange kNoRange(-1, -1);

// Takes the getter's reference on `holder`, hands the new object to its users, then gives back
// the old reference (so no user ever holds an object whose last reference is gone).
template <typename T, typename Users>
void ReplaceHeld(RefPtr<T>* held, RefHolder<T>* holder, Users users) {
  RefPtr<T> old(std::move(*held));
  held->reset(holder);
  // Runs for a null holder as well, so that users are told the data is gone instead of keeping the
  // earlier pointer. `old` is released after this call, when the function returns.
  users(held->object());
}

}  // namespace

// The prediction list takes pointers out of pipeline_, and members are initialized in declaration
// order whatever the order here, so pipeline_ has to be declared before it. Unlike the other
// lists, it is made once and not by CreateComponents, so it can be used without a null check.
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
      pipeline_(&decoder_setting_),
      prediction_candidate_list_(new PredictionCandidateList(
          &pipeline_.input_decoder()->lattice(), pipeline_.viterbi(), &prediction_generation_model_,
          pipeline_.separators(), pipeline_.state_from_start())) {}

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

// Cuts the input, swaps the setting in, creates and configures the components, then passes the
// list rules on, in that order. A value that does not parse changes nothing: the old setting and
// the input both stay.
void HmmEngine::ApplyDecoderSetting(const std::string& value) {
  proto::DecoderSetting parsed;
  if (!parsed.ParseFromString(value)) {
    LOG(ERROR) << "Parse decoder setting failed.";
    return;
  }
  // Reconfiguring empties the component lattices: the engine's own view of the input goes too.
  if (initialized_) TruncateTo(0);
  // pipeline_ was built with the address of decoder_setting_, so swapping the contents in place
  // lets it see the new values. The truncation above still ran under the old ones.
  decoder_setting_.Swap(&parsed);
  // Until a setting has configured the engine, a further one destroys the components and makes
  // them again. Afterwards they are kept and just configured anew, so the pointers between them
  // stay valid.
  if (!initialized_) CreateComponents();
  // With decoder_enabled off, Configure is not run: a new engine stays uninitialized, while one
  // configured earlier stays initialized.
  if (decoder_setting_.decoder_enabled() && pipeline_.created()) ConfigureComponents();
  if (token_candidate_list_ != nullptr) {
    token_candidate_list_->SetExcludedLanguages(
        std::vector<int32_t>(decoder_setting_.token_candidate_filter_values().begin(),
                             decoder_setting_.token_candidate_filter_values().end()));
  }
  if (candidate_list_ != nullptr) {
    // The rules are rebuilt from nothing, so a key that the new setting no longer lists loses its
    // separator.
    candidate_list_->ClearSeparatorRules();
    for (const proto::CandidateSeparatorRule& rule : decoder_setting_.candidate_separator_rule()) {
      candidate_list_->SetSeparatorRule(rule.rule_key(), rule.separator());
    }
  }
}

// Also runs before the first creation, when there is nothing to destroy; hence the null test. The
// lists point into the pipeline's decoders and lattices, so the pipeline goes last, and the token
// candidate list goes before the string provider it was given.
void HmmEngine::DestroyComponents() {
  // In the reverse order of their creation; the composition first lets go of its tokens.
  if (composition_manager_ != nullptr) composition_manager_->Clear();
  composition_manager_.reset();
  token_candidate_list_.reset();
  token_string_provider_.reset();
  candidate_list_.reset();
  // These pointers came from the candidate list just destroyed. One left behind could make
  // IsLiveToken accept a token that is gone.
  handed_candidate_tokens_.clear();
  pipeline_.Destroy();
}

// The pipeline comes first because the lists take the addresses of its lattices and builders. If
// its creation fails, the lists stay null, which is why the setting code tests them before use.
void HmmEngine::CreateComponents() {
  DestroyComponents();
  DecodingPipeline::Data data;
  data.main_tokens = &main_token_dictionary_manager_;
  data.corrector_tokens = &prediction_token_dictionary_manager_;
  data.expanders = &token_expander_manager_;
  data.main_model = &main_generation_model_;
  data.prediction_model = &prediction_generation_model_;
  if (!pipeline_.Create(data)) return;
  TokenDecoderBase* token_decoder = pipeline_.token_decoder();
  const TokenLattice* token_lattice = &token_decoder->token_lattice();
  const StateLattice* state_lattice = &pipeline_.state_decoder()->state_lattice();
  candidate_list_.reset(new CandidateList(state_lattice, pipeline_.state_to_end(),
                                          pipeline_.state_compatible_filter(), pipeline_.viterbi(),
                                          pipeline_.token_builder(), pipeline_.segment_builder()));
  token_string_provider_.reset(new TokenStringProvider(token_decoder));
  token_candidate_list_.reset(
      new TokenCandidateList(token_lattice, token_decoder, token_string_provider_.get(),
                             pipeline_.token_to_end(), &first_token_score_provider_));
  composition_manager_.reset(
      new CompositionManager(&pipeline_.input_decoder()->lattice(), state_lattice,
                             pipeline_.viterbi(), pipeline_.converted_state_recorder(),
                             pipeline_.segment_builder(), &first_token_score_provider_));

  // Components made anew keep the data the engine already holds.
  candidate_list_->SetTwiddler(twiddler_.object());
  // The prediction list gets nothing here: it is not made anew, and the setting methods hand it
  // its data directly.
  candidate_list_->SetEmojiDictionary(emoji_dictionary_.object());
}

// This is where initialized_ becomes true. The host calls test that flag and then use the
// components without null checks, so it may be set no earlier than here, after they are created
// and configured.
void HmmEngine::ConfigureComponents() {
  pipeline_.Configure();
  candidate_list_->ApplySetting(decoder_setting_);
  prediction_candidate_list_->ApplySetting(decoder_setting_);
  initialized_ = true;
}

// Reduces an id list to one id, as the callers hold one object per setting: "a", "b" gives "a". An
// empty list gives an empty id, which callers turn into a null holder. A parse failure is logged
// but does not end the method, so an id that did get into the list is still returned.
std::string HmmEngine::FirstDataId(const std::string& value, const char* parse_error) {
  std::vector<std::string> ids;
  if (!ParseDataIdList(value, &ids)) LOG(ERROR) << parse_error;
  return ids.empty() ? std::string() : ids.front();
}

void HmmEngine::ApplyLanguageModelSetting(const std::string& value) {
  // Without a Viterbi limit above 0 the model is not loaded at all. RefreshData comes back to the
  // stored setting once the limit is positive and the held model is null or stale.
  if (decoder_setting_.viterbi_limit() <= 0) return;
  const std::string id = FirstDataId(value, "Parsing language model setting failed.");
  ReplaceHeld(&language_model_, id.empty() ? nullptr : data_manager_->GetLanguageModel(id),
              [this](LanguageModelReaderBase* model) { pipeline_.SetLanguageModel(model); });
}

void HmmEngine::ApplyTwiddlerSetting(const std::string& value) {
  const std::string id = FirstDataId(value, "Parsing twiddler setting failed.");
  ReplaceHeld(&twiddler_, id.empty() ? nullptr : data_manager_->GetTwiddler(id),
              [this](Twiddler* twiddler) {
                // A twiddler that arrives before the components exist is just held;
                // CreateComponents hands it to the list later.
                if (candidate_list_ != nullptr) candidate_list_->SetTwiddler(twiddler);
              });
}

void HmmEngine::ApplyPredictionLanguageModelSetting(const std::string& value) {
  const std::string id = FirstDataId(value, "Parsing prediction language model setting failed.");
  ReplaceHeld(&prediction_language_model_,
              id.empty() ? nullptr : data_manager_->GetLanguageModel(id),
              [this](LanguageModelReaderBase* model) {
                // No null check and no test of the Viterbi limit: the prediction list exists from
                // construction and gets its own model whatever the limit is.
                prediction_candidate_list_->SetLanguageModel(model);
              });
}

void HmmEngine::ApplyEmojiDictionarySetting(const std::string& value) {
  const std::string id = FirstDataId(value, "Parsing emoji dictionary setting failed.");
  ReplaceHeld(&emoji_dictionary_, id.empty() ? nullptr : data_manager_->GetDictionary(id),
              [this](DictionaryInterface* dictionary) {
                // One held dictionary serves both lists, so both have to be told before the old
                // reference is released. The candidate list may not exist yet; CreateComponents
                // then passes the dictionary on.
                if (candidate_list_ != nullptr) candidate_list_->SetEmojiDictionary(dictionary);
                prediction_candidate_list_->SetEmojiDictionary(dictionary);
              });
}

// Empties the input first, so that no lattice edge decoded from the old data is left when
// dictionaries and models are exchanged. On an uninitialized engine Reset does nothing, but the
// settings are still refreshed.
void HmmEngine::RefreshData() {
  Reset();
  setting_client_.Refresh();
  // Tested after the refresh, since a decoder setting delivered through OnSettingChanged is what
  // initializes the engine.
  if (!initialized_) {
    LOG(ERROR) << "Engine not initialized. Check whether decoder settings are specified "
                  "completely.";
    return;
  }
  // Fetched after the settings refresh: a pointer taken earlier could belong to components that
  // have been made anew since.
  TokenDecoderBase* token_decoder = pipeline_.token_decoder();
  StateDecoder* state_decoder = pipeline_.state_decoder();
  // Both decoders work from the main token dictionaries, so when the manager reports a change both
  // must be given it again, or tokens and states would be decoded from different data.
  if (main_token_dictionary_manager_.RefreshData()) {
    token_decoder->SetTokenDictionary(&main_token_dictionary_manager_);
    state_decoder->SetTokenDictionary(&main_token_dictionary_manager_);
  }
  if (prediction_token_dictionary_manager_.RefreshData()) {
    token_decoder->SetCorrectorTokenDictionary(&prediction_token_dictionary_manager_);
  }
  // The setting may be unchanged while the data it names is not, so a null or stale model is
  // fetched again through the stored value. With a positive Viterbi limit a missing setting is
  // logged as an error here; for the prediction model and the twiddler below it is passed over in
  // silence.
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
  token_decoder->SetTokenExpanderManager(&token_expander_manager_);
  main_generation_model_.RefreshData();
  prediction_generation_model_.RefreshData();
  state_decoder->SetGenerationModel(&main_generation_model_);
  // Limits are kept by dictionary index but configured by data id. The index is looked up after
  // the generation model has been refreshed, and the old limits are dropped so that none stays on
  // an index that now means another dictionary.
  candidate_list_->ClearDataSourceLimits();
  for (const proto::CandidateLimitByDataSource& limit :
       decoder_setting_.candidate_limit_by_data_source()) {
    const int index = main_generation_model_.GetDictionaryIndex(limit.data_id());
    // A negative index means that the model has no dictionary with this id; its limit is skipped.
    if (index >= 0) candidate_list_->SetDataSourceLimit(index, limit.max_candidates());
  }
}

// The managers and the setting client get the new user first, so that the refresh at the end loads
// that user's data. The refresh also resets the engine, so the input is lost.
void HmmEngine::ResetUserId(const std::string& user_id) {
  token_expander_manager_.ResetUserId(user_id);
  main_generation_model_.ResetUserId(user_id);
  prediction_generation_model_.ResetUserId(user_id);
  setting_client_.SetUserId(user_id);
  RefreshData();
}

// ---------------------------------------------------------------------------------------------
// Lattice ends and ranges.

bool HmmEngine::IsValidRange(const VertexRange& range) const {
  // Both ends are vertices and the last one is included: with last input vertex 5, (3, 5) and the
  // empty (3, 3) are valid, (3, 6) and (4, 2) are not. Callers that cannot use an empty range test
  // for it themselves.
  return 0 <= range.first && range.first <= range.second && range.second <= LastInputVertex();
}

// Replaces kLastVertex at either end by `last`, which is the last input, token or state vertex
// depending on the caller: with `last` 5, (2, kLastVertex) becomes (2, 5). Other values pass
// through unchecked, so the result still needs a range check.
VertexRange HmmEngine::Resolve(const VertexRange& range, int last) {
  return VertexRange(range.first == kLastVertex ? last : range.first,
                     range.second == kLastVertex ? last : range.second);
}

bool HmmEngine::HasKeptStateAt(int vertex) const {
  return pipeline_.state_decoder()->state_lattice().GetEdgeCount(vertex) > 0;
}

// ---------------------------------------------------------------------------------------------
// Driver steps.

void HmmEngine::ClearCandidates() {
  // The two are cleared together: the handed tokens are pointers obtained from this list, and the
  // live-token checks would go on accepting them if the set outlived its entries.
  candidate_list_->Clear();
  handed_candidate_tokens_.clear();
}

void HmmEngine::OnInputChanged() {
  // Candidates hold input edges, token edges and states that the change may move or drop.
  ClearCandidates();
  token_candidate_list_->Clear();
}

// Settles a bulk input once a different edit follows. Until then its range stays unpruned, so that
// another result for the same gesture can replace it. -1 means that none is waiting. With start 2
// and last vertex 5, the range (2, 5) is pruned and the states from vertex 3 on become pending.
void HmmEngine::PruneBulkInput() {
  const int last = LastInputVertex();
  if (pending_bulk_start_ == -1 || pending_bulk_start_ >= last) return;
  // The lists may hold states and tokens that the prune drops; not every caller decodes again.
  OnInputChanged();
  pipeline_.PruneDisconnected(VertexRange(pending_bulk_start_, last));
  // The composition may hold dropped states and tokens: it is not handed out until the states
  // after the gesture's start are decoded again.
  LowerPendingStateVertex(pending_bulk_start_ + 1);
  pending_bulk_start_ = -1;
}

// Decodes tokens from `vertex` on, then states from the vertex that DecodeTokens returns. If the
// setting defers states, they stay behind and pending_state_vertex_ still marks where to catch up;
// FillCandidateList, SelectRange and the prediction list do that when they need them.
void HmmEngine::RedecodeTokens(int vertex) {
  OnInputChanged();
  const int changed = pipeline_.DecodeTokens(vertex);
  if (!DefersStateDecoding(decoder_setting_)) RedecodeStates(changed);
}

void HmmEngine::RedecodeStates(int vertex) {
  ClearCandidates();
  // Recompose is passed in as a callback, so the pipeline decides at which point of its run the
  // composition is made. Through it pending_state_vertex_ moves past the input.
  pipeline_.DecodeStates(vertex, [this] { Recompose(); });
}

// For changes that leave the states as they are, such as converting or unconverting: the best
// paths are updated from `vertex` and the composition is made from them, without decoding states
// again.
void HmmEngine::UpdateComposition(int vertex) {
  pipeline_.UpdateViterbi(vertex);
  Recompose();
}

void HmmEngine::Recompose() {
  ComposeAt(LastStateVertex());
  // One past the end means that nothing is pending: with last input vertex 5 this is 6, and the
  // tests against LastInputVertex() then let segments be handed out. Call this only when the
  // states are decoded up to the end of the input.
  pending_state_vertex_ = LastInputVertex() + 1;
}

bool HmmEngine::ComposeAt(int vertex) {
  // The first state of the confident type at `vertex` decides. If it is compatible it is shown
  // directly; if not, the search stops there and the composition comes from the Viterbi paths,
  // even if another state of that type follows. States without a provider have no type to ask for
  // and are skipped.
  if (ComposesConfidentState(decoder_setting_)) {
    const StateLattice& states = pipeline_.state_decoder()->state_lattice();
    const int count = states.GetEdgeCount(vertex);
    for (int i = 0; i < count; ++i) {
      const DecodingState& state = states.GetEdge(vertex, i);
      if (state.provider == nullptr || state.provider->GetStateType(state) != kConfidentStateType) {
        continue;
      }
      if (pipeline_.state_compatible_filter()->IsCompatible(state)) {
        return composition_manager_->ShowState(state);
      }
      break;
    }
  }
  return composition_manager_->Update();
}

// Drops `vertex` and what comes after it, so to keep vertex 3 the caller passes 4, and 0 empties
// the engine. A waiting bulk input is forgotten rather than pruned.
void HmmEngine::TruncateTo(int vertex) {
  pending_bulk_start_ = -1;
  prediction_candidate_list_->Clear();
  composition_manager_->Clear();
  // The lists only let go of their entries: cleared before the components they read are cut.
  ClearCandidates();
  token_candidate_list_->Clear();
  // From here on the vertex that the pipeline returns counts, not the one asked for.
  vertex = pipeline_.Truncate(vertex);
  // Lowered but not raised, as earlier vertices may still wait for their states: a cut at 3 turns
  // 6 into 3 but leaves 2 alone. After a cut at 0 it is 0, which the input operations read as
  // "nothing fed yet".
  if (pending_state_vertex_ > vertex) pending_state_vertex_ = vertex;
  pipeline_.LowerPendingViterbiVertex(pending_state_vertex_);
}

void HmmEngine::LowerPendingStateVertex(int vertex) {
  // Keeps the smaller vertex, except that 0 stands for an empty start and gives way to whatever
  // comes: with 4 pending, 2 gives 2 and 6 leaves 4; with 0 pending, 1 gives 1.
  if (vertex < pending_state_vertex_ || pending_state_vertex_ == 0) pending_state_vertex_ = vertex;
}

// With the least-initial filter the tokens themselves are decoded again after a selection. Without
// it the token lattice is kept and the states alone are redone, also while decoding is suspended.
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
  // The length is tested before the input goes in: with a limit of 32, an append at last vertex 31
  // is accepted and the next one is refused.
  if (LastInputVertex() >= decoder_setting_.max_input_length() || inputs.empty()) return -1;
  // Must come before the append, while a waiting gesture still ends at the last vertex.
  PruneBulkInput();
  const int vertex = pipeline_.input_decoder()->Append(inputs, input_type);
  // After a complete decode the pending vertex is already one past the old end, which is the new
  // vertex: with last vertex 3 it is 4. The 0 left by an emptied engine is what has to be
  // replaced.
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
  // A call with the same start as the waiting one is a new result for the same gesture and
  // replaces it unpruned; another start settles the old gesture first. If a gesture began at 3 and
  // reached 5, a call from 3 rebuilds it, while one from kLastVertex resolves to 5 and prunes it.
  if (resolved.first != pending_bulk_start_) PruneBulkInput();
  int changed = 0;
  // `resolved` is passed by address and read again below, so the decoder may adjust the range.
  // `changed` receives the first vertex to decode again.
  if (!pipeline_.input_decoder()->BulkInput(results, &resolved, &changed)) return kNoRange;
  // The rebuilt part must be decoded again also when decoding is deferred or suspended.
  LowerPendingStateVertex(changed);
  if (decoding_suspended_) {
    OnInputChanged();
  } else {
    RedecodeTokens(changed);
  }
  // Kept for the next edit: the same start replaces this range, and a different edit prunes it.
  // Refused calls return before this and leave the earlier value.
  pending_bulk_start_ = resolved.first;
  return VertexRange(resolved.first, LastInputVertex());
}

int HmmEngine::AddInputEdge(int start_vertex, int end_vertex, const ScoredInput& input,
                            int input_type) {
  if (!initialized_) return -1;
  // A gesture followed by an edge to a new vertex is pruned first, as before a key: with the edge
  // its range would end where nothing is decoded yet, and nothing of it would be pruned.
  if (end_vertex == LastInputVertex() + 1 &&
      pipeline_.input_decoder()->IsValidInputEdge(start_vertex, end_vertex)) {
    PruneBulkInput();
  }
  const int vertex =
      pipeline_.input_decoder()->AddInputEdge(start_vertex, end_vertex, input, input_type);
  if (vertex == -1) return -1;
  // An edge between existing vertices gets here with the gesture still waiting. The edge is
  // already in the lattice, so the prune takes it into account when it looks for disconnected
  // parts. If the gesture was pruned above, the start is -1 and this returns at once.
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
  // The marks may cover fewer vertices than the lattice; a vertex past the recorded ones counts as
  // having no separator.
  if (vertex < 0 || vertex > LastInputVertex() || vertex >= pipeline_.separators()->size())
    return false;
  return pipeline_.separators()->GetSeparator(vertex) == 1;
}

bool HmmEngine::SetSeparator(int vertex, int8_t mark) {
  if (!initialized_) return false;
  if (vertex == kLastVertex) vertex = LastInputVertex();
  if (vertex < 0 || vertex > LastInputVertex()) return false;
  // An unchanged mark is a success that touches nothing, so the candidates and a waiting bulk
  // input survive it.
  if (pipeline_.separators()->GetSeparator(vertex) == mark) return true;
  PruneBulkInput();
  pipeline_.separators()->SetSeparator(vertex, mark);
  if (decoding_suspended_) {
    // Resuming decodes from the pending vertex: the tokens after the mark must be among them.
    if (vertex + 1 <= LastInputVertex()) LowerPendingStateVertex(vertex + 1);
  } else {
    // A mark at vertex 2 matters to tokens that cross it, and those end at 3 or later, so decoding
    // starts one vertex after the mark.
    RedecodeTokens(vertex + 1);
  }
  return true;
}

int8_t HmmEngine::GetSeparator(int vertex) {
  if (!initialized_) return 0;
  if (vertex == kLastVertex) vertex = LastInputVertex();
  return pipeline_.separators()->GetSeparator(vertex);
}

bool HmmEngine::Delete(const VertexRange& range) {
  if (!initialized_) return false;
  const int last = LastInputVertex();
  const VertexRange r = Resolve(range, last);
  // Input can be removed from the end only: with last vertex 5, (3, 5) and (3, kLastVertex) are
  // accepted and (2, 4) is refused. Vertex 3 itself stays, so the cut below starts at 4.
  if (!IsValidRange(r) || r.second != last) return false;
  TruncateTo(r.first + 1);
  // Without Viterbi histories the new end may have no state left to compose from, in which case
  // its states are decoded again. The comparison with LastStateVertex() comes first, so that the
  // lattice is not asked about a vertex it does not have.
  if (!UseViterbiHistories(decoder_setting_)) {
    const bool no_states = pipeline_.state_decoder()->state_lattice().GetVertexCount() == 0;
    if ((no_states && r.first == 0) || (r.first <= LastStateVertex() && !HasKeptStateAt(r.first))) {
      RedecodeStates(r.first);
    }
  }
  // With deferred decoding the states may lag behind the input, so composing is left to the call
  // that catches up.
  if (DefersStateDecoding(decoder_setting_)) return true;
  return ComposeAt(LastStateVertex());
}

// Converts the current best path over a range. The states are brought up to date first because the
// conversion is recorded on them. An explicit end must be the last state vertex: if that is 5, (0,
// 5) and (0, kLastVertex) pass and (0, 4) is refused.
bool HmmEngine::SelectRange(const VertexRange& range) {
  if (!initialized_) return false;
  if (pending_state_vertex_ <= LastInputVertex()) RedecodeStates(pending_state_vertex_);
  const int last_state = LastStateVertex();
  const bool explicit_end = range.second != kLastVertex;
  const VertexRange r = Resolve(range, last_state);
  if (!IsValidRange(r) || (explicit_end && r.second != last_state)) return false;
  int from = 0;
  // The recorder sets `from` to the vertex from which the paths have to be updated; on refusal the
  // composition is left as it was.
  if (!pipeline_.converted_state_recorder()->ConvertRange(r, &from)) return false;
  UpdateComposition(from);
  return true;
}

// Empties the input, updates the user dictionary weights while nothing decoded with the old ones
// is left, and ends a suspension. Settings and loaded data stay.
void HmmEngine::Reset() {
  if (!initialized_) return;
  TruncateTo(0);
  main_generation_model_.UpdateUserDictionaryWeights();
  prediction_generation_model_.UpdateUserDictionaryWeights();
  decoding_suspended_ = false;
}

// While this is set, Append, BulkInput, AddInputEdge and SetSeparator change their data and note
// the pending vertex but do not decode. A series of edits then costs one decoding pass in
// ResumeDecoding.
void HmmEngine::SuspendDecoding() {
  if (!initialized_) return;
  decoding_suspended_ = true;
}

// Decodes once from the lowest vertex noted during the suspension. If nothing changed meanwhile,
// that vertex lies past the end, yet the candidate lists are still cleared.
void HmmEngine::ResumeDecoding() {
  if (!initialized_) return;
  decoding_suspended_ = false;
  // 0: nothing was fed since the last truncation to vertex 0.
  if (pending_state_vertex_ > 0) RedecodeTokens(pending_state_vertex_);
}

VertexRange HmmEngine::GetDecodingRange() { return VertexRange(0, LastInputVertex()); }

VertexRange HmmEngine::GetConvertedSegmentsRange() {
  if (!initialized_) return VertexRange(0, 0);
  return pipeline_.converted_state_recorder()->GetConvertedRange();
}

// ---------------------------------------------------------------------------------------------
// Live records. Pointers from the host are compared with the records the engine holds before
// anything is read through them.

bool HmmEngine::IsLiveSegment(const Segment* segment) const {
  // The pointer is compared by address and not read, so one kept from an earlier composition can
  // be passed in. While states are pending, the composition may refer to dropped states, and its
  // segments do not count as live.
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
  // Visits the composition's tokens, if the composition is current, and then the candidate tokens
  // given out so far, until `visit` returns true; the result tells whether it did. Candidate
  // tokens are visited even with states pending, because clearing the candidates empties their
  // set.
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
  // An input unit is a slot inside a token's list, and it is the slot's address that is compared.
  // The slot itself may hold null, which is why the callers test `*unit` as well.
  return ForEachLiveToken([unit](const SegmentToken* t) {
    for (const InputUnit& slot : t->input_units) {
      if (&slot == unit) return true;
    }
    return false;
  });
}

bool HmmEngine::IsCandidateIndex(int index) const {
  // initialized_ is tested first because the candidate list may not exist before that.
  return initialized_ && index >= 0 && index < candidate_list_->GetCount();
}

// ---------------------------------------------------------------------------------------------
// Segments, tokens and input units.

int HmmEngine::GetSegmentCount() {
  // Gives 0 while states are pending, so GetSegment returns null as well; under suspended or
  // deferred decoding the host sees no segments until a call catches up.
  if (!initialized_ || pending_state_vertex_ <= LastInputVertex()) return 0;
  return composition_manager_->GetSegmentCount();
}

const Segment* HmmEngine::GetSegment(int index) {
  if (index < 0 || index >= GetSegmentCount()) return nullptr;
  return composition_manager_->GetSegment(index);
}

// The liveness test stands before the first read through the pointer, here and in the queries
// below. A pointer that is not live gets a neutral answer: false, 0, -1, null, an empty string or
// kNoRange.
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
  // The text comes from the dictionary, not from what was typed; a token the dictionary cannot
  // resolve gives an empty string.
  if (!main_token_dictionary_manager_.GetTokenString(token->source, &text)) return std::string();
  if (main_token_dictionary_manager_.IsUsingReversedToken()) {
    // Such dictionaries hold their tokens backwards: "cba" is returned as "abc". Reversing by code
    // points keeps multi-byte characters whole.
    text = ReverseUtf8ByCodepoints(text.data(), static_cast<int>(text.size()));
  }
  return text;
}

int HmmEngine::GetTokenCategory(const SegmentToken* token) {
  if (!IsLiveToken(token) || !token->has_source_token) return -1;
  // Takes bits 28 to 30 of the id: 0x30000005 gives 3, and 0xB0000005 gives 3 too, since the top
  // bit is masked off. The result lies in 0 to 7, so -1 is free to mean "no source token".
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
  // The neutral answer is true here: a unit that is not live or holds null counts as empty.
  if (!IsLiveInputUnit(unit) || *unit == nullptr) return true;
  return (*unit)->text.empty();
}

// ---------------------------------------------------------------------------------------------
// Token candidates.

bool HmmEngine::FillTokenCandidateList(const VertexRange& range) {
  if (!initialized_) return false;
  const int last = LastTokenVertex();
  VertexRange r = Resolve(range, last);
  // An end past the decoded tokens is cut back instead of refused: with last token vertex 4, (1,
  // 6) becomes (1, 4), while (4, 6) becomes the empty (4, 4) and is refused below.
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
  // One listed candidate can stand for several token values with the same range, so a selection
  // may record more than one.
  if (!token_candidate_list_->GetTokenCandidate(index, &range, &targets)) return false;
  // Copies: selecting may not change the list, but re-decoding below clears it.
  std::vector<TokenValue> values;
  values.reserve(targets.size());
  for (const TokenValue* target : targets) values.push_back(*target);
  bool accepted = false;
  for (const TokenValue& value : values) {
    // One accepted value is enough for success. If none is accepted, nothing is decoded and the
    // list stays as it was.
    if (pipeline_.selected_token_recorder()->SelectToken(range, value)) accepted = true;
  }
  if (!accepted) return false;
  RedecodeAfterTokenSelection(range.second);
  return true;
}

// Selects tokens from the front until one is refused or no longer live, and returns how many were
// taken: if the second of three is refused, the result is 1. Tokens already selected count without
// being recorded again. Pass them in input order, because decoding restarts at the end of the
// first.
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
        !pipeline_.selected_token_recorder()->SelectToken(
            VertexRange(token->start_vertex, token->end_vertex), token->target)) {
      // Nothing has been recorded yet, so there is nothing to decode again.
      if (i == 0) return 0;
      break;
    }
    ++count;
  }
  // Done once after the loop: decoding earlier would replace the composition and clear the
  // candidates, and the remaining tokens would no longer be live.
  RedecodeAfterTokenSelection(first_end);
  return count;
}

// ---------------------------------------------------------------------------------------------
// Candidates.

void HmmEngine::ComposeWithCandidate(int index, int end) {
  // Shows what the input would look like with this candidate chosen, without choosing it. Where
  // possible its state is converted on trial, the paths behind it are run, and the trial is taken
  // back; otherwise the composition is built from the candidate alone.
  const Candidate* candidate = candidate_list_->GetCandidate(index);
  if (candidate == nullptr) return;
  bool converted = false;
  // The trial needs something to continue from: a single state that starts where the converted
  // part ends. With converted text up to 2 and `end` 6, a candidate 2-4 qualifies and the paths
  // supply the rest, while 2-6 already fills the range and is shown directly.
  if (decoder_setting_.viterbi_limit() > 0 && (end == kNoEnd || candidate->GetEndVertex() < end) &&
      !candidate->IsGroup() &&
      candidate->GetStartVertex() ==
          pipeline_.converted_state_recorder()->GetConvertedRange().second) {
    int from = 0;
    if (pipeline_.converted_state_recorder()->ConvertState(candidate->state(), &from)) {
      const int candidate_end = candidate->GetEndVertex();
      // The paths behind the candidate were found without the trial conversion. Marking them
      // pending has them run again from its end.
      pipeline_.LowerPendingViterbiVertex(candidate_end);
      pipeline_.RunViterbi(candidate_end, LastStateVertex());
      // Takes the trial back: the recorder is cut just after the candidate's start. This has to
      // wait until the paths have been run with the conversion in place.
      pipeline_.converted_state_recorder()->Truncate(candidate->GetStartVertex() + 1);
      // If no path reaches the last state from the candidate, the composition falls back to the
      // candidate itself.
      converted = pipeline_.viterbi()->HasPaths(LastStateVertex());
    }
  }
  if (converted) {
    composition_manager_->Update();
  } else {
    composition_manager_->UpdateWithCandidate(*candidate);
  }
}

bool HmmEngine::FillCandidateList(const VertexRange& range) {
  // Lists the candidates for a range that begins where the converted part ends, and shows one of
  // them in the composition. Pending states are decoded first. A refused range leaves the
  // candidates empty, but the composition is made in that case too.
  if (!initialized_) return false;
  ClearCandidates();
  // States decoded already: only the composition is made again. The Viterbi update below makes
  // it anyway, and nothing before reads it, so it is made here only when the list stops early.
  const bool recompose = pending_state_vertex_ > LastInputVertex();
  if (!recompose) RedecodeStates(pending_state_vertex_);
  auto stop = [this, recompose] {
    if (recompose) ComposeAt(LastStateVertex());
    return false;
  };
  VertexRange r = Resolve(range, LastInputVertex());
  if (pipeline_.state_decoder()->state_lattice().GetVertexCount() == 0) return stop();
  const int last_state = LastStateVertex();
  // An end past the last decoded state is refused unless the setting permits it; then it is cut
  // back, so with last state 4 the range (0, 6) becomes (0, 4).
  if (!SelectsPastLastState(decoder_setting_) && r.second > last_state) return stop();
  r.second = std::min(r.second, last_state);
  // Conversion proceeds from left to right without gaps, so the range must start exactly at the
  // end of the converted part, and there must be a state at its end.
  if (!IsValidRange(r) || r.first == r.second || !HasKeptStateAt(r.second) ||
      r.first != pipeline_.converted_state_recorder()->GetConvertedRange().second) {
    return stop();
  }
  if (decoder_setting_.viterbi_limit() <= 0) {
    if (recompose) ComposeAt(LastStateVertex());
  } else {
    // The paths must be current before the decode up to the range's end. This also makes the
    // composition, so a failing Fill below can return without `stop`.
    UpdateComposition(pipeline_.pending_viterbi_vertex());
    pipeline_.viterbi()->Decode(r.second);
  }
  if (!candidate_list_->Fill(r)) return false;
  // Index 0 is used when the composition follows the first candidate whatever is highlighted.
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
    // A group converts a whole sequence of states, a plain candidate one. A group candidate
    // without group data gives an empty path, and the recorder decides on it.
    const ConvertedStateRecorder::StatePath path = candidate->group() != nullptr
                                                       ? candidate->group()->sequences()
                                                       : ConvertedStateRecorder::StatePath();
    converted = pipeline_.converted_state_recorder()->ConvertStatePath(path, &from);
  } else {
    converted = pipeline_.converted_state_recorder()->ConvertState(candidate->state(), &from);
  }
  if (!converted) return false;
  // Cleared only now, because the candidate and its state were read from the list until here.
  // After a refusal the list stays usable.
  ClearCandidates();
  UpdateComposition(from);
  return true;
}

bool HmmEngine::DeleteCandidate(int index) {
  if (!IsCandidateIndex(index)) return false;
  // Read before the list is cleared, since the candidate goes with it.
  const int start = candidate_list_->GetCandidate(index)->GetStartVertex();
  ClearCandidates();
  // States that begin at `start` end at `start` + 1 or later, so decoding from there covers them.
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
  // In this mode the composition shows candidate 0 whatever is highlighted, so moving the
  // highlight changes nothing in it.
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
  // Remembered so that the token queries and SelectTokens accept this pointer later. Clearing the
  // candidates forgets it.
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
  // The list reads the pipeline's paths, so states left behind by deferred or suspended decoding
  // are caught up first.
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

// Takes conversions back within a range. The states are unaffected, so updating the paths from the
// vertex the recorder reports is enough. An empty valid range such as (3, 3) succeeds without a
// change.
bool HmmEngine::UnconvertSegments(const VertexRange& range) {
  if (!initialized_) return false;
  const VertexRange r = Resolve(range, LastStateVertex());
  if (!IsValidRange(r)) return false;
  if (r.first == r.second) return true;
  int from = 0;
  if (!pipeline_.converted_state_recorder()->UnconvertRange(r, &from)) return false;
  UpdateComposition(from);
  return true;
}

// The counterpart for token selections. The range is resolved against the last token vertex rather
// than the last state, and decoding runs again from the reported vertex, because selections bear
// on which states can be built.
bool HmmEngine::UnselectTokens(const VertexRange& range) {
  if (!initialized_) return false;
  const VertexRange r = Resolve(range, LastTokenVertex());
  if (!IsValidRange(r)) return false;
  if (r.first == r.second) return true;
  int from = 0;
  if (!pipeline_.selected_token_recorder()->UnselectRange(r, &from)) return false;
  RedecodeAfterTokenSelection(from);
  return true;
}

// An invalid index gives 0, here and in the two scores below, so a caller that must tell this from
// a real score of 0 has to check the index against GetCandidateCount.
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
