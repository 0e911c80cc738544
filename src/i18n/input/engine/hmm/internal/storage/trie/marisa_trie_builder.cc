/*
 * Turns a list of entries into a loaded trie in one pass of stages, each of which logs and returns
 * null on failure. Keys go into a marisa key set, the built trie is serialised to an image, and
 * values are laid out in a table indexed by the ids marisa assigned. Image, live trie and table
 * then go together into a MarisaTrie, which reads the image back before the result is handed out.
 * The key set keeps the order of the entries, which links each id to its entry.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_builder.h"

#include <marisa.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_image.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

TrieInterface* MarisaTrieBuilder::Build(const Options& options, std::vector<Entry>* entries) const {
  if (entries == nullptr || entries->empty()) return nullptr;
  if ((*entries)[0].values.size() != 1) {
    LOG(ERROR) << "Each key should contains only 1 value.";
    return nullptr;
  }
  // The first entry fixes the length that the loop holds the others to; the check above makes
  // values[0] exist.
  const uint32_t value_length = (*entries)[0].values[0].size();

  marisa::Keyset keyset;
  for (const Entry& entry : *entries) {
    if (entry.values.size() != 1) {
      LOG(ERROR) << "Each key should contains only 1 value.";
      return nullptr;
    }
    if (entry.values[0].size() != value_length) {
      LOG(ERROR) << "Length of each value should be same.";
      return nullptr;
    }
    // A null key with length 0 passes as the empty key.
    if (entry.key_length < 0 || (entry.key == nullptr && entry.key_length > 0)) {
      LOG(ERROR) << "Invalid key: " << (entry.key == nullptr ? "no bytes, " : "") << "length "
                 << entry.key_length;
      return nullptr;
    }
    keyset.push_back(entry.key, entry.key_length, options.node_order == 1 ? entry.weight : 1.0f);
  }

  const int flags = options.node_order == 0   ? MARISA_LABEL_ORDER
                    : options.node_order == 1 ? MARISA_WEIGHT_ORDER
                                              : 0;
  std::unique_ptr<marisa::Trie> trie(new marisa::Trie());
  std::ostringstream stream;
  try {
    trie->build(keyset, flags);
    marisa::write(stream, *trie);
  } catch (const marisa::Exception& e) {
    LOG(ERROR) << "Failed to build the marisa trie: " << e.what();
    return nullptr;
  }
  // Duplicates collapse, so this counts distinct keys and sizes the value table; fewer keys than
  // entries only warns.
  const size_t num_keys = trie->size();
  if (num_keys != entries->size()) {
    LOG(WARNING) << "The key set may contain duplicated entries: "
                 << "input " << entries->size() << " vs. "
                 << "output " << num_keys;
  }

  const std::string image_bytes = stream.str();
  if (image_bytes.size() != trie->io_size()) {
    LOG(ERROR) << "Invalid louds trie size: " << image_bytes.size() << " vs. expected "
               << trie->io_size();
    return nullptr;
  }
  MemoryChunk image;
  if (image_bytes.size() > 0xFFFFFFFFu ||
      !image.Resize(static_cast<uint32_t>(image_bytes.size()))) {
    LOG(ERROR) << "Failed to allocate size for the generated trie.";
    return nullptr;
  }
  std::memcpy(image.mutable_data(), image_bytes.data(), image_bytes.size());
  // The same bytes on every ABI and every run.
  if (!MarisaTrieImage::ZeroUnusedExtrasBits(image.mutable_data(), image.size())) {
    LOG(ERROR) << "The generated marisa trie cannot be read back.";
    return nullptr;
  }

  MemoryChunk values;
  // Multiplied in 64 bits so the limit check sees the true size: 70000 keys of 70000 bytes give
  // 4900000000, which is refused, where 32 bits would wrap to 605032704.
  const uint64_t table_size = uint64_t{num_keys} * value_length;
  if (value_length != 0) {
    // Resize zero-fills the new bytes.
    if (table_size > 0xFFFFFFFFu || !values.Resize(static_cast<uint32_t>(table_size))) {
      LOG(ERROR) << "Failed to allocate size for the value chunk.";
      return nullptr;
    }
  }
  char* table = values.mutable_data();
  for (size_t i = 0; i < entries->size(); ++i) {
    Entry& entry = (*entries)[i];
    // Ids exist only after build, which stores them in the key set.
    entry.key_id = static_cast<uint32_t>(keyset[i].id());
    // Duplicate keys share one id; the last entry's value stays.
    if (value_length != 0) {
      // With 4-byte values, key id 2 fills bytes 8 to 11.
      std::memcpy(table + uint64_t{entry.key_id} * value_length, entry.values[0].data(),
                  value_length);
    }
  }

  // The result owns the trie from here, so a refused image frees it along with the result.
  std::unique_ptr<MarisaTrie> result(new MarisaTrie(image, trie.release(), values, value_length));
  if (!result->loaded()) {
    LOG(ERROR) << "The generated marisa trie cannot be read back.";
    return nullptr;
  }
  return result.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
