// Loads arbitrary bytes as a mutable dictionary (bit 0 of the first byte picks the legacy or the
// current form, bit 1 the single-trie kind), then walks every entry, edits it and saves: nothing
// read from the data is trusted.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_mutable_dictionary.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::DictionaryEditorPtr;
using i18n_input::engine::hmm::DictionaryIteratorPtr;
using i18n_input::engine::hmm::DictionaryVersion;
using i18n_input::engine::hmm::EntryId;
using i18n_input::engine::hmm::MutableDictionary;
using i18n_input::engine::hmm::SingleTrieMutableDictionary;

namespace {

// Gives an empty chunk for size 0 and also when Resize fails; edits that get a chunk of the wrong
// length may then be refused, which the fuzzer accepts.
MemoryChunk Filled(uint32_t size, char byte) {
  MemoryChunk chunk;
  if (size != 0 && chunk.Resize(size)) std::memset(chunk.mutable_data(), byte, size);
  return chunk;
}

// Does one round for one dictionary kind: load, walk both sides, edit with strings found on the
// walk, save and reload. Results of reads and edits are ignored because damaged data may make them
// fail; the CHECKs state what must hold for whatever loads, namely that the sizes agree.
template <typename Dictionary>
void Run(const MemoryChunk& chunk, const DictionaryVersion& version) {
  Dictionary dictionary;
  const int32_t consumed = dictionary.LoadByVersion(chunk, version);
  if (consumed == 0) return;
  CHECK(consumed == dictionary.GetSerializedSizeByVersion(version));

  std::string keys[4], values[4];
  int found = 0;
  // Side 0 walks by value and side 1 by key, so the pairs kept for editing come from the value
  // side first. The strings are copied out, and the iterators are gone before the edits begin.
  for (int side = 0; side < 2; ++side) {
    DictionaryIteratorPtr it(side ? dictionary.CreateKeyIterator(1)
                                  : dictionary.CreateValueIterator(1));
    if (it == nullptr || !it->Push("", 0)) continue;
    // The cap bounds the walk when damaged runs would make it very long.
    for (int n = 0; n < 4096 && !it->IsEnd(); ++n, it->Next()) {
      std::string key, value;
      MemoryChunk bytes;
      int16_t attribute;
      EntryId id;
      const bool has_key = it->GetKeyString(&key);
      const bool has_value = it->GetValueString(&value);
      it->GetPayload(&bytes);
      it->GetValueData(&bytes);
      it->GetValueAttribute(&attribute);
      if (it->GetEntryId(&id)) {
        dictionary.GetEntryAttribute(id.id, id.flags);
        dictionary.GetPayload(id.id, id.flags, &bytes);
        dictionary.GetKeyString(id.id, id.flags, &key);
      }
      if (has_key && has_value && found < 4) {
        keys[found] = key;
        values[found++] = value;
      }
    }
  }
  DictionaryEditorPtr editor(dictionary.CreateEditor());
  if (editor != nullptr) {
    const int32_t payload_size = dictionary.meta_data().payload_size();
    // The single-trie kind is edited with empty value data; the other kind needs chunks of the
    // size its metadata gives.
    const int32_t data_size = std::is_same<Dictionary, MutableDictionary>::value
                                  ? dictionary.meta_data().value_data_size()
                                  : 0;
    const MemoryChunk payload = Filled(static_cast<uint32_t>(payload_size), 'p');
    const MemoryChunk value_data = Filled(static_cast<uint32_t>(data_size), 'd');
    for (int i = 0; i < found; ++i) {
      const std::string& k = keys[i];
      const std::string& v = values[i];
      // The found pair is updated first, then a new value is tried for its key and a new key for
      // its value, so both runs are asked to grow before the pair itself is removed.
      editor->InsertOrUpdate(k.data(), k.size(), v.data(), v.size(), payload, value_data);
      editor->Insert(k.data(), k.size(), "new", 3, payload, value_data);
      editor->Insert("new", 3, v.data(), v.size(), payload, value_data);
      editor->UpdateValueData(v.data(), v.size(), value_data);
      editor->Remove(k.data(), k.size(), v.data(), v.size());
    }
    // This insert does not depend on the walk, so a dictionary without readable entries is edited
    // too.
    editor->Insert("fresh", 5, "word", 4, payload, value_data);
  }
  editor.reset();
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  if (dictionary.Save(&persister)) {
    CHECK(saved.size() == static_cast<uint32_t>(dictionary.GetSerializedSize()));
    Dictionary reloaded;
    // Whichever form the input had, the saved image must load in the current form and be used up
    // to its last byte.
    CHECK(reloaded.Load(saved) == static_cast<int32_t>(saved.size()));
  }
}

}  // namespace

// The first byte picks form and kind and the rest is the image, so at least two bytes are needed;
// 1 << 22 caps the input at 4 MiB. A first byte of 3, for example, loads the single-trie kind in
// the legacy form.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 22)) return 0;
  MemoryChunk chunk;
  if (!chunk.Resize(static_cast<uint32_t>(size - 1))) return 0;
  std::memcpy(chunk.mutable_data(), data + 1, size - 1);
  DictionaryVersion version;
  version.major = (data[0] & 1) ? 2 : 3;
  if (data[0] & 2) {
    Run<SingleTrieMutableDictionary>(chunk, version);
  } else {
    Run<MutableDictionary>(chunk, version);
  }
  return 0;
}
