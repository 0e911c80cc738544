// Loads arbitrary bytes as a multi-value trie and, when the load succeeds, walks every (key, value)
// pair, checks each against the trie's own lookups, and saves: the saved form must load again.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/composite_trie_fuzzer_util.h"
#include "i18n/input/engine/hmm/internal/storage/trie/multi_value_trie.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::IteratorPtr;
using i18n_input::engine::hmm::MultiValueTrie;
using i18n_input::engine::hmm::TrieInterface;

using i18n_input::engine::hmm::composite_trie_fuzzing::InputChunk;
using i18n_input::engine::hmm::composite_trie_fuzzing::Require;
using i18n_input::engine::hmm::composite_trie_fuzzing::RequireReloads;
using i18n_input::engine::hmm::composite_trie_fuzzing::SameBytes;

// Every result of a walk must agree with the trie's lookups by key id.
void CheckWalk(const MultiValueTrie& trie, int32_t match_type, const std::string& query,
               std::vector<std::string>* keys) {
  IteratorPtr it(trie.CreateIterator(match_type));
  if (it == nullptr || !it->Push(query.data(), static_cast<int>(query.size()))) return;
  const bool nested_key_trie = trie.key_trie()->GetTypeName() == "MultiValueTrie";
  for (int steps = 0; !it->IsEnd() && steps < 100000; ++steps, it->Next()) {
    uint32_t key_id = 0;
    int32_t index = -1;
    MemoryChunk value, by_id;
    Require(it->GetValueIndex(&index) && index >= 0);
    Require(it->GetValue(&value) && value.size() == 4);
    // A nested multi-value key trie lists a key once per inner value, while a lookup by key id
    // reads the inner key's first value only.
    if (!nested_key_trie && it->GetKeyId(&key_id)) {
      Require(trie.GetValue(key_id, index, &by_id));
      Require(SameBytes(value, by_id));
    }
    std::string key;
    if (keys != nullptr && keys->size() < 64 && it->GetKey(&key)) keys->push_back(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  const MemoryChunk chunk = InputChunk(data, size);
  MultiValueTrie trie;
  const uint32_t consumed = trie.Load(chunk);
  if (consumed == 0) return 0;
  Require(consumed <= size);

  std::vector<std::string> keys;
  CheckWalk(trie, 1, "", &keys);
  for (const std::string& key : keys) {
    CheckWalk(trie, 0, key, nullptr);
    uint32_t key_id = 0;
    trie.Find(key.data(), static_cast<int>(key.size()), &key_id);
  }
  for (uint32_t key_id = 0; key_id < 64; ++key_id) {
    for (int32_t index = -1; index < 4; ++index) trie.GetValue(key_id, index, nullptr);
  }

  RequireReloads(trie);
  return 0;
}
