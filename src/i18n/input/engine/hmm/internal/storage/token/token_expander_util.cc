/*
 * Reads, writes and measures the metadata block that opens an expander's data, tests whether a
 * token falls under that metadata, and creates an expander from its class name. TrieTokenExpander
 * begins its Load with the read, which moves the offset on to the next block, and its Save with
 * the write. The size function must follow the layout the write produces, because the expander
 * adds it into its own serialized size.
 */
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_util.h"

#include <string>

#include "i18n/input/engine/hmm/internal/storage/token/direct_mapping_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/token/in_memory_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/token/trie_token_expander.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

bool TokenExpanderInScope(const proto::TokenExpanderMetaData& metadata, const TokenValue& source) {
  const int32_t category = metadata.token_category();
  const int32_t language = metadata.language_id();
  // The category is a three-bit field of the id, so a token of category 3 matches metadata holding
  // 3 or kAnyTokenCategory. The category wildcard exists on the metadata side alone, while an
  // unknown language matches from either side.
  const bool category_matches =
      category == kAnyTokenCategory ||
      static_cast<int32_t>((source.id >> kTokenCategoryShift) & 7) == category;
  const bool language_matches = source.language == language ||
                                source.language == kUnknownLanguageId ||
                                language == kUnknownLanguageId;
  return category_matches && language_matches;
}

bool ReadTokenExpanderMetaData(const MemoryChunk& data, uint32_t* offset,
                               proto::TokenExpanderMetaData* metadata) {
  uint32_t next = *offset;
  std::string serialized;
  if (!ReadAlignedLengthPrefixedString(data.data(), data.size(), kTokenExpanderAlignment, &next,
                                       &serialized)) {
    return false;
  }
  // Parsing into a local message keeps half-read fields out of the caller's metadata when the
  // parse fails.
  proto::TokenExpanderMetaData parsed;
  if (!parsed.ParseFromString(serialized)) return false;
  metadata->Swap(&parsed);
  *offset = next;
  return true;
}

bool WriteTokenExpanderMetaData(const proto::TokenExpanderMetaData& metadata,
                                StoragePersisterInterface* out) {
  std::string serialized;
  if (!metadata.SerializeToString(&serialized)) return false;
  return WriteAlignedLengthPrefixedString(
      serialized.data(), static_cast<uint32_t>(serialized.size()), kTokenExpanderAlignment, out);
}

uint32_t TokenExpanderMetaDataSize(const proto::TokenExpanderMetaData& metadata) {
  // The 4 is the length prefix: a 10-byte message takes 14 bytes, rounded up to 16.
  return static_cast<uint32_t>(RoundUpTo8(4 + uint64_t{metadata.ByteSizeLong()}));
}

// The caller owns the returned object; a name that matches none of the three gives null.
TokenExpanderInterface* CreateTokenExpanderByName(const std::string& name) {
  if (name == "InMemoryTokenExpander") return new InMemoryTokenExpander();
  if (name == "TrieTokenExpander") return new TrieTokenExpander();
  if (name == "DirectMappingTokenExpander") return new DirectMappingTokenExpander();
  return nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
