// Loads arbitrary bytes as a single-trie static dictionary and as its encoded form and, when they
// load, saves them back and runs the lookups: key and value iterators (exact and prefix) over
// pieces cut from the input, breadth-first columns, the getters of every entry met and of ids
// taken from the input, and a bounded walk of the gesture lexicon.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/encoded_single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

using namespace i18n_input::engine;       // NOLINT
using namespace i18n_input::engine::hmm;  // NOLINT

namespace {

// Return values are ignored: a refused id is as good an outcome as an answered one, and the call
// only has to come back. The attribute stays unset after a refusal, so nothing reads it.
void Getters(const DictionaryInterface& dict, const EntryId& id) {
  std::string text;
  MemoryChunk chunk;
  int16_t attribute;
  dict.GetKeyString(id.id, id.flags, &text);
  dict.GetValueString(id.id, id.flags, &text);
  dict.GetPayload(id.id, id.flags, &chunk);
  dict.GetValueData(id.id, id.flags, &chunk);
  dict.GetValueAttribute(id.id, id.flags, &attribute);
}

// Starts at the iterator's current entry and stops after 300, since a prefix match on a short
// piece can cover a whole dictionary. Each entry is asked through the iterator, then again by its
// id through the dictionary.
template <typename It>
void Drain(const DictionaryInterface& dict, It* it) {
  for (int n = 0; !it->IsEnd() && n < 300; ++n, it->Next()) {
    std::string text;
    MemoryChunk chunk;
    int16_t attribute;
    EntryId id;
    it->GetKeyString(&text);
    it->GetValueString(&text);
    it->GetPayload(&chunk);
    it->GetValueData(&chunk);
    it->GetValueAttribute(&attribute);
    if (it->GetEntryId(&id)) Getters(dict, id);
  }
}

// Load answers 0 for refused bytes, which ends the run for this dictionary. The saved size is held
// against GetSerializedSize, not against the chunk.
void Exercise(DictionaryInterface* dict, const MemoryChunk& chunk, const std::string& text) {
  if (dict->Load(chunk) == 0) return;
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  CHECK(dict->Save(&persister));
  CHECK(static_cast<int>(saved.size()) == dict->GetSerializedSize());
  for (int type = 0; type < 2; ++type) {
    for (int side = 0; side < 2; ++side) {
      DictionaryIteratorPtr it(side == 0 ? dict->CreateKeyIterator(type)
                                         : dict->CreateValueIterator(type));
      // A dictionary without a key-value table has no key iterator.
      if (it == nullptr) continue;
      for (size_t start = 0; start < text.size() && start < 48; start += 3) {
        // The byte at start also picks the length, 0 to 3: 'a' is 97, so it gives one byte. An
        // empty piece is pushed too.
        const std::string piece = text.substr(start, static_cast<uint8_t>(text[start]) % 4);
        it->Push(piece.data(), static_cast<int32_t>(piece.size()));
        Drain(*dict, it.get());
        // Pieces from odd starts are not popped, so pushes pile up: those taken at 3 and 9 stay
        // until the reset at 15.
        if (start % 2 == 0) it->Pop();
        if (start % 5 == 0) it->Reset();
      }
      // From the root, an empty push with type 1 matches every key or value.
      it->Reset();
      it->Push("", 0);
      Drain(*dict, it.get());
    }
  }
  BFSIteratorOptions options;
  for (options.type = 0; options.type < 2; ++options.type) {
    for (int side = 0; side < 2; ++side) {
      DictionaryBFSIteratorPtr bfs(side == 0 ? dict->CreateBFSKeyIterator(options)
                                             : dict->CreateBFSValueIterator(options));
      if (bfs == nullptr) continue;
      // Columns get raw pointers into these strings, so the vector is filled before the first
      // pointer is taken; growing it later could move them.
      std::vector<std::string> pieces;
      for (size_t start = 0; start < text.size() && pieces.size() < 16; start += 2) {
        pieces.push_back(text.substr(start, 1 + static_cast<uint8_t>(text[start]) % 3));
      }
      for (size_t i = 0; i < pieces.size(); ++i) {
        BFSColumnInput input;
        // Sources run 0 to 3 and targets 1 to 4, so pieces 1 and 5 both extend column 1 into
        // column 2.
        input.source_column = static_cast<int32_t>(i % 4);
        input.target_column = static_cast<int32_t>(i % 4 + 1);
        input.text = pieces[i].data();
        input.text_length = static_cast<int32_t>(pieces[i].size());
        input.start_from_root = input.extend_states = input.extendable = true;
        input.unit_count = 1;
        bfs->AddColumn(input);
      }
      // Column 5 is never a target, so selecting it covers a column nothing was added to.
      for (int column = 0; column < 6; ++column) {
        bfs->SelectColumn(column);
        Drain(*dict, bfs.get());
      }
    }
  }
  for (size_t i = 0; i + 8 <= text.size() && i < 64; i += 8) {
    EntryId id;
    // Small ids are likelier to name real keys. The flag mask keeps 0x8000, which selects an entry
    // of a key, and the nine-bit value index, where 511 is the self entry.
    id.id = DecodeFixed32(text.data() + i) % 4096;
    id.flags = DecodeFixed32(text.data() + i + 4) & 0x81ff;
    Getters(*dict, id);
  }
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(dict->CreateTraversableLexicon());
  // The encoded form offers no lexicon.
  if (lexicon == nullptr) return;
  std::vector<keyboard::decoder::LexiconNode> stack = {lexicon->Root()};
  std::vector<keyboard::decoder::LexiconNode> children;
  float score;
  // The cap bounds the walk whatever tree the bytes describe.
  for (int visited = 0; !stack.empty() && visited < 4000; ++visited) {
    const keyboard::decoder::LexiconNode node = stack.back();
    stack.pop_back();
    lexicon->NodeText(node);
    lexicon->WordScore(node, &score);
    lexicon->IsWord(node);
    lexicon->Children(node, &children);
    stack.insert(stack.end(), children.begin(), children.end());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap chunk, so that a read past the input is a read past the allocation.
  MemoryChunk chunk;
  if (size == 0 || size > (1u << 20) || !chunk.Resize(static_cast<uint32_t>(size))) return 0;
  std::memcpy(chunk.mutable_data(), data, size);
  const std::string text(reinterpret_cast<const char*>(data), size < 128 ? size : 128);
  // Load keeps views into chunk, so chunk is declared first and outlives both dictionaries.
  SingleTrieStaticDictionary plain;
  Exercise(&plain, chunk, text);
  EncodedSingleTrieStaticDictionary encoded;
  Exercise(&encoded, chunk, text);
  return 0;
}
