// Loads arbitrary bytes as a DA-TRIE image and, when the load succeeds, searches, iterates and
// edits the trie. The first input byte picks the mode: with bit 0 set the checksum is rewritten
// before the load, so that the structure checks behind it see the mutated units. An edited trie
// must always save to an image that loads again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "util/hash/crc.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::DATrie;
using i18n_input::engine::hmm::IteratorPtr;
using i18n_input::engine::hmm::TrieInterface;

MemoryChunk ChunkOf(const uint8_t* data, size_t size) {
  MemoryChunk chunk;
  if (size > 0 && chunk.Resize(static_cast<uint32_t>(size))) {
    std::memcpy(chunk.mutable_data(), data, size);
  }
  return chunk;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

// Walks every key in order; a walk longer than the key count means the order went in circles.
void WalkAll(const DATrie& trie) {
  IteratorPtr it(trie.CreateIterator(1));
  Require(it != nullptr && it->Push("", 0));
  const uint32_t count = trie.GetKeyCount();
  uint32_t seen = 0;
  std::string key;
  for (; !it->IsEnd(); it->Next()) {
    Require(++seen <= count);
    uint32_t id = 0;
    it->GetKeyId(&id);
    if (trie.GetKey(id, &key)) {
      uint32_t found = 0;
      trie.Find(key.data(), static_cast<int>(key.size()), &found);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  const uint8_t mode = data[0];
  std::string image(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((mode & 1) != 0 && image.size() >= DATrie::kFileUnitsOffset) {
    uint32_t n;
    std::memcpy(&n, image.data() + DATrie::kFileHeaderOffset + DATrie::kUnitCountOffset, 4);
    const uint64_t end = static_cast<uint64_t>(n) * 8 + DATrie::kFileUnitsOffset;
    if (end <= image.size()) {
      const CRC* crc = CRC::Default(64, 0);
      uint64_t lo, hi;
      crc->GetPolynomial(&lo, &hi);
      crc->Extend(&lo, &hi, image.data() + DATrie::kFileHeaderOffset,
                  end - DATrie::kFileHeaderOffset);
      std::memcpy(&image[DATrie::kChecksumOffset], &lo, 8);
    }
  }
  DATrie trie;
  const uint32_t consumed =
      trie.Load(ChunkOf(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
  if (consumed == 0) return 0;
  Require(consumed == trie.GetSerializedSize());
  WalkAll(trie);

  // Keys for lookups and edits come from the bytes after the image.
  const char* tail = image.data() + consumed;
  const size_t tail_size = image.size() - consumed;
  for (size_t i = 0; i + 1 < tail_size && i < 512; i += 2) {
    const int length = static_cast<int>(static_cast<uint8_t>(tail[i]) % 8);
    if (i + 1 + length > tail_size) break;
    const char* key = tail + i + 1;
    uint32_t id = 0;
    trie.Find(key, length, &id);
    IteratorPtr exact(trie.CreateIterator(0));
    exact->Push(key, length);
    switch (static_cast<uint8_t>(tail[i]) >> 6) {
      case 0:
        trie.InsertKey(key, length, static_cast<int32_t>(i), nullptr, nullptr);
        break;
      case 1:
        trie.RemoveKey(key, length);
        break;
      case 2:
        trie.UpdateKey(key, length, 5);
        break;
      default: {
        int32_t value = 0;
        trie.NextLeaf(key, length, id, &value);
      } break;
    }
  }
  WalkAll(trie);

  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  Require(trie.Save(&persister));
  DATrie reloaded;
  Require(reloaded.Load(saved) == saved.size());
  return 0;
}
