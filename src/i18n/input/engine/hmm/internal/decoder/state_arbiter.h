// The arbiter of the dictionary state decoders' depth-first path search over the token lattice:
// it enforces word boundaries, a limit on uncertain tokens, a score beam, single-token tokens
// and the user's token selections, and feeds the accepted tokens to a token iterator of the
// generation model, which says whether lexicon entries continue.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_ARBITER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_ARBITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/lattice_path_matcher.h"
#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_edge.h"
#include "i18n/input/engine/hmm/internal/engine/separator_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// A token's text as it stands in a lexicon key. Keys run last typed first, token by token, and
// the depth-first decoders push a path's tokens in that order; a token made from several typed
// characters (a private multi-character id, such as a correction over two keys) holds them in
// typing order, so its characters are given last typed first as well, in `scratch`. Any other
// text, and one that is no UTF-8 (key codes), is the token's own.
const std::string& LexiconKeyText(const TokenValue& token, std::string* scratch);

class StateArbiter
    : public LatticeTraverseArbiter<TokenEdge, GenerationModelInterface::TokenIterator*> {
 public:
  // The score a vertex's best partial score starts from.
  static constexpr float kNoPartialScore = -10000.0f;

  // The model must not be null; its token iterator (type 0) is owned. Marks and recorder are
  // not owned; either may be null. A beam of 0 switches the beam off.
  StateArbiter(GenerationModelInterface* model, const SeparatorManager* separators,
               const SelectedTokenRecorder* recorder, int max_uncertain_tokens, float beam);
  ~StateArbiter() override;
  StateArbiter(const StateArbiter&) = delete;
  StateArbiter& operator=(const StateArbiter&) = delete;

  // True when entries have exactly the pushed token sequence as key.
  bool GetMatch(GenerationModelInterface::TokenIterator** out) override;
  bool Push(const TokenEdge& edge) override;
  bool Pop() override;
  void Reset() override;

  // A token that is not confident and was expanded into another token.
  static bool IsUncertain(const TokenEdge& edge) {
    return !edge.is_confident && edge.matched_token.id != edge.token.id;
  }

  int boundary() const { return boundary_; }
  int uncertain_count() const { return uncertain_count_; }
  int depth() const { return static_cast<int>(uncertain_.size()); }

 private:
  // False when no token starting with `byte` can extend the current path.
  bool MayStartWith(uint8_t byte);

  GenerationModelInterface::TokenIterator* iterator_ = nullptr;
  const SeparatorManager* const separators_;
  const SelectedTokenRecorder* const recorder_;
  const int max_uncertain_tokens_;
  int uncertain_count_ = 0;
  // Edges may not start before it.
  int boundary_ = 0;
  const float beam_;
  std::vector<bool> uncertain_;
  // With the beam: per pushed token, the path's partial score and the token's start vertex.
  std::vector<float> partial_scores_;
  std::vector<int16_t> starts_;
  // The path depth at the last reported match.
  int match_depth_ = 0;
  // Per vertex, the best partial score of a matched path starting there.
  std::vector<float> best_scores_;
  // False once the path holds a single-token-only token.
  bool open_ = true;
  // Per path depth, the bytes the iterator's next token can start with: a token starting with
  // another byte is refused without a push (most tokens tried at a depth are).
  struct NextBytes {
    bool valid = false;  // asked since the path last reached this depth by a push
    bool known = false;  // the iterator told
    uint64_t bits[4] = {0, 0, 0, 0};
  };
  std::vector<NextBytes> next_bytes_;
  std::string key_text_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_ARBITER_H_
