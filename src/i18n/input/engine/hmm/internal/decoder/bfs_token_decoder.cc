/*
 * Turns input edges into token edges by driving a token dictionary's breadth-first iterator one
 * vertex at a time. For each vertex, AddColumn offers the input edges ending there as pieces, and
 * CollectTokens reads back the tokens completed in that column. A piece's tag carries its edge
 * index, by which SumPath later finds the edges of a state's path again. Vertices must be handled
 * in ascending order, since a piece extends states of an earlier column and may start only where
 * earlier tokens reach.
 */
#include "i18n/input/engine/hmm/internal/decoder/bfs_token_decoder.h"

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {

BFSTokenDecoder::BFSTokenDecoder(const InputLattice& input_lattice,
                                 const SeparatorManager& separators,
                                 LatticeBestPathToEndRecorder* first_recorder,
                                 LatticeBestPathToEndRecorder* second_recorder,
                                 const proto::TokenDecoderSetting& setting)
    : TokenDecoderBase(input_lattice, separators, first_recorder, second_recorder),
      setting_(setting) {}

BFSTokenDecoder::~BFSTokenDecoder() = default;

// The decoder is registered as the iterator's pruner, and this answer keeps every state.
bool BFSTokenDecoder::ShouldPrune(int32_t /*start_column*/, int32_t /*column*/, float /*score*/) {
  return false;
}

void BFSTokenDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  // The old iterator is released before its dictionary is replaced. A new one holds no columns
  // until Decode fills them.
  iterator_.reset();
  set_token_dictionary(dictionary);
  if (dictionary == nullptr) return;
  iterator_.reset(dictionary->CreateBFSIterator());
  if (iterator_ != nullptr) iterator_->SetPruner(this);
}

void BFSTokenDecoder::Truncate(int vertex) {
  TokenDecoderBase::Truncate(vertex);
  // Keeps the iterator's columns in step with the token lattice, so a later decode does not add
  // pieces to a stale column.
  if (iterator_ != nullptr && vertex >= 0) iterator_->TruncateColumns(vertex);
}

int BFSTokenDecoder::Decode(int start) {
  Truncate(start);
  if (start < 0) return start;
  for (int v = start; v < input_lattice().GetVertexCount(); ++v) {
    if (iterator_ != nullptr) {
      AddColumn(v);
      CollectTokens(v);
    }
    // Runs after the tokens of this vertex are stored, and also when the dictionary offers no
    // breadth-first iterator.
    if (corrector() != nullptr) corrector()->Decode(v);
  }
  return start;
}

void BFSTokenDecoder::AddColumn(int v) {
  const InputLattice& input = input_lattice();
  if (v < 0 || v >= input.GetVertexCount()) return;
  const TokenLattice& tokens = token_lattice();
  const int count = input.GetEdgeCount(v);
  for (int i = 0; i < count; ++i) {
    const InputEdge& e = input.GetEdge(v, i);
    const int f = e.start_vertex;
    // Vertex 0 is reachable by definition; any other start needs a token path from 0.
    const bool reachable =
        f >= 0 && f <= tokens.GetVertexCount() && (f == 0 || tokens.IsConnected(0, f));
    // A bulk piece never extends states, so without a reachable start it could contribute nothing.
    // Other pieces go on: if a token spans 0 to 2 through pieces 0-1 and 1-2 and no token ends at
    // 1, the second piece must still extend the first.
    if (e.input_type == kBulkInputType && !reachable) continue;
    bool can_start = reachable && f <= tokens.GetLastVertex();
    // With this flag set, tokens may start after vertex 0 only where there is a separator.
    if (setting_.bfs_later_vertex_flag() && f != 0 && separators().GetSeparator(f) <= 0) {
      can_start = false;
    }
    BFSColumnInput piece;
    piece.source_column = f;
    piece.target_column = e.end_vertex;
    piece.score = 0.0f;
    // Points into the input edge's own text without copying it.
    piece.text = e.text.data();
    piece.text_length = static_cast<int32_t>(e.text.size());
    piece.unit_count = 1;
    piece.tag = i;
    piece.start_from_root = can_start;
    // A separator at the start vertex stops a token from running across it, and bulk input is a
    // token by itself, so it neither extends nor is extended.
    piece.extend_states = e.input_type != kBulkInputType && separators().GetSeparator(f) <= 0;
    piece.extendable = e.input_type != kBulkInputType;
    piece.input_type = e.input_type;
    piece.category = e.category;
    piece.language = e.language_id;
    iterator_->AddColumn(piece);
  }
}

// Adds up the input edges of the path in state_path_, whose last step comes first. On false the
// record may be half filled and must not be used.
bool BFSTokenDecoder::SumPath(PathRecord* record) const {
  const InputLattice& input = input_lattice();
  for (const std::pair<int32_t, int32_t>& step : state_path_) {
    if (step.first < 0 || step.first >= input.GetVertexCount() || step.second < 0 ||
        step.second >= input.GetEdgeCount(step.first)) {
      return false;
    }
    const InputEdge& edge = input.GetEdge(step.first, step.second);
    record->path.emplace_back(static_cast<int16_t>(step.first), step.second);
    record->score += edge.score;
    record->secondary_score += edge.secondary_score;
    record->all_confident = record->all_confident && edge.is_confident;
    record->whole_token_input = record->whole_token_input || edge.input_type == kBulkInputType;
  }
  // Must precede the call to back(), which is undefined on an empty vector.
  if (state_path_.empty()) return false;
  const InputEdge& earliest = input.GetEdge(state_path_.back().first, state_path_.back().second);
  record->plain_start =
      !(earliest.input_type == kBulkInputType && earliest.language_id == kSingleTokenLanguage);
  record->start_vertex = earliest.start_vertex;
  return true;
}

void BFSTokenDecoder::CollectTokens(int v) {
  iterator_->SelectColumn(v);
  batch_.clear();
  bool have_state = false;
  bool state_usable = false;
  TokenDictionaryBFSIterator::StateId last;
  int offset = -1;
  TokenValue token;
  for (; !iterator_->IsEnd(); iterator_->Next()) {
    TokenDictionaryBFSIterator::StateId state;
    if (!iterator_->GetCurrentStateId(&state)) {
      LOG(ERROR) << "Error to get status id;";
      continue;
    }
    // Entries of one state follow each other, so its path is summed and stored once and reused
    // until the state id changes.
    if (!have_state || state.first != last.first || state.second != last.second) {
      have_state = true;
      last = state;
      record_ = PathRecord();
      state_path_.clear();
      // Cleared before the path is read, so that a failure skips all remaining entries of this
      // state and is logged only once.
      state_usable = false;
      if (!iterator_->GetStatePath(state, &state_path_) || !SumPath(&record_)) {
        LOG(ERROR) << "Fail to get path.";
        continue;
      }
      offset = StoreInputPath(record_.path, v);
      state_usable = offset >= 0;
    }
    if (!state_usable) continue;
    if (!iterator_->GetToken(&token)) {
      LOG(ERROR) << "Failed to get token value.";
      continue;
    }
    // The bit is set or cleared in either case, so the input path decides it and not the value
    // from the dictionary.
    if (record_.plain_start) {
      token.id &= ~kSingleTokenOnlyBit;
    } else {
      token.id |= kSingleTokenOnlyBit;
    }
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(record_.start_vertex);
    edge.end_vertex = static_cast<int16_t>(v);
    // For example, a token scored -1.0 over edges scored -0.5 and -0.25 gets -1.75.
    edge.score = iterator_->GetScore() + record_.score;
    edge.token = token;
    edge.matched_token = token;
    edge.input_path_offset = static_cast<uint32_t>(offset);
    edge.input_path_length = static_cast<uint32_t>(record_.path.size());
    edge.secondary_score = record_.secondary_score;
    edge.edit_count = 0;
    edge.is_confident = record_.all_confident;
    edge.is_corrected = 0;
    if (recorder_ != nullptr && !recorder_->IsTokenEdgeCompatible(edge)) continue;
    ExpandTokenEdge(edge, &expanded_);
    // Tokens from bulk input enter the lattice at once, ahead of the others, which are gathered
    // and added together after the loop.
    if (record_.whole_token_input) {
      for (const TokenEdge& e : expanded_) AddTokenEdge(e);
    } else {
      batch_.insert(batch_.end(), expanded_.begin(), expanded_.end());
    }
  }
  AddTokenEdges(batch_);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
