// Builds a loaded MarisaTrie in memory from builder entries, each with exactly one value, all of
// one length.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_BUILDER_H_

#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class MarisaTrieBuilder : public TrieBuilderInterface {
 public:
  ~MarisaTrieBuilder() override {}
  // Reads options.node_order (0 label order, 1 weight order with the entries' weights, other
  // values marisa's default configuration) and each entry's key, value and weight; writes each
  // entry's key id. Null for no entries, and after logging an error for bad values.
  TrieInterface* Build(const Options& options, std::vector<Entry>* entries) const override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_BUILDER_H_
