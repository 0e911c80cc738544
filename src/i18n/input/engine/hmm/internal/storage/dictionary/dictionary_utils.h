// Helpers shared by the lexicon dictionaries: building by builder name, trie iterators of a
// dictionary iterator type, the breadth-first options of a trie, and protobuf messages kept in
// memory chunks.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_UTILS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "google/protobuf/message_lite.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Builds with the builder registered under `builder_name` (a class name or an alias). An unknown
// name logs an ERROR and gives null, as does a failed build.
DictionaryInterface* BuildDictionaryByName(const std::string& builder_name,
                                           const DictionaryBuilderOptions& options,
                                           std::vector<DictionaryBuilderInterface::Entry>* entries);

// The trie's depth-first iterator for dictionary iterator types 0, 1 and 2; null otherwise.
TrieInterface::Iterator* CreateTrieIteratorByType(const TrieInterface* trie, int32_t type);

// The trie's breadth-first options. An unknown type logs "Unknown BFSIterator Type : <type>" at
// ERROR and becomes exact match.
TrieInterface::BFSIteratorOptions ToTrieBFSOptions(const BFSIteratorOptions& options);

// Parses the message from the whole chunk.
bool ParseMessageFromChunk(const MemoryChunk& chunk, google::protobuf::MessageLite* message);

// Resizes the chunk to the message's size and serializes into it; on failure the chunk is
// emptied and false returned.
bool SerializeMessageToChunk(const google::protobuf::MessageLite& message, MemoryChunk* chunk);

// The 16-bit fingerprint of a value string (the low bits of its CRC-16).
int16_t ValueFingerprint(const char* bytes, uint32_t length);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_DICTIONARY_UTILS_H_
