// KeyGenerator: turns a word that is to be stored in the user dictionary into the scored input
// keys under which it is filed. Its records come first; the generator itself builds on them.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_KEY_GENERATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_KEY_GENERATOR_H_

#include <cstdint>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class KeyGenerator {
 public:
  // One alternative at one position of a key.
  struct ExpandedValue {
    TokenValue token;
    // Natural-log probability: 0 best, more negative worse.
    float score = 0.0f;
    // True for alternatives from the word's own characters or the user's source tokens, false
    // for the variants added by refinement.
    bool primary = false;
  };

  // One generated key.
  struct ScoredKey {
    // The key in stored order (last typed first).
    std::vector<TokenValue> tokens;
    // The `primary` flag of the alternative chosen at each position.
    std::vector<bool> primary_flags;
    // e raised to the sum of the chosen alternatives' scores (1.0 for a key without expansion).
    float score = 0.0f;
    // Every position is primary.
    bool all_primary = false;
    // 0, 1 or 2.
    int32_t match_type = 0;
  };
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_KEY_GENERATOR_H_
