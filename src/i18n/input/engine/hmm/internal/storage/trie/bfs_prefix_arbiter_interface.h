// Decides, for a breadth-first trie iterator in prefix mode, which states may complete to longer
// keys. Each state carries an arbiter value that the arbiter computes along the state's path.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BFS_PREFIX_ARBITER_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BFS_PREFIX_ARBITER_INTERFACE_H_

#include <cstdint>

#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class BFSPrefixArbiterInterface {
 public:
  virtual ~BFSPrefixArbiterInterface() {}

  // Whether the state `state_id` of `column`, whose path started at `start_column`, may complete
  // to longer keys.
  virtual bool AllowPrefix(int32_t start_column, int32_t column, uint32_t state_id,
                           int32_t arbiter_value) = 0;
  // The arbiter value of a state extended by `input` from a state holding `arbiter_value`.
  virtual int32_t Extend(int32_t arbiter_value, const BFSColumnInput& input) = 0;
  // The arbiter value of a state started at the root by `input`.
  virtual int32_t Start(const BFSColumnInput& input) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BFS_PREFIX_ARBITER_INTERFACE_H_
