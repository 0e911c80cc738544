/*
 * Runs the stages that turn input into tokens, states and best paths, and keeps them in step when
 * input is cut, pruned or decoded again. Create builds the components and Configure hands them
 * their limits. DecodeTokens then works from a vertex on, and DecodeStates builds states and runs
 * the Viterbi search. pending_viterbi_vertex_ holds the vertex from which paths are out of date,
 * so that the next run starts early enough. Steps that may rewrite or drop states are wrapped in
 * SnapshotConversion and DropChangedConversion.
 */
#include "i18n/input/engine/hmm/internal/engine/decoding_pipeline.h"

#include <algorithm>
#include <string>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"
#include "util/registration/registerer.h"

// The token decoder classes a setting may name register from their headers.
#include "i18n/input/engine/hmm/internal/decoder/bfs_token_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// The highest vertex a lattice holds.
constexpr int kMaxVertex = HmmEngineInterface::kLastVertex;

}  // namespace

// Keeps the pointer, so the setting must outlive the pipeline. Limits that RunViterbi reads follow
// a change at the next run, while those handed out by Configure wait for the next Configure.
DecodingPipeline::DecodingPipeline(const proto::DecoderSetting* setting) : setting_(setting) {}

DecodingPipeline::~DecodingPipeline() = default;

// Old components go first, so a failed call leaves none behind. The token decoder is made before
// the rest because they are built on its lattice; the selected token recorder is one of them and
// is therefore handed back to the decoder afterwards.
bool DecodingPipeline::Create(const Data& data) {
  Destroy();
  const proto::TokenDecoderSetting& token_setting = setting_->token_decoder_setting();
  const std::string& class_name = token_setting.class_name();
  if (!Registerer<TokenDecoderBase>::HasName(class_name)) {
    LOG(ERROR) << "Unknown token decoder class \"" << ClassNameForLog(class_name)
               << "\": the engine has no decoding components.";
    return false;
  }
  token_decoder_.reset(Registerer<TokenDecoderBase>::CreateByName(
      class_name, input_decoder_.lattice(), static_cast<const SeparatorManager&>(separators_),
      &token_to_end_, &second_token_to_end_, token_setting));
  if (token_decoder_ == nullptr) {
    LOG(ERROR) << "Creating token decoder \"" << class_name << "\" failed.";
    return false;
  }
  const TokenLattice* token_lattice = &token_decoder_->token_lattice();
  selected_token_recorder_.reset(new SelectedTokenRecorder(token_lattice));
  state_decoder_.reset(new StateDecoder(token_lattice, data.main_model, data.prediction_model,
                                        &separators_, &viterbi_, selected_token_recorder_.get(),
                                        &state_from_start_, &state_to_end_, &second_token_to_end_));
  converted_state_recorder_.reset(new ConvertedStateRecorder(&state_decoder_->state_lattice()));
  token_builder_.reset(new TokenBuilder(&input_decoder_.lattice(), token_lattice,
                                        token_decoder_.get(), state_decoder_.get(),
                                        selected_token_recorder_.get(), data.main_tokens));
  // The token builder takes the state decoder in its constructor, so the link in the other
  // direction can only be set now.
  state_decoder_->set_token_builder(token_builder_.get());
  segment_builder_.reset(new SegmentBuilder(converted_state_recorder_.get(), token_builder_.get()));
  state_compatible_filter_.reset(new StateCompatibleFilter(converted_state_recorder_.get()));
  token_decoder_->SetSelectedTokenRecorder(selected_token_recorder_.get());

  // Components made anew take the data the owner already holds.
  token_decoder_->SetTokenDictionary(data.main_tokens);
  token_decoder_->SetCorrectorTokenDictionary(data.corrector_tokens);
  token_decoder_->SetTokenExpanderManager(data.expanders);
  state_decoder_->SetTokenDictionary(data.main_tokens);
  return true;
}

// Runs in the reverse order of Create, so that a component goes before those it was built on.
// Resetting an empty pointer does nothing, which lets Create call this on a new pipeline.
void DecodingPipeline::Destroy() {
  state_compatible_filter_.reset();
  segment_builder_.reset();
  token_builder_.reset();
  converted_state_recorder_.reset();
  state_decoder_.reset();
  selected_token_recorder_.reset();
  token_decoder_.reset();
}

// Needs a successful Create first, since it reaches into the token decoder, the state decoder and
// the conversion recorder.
void DecodingPipeline::Configure() {
  const proto::DecoderSetting& s = *setting_;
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
}

void DecodingPipeline::SetLanguageModel(LanguageModelReaderBase* model) {
  // The model goes in before the refresh, so that the refresh works with the new one.
  ngram_delegate_.SetLanguageModel(model);
  viterbi_.Refresh();
}

// Without components, before a successful Create or after Destroy, the lattice counts as ending at
// 0.
int DecodingPipeline::LastTokenVertex() const {
  return token_decoder_ != nullptr ? token_decoder_->token_lattice().GetLastVertex() : 0;
}

int DecodingPipeline::LastStateVertex() const {
  return state_decoder_ != nullptr ? state_decoder_->state_lattice().GetLastVertex() : 0;
}

// ---------------------------------------------------------------------------------------------
// The conversion around steps that rewrite states.

std::vector<DecodingPipeline::ConvertedMark> DecodingPipeline::SnapshotConversion() const {
  // The entry id and start are copied because the step that follows may rewrite or drop the state.
  // The marks come out in rising order of end vertex.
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

void DecodingPipeline::DropChangedConversion(const std::vector<ConvertedMark>& marks) {
  const StateLattice& lattice = state_decoder_->state_lattice();
  for (const ConvertedMark& mark : marks) {
    bool live = false;
    if (mark.end < lattice.GetVertexCount()) {
      for (int i = 0, n = lattice.GetEdgeCount(mark.end); i < n && !live; ++i) {
        live = &lattice.GetEdge(mark.end, i) == mark.state;
      }
    }
    // The order of the tests matters: the pointer is followed only once its address has been found
    // in the lattice. A live address with another entry id means that the place now holds a
    // different state.
    if (live && mark.state->entry_id == mark.entry_id) continue;
    // Keeps the conversion up to the changed state's start, as it stood before that state.
    converted_state_recorder_->Truncate(mark.start + 1);
    // Marks rise by end vertex, so the first changed one is the earliest and the cut takes the
    // later ones with it. With (0, 1), (1, 2), (2, 3) converted and the second changed, the cut at
    // 2 leaves (0, 1).
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Truncating and pruning.

int DecodingPipeline::Truncate(int vertex) {
  // A vertex out of range is pulled in, not refused: -3 cuts from 0. The caller gets the clamped
  // vertex back.
  vertex = std::min(std::max(vertex, 0), kMaxVertex);
  input_decoder_.Truncate(vertex);
  separators_.Truncate(vertex);
  token_to_end_.Truncate(vertex);
  token_decoder_->Truncate(vertex);
  // Must come before the state decoder's cut, because the snapshot reads through the state
  // pointers.
  const std::vector<ConvertedMark> conversion = SnapshotConversion();
  state_decoder_->Truncate(vertex);
  DropChangedConversion(conversion);
  state_from_start_.Truncate(vertex);
  state_to_end_.Truncate(vertex);
  viterbi_.Truncate(vertex);
  state_compatible_filter_->ClearCache();
  converted_state_recorder_->Truncate(vertex);
  selected_token_recorder_->Truncate(vertex);
  return vertex;
}

void DecodingPipeline::PruneDisconnected(const VertexRange& range) {
  input_decoder_.ResetBulkInput();
  const std::vector<ConvertedMark> conversion = SnapshotConversion();
  // The first vertex whose states the prune drops: the first that cannot reach the range's end.
  const StateLattice& states = state_decoder_->state_lattice();
  // Found before the prune, while the dead ends are still in the lattice. With range (2, 6) the
  // vertices 3, 4 and 5 are tried; if 4 is the first that can't reach 6, the search is cut at 4
  // and later resumes there.
  int first_dropped = -1;
  for (int v = range.first + 1; v < range.second && first_dropped == -1; ++v) {
    if (!states.IsConnected(v, range.second)) first_dropped = v;
  }
  const bool pruned_here = state_decoder_->PruneDisconnectedStates(range);
  DropChangedConversion(conversion);
  if (pruned_here && first_dropped != -1) {
    // The Viterbi paths from that vertex on may run through the dropped states: the search is
    // cut there and runs again from there over the states that remain.
    viterbi_.Truncate(first_dropped);
    LowerPendingViterbiVertex(first_dropped);
  }
  // A lattice that ends by the range's start (decoding suspended or deferred) holds nothing to
  // prune there: the input is pruned all the same, so that it does not depend on when the
  // decoding ran. One that ends inside the range holds tokens or states over the input edges
  // that the prune would drop, so nothing below it is pruned.
  const bool states_pruned = pruned_here || LastStateVertex() <= range.first;
  // Pruning goes from states to tokens to input. With range (2, 6) and no states pruned, a state
  // lattice ending at 2 lets the tokens be pruned, while one ending at 4 stops the whole step
  // here.
  if (states_pruned &&
      (token_decoder_->PruneDisconnectedTokens(range) || LastTokenVertex() <= range.first)) {
    input_decoder_.PruneDisconnectedEdges(range);
  }
}

// ---------------------------------------------------------------------------------------------
// Decoding.

int DecodingPipeline::DecodeTokens(int vertex) {
  token_to_end_.Truncate(vertex);
  return token_decoder_->Decode(vertex);
}

// May search twice: once from the given vertex and again from an earlier one if the state decoder
// reports it, with after_viterbi called after each. Returns kNoVertex when there was no second
// pass.
int DecodingPipeline::DecodeStates(int vertex, const std::function<void()>& after_viterbi) {
  state_from_start_.Truncate(vertex);
  state_to_end_.Truncate(vertex);
  const std::vector<ConvertedMark> conversion = SnapshotConversion();
  state_decoder_->Decode(vertex);
  // Has to precede the search, which takes the converted states from the recorder and must not be
  // given ones that are gone.
  DropChangedConversion(conversion);
  UpdateViterbi(vertex);
  if (after_viterbi) after_viterbi();
  int earliest = StateDecoder::kNoVertex;
  state_decoder_->GetEarliestUpdatedVertex(vertex, &earliest);
  if (earliest != StateDecoder::kNoVertex) {
    UpdateViterbi(earliest);
    if (after_viterbi) after_viterbi();
  }
  return earliest;
}

void DecodingPipeline::UpdateViterbi(int vertex) {
  if (setting_->viterbi_limit() <= 0) return;
  const int last_state = LastStateVertex();
  // Starts at the older of the two vertices: with 4 pending, a call for 6 and states up to 8, the
  // search covers 4 to 8 and 9 becomes pending. Vertex 0 is raised to 1, as the input starts there
  // and no state ends at it.
  const int from = std::min(vertex, pending_viterbi_vertex_);
  RunViterbi(from != 0 ? from : 1, last_state);
  pending_viterbi_vertex_ = last_state + 1;
}

void DecodingPipeline::LowerPendingViterbiVertex(int vertex) {
  // Only lowers the mark; raising it would skip paths that are still out of date.
  if (pending_viterbi_vertex_ > vertex) pending_viterbi_vertex_ = vertex;
}

void DecodingPipeline::RunViterbi(int from, int to) {
  // With no states to search from this vertex on, it returns before the existing paths are cut.
  if (to < from || LastStateVertex() < from) return;
  viterbi_.Truncate(from);
  const int converted_end = converted_state_recorder_->GetConvertedRange().second;
  std::vector<const DecodingState*> converted;
  // Up to the converted end only converted states enter the search; other lattice states ending
  // there are left out.
  for (int t = from; t <= converted_end; ++t) {
    converted.clear();
    converted_state_recorder_->GetConvertedStatesAt(t, &converted);
    for (const DecodingState* state : converted) {
      if ((state->flags & DecodingState::kWordStateFlag) == 0) continue;
      viterbi_.AddPath(state->start_vertex, state->end_vertex, state);
    }
  }
  const StateLattice& states = state_decoder_->state_lattice();
  const int per_vertex = BestStatesPerVertex(*setting_);
  const bool take_compatible = setting_->candidate_start_filter_enabled();
  for (int t = std::max(from, converted_end + 1); t <= to && t < states.GetVertexCount(); ++t) {
    const int count = states.GetEdgeCount(t);
    int added = 0;
    // Only added states count against the limit. With a limit of 2, a column of one non-word state
    // and three word states starting past the conversion gives its first two word states.
    for (int i = 0; i < count && added < per_vertex; ++i) {
      const DecodingState& state = states.GetEdge(t, i);
      if ((state.flags & DecodingState::kWordStateFlag) == 0) continue;
      // A state that starts inside the conversion would bypass converted states: with the
      // converted end at 3, (1, 5) is skipped and (3, 5) taken. When the start filter is enabled,
      // (1, 5) still enters if the compatibility filter accepts it.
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

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
