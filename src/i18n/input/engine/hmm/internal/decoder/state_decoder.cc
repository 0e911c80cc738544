/*
 * Drives the sub decoders over the token lattice, vertex by vertex, while they fill one shared
 * state lattice and token path pool. ApplySetting has to run before Decode, because it makes the
 * sub decoders from the settings. Decode cuts the old results at a vertex, remakes them from there
 * and then moves the best states of each vertex to the front. A state finds its token path by
 * offset and length in the pool row of its end vertex, so Decode and Truncate cut lattice and pool
 * at the same vertex.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoder.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/decoder/auto_completion_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/bfs_dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/confident_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"
#include "util/gtl/top_n.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Appends the path to the row of its end vertex and returns where it begins there: a row of 5
// entries given a path of 3 returns 5 and grows to 8. A return of -1 leaves the pool untouched,
// and no state may be made from it. An empty path adds nothing and returns the row's present size.
int StoreTokenPath(const std::vector<int16_t>& indices, int end_vertex, TokenPathPool* pool) {
  if (end_vertex < 0) return -1;
  if (indices.size() > kMaxInputPathLength) {
    LOG(ERROR) << "Token path of " << indices.size() << " edges ending at vertex " << end_vertex
               << " is longer than " << kMaxInputPathLength << "; no state made.";
    return -1;
  }
  // Growing the pool can move its rows, so a reference to a row must not be kept across calls.
  if (pool->size() < static_cast<size_t>(end_vertex) + 1) pool->resize(end_vertex + 1);
  std::vector<int16_t>& row = (*pool)[end_vertex];
  // The limit applies to the offset at which a path begins, not to where it ends. A row one entry
  // below the limit still takes a whole path.
  if (row.size() >= kInputPathOffsetLimit) {
    LOG(ERROR) << "Token path pool row of vertex " << end_vertex << " is full at " << row.size()
               << " entries; no state made.";
    return -1;
  }
  const int offset = static_cast<int>(row.size());
  row.insert(row.end(), indices.begin(), indices.end());
  return offset;
}

namespace {

// The edge keeps its vertices in 16 bits, so neither may exceed 32767.
void RecordEdge(int start, int end, float score, LatticeBestPathFromStartRecorder* from_start,
                LatticeBestPathToEndRecorder* to_end) {
  ScoredEdge edge;
  edge.start_vertex = static_cast<int16_t>(start);
  edge.end_vertex = static_cast<int16_t>(end);
  edge.score = score;
  if (from_start != nullptr) from_start->AddEdge(edge);
  if (to_end != nullptr) to_end->AddEdge(edge);
}

}  // namespace

void RecordStateEdge(const DecodingState& state, float score,
                     LatticeBestPathFromStartRecorder* from_start,
                     LatticeBestPathToEndRecorder* to_end) {
  RecordEdge(state.start_vertex, state.end_vertex, score, from_start, to_end);
}

void RecordStateEdges(int start, int end, const std::vector<float>& scores,
                      LatticeBestPathFromStartRecorder* from_start,
                      LatticeBestPathToEndRecorder* to_end) {
  // One score, the most common case of a long key, takes the shorter road.
  if (scores.size() == 1) {
    RecordEdge(start, end, scores[0], from_start, to_end);
    return;
  }
  // An empty list takes this way too, with a count of 0.
  if (from_start != nullptr) from_start->AddEdges(start, end, scores.data(), scores.size());
  if (to_end != nullptr) to_end->AddEdges(start, end, scores.data(), scores.size());
}

bool ReadBFSStatePath(const GenerationModelInterface::BFSIterator& iterator,
                      const TokenLattice& tokens, uint64_t key,
                      std::vector<GenerationModelInterface::BFSIterator::PathElement>* path,
                      int* start_vertex, float* weight) {
  if (!iterator.GetStatePath(key, path) || path->empty()) {
    LOG(ERROR) << "Can't get the reversed lattice edge path";
    return false;
  }
  // An element is a vertex and an edge index among the edges ending there. All of them are checked
  // before the lattice is indexed with one below.
  for (const auto& element : *path) {
    if (element.second < 0 || element.second >= tokens.GetEdgeCount(element.first)) {
      LOG(ERROR) << "Can't get the reversed lattice edge path";
      return false;
    }
  }
  // The path runs from the last token back to the first, so its final element holds the edge where
  // the state starts.
  const auto& first = path->back();
  *start_vertex = tokens.GetEdge(first.first, first.second).start_vertex;
  // The path and the start vertex are already written here, so a caller must ignore all outputs
  // after a false return.
  if (!iterator.GetStateScore(key, weight)) {
    LOG(ERROR) << "Can't get weight of new reversed lattice edge path";
    return false;
  }
  return true;
}

namespace {

// Twice the completion count, computed as a float and clamped to int32 before truncation.
int TwiceCompletionCount(int32_t count) {
  // Converting a float outside the int range is undefined, hence the tests before the cast. The
  // bound is 2^31 because INT32_MAX has no exact float. A count of 1500000000 doubles to
  // 3000000000 and gives INT32_MAX; a count of -1 gives -2.
  const float twice = 2.0f * static_cast<float>(count);
  if (twice >= 2147483648.0f) return INT32_MAX;
  if (twice <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(twice);
}

}  // namespace

StateDecoderSettings StateDecoderSettings::FromSetting(const proto::DecoderSetting& setting) {
  StateDecoderSettings s;
  s.max_states_per_vertex = std::max(setting.max_states_per_vertex(), 0);
  s.initial_token_bonus = InitialTokenBonus(setting);
  s.max_uncertain_tokens = MaxUncertainTokens(setting);
  s.beam = StatePathBeam(setting);
  s.start_at_boundary = StatesStartAtBoundary(setting);
  s.completion_count = CompletionLimit(setting);
  s.total_bonus = WordScoreOffset(setting);
  s.best_state_count = BestStatesPerVertex(setting);
  s.direct_token_word_start = UseViterbiHistories(setting);
  s.direct_token_exempt = DirectTokensExempt(setting);
  return s;
}

StateDecoder::StateDecoder(const TokenLattice* token_lattice, GenerationModelInterface* main_model,
                           GenerationModelInterface* completion_model,
                           const SeparatorManager* separators,
                           ViterbiDecoder<DecodingState>* viterbi,
                           const SelectedTokenRecorder* selections,
                           LatticeBestPathFromStartRecorder* state_from_start,
                           LatticeBestPathToEndRecorder* state_to_end,
                           LatticeBestPathToEndRecorder* token_to_end)
    : token_lattice_(token_lattice),
      main_model_(main_model),
      completion_model_(completion_model),
      separators_(separators),
      viterbi_(viterbi),
      selections_(selections),
      state_from_start_(state_from_start),
      state_to_end_(state_to_end),
      token_to_end_(token_to_end) {}

StateDecoder::~StateDecoder() {
  // States point at their sub decoders: drop them first.
  state_lattice_.Clear();
  // Members are destroyed in reverse order of declaration, which would take the sub decoders
  // before the lattice whose states point at them; clearing both by hand turns that round.
  sub_decoders_.clear();
}

// The sub decoders receive the addresses of this object's pool and state lattice, so they must not
// outlive it. An unknown type yields null, which ApplySetting leaves out.
std::unique_ptr<StateDecoderBase> StateDecoder::CreateSubDecoder(
    const proto::SubStateDecoderSetting& setting) {
  const int type = setting.type();
  const DictionaryStateDecoder::Context context{
      token_lattice_, separators_, selections_,     state_from_start_, state_to_end_,
      token_to_end_,  &pool_,      &state_lattice_, settings_};
  switch (type) {
    case proto::DICTIONARY:
    case proto::T13N_DICTIONARY: {
      if (type == proto::DICTIONARY) {
        return std::unique_ptr<StateDecoderBase>(new DictionaryStateDecoder(context, main_model_));
      }
      return std::unique_ptr<StateDecoderBase>(
          new T13nDictionaryStateDecoder(context, main_model_));
    }
    case proto::BFS_DICTIONARY: {
      return std::unique_ptr<StateDecoderBase>(new BFSDictionaryStateDecoder(
          context, main_model_, TwiceCompletionCount(settings_.completion_count), setting));
    }
    case proto::AUTO_COMPLETION:
      return std::unique_ptr<StateDecoderBase>(new AutoCompletionStateDecoder(
          token_lattice_, completion_model_, viterbi_, state_from_start_, state_to_end_,
          settings_.total_bonus, setting.option_value(), MaxCompletionPrefixes(setting),
          settings_.completion_count, CompletionLengthWeight(setting), CompletionBonus(setting),
          &pool_, &state_lattice_));
    case proto::CONFIDENT:
      // The token builder is passed as it stands now. set_token_builder only stores its pointer,
      // so it has to be called before ApplySetting to reach this decoder.
      return std::unique_ptr<StateDecoderBase>(new ConfidentStateDecoder(
          token_lattice_, main_model_, separators_, selections_, token_builder_, state_from_start_,
          state_to_end_, token_to_end_, settings_, &pool_, &state_lattice_, setting));
    default:
      LOG(ERROR) << "Unkown decoder type : " << type;
      return nullptr;
  }
}

void StateDecoder::ApplySetting(const proto::DecoderSetting& setting) {
  if (state_lattice_.GetVertexCount() != 0) state_lattice_.Clear();
  // The settings must be in place before the loop below, since CreateSubDecoder hands them to each
  // new decoder.
  settings_ = StateDecoderSettings::FromSetting(setting);
  state_lattice_.SetMaxEdgesPerVertex(settings_.max_states_per_vertex);
  sub_decoders_.clear();
  for (const proto::SubStateDecoderSetting& sub : setting.sub_state_decoder_setting()) {
    std::unique_ptr<StateDecoderBase> decoder = CreateSubDecoder(sub);
    if (decoder != nullptr) sub_decoders_.push_back(std::move(decoder));
  }
  // A dictionary set earlier went to the decoders just destroyed, so the new ones need it again.
  // The main model needs no such step, as CreateSubDecoder reads the current one.
  if (token_dictionary_ != nullptr) {
    for (auto& decoder : sub_decoders_) decoder->SetTokenDictionary(token_dictionary_);
  }
}

// The model is also remembered here, so that sub decoders made by a later ApplySetting start with
// it.
void StateDecoder::SetGenerationModel(GenerationModelInterface* model) {
  main_model_ = model;
  for (auto& decoder : sub_decoders_) decoder->SetGenerationModel(model);
}

void StateDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  token_dictionary_ = dictionary;
  for (auto& decoder : sub_decoders_) decoder->SetTokenDictionary(dictionary);
}

void StateDecoder::Decode(int from) {
  if (from < 0) return;
  if (from < state_lattice_.GetVertexCount()) {
    // Pool rows go together with the states that index them; otherwise each new decode would
    // append behind the paths of dropped states until the row is full. Decode(3) keeps the
    // vertices 0 to 2 and remakes the rest.
    state_lattice_.Truncate(from);
    pool_.resize(static_cast<size_t>(from));
  }
  // Without token vertices, a decode from a later vertex is finished once the old states are cut.
  if (token_lattice_->GetVertexCount() == 0 && from > 0) return;
  const int last = token_lattice_->GetLastVertex();
  // Every sub decoder handles vertex i, in the order of the settings, before any of them moves on
  // to i + 1.
  for (int i = from; i <= last; ++i) {
    for (auto& decoder : sub_decoders_) decoder->Decode(i);
  }
  // Selection waits until all sub decoders are done, because states added later would have to
  // compete as well.
  SelectBestStatesFrom(from);
}

void StateDecoder::SelectBestStatesFrom(int from) {
  // The two lattices can differ in length, so only vertices present in both are visited.
  const int end = std::min(state_lattice_.GetVertexCount(), token_lattice_->GetVertexCount());
  for (int w = std::max(from, 0); w < end; ++w) {
    if (state_lattice_.GetEdgeCount(w) > 0) SelectBestStates(w, settings_.best_state_count);
  }
}

void StateDecoder::GetEarliestUpdatedVertex(int from, int* out) {
  // kNoVertex is the largest 16-bit vertex, so it serves as the neutral start of a minimum:
  // answers of 5, none and 3 give 3.
  int earliest = kNoVertex;
  for (auto& decoder : sub_decoders_) {
    int slot = kNoVertex;
    decoder->GetEarliestUpdatedVertex(from, &slot);
    earliest = std::min(earliest, slot);
  }
  if (out != nullptr) *out = earliest;
  // States changed since Decode made its selection, so it is repeated from the earliest such
  // vertex, even when the caller passes no output.
  if (earliest != kNoVertex) SelectBestStatesFrom(earliest);
}

void StateDecoder::Truncate(int vertex) {
  if (vertex < 0) return;
  if (vertex < state_lattice_.GetVertexCount()) {
    state_lattice_.Truncate(vertex);
    pool_.resize(static_cast<size_t>(vertex));
  }
  for (auto& decoder : sub_decoders_) decoder->Truncate(vertex);
}

bool StateDecoder::PruneDisconnectedStates(const VertexRange& range) {
  return state_lattice_.PruneDisconnected(range.first, range.second);
}

// The iterator points straight into the pool row, so it must not be used after that row grows or
// is dropped. When the pool does not hold the path, it comes back with just its vertex and lattice
// set.
LatticePathIterator<TokenLattice> StateDecoder::CreatePathIterator(
    const DecodingState& state) const {
  LatticePathIterator<TokenLattice> it;
  it.vertex = state.end_vertex;
  it.lattice = token_lattice_;
  if (state.end_vertex < 0 || static_cast<size_t>(state.end_vertex) >= pool_.size()) return it;
  const std::vector<int16_t>& row = pool_[state.end_vertex];
  const size_t offset = state.token_path_offset();
  const size_t end = offset + state.token_path_length();
  // An offset of 5 and a length of 3 read the entries 5 to 7, so the row must hold at least 8.
  if (end > row.size()) return it;
  it.begin = row.data() + offset;
  it.current = it.begin;
  it.end = row.data() + end;
  return it;
}

// Keeps the first k states as a heap with the worst at index 0 and lets each later state that
// beats it take its place. States are swapped within the list, so a pointer or index to one of
// this vertex's states may name another state afterwards.
void StateDecoder::SelectBestStates(int vertex, int k) {
  const int n = state_lattice_.GetEdgeCount(vertex);
  if (k <= 0 || k >= n) return;
  StateLattice::EdgeList* list = state_lattice_.GetMutableEdgeList(vertex);
  std::vector<DecodingState>* states = list->mutable_elements();
  const DecodingStateComparator better;
  const size_t kept = static_cast<size_t>(k);
  // A single state is already a heap.
  if (kept >= 2) gtl::MakeWorstHeap(states, kept, better);
  for (size_t i = kept; i < static_cast<size_t>(n); ++i) {
    if (!better((*states)[i], (*states)[0])) continue;
    // Two swaps bring the newcomer to the root and park the old worst just behind the heap, losing
    // nothing. With k = 2 and i = 3, the list c, a, x, b becomes c, a, b, x and then b, a, c, x.
    // The state moved to position i was examined earlier, so none is skipped.
    std::swap((*states)[i], (*states)[kept]);
    std::swap((*states)[0], (*states)[kept]);
    // The newcomer may be better than others in the heap, so it sinks until the worst is at index
    // 0 again for the next comparison.
    gtl::SiftDownWorstHeap(states, kept, 0, better);
  }
  // At most the first k states are in heap order now, so the list as a whole must not be taken for
  // a heap.
  list->set_heap(false);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
