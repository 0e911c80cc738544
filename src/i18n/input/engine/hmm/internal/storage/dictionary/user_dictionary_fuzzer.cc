// Loads arbitrary bytes as a user dictionary file (bit 0 of the first byte picks the single-trie
// kind), walks it with every iterator and the entry cursor, runs the entry operations on what it
// found (amounts and kinds from the first byte), prunes, saves and loads the saved file again:
// nothing read from the data is trusted.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::DictionaryIteratorPtr;
using i18n_input::engine::hmm::DoubleTrieUserDictionary;
using i18n_input::engine::hmm::EntryId;
using i18n_input::engine::hmm::SingleTrieUserDictionary;
using i18n_input::engine::hmm::UserDictionary;
using i18n_input::engine::hmm::UserDictionaryEntry;

namespace {

// Reads every entry of the iterator, up to a bound.
void Walk(UserDictionary* dictionary, UserDictionary::Iterator* iterator) {
  // Takes ownership before the first test, so the early return also deletes the iterator.
  DictionaryIteratorPtr it(iterator);
  if (it == nullptr || !it->Push("", 0)) return;
  // The step limit ends the walk even if damaged data leads an iterator round in a loop.
  for (int n = 0; n < 4096 && !it->IsEnd(); ++n, it->Next()) {
    std::string text;
    MemoryChunk bytes;
    EntryId id;
    it->GetKeyString(&text);
    it->GetValueString(&text);
    it->GetPayload(&bytes);
    it->GetValueData(&bytes);
    if (it->GetEntryId(&id)) {
      dictionary->GetPayload(id.id, id.flags, &bytes);
      // This lookup clears the low nine bits of flags, while the two beside it pass flags
      // unchanged: 0x2A3 becomes 0x200 here.
      dictionary->GetValueData(id.id, id.flags & ~0x1FFu, &bytes);
      dictionary->GetKeyString(id.id, id.flags, &text);
    }
  }
}

void Run(UserDictionary* dictionary, const MemoryChunk& chunk, uint8_t control) {
  // A fixed clock makes a run depend on the input bytes alone, so a failing input fails again when
  // replayed.
  dictionary->SetClock([] { return int64_t{1700000000}; });
  if (dictionary->LoadOrCreate(chunk, 3) == 0) return;
  Walk(dictionary, dictionary->CreateKeyIterator(1));
  Walk(dictionary, dictionary->CreateValueIterator(1));
  Walk(dictionary, dictionary->TraverseByEntryValueIterator(1));
  std::vector<UserDictionaryEntry> found;
  {
    // The block deletes the cursor before the updates below, since a cursor must not outlive a
    // change to the dictionary. The entries kept in found are copies and stay usable.
    std::unique_ptr<UserDictionary::EntryCursor> cursor(dictionary->CreateEntryCursor());
    for (int n = 0; cursor != nullptr && n < 4096 && !cursor->IsEnd(); ++n, cursor->Next()) {
      UserDictionaryEntry entry;
      if (cursor->Read(&entry) && found.size() < 8) found.push_back(entry);
    }
  }
  // Bits 1-2 give the kind and bits 3-7 a power of two: control 0x2D gives kind 2 and amount 32.
  // Shifts of 27 and more exceed the largest count a V21 payload holds, so saturation is reached
  // too.
  const int32_t kind = (control >> 1) & 3;
  const int64_t amount = int64_t{1} << ((control >> 3) & 31);
  for (const UserDictionaryEntry& e : found) {
    dictionary->AddCount(e.key, e.value, amount, true, false, kind);
    dictionary->DecreaseCount(e.key, e.value, amount / 2 + 1, true, kind);
    dictionary->InsertOrUpdate(e.key, "new", amount, true, e.key_flag, e.entry_flag, kind);
    // Removing first means that the MarkAsUnmodified call below names a pair that has just been
    // removed.
    dictionary->Remove(e.key, e.value);
    dictionary->MarkAsUnmodifiedIfCount(e.key, "new", e.count);
    dictionary->MarkAsUnmodified(e.key, e.value);
  }
  // Runs even when no entry could be read, so an empty dictionary gets an insertion as well.
  dictionary->AddCount("fresh", "word", amount, false, true, kind);
  dictionary->Prune(static_cast<int32_t>(found.size()));
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  // Whatever was loaded, saving must succeed, the announced size must match the bytes written, and
  // loading must return that same size.
  CHECK(dictionary->Save(&persister));
  CHECK(saved.size() == static_cast<uint32_t>(dictionary->GetSerializedSize()));
  CHECK(dictionary->Load(saved) == static_cast<int32_t>(saved.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  MemoryChunk chunk;
  // A one-byte input leaves the chunk empty, which tries LoadOrCreate without any data.
  if (size > 1) {
    if (!chunk.Resize(static_cast<uint32_t>(size - 1))) return 0;
    std::memcpy(chunk.mutable_data(), data + 1, size - 1);
  }
  if (data[0] & 1) {
    SingleTrieUserDictionary dictionary;
    Run(&dictionary, chunk, data[0]);
  } else {
    DoubleTrieUserDictionary dictionary;
    Run(&dictionary, chunk, data[0]);
  }
  return 0;
}
