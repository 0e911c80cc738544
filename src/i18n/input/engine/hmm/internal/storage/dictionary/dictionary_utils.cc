#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"

#include "base/port/logging.h"
#include "util/hash/crc.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

DictionaryInterface* BuildDictionaryByName(
    const std::string& builder_name, const DictionaryBuilderOptions& options,
    std::vector<DictionaryBuilderInterface::Entry>* entries) {
  using Registry = Registerer<DictionaryBuilderInterface>;
  std::string class_name;
  if (Registry::HasName(builder_name)) {
    class_name = builder_name;
  } else if (Registry::HasAlias(builder_name) &&
             Registry::HasName(Registry::ResolveAlias(builder_name))) {
    class_name = Registry::ResolveAlias(builder_name);
  } else {
    LOG(ERROR) << "Unknown dictionary builder: " << builder_name;
    return nullptr;
  }
  std::unique_ptr<DictionaryBuilderInterface> builder(Registry::CreateByName(class_name));
  if (builder == nullptr) return nullptr;
  return builder->Build(options, entries);
}

TrieInterface::Iterator* CreateTrieIteratorByType(const TrieInterface* trie, int32_t type) {
  if (trie == nullptr || type < 0 || type > 2) return nullptr;
  return trie->CreateIterator(type);
}

TrieInterface::BFSIteratorOptions ToTrieBFSOptions(const BFSIteratorOptions& options) {
  TrieInterface::BFSIteratorOptions trie_options;
  trie_options.prefix_min_depth = options.min_prefix_input_length;
  if (options.type == 0 || options.type == 1) {
    trie_options.match_type = options.type;
  } else {
    LOG(ERROR) << "Unknown BFSIterator Type : " << options.type;
    trie_options.match_type = 0;
  }
  return trie_options;
}

bool ParseMessageFromChunk(const MemoryChunk& chunk, google::protobuf::MessageLite* message) {
  if (message == nullptr) return false;
  return message->ParseFromArray(chunk.data(), static_cast<int>(chunk.size()));
}

bool SerializeMessageToChunk(const google::protobuf::MessageLite& message, MemoryChunk* chunk) {
  if (chunk == nullptr) return false;
  const size_t size = message.ByteSizeLong();
  if (size > 0x7FFFFFFF || !chunk->Resize(static_cast<uint32_t>(size)) ||
      (size != 0 && !message.SerializeToArray(chunk->mutable_data(), static_cast<int>(size)))) {
    chunk->Reset();
    return false;
  }
  return true;
}

int16_t ValueFingerprint(const char* bytes, uint32_t length) {
  const CRC* crc = CRC::Default(16, 0);
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->GetPolynomial(&lo, &hi);
  if (length != 0) crc->Extend(&lo, &hi, bytes, length);
  return static_cast<int16_t>(lo & 0xFFFF);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
