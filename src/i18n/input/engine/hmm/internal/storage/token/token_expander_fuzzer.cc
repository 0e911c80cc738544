// Loads arbitrary bytes as a token expander (the first byte picks the class: 0 direct mapping,
// 1 in-memory, 2 trie) and, when they load, saves them and expands a set
// of sources, among them every id read from the data.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

using i18n_input::engine::DecodeFixed32;
using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::CreateTokenExpanderByName;
using i18n_input::engine::hmm::TokenExpanderInterface;
using i18n_input::engine::hmm::TokenExpanderIteratorPtr;
using i18n_input::engine::hmm::TokenValue;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"DirectMappingTokenExpander", "InMemoryTokenExpander",
                                       "TrieTokenExpander"};
  if (size < 2 || size > (1u << 22)) return 0;
  std::unique_ptr<TokenExpanderInterface> expander(CreateTokenExpanderByName(kNames[data[0] % 3]));
  CHECK(expander != nullptr);
  // An exact-size heap chunk, so that a read past the input is a read past the allocation.
  MemoryChunk chunk;
  if (!chunk.Resize(static_cast<uint32_t>(size - 1))) return 0;
  std::memcpy(chunk.mutable_data(), data + 1, size - 1);
  const int consumed = expander->Load(chunk);
  if (consumed == 0) return 0;
  CHECK(static_cast<uint32_t>(consumed) <= chunk.size());
  // Not always the consumed size: the metadata is serialized again, and the in-memory expander
  // merges repeated sources.
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  CHECK(expander->Save(&persister));
  CHECK(saved.size() == static_cast<uint32_t>(expander->GetSerializedSize()));

  TokenExpanderIteratorPtr owned(expander->CreateIterator());
  TokenExpanderInterface::Iterator* it = owned.get();
  if (it == nullptr) return 0;
  const uint32_t fixed[] = {0, 1, 127, 128, 0x1FFFFF, 0x200000, 0x7FFFFFFF, 0xFFFFFFFF};
  auto expand = [it](uint32_t id) {
    TokenValue source;
    source.id = id;
    if (!it->Find(source)) return;
    for (int n = 0; !it->IsEnd() && n < 1024; ++n, it->Next()) {
      TokenValue target;
      float score;
      CHECK(it->GetTarget(&target, &score));
    }
  };
  for (uint32_t id : fixed) expand(id);
  for (uint32_t i = 0; i + 4 <= chunk.size() && i < 4096; i += 4) {
    expand(DecodeFixed32(chunk.data() + i));
  }
  return 0;
}
