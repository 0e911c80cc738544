// Test helpers of the lexicon dictionaries.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_TESTING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace dictionary_testing {

// A reflected CRC started from its polynomial, no final XOR, one bit at a time: computed
// independently of the table-driven CRC.
inline uint32_t ReferenceReflectedCrc(const std::string& bytes, uint32_t polynomial) {
  uint32_t v = polynomial;
  for (unsigned char byte : bytes) {
    v ^= byte;
    for (int bit = 0; bit < 8; ++bit) v = (v >> 1) ^ ((v & 1) ? polynomial : 0);
  }
  return v;
}

// The value fingerprint: CRC-16 with polynomial 0x9F18.
inline int16_t ReferenceCrc16(const std::string& bytes) {
  return static_cast<int16_t>(ReferenceReflectedCrc(bytes, 0x9F18) & 0xFFFF);
}

// The user dictionary's header checksum: CRC-32 with polynomial 0xB9E50C1D.
inline uint64_t ReferenceCrc32(const std::string& bytes) {
  return ReferenceReflectedCrc(bytes, 0xB9E50C1D);
}

// A mutable dictionary's image (Save's bytes) with its metadata in the 24-byte block of major
// version 2 and lower: six u32, words 1-5 the first five fields.
inline std::string LegacyImage(const proto::MutableDictionaryMetaData& meta,
                               const std::string& current) {
  std::string legacy(24, '\0');
  const uint32_t words[6] = {0,
                             static_cast<uint32_t>(meta.payload_size()),
                             static_cast<uint32_t>(meta.value_data_size()),
                             meta.has_key_attribute(),
                             meta.has_value_attribute(),
                             static_cast<uint32_t>(meta.entry_count())};
  for (int i = 0; i < 6; ++i) EncodeFixed32(&legacy[4 * i], words[i]);
  return legacy + current.substr(PaddedSize(4 + meta.ByteSizeLong(), 8));
}

// Input rows of a dictionary build; the entries EntriesOf makes point into them.
struct Row {
  std::string key;
  std::string value;
  std::string payload;
  std::string value_data;
};

inline std::vector<DictionaryBuilderInterface::Entry> EntriesOf(const std::vector<Row>& rows) {
  std::vector<DictionaryBuilderInterface::Entry> entries;
  for (const Row& row : rows) {
    DictionaryBuilderInterface::Entry entry;
    entry.key = row.key.data();
    entry.key_length = static_cast<int32_t>(row.key.size());
    entry.value = row.value.data();
    entry.value_length = static_cast<int32_t>(row.value.size());
    entry.payload = storage_testing::ChunkFromString(row.payload);
    entry.value_data = storage_testing::ChunkFromString(row.value_data);
    entries.push_back(entry);
  }
  return entries;
}

// The bytes Save writes (empty when it fails).
inline std::string Saved(const DictionaryInterface& dictionary) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  if (!dictionary.Save(&persister)) return std::string();
  return storage_testing::ChunkToString(chunk);
}

// A breadth-first lattice of one-byte inputs spelling `key`, each scored -1.
inline void AddKeyColumns(const std::string& key, DictionaryInterface::BFSIterator* bfs) {
  for (size_t i = 0; i < key.size(); ++i) {
    BFSColumnInput input;
    input.source_column = static_cast<int32_t>(i);
    input.target_column = static_cast<int32_t>(i + 1);
    input.text = key.data() + i;
    input.text_length = 1;
    input.score = -1.0f;
    input.tag = static_cast<int32_t>(i);
    input.start_from_root = i == 0;
    input.extend_states = i != 0;
    input.extendable = true;
    bfs->AddColumn(input);
  }
}

}  // namespace dictionary_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_TESTING_H_
