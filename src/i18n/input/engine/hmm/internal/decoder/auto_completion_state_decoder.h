// AutoCompletionStateDecoder: the sub state decoder of type 1. After the other sub decoders have
// made the states of every vertex, it reads the word being typed in several ways (the confident
// state's text at the last vertex, then the texts of the Viterbi search's best paths after the
// last literal character), looks up the dictionary words that begin with each reading, scores
// them by how much of the word is typed, and adds the best as completion states (type 4) ending
// at the last vertex. All of it happens in GetEarliestUpdatedVertex.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_AUTO_COMPLETION_STATE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_AUTO_COMPLETION_STATE_DECODER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_edge.h"
#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class AutoCompletionStateDecoder : public StateDecoderBase {
 public:
  // Completion states name this data source.
  static constexpr int kDataSourceIndex = 250;

  // One reading of the typed word.
  struct Prefix {
    virtual ~Prefix() {}
    std::string text;
    float score = 0.0f;
    // The completion states start here.
    int32_t start_vertex = 0;
    int32_t token_path_length = 0;
    // In the pool row of the last vertex; -1 while not stored.
    int32_t token_path_offset = -1;
  };
  // The confident state's reading; its token path is that state's.
  struct ConfidentPrefix : Prefix {};
  // A reading taken from a Viterbi path: the states from first_state on form it.
  struct ViterbiPrefix : Prefix {
    float viterbi_score = 0.0f;
    std::vector<const DecodingState*> states;
    size_t first_state = 0;
  };
  // One distinct completed word of a run.
  struct CompletionCandidate {
    Prefix* prefix = nullptr;
    GenerationEntry entry;
    std::string word;
    float score = 0.0f;
    float total_score = 0.0f;
  };

  // Nothing is owned. The settings (setting_fields.h): recorder_bonus = WordScoreOffset,
  // min_prefix_length (code points) = the sub setting's option_value, max_prefixes =
  // MaxCompletionPrefixes, max_completions = CompletionLimit (negative: all), length_weight =
  // CompletionLengthWeight, completion_bonus = CompletionBonus.
  AutoCompletionStateDecoder(const TokenLattice* token_lattice,
                             GenerationModelInterface* completion_model,
                             ViterbiDecoder<DecodingState>* viterbi,
                             LatticeBestPathFromStartRecorder* state_from_start,
                             LatticeBestPathToEndRecorder* state_to_end, float recorder_bonus,
                             int32_t min_prefix_length, int32_t max_prefixes,
                             int32_t max_completions, float length_weight, float completion_bonus,
                             TokenPathPool* pool, StateLattice* state_lattice);
  ~AutoCompletionStateDecoder() override;
  AutoCompletionStateDecoder(const AutoCompletionStateDecoder&) = delete;
  AutoCompletionStateDecoder& operator=(const AutoCompletionStateDecoder&) = delete;

  bool GetString(const DecodingState& state, std::string* out) override;
  bool GetEntryData(const DecodingState& state, int16_t* out) override;
  int GetDataSourceIndex(const DecodingState&) override { return kDataSourceIndex; }
  int GetStateType(const DecodingState&) override { return kCompletionState; }
  void Decode(int vertex) override { Truncate(vertex); }
  // The completion run: adds the completion states of the last vertex and answers it, or 0x7fff
  // when the run does not get as far as a lookup.
  void GetEarliestUpdatedVertex(int from, int* out) override;
  void Truncate(int) override {}
  // Keeps the completion model; builds its completion index.
  void SetGenerationModel(GenerationModelInterface*) override;
  // Collects the ids of the tokens whose source text is "}".
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;

  const std::set<uint32_t>& closing_token_ids() const { return closing_token_ids_; }

 private:
  // (first, second): the vertex after the last literal character and the vertex whose Viterbi
  // paths are read; equal when nothing is to be completed.
  std::pair<int, int> ComputePrefixRange() const;
  const DecodingState* FindConfidentState() const;
  void CollectConfidentPrefix(std::vector<std::unique_ptr<Prefix>>* prefixes) const;
  void CollectViterbiPrefixes(int first, int second,
                              std::vector<std::unique_ptr<Prefix>>* prefixes);
  // The text, score and start of the states of the path that end after `from`; false when a
  // text cannot be read or no state ends after `from`.
  static bool JoinStatePath(const std::vector<const DecodingState*>& states, int from,
                            std::string* text, float* score, int* start);
  // One candidate per word, in the order the words were first met; with a completion index and
  // a limit, only the max_completions best.
  void LookupCompletions(const std::vector<std::unique_ptr<Prefix>>& prefixes,
                         std::vector<CompletionCandidate>* candidates);
  // The max_completions best candidates by total, best first, found through the completion
  // model's index without visiting the other words; false (no candidates) when the model has
  // no index or the settings or readings leave the search's order unsure.
  bool LookupBestCompletions(const std::vector<std::unique_ptr<Prefix>>& prefixes,
                             std::vector<CompletionCandidate>* candidates);
  // (typed / word bytes - 1) * length_weight + completion_bonus.
  float BaseScore(size_t typed, size_t word) const;
  // Stores the prefix's token path in the pool row of the last vertex; false when it cannot be
  // stored (too long, pool row full, or a state's own path is not in the pool).
  bool RegisterTokenPath(ViterbiPrefix* prefix);
  // The category of the token edge named by the pool entry; -2 when the entry or edge is absent.
  int GetPathTokenCategory(int vertex, int offset) const;
  int FindClosingTokenEdge(int vertex, int category) const;

  const TokenLattice* const token_lattice_;
  GenerationModelInterface* const completion_model_;
  ViterbiDecoder<DecodingState>* const viterbi_;
  LatticeBestPathFromStartRecorder* const state_from_start_;
  LatticeBestPathToEndRecorder* const state_to_end_;
  const float recorder_bonus_;
  const int32_t min_prefix_length_;
  const int32_t max_prefixes_;
  const int32_t max_completions_;
  const float length_weight_;
  const float completion_bonus_;
  TokenPathPool* const pool_;
  StateLattice* const state_lattice_;
  GenerationWordIteratorPtr word_iterator_;
  std::set<uint32_t> closing_token_ids_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_AUTO_COMPLETION_STATE_DECODER_H_
