// The phrase-table half of a typed blob, for the objects that keep a value table inside their
// own serialized form.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_READ_TYPED_PHRASE_TABLE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_READ_TYPED_PHRASE_TABLE_H_

#include <cstdint>
#include <string>

namespace i18n_input {
namespace engine {

class MemoryChunk;
class PhraseTableInterface;

namespace hmm {

// Creates the table named `type_name` (the name already read with ReadAlignedTypeName), loads it
// from the view [*offset, size) of the chunk, and advances *offset past the consumed size rounded
// up to `alignment`. Returns the loaded table, owned by the caller, or null (offset unchanged,
// nothing logged) when the name is unknown, the offset lies past the end, the load fails or the
// padded table passes the end of the chunk.
PhraseTableInterface* ReadTypedPhraseTable(const MemoryChunk& chunk, const std::string& type_name,
                                           uint32_t alignment, uint32_t* offset);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_READ_TYPED_PHRASE_TABLE_H_
