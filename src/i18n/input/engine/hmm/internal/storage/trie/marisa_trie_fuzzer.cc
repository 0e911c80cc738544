// Loads arbitrary bytes as a serialised MarisaTrie and, when the load succeeds, runs a few
// searches of every kind over it: lookups and reverse lookups, both depth-first iterators, node
// walks, and breadth-first columns fed with pieces of the input. The exact iterator walks beside
// the label walk, and any answer they differ in aborts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_test_peer.h"
#include "i18n/input/engine/storage/memory_chunk.h"

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::BFSColumnInput;
using i18n_input::engine::hmm::BFSIteratorPtr;
using i18n_input::engine::hmm::IteratorPtr;
using i18n_input::engine::hmm::MarisaTrie;
using i18n_input::engine::hmm::MarisaTrieTestPeer;
using i18n_input::engine::hmm::TrieInterface;

namespace {

void WalkIterator(IteratorPtr it, const std::string& query) {
  for (size_t i = 0; i < query.size(); ++i) {
    if (!it->Push(&query[i], 1)) break;
  }
  std::string key;
  uint32_t id;
  MemoryChunk value;
  for (int n = 0; n < 20 && !it->IsEnd(); ++n, it->Next()) {
    it->GetKey(&key);
    it->GetKeyId(&id);
    it->GetValue(&value);
  }
  it->Pop();
}

// Pushes the query byte by byte through the exact iterator and the label walk, asking both for
// the next bytes with no prefix and with the query's next byte.
void CompareExactWalks(const MarisaTrie& trie, const std::string& query) {
  IteratorPtr table(trie.CreateIterator(0));
  IteratorPtr label(MarisaTrieTestPeer::LabelIterator(trie));
  for (size_t i = 0; i <= query.size(); ++i) {
    for (size_t n = 0; n < 2 && i + n <= query.size(); ++n) {
      uint64_t ours[4] = {0, 0, 0, 0}, theirs[4] = {0, 0, 0, 0};
      const char* prefix = query.data() + i;
      const int length = static_cast<int>(n);
      if (table->GetNextBytes(prefix, length, ours) !=
              label->GetNextBytes(prefix, length, theirs) ||
          std::memcmp(ours, theirs, sizeof(ours)) != 0) {
        abort();
      }
    }
    if (i == query.size()) break;
    const bool pushed = table->Push(&query[i], 1);
    const bool label_pushed = label->Push(&query[i], 1);
    uint32_t ours = 0, theirs = 0;
    table->GetKeyId(&ours);
    label->GetKeyId(&theirs);
    if (pushed != label_pushed || table->IsEnd() != label->IsEnd() || ours != theirs ||
        table->GetDepth() != label->GetDepth()) {
      abort();
    }
    if (!pushed) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap chunk of exactly the input, so that a read past the input is a read past the
  // allocation.
  MemoryChunk chunk;
  if (size == 0 || size > 0xFFFFFFFF || !chunk.Resize(static_cast<uint32_t>(size))) return 0;
  std::memcpy(chunk.mutable_data(), data, size);
  MarisaTrie trie;
  if (trie.Load(chunk) == 0) return 0;

  // Queries: the first keys, and their prefixes.
  std::vector<std::string> queries = {
      "", std::string(reinterpret_cast<const char*>(data), size < 3 ? size : 3)};
  const uint32_t keys = trie.GetKeyCount();
  for (uint32_t id = 0; id < keys && id < 16; ++id) {
    std::string key;
    trie.GetKey(id, &key);
    queries.push_back(key);
    queries.push_back(key.substr(0, key.size() / 2));
  }
  MemoryChunk value;
  for (const std::string& query : queries) {
    uint32_t id = 0;
    if (trie.Find(query.data(), static_cast<int>(query.size()), &id)) {
      trie.GetValue(id, 0, &value);
    }
    WalkIterator(IteratorPtr(trie.CreateIterator(0)), query);
    CompareExactWalks(trie, query);
    WalkIterator(IteratorPtr(trie.CreateIterator(1)), query);
  }

  // Node walk from the root, breadth-first, a bounded number of nodes.
  std::vector<uint32_t> nodes = {0};
  std::vector<std::string> labels;
  std::vector<uint32_t> children;
  std::string text;
  for (size_t i = 0; i < nodes.size() && i < 64; ++i) {
    uint32_t id;
    trie.GetNodeKey(nodes[i], &text);
    trie.GetNodeLabel(nodes[i], &text);
    trie.GetNodeKeyId(nodes[i], &id);
    if (trie.GetChildNodes(nodes[i], &labels, &children)) {
      nodes.insert(nodes.end(), children.begin(), children.end());
    }
  }

  // Breadth-first columns over the pieces of every query.
  for (int type = 0; type < 2; ++type) {
    TrieInterface::BFSIteratorOptions options;
    options.match_type = type;
    BFSIteratorPtr it(trie.CreateBFSIterator(options));
    int32_t column = 0;
    for (const std::string& query : queries) {
      for (size_t i = 0; i < query.size() && column < 64; ++i, ++column) {
        BFSColumnInput input;
        input.source_column = column;
        input.target_column = column + 1;
        input.text = &query[i];
        input.text_length = 1;
        input.unit_count = 1;
        input.start_from_root = true;
        input.extend_states = true;
        input.extendable = true;
        it->AddColumn(input);
      }
    }
    for (int32_t c = 0; c <= column; ++c) {
      int n = 0;
      for (it->SelectColumn(c); !it->IsEnd() && n < 20; it->Next(), ++n) {
        uint32_t id;
        it->GetKey(&text);
        it->GetKeyId(&id);
        it->GetValue(&value);
        it->IsExactMatch();
      }
    }
  }
  return 0;
}
