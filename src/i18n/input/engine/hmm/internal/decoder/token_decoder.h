// The depth-first token decoder: for every vertex it walks backwards over the input edges ending
// there, feeding their texts to the token dictionary's iterator until no token continues them or
// a token boundary is reached, and makes one token edge per complete token on the way.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_H_

#include <memory>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/lattice_path_matcher.h"
#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_arbiter.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_base.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class TokenDecoder : public TokenDecoderBase {
 public:
  using Matcher = LatticePathMatcher<InputLattice, TokenDictionaryIterator*>;

  // Collects the tokens of one walk and hands them to the base when the walk ends.
  class InputLatticeMatcherDelegate : public Matcher::Delegate {
   public:
    explicit InputLatticeMatcherDelegate(TokenDecoder* decoder) : decoder_(decoder) {}

    // Adds the pending edges through the filter.
    void OnEnd() override;
    // Makes the token edges of the match; always true.
    bool OnMatch(TokenDictionaryIterator* iterator, const Matcher& matcher) override;

    void set_recorder(const SelectedTokenRecorder* recorder) { recorder_ = recorder; }

   private:
    TokenDecoder* const decoder_;
    const SelectedTokenRecorder* recorder_ = nullptr;
    // Edges found during the walk that wait for the filter.
    std::vector<TokenEdge> pending_;
    // Scratch of ExpandTokenEdge.
    std::vector<TokenEdge> expanded_;
  };

  // The setting is not read.
  TokenDecoder(const InputLattice& input_lattice, const SeparatorManager& separators,
               LatticeBestPathToEndRecorder* first_recorder,
               LatticeBestPathToEndRecorder* second_recorder,
               const proto::TokenDecoderSetting& setting);
  ~TokenDecoder() override;

  // Truncates at `start`, then walks every vertex from `start` to the input lattice's last one,
  // each followed by the corrector's edges. Without a dictionary only the corrector adds edges.
  int Decode(int start) override;
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;
  void SetSelectedTokenRecorder(const SelectedTokenRecorder* recorder) override {
    delegate_->set_recorder(recorder);
  }

 private:
  std::unique_ptr<Matcher> matcher_;
  std::unique_ptr<TokenArbiter> arbiter_;
  std::unique_ptr<InputLatticeMatcherDelegate> delegate_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

namespace i18n_input {
namespace engine {
namespace hmm {
namespace token_decoder_internal {

inline TokenDecoderBase* NewTokenDecoder(const InputLattice& input_lattice,
                                         const SeparatorManager& separators,
                                         LatticeBestPathToEndRecorder* first_recorder,
                                         LatticeBestPathToEndRecorder* second_recorder,
                                         const proto::TokenDecoderSetting& setting) {
  return new TokenDecoder(input_lattice, separators, first_recorder, second_recorder, setting);
}

// Registered from this header, so every unit that includes it registers the same path.
static ::Registerer<TokenDecoderBase>::ClassRegistrar token_decoder_registrar(
    "TokenDecoder", "i18n/input/engine/hmm/internal/decoder/token_decoder", &NewTokenDecoder);

}  // namespace token_decoder_internal
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_H_
