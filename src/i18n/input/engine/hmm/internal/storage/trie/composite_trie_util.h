// Helpers shared by the composite tries (MultiValueTrie, VariableValueLengthTrie), which hold
// another trie inside their own serialized form.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_COMPOSITE_TRIE_UTIL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_COMPOSITE_TRIE_UTIL_H_

#include <cstdint>

#include "base/port/logging.h"
#include "i18n/input/engine/storage/chunk_io.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace composite_trie {

// Alignment of every part of a composite trie.
constexpr uint32_t kAlignment = 8;

inline uint64_t Padded(uint64_t size) { return PaddedSize(size, kAlignment); }

// The zero bytes that pad `size` bytes to the alignment (one empty write when there are none).
inline bool WritePadding(uint64_t size, StoragePersisterInterface* persister) {
  static const char kZeros[kAlignment] = {};
  return WriteAlignedBytes(kZeros, PaddingSize(size, kAlignment), 1, persister);
}

// Counts the composite loads in progress on this thread. A composite's key trie may itself be
// composite, and each level loads through the next, so the depth is bounded to keep a hostile file
// from exhausting the stack.
class NestedLoadGuard {
 public:
  static constexpr int kMaxDepth = 16;

  NestedLoadGuard() : ok_(++Depth() <= kMaxDepth) {
    if (!ok_) LOG(ERROR) << "Composite tries nested more than " << kMaxDepth << " deep.";
  }
  ~NestedLoadGuard() { --Depth(); }
  NestedLoadGuard(const NestedLoadGuard&) = delete;
  NestedLoadGuard& operator=(const NestedLoadGuard&) = delete;

  // False when this load is nested too deep and must fail.
  bool ok() const { return ok_; }

 private:
  static int& Depth() {
    static thread_local int depth = 0;
    return depth;
  }

  const bool ok_;
};

}  // namespace composite_trie
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_COMPOSITE_TRIE_UTIL_H_
