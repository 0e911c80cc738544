#include "i18n/input/engine/hmm/internal/storage/trie/read_typed_phrase_table.h"

#include <memory>

#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/phrase_table.h"

namespace i18n_input {
namespace engine {
namespace hmm {

PhraseTableInterface* ReadTypedPhraseTable(const MemoryChunk& chunk, const std::string& type_name,
                                           uint32_t alignment, uint32_t* offset) {
  if (offset == nullptr) return nullptr;
  std::unique_ptr<PhraseTableInterface> table(CreatePhraseTableByName(type_name));
  if (table == nullptr) return nullptr;
  const uint32_t start = *offset;
  if (start > chunk.size()) return nullptr;
  const uint32_t consumed = table->Load(chunk.SubChunk(start, chunk.size() - start));
  if (consumed == 0) return nullptr;
  const uint64_t end = uint64_t{start} + consumed + PaddingSize(consumed, alignment);
  if (end > chunk.size()) return nullptr;
  *offset = static_cast<uint32_t>(end);
  return table.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
