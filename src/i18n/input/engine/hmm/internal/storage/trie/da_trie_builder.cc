/*
 * Turns a list of entries into a double-array trie in two passes. The first inserts each key with
 * the number held in its value; the second looks every key up in the finished trie and fills in
 * key_id, because an id taken during the first pass could be changed by a later insertion. The
 * numbers are kept between the passes to detect entries whose value was replaced by a later
 * duplicate. Null comes back for a null list, an unsupported node order, a failed initialization
 * or a wrong value count, while a bad key does not end the build.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_builder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"

namespace i18n_input {
namespace engine {
namespace hmm {

TrieInterface* DATrieBuilder::Build(const Options& options, std::vector<Entry>* entries) const {
  if (entries == nullptr) return nullptr;
  if (options.node_order != 0) {
    LOG(ERROR) << "Da trie only supports output keys in alphabet order.";
    return nullptr;
  }
  const std::string alphabet(options.alphabet.begin(), options.alphabet.end());
  std::unique_ptr<DATrie> trie(new DATrie());
  if (!trie->Initialize(alphabet.data(), static_cast<int>(alphabet.size()),
                        static_cast<uint8_t>(options.wildcard & 0xFF))) {
    LOG(ERROR) << "Failed to initialize the da trie by: " << alphabet.size()
               << " alphabet bytes, wildcard " << options.wildcard;
    return nullptr;
  }
  if (entries->empty()) return trie.release();
  // Keys may be user words: the log names an entry by its index and key length only.
  auto entry_text = [entries](size_t i) {
    return "entry " + std::to_string(i) + ", " + std::to_string((*entries)[i].key_length) +
           " key bytes";
  };

  std::vector<int32_t> values(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    const Entry& entry = (*entries)[i];
    if (entry.values.size() != 1) {
      LOG(ERROR) << "Each key should contains only 1 value.";
      // Ids are written in the second pass, so this exit leaves every key_id as the caller set it.
      return nullptr;
    }
    if (entry.values[0].size() < 4) {
      // Read no further than the value holds; the key is then left out as unusable.
      LOG(ERROR) << "Value of a double-array trie key needs 4 bytes, got "
                 << entry.values[0].size();
      values[i] = 0;
      continue;
    }
    std::memcpy(&values[i], entry.values[0].data(), 4);
    if (!trie->InsertKey(entry.key, entry.key_length, values[i], nullptr, nullptr)) {
      LOG(ERROR) << "Failed to insert key: " << entry_text(i);
    }
  }

  for (size_t i = 0; i < entries->size(); ++i) {
    Entry& entry = (*entries)[i];
    uint32_t leaf = 0;
    int32_t stored = 0;
    const uint32_t node = trie->Traverse(DATrie::kRoot, entry.key, entry.key_length);
    if (node != 0 && trie->GetLeaf(node, &leaf, &stored)) {
      entry.key_id = leaf;
      // The last duplicate wins: for a=1 then a=2 the trie holds 2, so the first entry is logged
      // here, and both entries get the same id.
      if (stored != values[i]) {
        LOG(ERROR) << "Duplicated entry: " << entry_text(i) << ", value " << values[i];
      }
    } else {
      entry.key_id = 0;
      LOG(ERROR) << "Failed to insert entry: " << entry_text(i) << ", value " << values[i];
    }
  }
  return trie.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
