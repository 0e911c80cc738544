// Reading and writing the parts of the mutable dictionaries' files: the metadata (current or
// legacy), typed tries and typed record tables, each padded to 8.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_DICTIONARY_IO_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_DICTIONARY_IO_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "i18n/input/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/phrase_table.h"
#include "i18n/input/engine/storage/ptable.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace mutable_dictionary_io {

constexpr uint32_t kLegacyMetaDataSize = 24;

// A node header: the run's first slot in bits 9-31, its length in bits 0-8.
inline uint32_t EncodeHeader(const MutableDictionary::Run& run) {
  return (run.offset << dictionary_utils::kNumValuesPerKeyBits) | run.count;
}

// A heap chunk holding a copy of the bytes (the node values handed to a trie editor).
inline MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (chunk.Resize(static_cast<uint32_t>(bytes.size())) && !bytes.empty()) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

inline MutableDictionary::Run RunOf(const PTable::Range& range) {
  MutableDictionary::Run run;
  run.offset = static_cast<uint32_t>(range.start);
  run.count = static_cast<uint32_t>(range.length);
  return run;
}

inline PTable::Range RangeOf(const MutableDictionary::Run& run) {
  return PTable::Range{static_cast<int32_t>(run.offset), static_cast<int32_t>(run.count)};
}

// The version Load, Save and GetSerializedSize use: 3.1, the current metadata form.
inline DictionaryVersion CurrentVersion() {
  DictionaryVersion version;
  version.major = 3;
  version.minor = 1;
  return version;
}

// Major version 2 or lower: the 24-byte metadata block.
bool IsLegacy(const DictionaryVersion& version);
// Type name, image, zero padding to 8.
bool WriteTypedTrie(const TrieInterface& trie, StoragePersisterInterface* out);
bool WriteTypedTable(const PhraseTableInterface& table, StoragePersisterInterface* out);
// Zero bytes padding `size` to 8.
bool WritePadded(uint32_t size, StoragePersisterInterface* out);
// Size of a typed blob of an object of `size` bytes.
uint64_t TypedSize(const std::string& name, uint32_t size);
// Typed blobs at *offset; null (offset unchanged) on failure.
TrieInterface* ReadTrieBlob(const MemoryChunk& chunk, uint32_t* offset);
PhraseTableInterface* ReadTableBlob(const MemoryChunk& chunk, uint32_t* offset);
// The metadata at the chunk's start; a short legacy block logs "Failed to load meta data for user
// dictionary.". Sets *offset past it.
bool ReadMetaData(const MemoryChunk& chunk, const DictionaryVersion& version,
                  proto::MutableDictionaryMetaData* meta_data, uint32_t* offset);
// Size of the metadata part in the version's form.
uint32_t MetaDataSize(const proto::MutableDictionaryMetaData& meta_data,
                      const DictionaryVersion& version);
// The metadata part in the current form.
bool WriteMetaData(const proto::MutableDictionaryMetaData& meta_data,
                   StoragePersisterInterface* out);

}  // namespace mutable_dictionary_io
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_MUTABLE_DICTIONARY_IO_H_
