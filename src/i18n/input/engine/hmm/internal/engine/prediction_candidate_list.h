// PredictionCandidateList: what the engine offers after text was entered, at most 20 entries
// from three sources: the words the prediction language model expects next (mixed with the
// prediction generation model's own score of each), the rest of the unfinished last word (the
// generation model's words beginning with it), and one emoji for the last words, placed second.
//
// Only input made of exactly one type-2 input edge per vertex is predicted for. The list borrows
// everything it reads; the engine sets the language model and the emoji dictionary as their
// settings arrive. One thread (the engine's).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_PREDICTION_CANDIDATE_LIST_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_PREDICTION_CANDIDATE_LIST_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"

class LMBase;

namespace i18n_input {
namespace engine {
namespace hmm {

template <typename State>
class ViterbiDecoder;
class DictionaryInterface;

struct PredictionCandidate {
  float score = 0.0f;
  std::string text;
};

// Previous words, oldest first, and the score of the path they came from.
struct WordHistory {
  std::vector<std::string> words;
  float score = 0.0f;
};

class PredictionCandidateList {
 public:
  static constexpr int kMaxEntries = 20;
  // Next words asked of the language model per history.
  static constexpr int kMaxNextWords = 20;
  // Words of the longest emoji key.
  static constexpr int kMaxEmojiKeyWords = 4;
  // A completion adds at most this many code points to its prefix.
  static constexpr int kMaxCompletionCodepoints = 5;
  // ln 10 and -ln 0.9 as the mixing weights of the generation model and the language model.
  static constexpr float kLn10 = 2.3025851f;
  static constexpr float kMinusLn09 = 0.105360545f;

  // Everything is borrowed and must outlive the list.
  PredictionCandidateList(const InputLattice* input, ViterbiDecoder<DecodingState>* viterbi,
                          GenerationModelInterface* generation_model,
                          const SeparatorManager* separators,
                          const LatticeBestPathFromStartRecorder* from_start);
  PredictionCandidateList(const PredictionCandidateList&) = delete;
  PredictionCandidateList& operator=(const PredictionCandidateList&) = delete;

  // Refills the list; false (and an empty list) when the input is not a chain of single type-2
  // edges.
  bool Fill();
  void Clear();
  // Takes UseViterbiHistories as the use-Viterbi-histories flag; empties the list.
  void ApplySetting(const proto::DecoderSetting& setting);
  int GetCandidateCount() const { return static_cast<int>(entries_.size()); }
  // Empty outside the list.
  std::string GetCandidateText(int index) const;
  const std::vector<PredictionCandidate>& entries() const { return entries_; }

  // The prediction language model (borrowed, may be null); the list is emptied.
  void SetLanguageModel(const LMBase* model);
  void SetEmojiDictionary(const DictionaryInterface* dictionary) { emoji_dictionary_ = dictionary; }
  bool use_viterbi_histories() const { return use_viterbi_histories_; }

  // The steps of Fill.
  // Every vertex after 0 has one counted input edge of input type 2; *text_length (may be null)
  // is the sum of their texts' bytes. Fewer than two vertices pass with length 0.
  bool IsSingleInputChain(int* text_length) const;
  // A text already listed keeps the larger score.
  void AddCandidate(const std::string& text, float score);
  // Histories of at most `max_words` words: from the Viterbi paths, or the one input history.
  std::vector<WordHistory> GetHistories(int max_words) const;
  void PredictNextWords();
  void AddCompletions();
  // Completions of `prefix`, the input text from vertex `start` to the end.
  void CompleteWord(GenerationModelInterface::WordIterator* iterator, int start,
                    const std::string& prefix);
  void AddEmoji();
  // Keys of the best history's last words, longest first; empty without a history.
  std::vector<std::string> BuildEmojiKeys() const;

 private:
  int LastVertex() const;
  bool IsBoundary(int vertex) const;
  std::vector<WordHistory> GetViterbiHistories(int max_words) const;
  std::vector<WordHistory> GetInputHistory(int max_words) const;

  const InputLattice* const input_;
  ViterbiDecoder<DecodingState>* const viterbi_;
  const DictionaryInterface* emoji_dictionary_ = nullptr;
  const LMBase* language_model_ = nullptr;
  GenerationModelInterface* const generation_model_;
  const SeparatorManager* const separators_;
  const LatticeBestPathFromStartRecorder* const from_start_;
  bool use_viterbi_histories_ = true;
  std::vector<PredictionCandidate> entries_;
  // Text -> index in entries_, during a fill.
  std::unordered_map<std::string, size_t> text_index_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_PREDICTION_CANDIDATE_LIST_H_
