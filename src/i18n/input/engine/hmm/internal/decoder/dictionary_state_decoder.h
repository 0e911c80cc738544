// The dictionary state decoders: at each vertex of the token lattice they enumerate, depth first
// and backwards, the token paths ending there, feed their tokens to a token iterator of the
// generation model, and add one state for every lexicon entry whose key is exactly the path's
// token sequence. The transliteration form differs only in the text it reports.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DICTIONARY_STATE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DICTIONARY_STATE_DECODER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/lattice_path_matcher.h"
#include "i18n/input/engine/hmm/internal/decoder/state_arbiter.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// A sub decoder whose states are entries of the generation model it was last handed: they
// answer from that model.
class EntryStateDecoderBase : public StateDecoderBase {
 public:
  bool GetString(const DecodingState& state, std::string* out) override;
  bool GetEntryData(const DecodingState& state, int16_t* out) override;
  int GetDataSourceIndex(const DecodingState& state) override;
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override {
    token_dictionary_ = dictionary;
  }

 protected:
  GenerationModelInterface* model_ = nullptr;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
};

class DictionaryStateDecoder : public EntryStateDecoderBase {
 public:
  using Matcher = LatticePathMatcher<TokenLattice, GenerationModelInterface::TokenIterator*>;

  // What the state decoder shares with its sub decoders; nothing is owned.
  struct Context {
    const TokenLattice* token_lattice;
    const SeparatorManager* separators;
    const SelectedTokenRecorder* selections;
    LatticeBestPathFromStartRecorder* state_from_start;
    LatticeBestPathToEndRecorder* state_to_end;
    // Kept, not read.
    LatticeBestPathToEndRecorder* token_to_end;
    TokenPathPool* pool;
    StateLattice* state_lattice;
    StateDecoderSettings settings;
  };

  // Caches, per depth of the current path, what its states need; a path shares them with the
  // path it extends, and a match extends them from the depth the walk kept since the last one.
  class TokenLatticeMatcherDelegate : public Matcher::Delegate {
   public:
    explicit TokenLatticeMatcherDelegate(DictionaryStateDecoder* decoder) : decoder_(decoder) {}
    void OnBegin() override;
    void OnEnd() override {}
    bool OnMatch(GenerationModelInterface::TokenIterator* iterator,
                 const Matcher& matcher) override;

   private:
    // What the path down to a depth adds up to.
    struct PathSums {
      float score;
      bool initial;
      bool corrected;
    };
    void UpdatePathInfo(const Matcher& matcher);

    // The leading path elements `sums_` and `indices_` still hold.
    size_t valid_ = 0;
    std::vector<PathSums> sums_;
    std::vector<int16_t> indices_;
    // The recorders' scores of the states of one match, in order.
    std::vector<float> scores_;
    // The entries of a match, from an iterator that gives them only as copies.
    std::vector<GenerationEntry> copies_;
    DictionaryStateDecoder* const decoder_;
  };

  // Without a model there is no arbiter and no matcher, and Decode makes nothing.
  DictionaryStateDecoder(const Context& context, GenerationModelInterface* model);
  ~DictionaryStateDecoder() override;

  int GetStateType(const DecodingState&) override { return kDictionaryState; }

  void Decode(int vertex) override;
  void GetEarliestUpdatedVertex(int from, int* out) override;
  void Truncate(int) override {}
  void SetGenerationModel(GenerationModelInterface* model) override;

 private:
  class ScoreBound;

  const Context context_;
  std::unique_ptr<ScoreBound> bound_;
  std::unique_ptr<StateArbiter> arbiter_;
  std::unique_ptr<TokenLatticeMatcherDelegate> delegate_;
  std::unique_ptr<Matcher> matcher_;
};

// Reports its entries' texts without "%".
class T13nDictionaryStateDecoder : public DictionaryStateDecoder {
 public:
  using DictionaryStateDecoder::DictionaryStateDecoder;
  bool GetString(const DecodingState& state, std::string* out) override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DICTIONARY_STATE_DECODER_H_
