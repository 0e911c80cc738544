// Loads arbitrary bytes as a variable value-length trie and, when the load succeeds, walks it
// (depth-first and breadth-first), checks every record against the lookups by key id, edits it
// with keys taken from the bytes after the trie when its key trie is editable, and saves: the saved
// form must load again and save to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/composite_trie_fuzzer_util.h"
#include "i18n/input/engine/hmm/internal/storage/trie/variable_value_length_trie.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/phrase_table.h"

namespace {

using i18n_input::engine::FixedPhraseTable;
using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::BFSColumnInput;
using i18n_input::engine::hmm::BFSIteratorPtr;
using i18n_input::engine::hmm::EditorPtr;
using i18n_input::engine::hmm::IteratorPtr;
using i18n_input::engine::hmm::TrieInterface;
using i18n_input::engine::hmm::VariableValueLengthTrie;

using i18n_input::engine::hmm::composite_trie_fuzzing::InputChunk;
using i18n_input::engine::hmm::composite_trie_fuzzing::Require;
using i18n_input::engine::hmm::composite_trie_fuzzing::RequireReloads;
using i18n_input::engine::hmm::composite_trie_fuzzing::SameBytes;

// Every depth-first result must agree with the lookup by key id; collects up to 64 keys.
void CheckWalk(const VariableValueLengthTrie& trie, int32_t match_type, const std::string& query,
               std::vector<std::string>* keys) {
  IteratorPtr it(trie.CreateIterator(match_type));
  if (it == nullptr || !it->Push(query.data(), static_cast<int>(query.size()))) return;
  for (int steps = 0; !it->IsEnd() && steps < 100000; ++steps, it->Next()) {
    uint32_t key_id = 0;
    MemoryChunk value, by_id;
    const bool resolved = it->GetValue(&value);
    if (it->GetKeyId(&key_id)) {
      Require(resolved == trie.GetValue(key_id, 0, &by_id));
      if (resolved) Require(SameBytes(value, by_id));
    }
    std::string key;
    if (keys != nullptr && keys->size() < 64 && it->GetKey(&key)) keys->push_back(key);
  }
}

void CheckBreadthFirst(const VariableValueLengthTrie& trie, const std::string& text) {
  TrieInterface::BFSIteratorOptions options;
  options.match_type = 1;
  BFSIteratorPtr it(trie.CreateBFSIterator(options));
  if (it == nullptr) {
    options.match_type = 0;
    it.reset(trie.CreateBFSIterator(options));
  }
  if (it == nullptr || text.empty()) return;
  BFSColumnInput input;
  input.target_column = 1;
  input.text = text.data();
  input.text_length = static_cast<int32_t>(text.size());
  input.start_from_root = true;
  it->AddColumn(input);
  int steps = 0;
  for (it->SelectColumn(1); !it->IsEnd() && steps < 10000; it->Next(), ++steps) {
    MemoryChunk value;
    it->GetValue(&value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  const MemoryChunk chunk = InputChunk(data, size);
  VariableValueLengthTrie trie;
  const uint32_t consumed = trie.Load(chunk);
  if (consumed == 0) return 0;
  Require(consumed <= size);

  std::vector<std::string> keys;
  CheckWalk(trie, 1, "", &keys);
  for (const std::string& key : keys) CheckWalk(trie, 0, key, nullptr);
  CheckBreadthFirst(trie, keys.empty() ? std::string("a") : keys[0]);

  // Edits, with keys and records from the bytes after the trie.
  const FixedPhraseTable* table = dynamic_cast<const FixedPhraseTable*>(trie.value_table());
  EditorPtr editor(trie.CreateEditor());
  if (editor != nullptr && table != nullptr && table->record_length() <= 64) {
    const uint32_t length = table->record_length();
    const char* tail = reinterpret_cast<const char*>(data) + consumed;
    const size_t tail_size = size - consumed;
    for (size_t i = 0; i + 1 < tail_size && i < 256; i += 2) {
      const int key_length = 1 + static_cast<uint8_t>(tail[i]) % 4;
      if (i + 1 + key_length > tail_size) break;
      const char* key = tail + i + 1;
      MemoryChunk record;
      Require(record.Resize(length + (tail[i] & 0x20 ? 1 : 0)));
      uint32_t key_id = 0;
      switch (static_cast<uint8_t>(tail[i]) >> 6) {
        case 0:
        case 1:
          editor->Insert(key, key_length, record, &key_id, nullptr);
          break;
        case 2:
          editor->Update(key, key_length, record);
          break;
        default:
          editor->Remove(key, key_length);
          break;
      }
    }
    editor.reset();
    CheckWalk(trie, 1, "", nullptr);
  }

  RequireReloads(trie);
  return 0;
}
