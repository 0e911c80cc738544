/*
 * Turns a type name and a position in a chunk into a loaded phrase table, by creating the empty
 * table and handing it to LoadPaddedObject, which also moves the offset.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/read_typed_phrase_table.h"

#include <memory>

#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/phrase_table.h"

namespace i18n_input {
namespace engine {
namespace hmm {

PhraseTableInterface* ReadTypedPhraseTable(const MemoryChunk& chunk, const std::string& type_name,
                                           uint32_t alignment, uint32_t* offset) {
  if (offset == nullptr) return nullptr;
  std::unique_ptr<PhraseTableInterface> table(CreatePhraseTableByName(type_name));
  if (table == nullptr || LoadPaddedObject(chunk, alignment, offset, table.get()) == 0) {
    return nullptr;
  }
  // Ownership passes to the caller only here; the earlier returns destroy the table.
  return table.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
