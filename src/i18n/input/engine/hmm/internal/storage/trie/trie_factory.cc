// The trie factories: type name to empty trie, and type name to builder.

#include <cstdint>
#include <memory>
#include <string>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_builder.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_builder.h"
#include "i18n/input/engine/hmm/internal/storage/trie/multi_value_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/variable_value_length_trie.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// One trie kind. A kind whose creator is still null is refused like an unknown name; each kind
// fills in its creators here when it is added to the library.
struct TrieKind {
  const char* type_name;
  TrieInterface* (*create_trie)();
  TrieBuilderInterface* (*create_builder)();
};

template <typename T>
TrieInterface* NewTrie() {
  return new T();
}

template <typename T>
TrieBuilderInterface* NewBuilder() {
  return new T();
}

const TrieKind kTrieKinds[] = {
    {"DATrie", NewTrie<DATrie>, NewBuilder<DATrieBuilder>},
    {"DartsCloneTrie", NewTrie<DartsCloneTrie>, nullptr},  // Read-only here: never has a builder.
    {"MarisaTrie", NewTrie<MarisaTrie>, NewBuilder<MarisaTrieBuilder>},
    {"MultiValueTrie", NewTrie<MultiValueTrie>, NewBuilder<MultiValueTrieBuilder>},
    {"VariableValueLengthTrie", NewTrie<VariableValueLengthTrie>,
     NewBuilder<VariableValueLengthTrieBuilder>},
};

const TrieKind* FindTrieKind(const std::string& type_name) {
  for (const TrieKind& kind : kTrieKinds) {
    if (kind.create_trie != nullptr && type_name == kind.type_name) return &kind;
  }
  // Names come from data files, whose own length limits are loose: log at most a line's worth.
  const size_t kMaxLoggedName = 128;
  LOG(ERROR) << "Invalid trie type name: " << type_name.substr(0, kMaxLoggedName)
             << (type_name.size() > kMaxLoggedName ? "..." : "");
  return nullptr;
}

}  // namespace

TrieInterface* CreateTrieByName(const std::string& type_name) {
  const TrieKind* kind = FindTrieKind(type_name);
  return kind == nullptr ? nullptr : kind->create_trie();
}

bool IsValidTrieTypeName(const std::string& type_name) {
  return FindTrieKind(type_name) != nullptr;
}

TrieBuilderInterface* CreateTrieBuilderByName(const std::string& type_name) {
  if (type_name == "DartsCloneTrie") {
    LOG(ERROR) << "Does not support building darts-clone in client.";
    return nullptr;
  }
  for (const TrieKind& kind : kTrieKinds) {
    if (kind.create_builder != nullptr && type_name == kind.type_name) {
      return kind.create_builder();
    }
  }
  return nullptr;
}

TrieInterface* ReadTypedTrie(const MemoryChunk& chunk, const std::string& type_name,
                             uint32_t alignment, uint32_t* offset, std::string* error) {
  auto refuse = [error](const std::string& cause) -> TrieInterface* {
    if (error != nullptr) *error = cause;
    return nullptr;
  };
  if (offset == nullptr) return refuse("no offset");
  std::unique_ptr<TrieInterface> trie(CreateTrieByName(type_name));
  if (trie == nullptr) return refuse("invalid trie type name");
  const uint32_t start = *offset;
  if (start > chunk.size()) return refuse("offset past the end");
  const uint32_t consumed = trie->Load(chunk.SubChunk(start, chunk.size() - start));
  if (consumed == 0) return refuse(type_name + ": " + trie->GetLoadError());
  const uint64_t rounded = PaddedSize(consumed, alignment);
  if (start + rounded > chunk.size()) return refuse(type_name + ": padding past the end");
  *offset = static_cast<uint32_t>(start + rounded);
  return trie.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
