// Lets a breadth-first decoder drop search states before a breadth-first trie iterator adds them.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BFS_PRUNER_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BFS_PRUNER_INTERFACE_H_

#include <cstdint>

#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class BFSPrunerInterface {
 public:
  virtual ~BFSPrunerInterface() {}

  // True drops a new state of a path started at `start_column`, about to enter `target_column`
  // with `score`.
  virtual bool ShouldPrune(int32_t /*start_column*/, int32_t /*target_column*/, float /*score*/) {
    return false;
  }

  // The form the iterator calls, for every state it is about to add.
  virtual bool ShouldPrune(const TrieInterface::BFSIterator* /*iterator*/, int32_t start_column,
                           int32_t target_column, float score) {
    return ShouldPrune(start_column, target_column, score);
  }
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BFS_PRUNER_INTERFACE_H_
