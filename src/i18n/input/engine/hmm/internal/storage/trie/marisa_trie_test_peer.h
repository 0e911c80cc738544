// Test support for the marisa trie's tests and fuzzer: the label walk beside the exact iterator,
// and whether a trie has its byte table.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_TEST_PEER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_TEST_PEER_H_

#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class MarisaTrieTestPeer {
 public:
  // The exact iterator that walks the labels, whatever the image (null when not loaded).
  static TrieInterface::Iterator* LabelIterator(const MarisaTrie& trie) {
    return trie.CreateLabelIterator();
  }
  static bool HasByteTable(const MarisaTrie& trie) {
    return trie.loaded() && trie.byte_table() != nullptr;
  }
  static const void* ByteTableOf(const MarisaTrie& trie) { return trie.byte_table(); }
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_TRIE_TEST_PEER_H_
