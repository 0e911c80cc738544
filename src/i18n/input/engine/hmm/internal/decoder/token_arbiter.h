// The arbiter of the depth-first token decoder: feeds the reversed texts of a backward path of
// input edges into a token dictionary iterator and tells where the path must stop.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_ARBITER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_ARBITER_H_

#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/lattice_path_matcher.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// A path pushes the texts of its input edges from the latest to the earliest, each reversed by
// code points. It may begin with one edge of empty text (nothing is pushed). An edge whose input
// type is not 0 is accepted only while nothing has been pushed, and it ends the path; so does the
// first edge that starts at vertex 0 or at a separator.
class TokenArbiter : public LatticeTraverseArbiter<InputEdge, TokenDictionaryIterator*> {
 public:
  // Input type of an edge whose text is matched against the tokens' target texts.
  static constexpr int32_t kTargetInputType = 2;

  // The dictionary's new depth-first iterator is owned; the separator marks are not.
  TokenArbiter(const TokenDictionaryInterface* dictionary, const SeparatorManager* separators);
  ~TokenArbiter() override;
  TokenArbiter(const TokenArbiter&) = delete;
  TokenArbiter& operator=(const TokenArbiter&) = delete;

  // Replaces the iterator by the new dictionary's; the flags stay.
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary);

  bool GetMatch(TokenDictionaryIterator** out) override;
  bool Push(const InputEdge& edge) override;
  bool Pop() override;
  void Reset() override;

  bool has_iterator() const { return iterator_ != nullptr; }

 private:
  // Null when the dictionary has no depth-first iterator: then nothing is accepted.
  TokenDictionaryIteratorPtr iterator_;
  const SeparatorManager* const separators_;
  // The path has reached the beginning of a token.
  bool stopped_ = false;
  // An empty-text edge was accepted while nothing had been pushed.
  bool empty_text_ = false;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_ARBITER_H_
