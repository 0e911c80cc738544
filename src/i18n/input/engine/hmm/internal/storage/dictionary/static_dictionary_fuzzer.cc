// Loads arbitrary bytes as a static dictionary and, when they load, walks every key and value the
// data names through the iterators and the id lookups, then saves.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::BFSColumnInput;
using i18n_input::engine::hmm::BFSIteratorOptions;
using i18n_input::engine::hmm::DictionaryBFSIteratorPtr;
using i18n_input::engine::hmm::DictionaryInterface;
using i18n_input::engine::hmm::DictionaryIteratorPtr;
using i18n_input::engine::hmm::EntryId;
using i18n_input::engine::hmm::StaticDictionary;

namespace {

// Reads everything about the iterator's current entries. A key entry's id names that very entry:
// the look-up by id answers the iterator's value.
template <typename Iterator>
void ReadEntries(const DictionaryInterface& dictionary, Iterator* it, int limit, bool key_side) {
  for (int n = 0; n < limit && !it->IsEnd(); ++n, it->Next()) {
    std::string text, value, by_id;
    MemoryChunk chunk;
    int16_t attribute;
    EntryId id;
    it->GetKeyString(&text);
    const bool has_value = it->GetValueString(&value);
    it->GetPayload(&chunk);
    it->GetValueData(&chunk);
    it->GetValueAttribute(&attribute);
    if (it->GetEntryId(&id)) {
      dictionary.GetKeyString(id.id, id.flags, &text);
      const bool named = dictionary.GetValueString(id.id, id.flags, &by_id);
      if (key_side) CHECK(named == has_value && by_id == value);
      dictionary.GetPayload(id.id, id.flags, &chunk);
      dictionary.GetValueData(id.id, id.flags, &chunk);
      dictionary.GetValueAttribute(id.id, id.flags, &attribute);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap chunk, so that a read past the input is a read past the allocation.
  MemoryChunk chunk;
  if (size == 0 || size > (1u << 22) || !chunk.Resize(static_cast<uint32_t>(size))) return 0;
  std::memcpy(chunk.mutable_data(), data, size);
  StaticDictionary dictionary;
  const int32_t consumed = dictionary.Load(chunk);
  if (consumed == 0) return 0;
  CHECK(consumed == dictionary.GetSerializedSize());
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  CHECK(dictionary.Save(&persister));
  CHECK(saved.size() == static_cast<uint32_t>(consumed));

  for (int type = 0; type < 2; ++type) {
    DictionaryIteratorPtr keys(dictionary.CreateKeyIterator(type));
    if (keys != nullptr && keys->Push("", 0)) ReadEntries(dictionary, keys.get(), 4096, true);
    DictionaryIteratorPtr values(dictionary.CreateValueIterator(type));
    if (values != nullptr && values->Push("", 0)) {
      ReadEntries(dictionary, values.get(), 4096, false);
    }
  }
  // Raw ids: the first ones in both forms, positions of nine bits and positions past them.
  for (uint32_t id = 0; id < 64; ++id) {
    std::string text;
    MemoryChunk value;
    int16_t attribute;
    for (uint32_t flags :
         {0u, 0x8000u, 0x8000u | (id * 8 & 0x1ff), 0x8000u | (id * 521 & 0x7fff)}) {
      dictionary.GetKeyString(id, flags, &text);
      dictionary.GetValueString(id, flags, &text);
      dictionary.GetPayload(id, flags, nullptr);
      dictionary.GetValueData(id, flags, &value);
      dictionary.GetValueAttribute(id, flags, &attribute);
    }
  }
  // A lattice of the input's first bytes, one byte per column.
  BFSIteratorOptions options;
  options.type = 1;
  for (int key_side = 0; key_side < 2; ++key_side) {
    DictionaryBFSIteratorPtr bfs(key_side ? dictionary.CreateBFSKeyIterator(options)
                                          : dictionary.CreateBFSValueIterator(options));
    if (bfs == nullptr) continue;
    const int columns = size < 8 ? static_cast<int>(size) : 8;
    for (int i = 0; i < columns; ++i) {
      BFSColumnInput input;
      input.source_column = i;
      input.target_column = i + 1;
      input.text = reinterpret_cast<const char*>(data) + i;
      input.text_length = 1;
      input.start_from_root = true;
      input.extend_states = true;
      input.extendable = true;
      bfs->AddColumn(input);
      bfs->SelectColumn(i + 1);
      ReadEntries(dictionary, bfs.get(), 256, key_side != 0);
    }
  }
  return 0;
}
