// Loads arbitrary bytes as a perfect hash table and looks up a few keys.

#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/trie/perfect_hash_table.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace i18n_input::engine;
  // The chunk is declared before the table, so it is destroyed after it; the table's bit vectors
  // are views into the chunk's bytes.
  const MemoryChunk chunk =
      storage_testing::ChunkFromString(std::string(reinterpret_cast<const char*>(data), size));
  hmm::PerfectHashTable table;
  if (table.Load(chunk) == 0) return 0;
  // The ids are summed and the sum reaches the return value, so the lookups cannot be dropped as
  // unused.
  uint32_t sink = 0;
  for (int i = 0; i < 64; ++i) {
    const std::string key = "k" + std::to_string(i * 7);
    sink += table.Lookup(key.data(), static_cast<uint32_t>(key.size()));
  }
  return sink == 0xFFFFFFFFu ? 1 : 0;
}
