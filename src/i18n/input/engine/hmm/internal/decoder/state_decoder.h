// The state decoder turns the token lattice into the state lattice: for every vertex, the
// lexicon entries (completions, confident texts) whose token paths end there. The work is done by
// sub decoders, one per SubStateDecoderSetting, made by type; the state decoder owns them, drives
// them vertex by vertex and keeps the shared state lattice, token path pool and settings.
//
// States point at the sub decoder that made them. ApplySetting empties the state lattice before
// it destroys the sub decoders: every holder of state pointers (converted-state recorder,
// candidate lists, Viterbi columns) must be reset together with it.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/token_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"
#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The input engine's Viterbi decoder over decoding states; handed to the completion decoder.
template <typename State>
class ViterbiDecoder;

class TokenBuilder;

// The decoder-setting fields the state decoders read; setting_fields.h names the numbered ones.
struct StateDecoderSettings {
  // max_states_per_vertex: limit of the state lists (negative counts as 0).
  int32_t max_states_per_vertex = 0;
  // InitialTokenBonus: added once to a path holding a token whose matched id has
  // kInitialTokenBit.
  float initial_token_bonus = 0.0f;
  // MaxUncertainTokens: uncertain tokens allowed on a path.
  int32_t max_uncertain_tokens = 0;
  // StatePathBeam: beam of the path search; 0 switches it off.
  float beam = 0.0f;
  // StatesStartAtBoundary: states start only at vertex 0 or at a word boundary.
  bool start_at_boundary = false;
  // CompletionLimit: completions kept.
  int32_t completion_count = -1;
  // WordScoreOffset: added to the totals of dictionary states.
  float total_bonus = 0.0f;
  // BestStatesPerVertex: the best states put first per vertex; 0 or less never reorders.
  int32_t best_state_count = 0;
  // UseViterbiHistories and DirectTokensExempt: the word-start rule of direct code point tokens
  // and its exemption.
  bool direct_token_word_start = false;
  bool direct_token_exempt = true;

  static StateDecoderSettings FromSetting(const proto::DecoderSetting& setting);
};

// The token path of a breadth-first state, the last token edge first, with the start vertex of its
// first edge and its weight. False, with an ERROR line, when the iterator does not know the state
// or names an edge the token lattice does not hold.
bool ReadBFSStatePath(const GenerationModelInterface::BFSIterator& iterator,
                      const TokenLattice& tokens, uint64_t key,
                      std::vector<GenerationModelInterface::BFSIterator::PathElement>* path,
                      int* start_vertex, float* weight);

// The entries from `it`'s position to its end where the iterator holds them (TakeEntries), or,
// from one that gives only copies, copied into `copies` (an entry it cannot give is left out,
// with an ERROR line when `log_failed`): their count; entry k is EntryAt(*first, *stride, k).
template <class EntryIterator>
size_t EntriesInPlace(EntryIterator* it, bool log_failed, std::vector<GenerationEntry>* copies,
                      const GenerationEntry** first, size_t* stride) {
  *first = nullptr;
  *stride = sizeof(GenerationEntry);
  const size_t count = it->TakeEntries(first, stride);
  if (count != 0 || it->IsEnd()) return count;
  copies->clear();
  for (; !it->IsEnd(); it->Next()) {
    copies->emplace_back();
    if (!it->GetEntry(&copies->back())) {
      if (log_failed) LOG(ERROR) << "Can't get the entry data.";
      copies->pop_back();
    }
  }
  *first = copies->data();
  *stride = sizeof(GenerationEntry);
  return copies->size();
}

inline const GenerationEntry& EntryAt(const GenerationEntry* first, size_t stride, size_t k) {
  return *reinterpret_cast<const GenerationEntry*>(reinterpret_cast<const char*>(first) +
                                                   k * stride);
}

// The state flags an entry sets by itself: single source, second source score, header flag.
inline uint8_t EntryStateFlags(const GenerationEntry& entry) {
  return (entry.single_source != 0 ? DecodingState::kSingleSourceFlag : 0) |
         (entry.user_score != GenerationEntry::kNoScore ? DecodingState::kSecondSourceScoreFlag
                                                        : 0) |
         (entry.header_flag != 0 ? DecodingState::kEntryHeaderFlag : 0);
}

// Records a new state's connection with `score` in both best-path recorders; either may be null.
void RecordStateEdge(const DecodingState& state, float score,
                     LatticeBestPathFromStartRecorder* from_start,
                     LatticeBestPathToEndRecorder* to_end);
// RecordStateEdge of the states start -> end with each of the scores in turn.
void RecordStateEdges(int start, int end, const std::vector<float>& scores,
                      LatticeBestPathFromStartRecorder* from_start,
                      LatticeBestPathToEndRecorder* to_end);

// A sub state decoder: answers for its states and makes the states of one vertex at a time.
class StateDecoderBase : public StateInfoProviderInterface {
 public:
  // Makes the states ending at `vertex`.
  virtual void Decode(int vertex) = 0;
  // After a decode from `from`: the earliest vertex whose states changed outside the per-vertex
  // steps, 0x7fff for none.
  virtual void GetEarliestUpdatedVertex(int from, int* out) = 0;
  // Drops own bookkeeping from `vertex` on.
  virtual void Truncate(int vertex) = 0;
  virtual void SetGenerationModel(GenerationModelInterface* model) = 0;
  virtual void SetTokenDictionary(const TokenDictionaryInterface* dictionary) = 0;
};

class StateDecoder : public LatticePathIteratorFactory<DecodingState, TokenLattice> {
  // Tests place states with token paths directly.
  friend class StateDecoderTestPeer;

 public:
  // The vertex that stands for none.
  static constexpr int kNoVertex = 0x7fff;

  // None of the arguments is owned; every one but the token lattice may be null.
  StateDecoder(const TokenLattice* token_lattice, GenerationModelInterface* main_model,
               GenerationModelInterface* completion_model, const SeparatorManager* separators,
               ViterbiDecoder<DecodingState>* viterbi, const SelectedTokenRecorder* selections,
               LatticeBestPathFromStartRecorder* state_from_start,
               LatticeBestPathToEndRecorder* state_to_end,
               LatticeBestPathToEndRecorder* token_to_end);
  ~StateDecoder() override;
  StateDecoder(const StateDecoder&) = delete;
  StateDecoder& operator=(const StateDecoder&) = delete;

  // Empties the state lattice, copies the settings and makes the sub decoders anew.
  void ApplySetting(const proto::DecoderSetting& setting);
  void SetGenerationModel(GenerationModelInterface* model);
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary);
  void set_token_builder(TokenBuilder* builder) { token_builder_ = builder; }
  // Recomputes the states of every vertex from `from` to the token lattice's last vertex.
  void Decode(int from);
  void GetEarliestUpdatedVertex(int from, int* out);
  // Drops states and pool rows from `vertex` on; the sub decoders truncate in every case.
  void Truncate(int vertex);
  // False, changing nothing, unless the range ends at the state lattice's last vertex.
  bool PruneDisconnectedStates(const VertexRange& range);
  LatticePathIterator<TokenLattice> CreatePathIterator(const DecodingState& state) const override;
  // Puts the K best visible states of the vertex first (in heap order, worst first), keeping
  // every state; K = 0 or K at or above the count changes nothing.
  void SelectBestStates(int vertex, int k);

  const StateLattice& state_lattice() const { return state_lattice_; }
  // For the sub decoders that are handed the lattice, and the engine's pruning.
  StateLattice* mutable_state_lattice() { return &state_lattice_; }
  const TokenPathPool& token_path_pool() const { return pool_; }
  const std::vector<std::unique_ptr<StateDecoderBase>>& sub_decoders() const {
    return sub_decoders_;
  }
  const StateDecoderSettings& settings() const { return settings_; }

 private:
  std::unique_ptr<StateDecoderBase> CreateSubDecoder(const proto::SubStateDecoderSetting& setting);
  void SelectBestStatesFrom(int from);

  const TokenLattice* const token_lattice_;
  GenerationModelInterface* main_model_;
  GenerationModelInterface* const completion_model_;
  const SeparatorManager* const separators_;
  ViterbiDecoder<DecodingState>* const viterbi_;
  const SelectedTokenRecorder* const selections_;
  TokenBuilder* token_builder_ = nullptr;
  LatticeBestPathFromStartRecorder* const state_from_start_;
  LatticeBestPathToEndRecorder* const state_to_end_;
  LatticeBestPathToEndRecorder* const token_to_end_;
  StateLattice state_lattice_;
  TokenPathPool pool_;
  StateDecoderSettings settings_;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  std::vector<std::unique_ptr<StateDecoderBase>> sub_decoders_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_H_
