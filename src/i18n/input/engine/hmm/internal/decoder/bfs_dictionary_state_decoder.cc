/*
 * Extends dictionary paths breadth first over a token lattice and turns the entries reached at
 * each vertex into scored states in the state lattice. Decode drives the work for one vertex: it
 * cuts back old columns, feeds the tokens ending there to the iterator, then collects the entries
 * the iterator reports. The iterator calls back into this decoder for beam pruning and, when a
 * ratio is set, into the arbiter that decides on prefix matches. Token edge indices travel through
 * the iterator as tags, so that a path can later be read back against the same token lattice.
 */
#include "i18n/input/engine/hmm/internal/decoder/bfs_dictionary_state_decoder.h"

#include <algorithm>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// Compared with the pruner name in the settings; any other name is logged and leaves the decoder
// without a path pruner.
constexpr char kLatinPrunerName[] = "LatinPathBasedStatePruner";
// Iterator kinds.
constexpr int kKeyIterator = 0;
// Kinds other than these two create no iterator, which turns Decode and Truncate into no-ops.
constexpr int kValueIterator = 1;
// Exact-only entries are never offered as completions.
constexpr uint32_t kExactOnlyEntry = 1;

}  // namespace

// Allows more edits on longer input: 1 unit is pruned from 1 edit, 2 to 4 units from 2 edits, and
// 5 or more from 3. A path with 4 units and 2 edits is pruned, while one with 5 units and 2 edits
// stays.
bool BFSDictionaryStateDecoder::LatinPathBasedStatePruner::ShouldPrune(
    const PathSummary& summary) const {
  const int units = summary.input_unit_total;
  const int threshold = units == 1 ? 1 : units >= 5 ? 3 : 2;
  return summary.edit_total >= threshold;
}

// Packs two counts into one integer: the upper 16 bits count confident tokens and the lower 16
// bits count all tokens. A confident token adds 0x10001, any other adds 1. The tag is
// range-checked because it indexes the edges ending at the target column.
int32_t BFSDictionaryStateDecoder::ConfidentTokenRatioBasedArbiter::Amount(
    const BFSColumnInput& input) const {
  const TokenLattice& tokens = *decoder_->context_.token_lattice;
  const int vertex = input.target_column;
  if (input.tag >= 0 && input.tag < tokens.GetEdgeCount(vertex) &&
      tokens.GetEdge(vertex, input.tag).is_confident) {
    return 0x10001;
  }
  return 1;
}

bool BFSDictionaryStateDecoder::ConfidentTokenRatioBasedArbiter::AllowPrefix(
    int32_t /*start_column*/, int32_t column, uint32_t /*state_id*/, int32_t counter) {
  // Prefix matches are allowed only once the column reaches the last vertex of the input.
  if (column < decoder_->context_.token_lattice->GetLastVertex()) return false;
  const uint32_t value = static_cast<uint32_t>(counter);
  // For two confident tokens out of three the counter is 0x20003. A ratio of 0.5 gives 2 > 1.5 and
  // passes; 0.7 gives 2 > 2.1 and fails. The comparison is strict, so one of two at 0.5 is
  // refused.
  return static_cast<float>(value >> 16) > static_cast<float>(value & 0xffff) * ratio_;
}

int32_t BFSDictionaryStateDecoder::ConfidentTokenRatioBasedArbiter::Extend(
    int32_t counter, const BFSColumnInput& input) {
  // Adding as unsigned steps both halves at once and avoids signed overflow.
  return static_cast<int32_t>(static_cast<uint32_t>(counter) +
                              static_cast<uint32_t>(Amount(input)));
}

int32_t BFSDictionaryStateDecoder::ConfidentTokenRatioBasedArbiter::Start(
    const BFSColumnInput& input) {
  return Amount(input);
}

// A negative completion limit gives the buffer size zero and makes MakeState bypass it, so
// completions are then unlimited. The model is attached last because SetGenerationModel reads
// options_ and arbiter_, which must be ready by then.
BFSDictionaryStateDecoder::BFSDictionaryStateDecoder(const DictionaryStateDecoder::Context& context,
                                                     GenerationModelInterface* model,
                                                     int completion_limit,
                                                     const proto::SubStateDecoderSetting& setting)
    : context_(context),
      completion_limit_(completion_limit),
      completion_offset_(CompletionBonus(setting)),
      iterator_kind_(setting.search_side()),
      accept_uncertain_(AcceptsUncertainTokens(setting)),
      languages_(setting.bfs_int_set().begin(), setting.bfs_int_set().end()),
      extension_mode_(setting.option_source()),
      completions_(static_cast<size_t>(std::max(completion_limit, 0))) {
  const bool prefix = setting.option_mode() == proto::OPTION_MODE_1;
  options_.type = prefix ? 1 : 0;
  options_.min_prefix_input_length = prefix ? setting.option_value() : 0;
  // A ratio of zero means no arbiter is installed on the iterator.
  if (setting.confident_token_ratio() != 0.0f) {
    arbiter_.reset(new ConfidentTokenRatioBasedArbiter(setting.confident_token_ratio(), this));
  }
  if (setting.has_path_pruner_name()) {
    if (setting.path_pruner_name() == kLatinPrunerName) {
      pruner_.reset(new LatinPathBasedStatePruner);
    } else {
      LOG(ERROR) << "Invalid path based pruning arbiter name: " << setting.path_pruner_name();
    }
  }
  if (model != nullptr) SetGenerationModel(model);
}

BFSDictionaryStateDecoder::~BFSDictionaryStateDecoder() = default;

// Reads back the flag that MakeState sets for entries whose key is fully matched.
int BFSDictionaryStateDecoder::GetStateType(const DecodingState& state) {
  return (state.flags & DecodingState::kCompleteKeyFlag) != 0 ? kDictionaryState : kCompletionState;
}

void BFSDictionaryStateDecoder::GetEarliestUpdatedVertex(int, int* out) {
  if (out != nullptr) *out = StateDecoder::kNoVertex;
}

// May be called again to swap models, or with null to detach. The decoder keeps the raw model
// pointer but owns the iterator created from it.
void BFSDictionaryStateDecoder::SetGenerationModel(GenerationModelInterface* model) {
  model_ = model;
  iterator_.reset();
  // A new iterator (perhaps at a reused address) starts without scores.
  recorders_.clear();
  if (model == nullptr) return;
  if (iterator_kind_ == kKeyIterator) {
    iterator_.reset(model->CreateBFSKeyIterator(options_));
  } else if (iterator_kind_ == kValueIterator) {
    iterator_.reset(model->CreateBFSValueIterator(options_));
  }
  if (iterator_ == nullptr) return;
  iterator_->SetPruner(this);
  if (arbiter_ != nullptr) iterator_->SetPrefixArbiter(arbiter_.get());
}

// Iterator columns and beam scores are cut at the same vertex, since scores left from dropped
// columns would distort later pruning.
void BFSDictionaryStateDecoder::Truncate(int vertex) {
  if (iterator_ == nullptr || vertex < 0) return;
  iterator_->TruncateColumns(vertex);
  for (auto& entry : recorders_) entry.second->Truncate(vertex);
}

void BFSDictionaryStateDecoder::Decode(int vertex) {
  if (iterator_ == nullptr || vertex < 0) return;
  // Truncating first lets the same vertex be decoded again after the input changes.
  Truncate(vertex);
  if (vertex < context_.token_lattice->GetVertexCount()) AddColumnInputs(vertex);
  CollectStates(vertex);
}

// Higher scores are better here, despite the name cost. With a beam of 5, a start best of -2 and a
// column best of -4, a cost of -9 gives -6 and is pruned, while -6 gives -3 and is kept.
bool BFSDictionaryStateDecoder::ShouldPruneForIterator(const void* iterator, int32_t start_column,
                                                       int32_t column, float cost) {
  // Written as a negation so that a NaN beam also disables pruning.
  if (!(context_.settings.beam > 0.0f)) return false;
  std::unique_ptr<LatticeBestPathFromStartRecorder>& recorder = recorders_[iterator];
  if (recorder == nullptr) recorder.reset(new LatticeBestPathFromStartRecorder);
  if (recorder->GetBestScore(start_column) + cost + context_.settings.beam <
      recorder->GetBestScore(column)) {
    return true;
  }
  // Only surviving edges are recorded, so each one can raise the column's best score for the
  // candidates that follow.
  ScoredEdge edge;
  edge.start_vertex = static_cast<int16_t>(start_column);
  edge.end_vertex = static_cast<int16_t>(column);
  edge.score = cost;
  recorder->AddEdge(edge);
  return false;
}

bool BFSDictionaryStateDecoder::IsBoundary(int vertex) const {
  return context_.separators != nullptr && context_.separators->IsWordBoundary(vertex);
}

void BFSDictionaryStateDecoder::AddColumnInputs(int vertex) {
  const TokenLattice& tokens = *context_.token_lattice;
  const StateDecoderSettings& settings = context_.settings;
  const bool prefix = options_.type == 1;
  for (int n = 0; n < tokens.GetEdgeCount(vertex); ++n) {
    const TokenEdge& edge = tokens.GetEdge(vertex, n);
    // An uncertain token still passes if it is identical to the token it was matched to.
    if (!accept_uncertain_ && !edge.is_confident && edge.token.id != edge.matched_token.id) {
      continue;
    }
    if (!languages_.empty() && languages_.count(edge.token.language) == 0) continue;
    if (context_.selections != nullptr && !context_.selections->IsTokenEdgeCompatible(edge)) {
      continue;
    }
    const int start = edge.start_vertex;
    BFSColumnInput input;
    input.source_column = start;
    input.target_column = vertex;
    input.score = edge.score;
    // Points into the lattice's own text, so that text must stay in place while the iterator uses
    // this input.
    input.text = edge.token.text.data();
    input.text_length = static_cast<int32_t>(edge.token.text.size());
    // The edge index is the link back to the token: the arbiter and UpdatePathInfo both look edges
    // up with it.
    input.tag = n;
    // Units count towards the minimum prefix length. A token with 2 text elements over an input
    // path of 3 counts as 1, 3 or 2 in modes 0, 1 and 2.
    if (prefix) {
      if (extension_mode_ == 0) {
        input.unit_count = 1;
      } else if (extension_mode_ == 1) {
        input.unit_count = static_cast<int32_t>(edge.input_path_length);
      } else if (extension_mode_ == 2) {
        input.unit_count = input.text_length;
      }
    }
    // Beyond vertex 0, a path may start only where earlier states already connect back to the
    // beginning.
    bool may_start = start == 0 || context_.state_lattice->IsConnected(0, start);
    // A path starts only at a boundary when the settings ask so, and a direct code point's token
    // only at a boundary when such tokens start words.
    const bool direct_start = settings.direct_token_word_start && !settings.direct_token_exempt &&
                              (edge.token.id & kDirectCodePointBit) != 0;
    if ((settings.start_at_boundary || direct_start) && start != 0 && !IsBoundary(start)) {
      may_start = false;
    }
    // Such a token may still start a path, but it neither extends one nor is extended.
    const bool may_extend = (edge.token.id & kSingleTokenOnlyBit) == 0;
    input.start_from_root = may_start;
    input.extend_states = may_extend;
    input.extendable = may_extend;
    input.category = -1;
    input.language = kUnknownLanguageId;
    iterator_->AddColumn(iterator_kind_ == kValueIterator ? -1 : TokenCategoryOf(edge.token.id),
                         input);
  }
}

// Rebuilds the summary from the iterator's path for this key. One initial, corrected or uncertain
// token marks the whole path, while edits and input units add up for the pruner.
bool BFSDictionaryStateDecoder::UpdatePathInfo(uint64_t key, PathSummary* summary) {
  const TokenLattice& tokens = *context_.token_lattice;
  if (!ReadBFSStatePath(*iterator_, tokens, key, &summary->reversed_path, &summary->start_vertex,
                        &summary->weight)) {
    return false;
  }
  // The summary object is reused between keys, so everything accumulated below must be reset
  // first.
  summary->initial = false;
  summary->corrected = false;
  summary->uncertain = false;
  summary->edit_total = 0;
  summary->input_unit_total = 0;
  summary->pruned = false;
  for (const auto& element : summary->reversed_path) {
    const TokenEdge& edge = tokens.GetEdge(element.first, element.second);
    summary->initial = summary->initial || (edge.matched_token.id & kInitialTokenBit) != 0;
    summary->corrected = summary->corrected || edge.is_corrected;
    summary->uncertain = summary->uncertain || !edge.is_confident;
    summary->edit_total += edge.edit_count;
    summary->input_unit_total += static_cast<int>(edge.input_path_length);
  }
  if (pruner_ != nullptr) summary->pruned = pruner_->ShouldPrune(*summary);
  return true;
}

void BFSDictionaryStateDecoder::CollectStates(int vertex) {
  iterator_->SelectColumn(vertex);
  completions_.Clear();
  // Last word boundary before this vertex; paths that start earlier would span it and are dropped
  // below.
  const int boundary =
      context_.separators != nullptr ? context_.separators->LastWordBoundaryBefore(vertex) : 0;
  bool have_key = false;
  uint64_t last_key = 0;
  int offset = -1;
  float from_start = 0.0f;
  for (; !iterator_->IsEnd(); iterator_->Next()) {
    GenerationEntry entry;
    if (!iterator_->GetEntry(&entry)) {
      LOG(ERROR) << "Can't get the entry data.";
      continue;
    }
    const uint64_t key = entry.state_id;
    // Consecutive entries with the same state id share one path, so it is read and stored once per
    // run.
    if (!have_key || key != last_key) {
      if (!UpdatePathInfo(key, &summary_)) {
        LOG(ERROR) << "Update token path info fail.";
        // Forgetting the key makes the next entry read its path afresh instead of using a
        // half-filled summary.
        have_key = false;
        continue;
      }
      std::vector<int16_t> indices;
      for (const auto& element : summary_.reversed_path) {
        indices.push_back(static_cast<int16_t>(element.second));
      }
      offset = StoreTokenPath(indices, vertex, context_.pool);
      from_start = context_.state_from_start != nullptr
                       ? context_.state_from_start->GetBestScore(summary_.start_vertex)
                       : 0.0f;
      last_key = key;
      have_key = true;
    }
    if (summary_.pruned || offset < 0) continue;
    const int start = summary_.start_vertex;
    // With a boundary at 3, a path starting at 2 is rejected. One starting at 4 passes if the
    // entry has no header flag, if vertex 4 is itself a boundary, or if the direct token setting
    // is on.
    if (start >= boundary && (context_.settings.direct_token_word_start || entry.header_flag == 0 ||
                              start == 0 || IsBoundary(start))) {
      MakeState(summary_, entry, offset, vertex, from_start);
    }
  }
  // Completions enter the lattice only after the loop, when all candidates have competed for the
  // limited places. Complete matches were already added by MakeState.
  const size_t kept = std::min(completions_.elements().size(), completions_.limit());
  for (size_t i = 0; i < kept; ++i) context_.state_lattice->AddEdge(completions_.elements()[i]);
}

void BFSDictionaryStateDecoder::MakeState(const PathSummary& summary, const GenerationEntry& entry,
                                          int offset, int vertex, float from_start) {
  const bool complete = entry.exact_match != 0;
  const bool exact_only = (entry.flags & kExactOnlyEntry) != 0;
  float cost = entry.payload_score + summary.weight;
  bool corrected = false;
  if (complete) {
    // An exact-only entry also needs a path without corrected or uncertain tokens.
    if ((summary.corrected || summary.uncertain) && exact_only) return;
    corrected = summary.corrected;
  } else {
    if (exact_only) return;
    cost += completion_offset_;
    corrected = summary.corrected;
  }
  if (summary.initial) cost += context_.settings.initial_token_bonus;
  DecodingState state;
  state.entry_id = entry.entry_id;
  state.provider = this;
  state.flags = EntryStateFlags(entry) | DecodingState::kWordStateFlag |
                (complete ? DecodingState::kCompleteKeyFlag : 0) |
                (corrected ? DecodingState::kCorrectedFlag : 0);
  state.word_id = static_cast<int32_t>(entry.value_word);
  state.aux_value = static_cast<int32_t>(entry.value_word2);
  state.set_token_path(static_cast<uint32_t>(offset),
                       static_cast<uint32_t>(summary.reversed_path.size()));
  state.start_vertex = static_cast<int16_t>(summary.start_vertex);
  state.end_vertex = static_cast<int16_t>(vertex);
  state.path_score = cost;
  state.entry_score = entry.score;
  // With from_start -10, entry score -3, cost -4 and bonus 1, the total is -16.
  state.total_score = from_start + (state.entry_score + cost) + context_.settings.total_bonus;
  state.extra_score = 0.0f;
  if (complete || completion_limit_ < 0) {
    context_.state_lattice->AddEdge(state);
  } else {
    completions_.Push(state);
  }
  // Passes the edge's own score without from_start, -6 in the same example. Completions are
  // recorded here too, before the limit is applied.
  RecordStateEdge(state, state.entry_score + cost + context_.settings.total_bonus,
                  context_.state_from_start, context_.state_to_end);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
