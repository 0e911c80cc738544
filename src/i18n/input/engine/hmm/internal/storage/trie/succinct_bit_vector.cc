/*
 * Moves a bit vector between its in-memory form and its stored form by way of a cached image
 * chunk. Save and GetSerializedSize fill the cache when it is empty and otherwise use it as it
 * stands, so only a direct SerializeToChunk call refreshes it. Load fills it with a view of the
 * input.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/succinct_bit_vector.h"

#include <cstring>

#include "i18n/input/engine/storage/chunk_io.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {
constexpr uint32_t kAlignment = 8;
}  // namespace

bool SuccinctBitVector::SerializeToChunk() {
  const size_t size = bits_.image_size();
  if (size == 0 || size > UINT32_MAX) return false;
  // Loaded vectors already have their image in the chunk they map.
  if (image_.data() == reinterpret_cast<const char*>(bits_.image_data()) && image_.size() == size) {
    return true;
  }
  MemoryChunk image;
  if (!image.Resize(static_cast<uint32_t>(size))) return false;
  char* out = image.mutable_data();
  if (out == nullptr) return false;
  std::memcpy(out, bits_.image_data(), size);
  image_ = image;
  return true;
}

bool SuccinctBitVector::Save(StoragePersisterInterface* persister) {
  if (persister == nullptr) return false;
  if (image_.size() == 0 && !SerializeToChunk()) return false;
  return WriteAlignedSizedChunk(image_, kAlignment, persister);
}

uint32_t SuccinctBitVector::GetSerializedSize() {
  if (image_.size() == 0) SerializeToChunk();
  // The leading 8 bytes hold the image size: an 80-byte image gives 88, and a vector without an
  // image gives 8.
  return 8 + image_.size() + PaddingSize(image_.size(), kAlignment);
}

uint32_t SuccinctBitVector::Load(const MemoryChunk& chunk) {
  uint32_t offset = 0;
  MemoryChunk image;
  if (!ReadAlignedSizedChunk(chunk, kAlignment, &offset, &image)) return 0;
  if (image.size() == 0 || bits_.Map(image.data(), image.size()) == 0) return 0;
  // The cached view is replaced only after Map succeeds, so it stays in step with the mapped bits.
  image_ = image;
  return offset;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
