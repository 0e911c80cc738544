// Loads arbitrary bytes as a darts-clone trie and runs exact, depth-first, wildcard and
// breadth-first queries over the words found in the input itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_trie.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace i18n_input::engine;
  using hmm::TrieInterface;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  hmm::DartsCloneTrie trie;
  if (trie.Load(storage_testing::ChunkFromString(bytes)) == 0) return 0;

  // Queries: short runs of letters taken from the input, plus a few fixed ones.
  std::vector<std::string> queries = {"a", "ab", "abc", "x"};
  std::string run;
  for (size_t i = 0; i < size && queries.size() < 64; ++i) {
    const char c = bytes[i];
    if (c >= 'a' && c <= 'z' && run.size() < 16) {
      run.push_back(c);
    } else if (!run.empty()) {
      queries.push_back(run);
      run.clear();
    }
  }

  uint32_t id;
  MemoryChunk value;
  TrieInterface::IteratorOptions options;
  hmm::IteratorPtr exact(trie.CreateIterator(options));
  options.match_type = 2;
  options.wildcard_text = "?";
  options.wildcard_list = {"a", "b", "", "ab"};
  hmm::IteratorPtr wildcard(trie.CreateIterator(options));
  hmm::BFSIteratorPtr bfs(trie.CreateBFSIterator(TrieInterface::BFSIteratorOptions()));
  int column = 0;
  for (const std::string& query : queries) {
    if (trie.Find(query.data(), static_cast<int>(query.size()), &id)) trie.GetValue(id, 0, &value);
    exact->Reset();
    wildcard->Reset();
    for (size_t i = 0; i < query.size(); ++i) {
      exact->Push(&query[i], 1);
      if (exact->GetKeyId(&id)) exact->GetValue(&value);
      // A corrupt array can loop, filling every wildcard level to its cap: keep those few.
      if (column < 8) wildcard->Push(i % 3 == 0 ? "?" : &query[i], 1);
    }
    for (int n = 0; n < 100 && !wildcard->IsEnd(); ++n, wildcard->Next()) {
      std::string key;
      wildcard->GetKey(&key);
      wildcard->GetValue(&value);
    }
    if (column < 30) {
      hmm::BFSColumnInput input;
      input.source_column = column;
      input.target_column = column + 1;
      input.text = query.data();
      input.text_length = static_cast<int32_t>(query.size() < 3 ? query.size() : 3);
      input.start_from_root = input.extend_states = input.extendable = true;
      bfs->AddColumn(input);
      ++column;
      for (bfs->SelectColumn(column); !bfs->IsEnd(); bfs->Next()) bfs->GetValue(&value);
    }
  }
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  trie.Save(&persister);
  return 0;
}
