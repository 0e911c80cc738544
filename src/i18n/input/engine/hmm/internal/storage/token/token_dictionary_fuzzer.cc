// Loads arbitrary bytes as a trie token dictionary and, when they load, runs every query over
// what the data names: each stored index and key id, lookups of each key, the data itself as a
// lexicon key, and a save that must reproduce the consumed bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::TokenDictionary;
using i18n_input::engine::hmm::TokenDictionaryIteratorPtr;
using i18n_input::engine::hmm::TokenValue;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap chunk, so that a read past the input is a read past the allocation.
  MemoryChunk chunk;
  if (size == 0 || size > (1u << 22) || !chunk.Resize(static_cast<uint32_t>(size))) return 0;
  std::memcpy(chunk.mutable_data(), data, size);
  TokenDictionary dict;
  const int consumed = dict.Load(chunk);
  if (consumed == 0) return 0;
  CHECK(consumed == dict.GetSerializedSize());
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  CHECK(dict.Save(&persister));
  CHECK(saved.size() == static_cast<uint32_t>(consumed));
  CHECK(std::memcmp(saved.data(), data, saved.size()) == 0);

  const uint32_t keys = dict.trie()->GetKeyCount();
  TokenDictionaryIteratorPtr it(dict.CreateIterator());
  CHECK(it != nullptr);
  std::string text;
  for (uint32_t key_id = 0; key_id < keys && key_id < 4096; ++key_id) {
    if (!dict.trie()->GetKey(key_id, &text)) continue;
    TokenValue token;
    if (it->PushSource(-1, 26, text.data(), static_cast<int>(text.size())) && !it->IsEnd() &&
        it->GetToken(&token)) {
      dict.GetTokenString(token, &text);
    }
    it->Reset();
    token.id = key_id;
    dict.GetTokenString(token, &text);
  }
  const std::string key(reinterpret_cast<const char*>(data), size < 256 ? size : 256);
  std::vector<std::string> strings;
  std::vector<int> languages;
  i18n_input::engine::hmm::TokenizeWithDictionary(dict, key, true, &strings, &languages);
  return 0;
}
