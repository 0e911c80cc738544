// Builds a DATrie from a list of entries by inserting each key as the editor does, then writes
// every entry's final key id (leaves move while keys are inserted).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_BUILDER_H_

#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class DATrieBuilder : public TrieBuilderInterface {
 public:
  // Each entry carries exactly one value, whose first 4 bytes (little-endian) are the key's
  // value. Keys that cannot be inserted are logged and get key id 0; the trie is still returned.
  TrieInterface* Build(const Options& options, std::vector<Entry>* entries) const override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_DA_TRIE_BUILDER_H_
