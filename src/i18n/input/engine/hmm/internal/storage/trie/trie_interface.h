// The abstract key set of the input engine. A trie maps byte-string keys to 32-bit key ids and
// per-key values, serialises itself in the chunk layout, and offers depth-first iterators (exact
// or prefix match of a query that grows and shrinks piece by piece), breadth-first iterators (the
// lattice-driven search of the decoders) and, for editable kinds, an editor. Tries are created
// by type name through the factories at the end of this file.
//
// Every query answers false, 0 or null while the trie is not loaded; GetTypeName always answers.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TRIE_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TRIE_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/port/callback.h"
#include "i18n/input/engine/hmm/proto/hmm_languages.pb.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {

class StoragePersisterInterface;

namespace hmm {

class BFSPrunerInterface;
class BFSPrefixArbiterInterface;

// One input piece of a breadth-first column: extends the states of `source_column` by `text`
// into `target_column`, and optionally starts a new path at the root.
struct BFSColumnInput {
  // Column whose states this piece extends; for a root start, the column recorded as the start.
  int32_t source_column = 0;
  // Column that receives the new states.
  int32_t target_column = 0;
  // Added to each extended state's score; the score of a root-started state.
  float score = 0.0f;
  // The piece (not owned). An empty text carries states over unchanged.
  const char* text = nullptr;
  int32_t text_length = 0;
  // Added to a state's unit count.
  int32_t unit_count = 0;
  // The caller's label for this piece (for example an edge index), kept as int16 with the text.
  int32_t tag = 0;
  // Also start a new path at the root (only with a non-empty text).
  bool start_from_root = false;
  // With a non-empty text, extend the source column's states; when false only a root start is
  // made.
  bool extend_states = false;
  // Written into the new states: only extendable states are extended by later non-empty texts.
  bool extendable = false;
  // Token dictionaries: 2 takes the text literally (target text, one character), any other
  // value as source text.
  int32_t input_type = 0;
  // Token dictionaries: the category (-1 any) and language (26 any) wanted.
  int32_t category = -1;
  int32_t language = proto::UNKNOWN_LANGUAGE;
};

class TrieInterface {
 public:
  // Options of a depth-first iterator.
  struct IteratorOptions {
    // 0 exact, 1 prefix, 2 wildcard.
    int32_t match_type = 0;
    // Wildcard match only: a pushed piece equal to this text is a wildcard.
    std::string wildcard_text;
    // Wildcard match only: the texts that a wildcard piece stands for.
    std::vector<std::string> wildcard_list;
  };

  // Options of a breadth-first iterator.
  struct BFSIteratorOptions {
    // In prefix mode a state offers keys that extend the matched input only when its unit count
    // is at least this.
    int32_t prefix_min_depth = 0;
    // 0 exact, 1 prefix; other values give a null iterator.
    int32_t match_type = 0;
  };

  // Depth-first iterator over the keys that match a query. The query starts empty, grows by
  // Push and shrinks by Pop. After a successful Push the iterator stands on the first result, or
  // at its end when the query leads to no key yet; after Pop it has no result until the next
  // Push. Callers free iterators with Release.
  class Iterator {
   public:
    // Appends the piece to the query and searches again. When no key starts with the longer
    // query, returns false and leaves the query as it was.
    virtual bool Push(const char* text, int length) = 0;
    // Removes the piece of the last successful Push and drops the current result; false when
    // nothing is pushed.
    virtual bool Pop() = 0;
    // Number of pushes in effect.
    virtual int GetDepth() const = 0;
    virtual bool GetKey(std::string* key) const = 0;
    virtual bool GetValue(MemoryChunk* value) const = 0;
    // Index of the current value among its key's values (0 for kinds with one value per key).
    virtual bool GetValueIndex(int32_t* value_index) const = 0;
    virtual bool GetKeyId(uint32_t* key_id) const = 0;
    // True when there is no current result.
    virtual bool IsEnd() const = 0;
    virtual void Next() = 0;
    // Empties the query and the result.
    virtual void Reset() = 0;
    virtual void Release() { delete this; }
    virtual ~Iterator() {}
    // The bytes that can follow the `length` bytes of `prefix` at the start of a piece pushed
    // next, as a 256-bit set (byte b is bit b % 64 of out[b / 64]): a piece that starts with the
    // prefix and goes on with any other byte is refused (with an empty prefix: a piece that starts
    // with any other byte). False when the iterator does not tell.
    virtual bool GetNextBytes(const char* /*prefix*/, int /*length*/, uint64_t* /*out*/) const {
      return false;
    }
  };

  // Breadth-first iterator: a growing list of columns, one per input position, each a list of
  // search states. A state id is (index of the state in its column) * 65536 + column.
  class BFSIterator {
   public:
    // Expands the states of the input's source column into its target column.
    virtual void AddColumn(const BFSColumnInput& input) = 0;
    // Later expansions take nothing from a closed column.
    virtual void CloseColumn(int32_t column) = 0;
    // Keeps the first `count` columns and drops the rest.
    virtual void TruncateColumns(int32_t count) = 0;
    // Makes a column current and moves to its first result.
    virtual void SelectColumn(int32_t column) = 0;
    virtual void Next() = 0;
    // True when the current column has no more results.
    virtual bool IsEnd() const = 0;
    // (column, tag) of every step of the state's path, newest step first.
    virtual bool GetStatePath(uint32_t state_id,
                              std::vector<std::pair<int32_t, int32_t>>* path) const = 0;
    // The start column of the state's path and the state's own column.
    virtual bool GetStateBackPointer(uint32_t state_id, int32_t* start_column,
                                     int32_t* column) const = 0;
    virtual bool GetStateScore(uint32_t state_id, float* score) const = 0;
    virtual bool GetCurrentStateId(uint32_t* state_id) const = 0;
    virtual bool GetKeyId(uint32_t* key_id) const = 0;
    virtual bool GetValue(MemoryChunk* value) const = 0;
    virtual bool GetValueIndex(int32_t* value_index) const = 0;
    virtual bool GetKey(std::string* key) const = 0;
    // True when the current key ends exactly at the current state.
    virtual bool IsExactMatch() const = 0;
    // Consulted before a state is added; not owned, null clears.
    virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
    // Decides whether a prefix-mode state may report extended keys; not owned, null clears.
    virtual void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) = 0;
    virtual void Release() { delete this; }
    virtual ~BFSIterator() {}
  };

  // Edits the trie that created it; must not outlive it, and must be its only user while it
  // edits.
  class Editor {
   public:
    // Adds a key and writes its key id. Runs `leaf_mover` with (old key id, new key id) for
    // every existing key whose id the insertion changes. The mover is not owned.
    virtual bool Insert(const char* key, int length, const MemoryChunk& value, uint32_t* key_id,
                        Callback2<unsigned int, unsigned int>* leaf_mover) = 0;
    // Replaces the value of a present key.
    virtual bool Update(const char* key, int length, const MemoryChunk& value) = 0;
    virtual bool Remove(const char* key, int length) = 0;
    virtual void Release() { delete this; }
    virtual ~Editor() {}
  };

  virtual ~TrieInterface() {}

  virtual std::string GetTypeName() const = 0;
  // Loads from the start of the chunk, keeping views into it. Returns the number of bytes
  // consumed, 0 on failure; the contents are replaced only on success.
  virtual uint32_t Load(const MemoryChunk& chunk) = 0;
  // Why the last Load failed, as a short text for the caller's own messages; empty after a
  // successful Load, before any, and for kinds that keep no cause.
  virtual std::string GetLoadError() const { return std::string(); }
  // Writes exactly GetSerializedSize() bytes.
  virtual bool Save(StoragePersisterInterface* persister) const = 0;
  virtual uint32_t GetSerializedSize() const = 0;
  virtual uint32_t GetKeyCount() const = 0;
  // Match type 0 exact, 1 prefix; any other type gives null.
  virtual Iterator* CreateIterator(int32_t match_type) const = 0;
  virtual Iterator* CreateIterator(const IteratorOptions& options) const {
    return CreateIterator(options.match_type);
  }
  // Null when the kind has no breadth-first iterator of the options' match type.
  virtual BFSIterator* CreateBFSIterator(const BFSIteratorOptions& options) const = 0;
  virtual bool GetKey(uint32_t key_id, std::string* key) const = 0;
  // Kinds with one value per key ignore the value index.
  virtual bool GetValue(uint32_t key_id, int32_t value_index, MemoryChunk* value) const = 0;
  virtual bool Find(const char* key, int length, uint32_t* key_id) const = 0;
  // Whether the key uses only bytes that the trie can hold.
  virtual bool IsValidKey(const char* key, int length) const = 0;
  // The same test with the trie's wildcard byte also allowed.
  virtual bool IsValidWildcardKey(const char* key, int length) const = 0;
  // Null when the kind is read-only.
  virtual Editor* CreateEditor() = 0;

  // Node-by-node walk, offered by the kinds that can answer it.
  virtual bool GetRootNodeId(uint32_t* /*node_id*/) const { return false; }
  virtual bool GetChildNodes(uint32_t /*node_id*/, std::vector<std::string>* /*labels*/,
                             std::vector<uint32_t>* /*child_node_ids*/) const {
    return false;
  }
  // The bytes on the path from the root to the node.
  virtual bool GetNodeKey(uint32_t /*node_id*/, std::string* /*key*/) const { return false; }
  // The bytes of the edge that enters the node.
  virtual bool GetNodeLabel(uint32_t /*node_id*/, std::string* /*label*/) const { return false; }
  // The key id when the node ends a key.
  virtual bool GetNodeKeyId(uint32_t /*node_id*/, uint32_t* /*key_id*/) const { return false; }
};

// Owners of a trie's iterators and editors, which are freed through their Release().
struct ReleaseDeleter {
  template <typename T>
  void operator()(T* object) const {
    object->Release();
  }
};
using IteratorPtr = std::unique_ptr<TrieInterface::Iterator, ReleaseDeleter>;
using BFSIteratorPtr = std::unique_ptr<TrieInterface::BFSIterator, ReleaseDeleter>;
using EditorPtr = std::unique_ptr<TrieInterface::Editor, ReleaseDeleter>;

// Builds a trie of one kind from a list of entries.
class TrieBuilderInterface {
 public:
  // One key to build.
  struct Entry {
    // The key bytes (not owned).
    const char* key = nullptr;
    int key_length = 0;
    // The key's values, in order.
    std::vector<MemoryChunk> values;
    // Read by weight-ordered builds.
    float weight = 0.0f;
    // Written by the build.
    uint32_t key_id = 0;
  };

  struct Options {
    Options() {
      for (int b = 1; b < 256; ++b) alphabet.push_back(static_cast<uint8_t>(b));
    }
    // Bytes that keys may use; by default 1 to 255 in ascending order.
    std::vector<uint8_t> alphabet;
    // The low byte is the wildcard byte.
    int32_t wildcard = 0;
    // 0 orders children by label, 1 by weight; other values leave the order to the kind.
    int32_t node_order = 0;
    // Type name of the inner key trie of composite kinds.
    std::string key_trie_type;
    // Fixed byte length of each value record, for kinds that need one.
    int32_t value_length = -1;
  };

  virtual ~TrieBuilderInterface() {}

  // A new loaded trie of the builder's kind, owned by the caller, or null on failure. Writes each
  // entry's key id back into the entry.
  virtual TrieInterface* Build(const Options& options, std::vector<Entry>* entries) const = 0;
};

// A new, empty, unloaded trie of the named kind, owned by the caller. Any other name logs
// "Invalid trie type name: <name>" at ERROR and gives null.
TrieInterface* CreateTrieByName(const std::string& type_name);

// True for the type names of the trie kinds; otherwise logs as CreateTrieByName and answers false.
bool IsValidTrieTypeName(const std::string& type_name);

// A new builder for the named kind, owned by the caller, or null ("DartsCloneTrie" logs that it
// cannot be built here; other unknown names are silent).
TrieBuilderInterface* CreateTrieBuilderByName(const std::string& type_name);

// The trie half of a typed blob: creates the named trie, loads it from [*offset, size) of the
// chunk, and advances *offset past the consumed size rounded up to `alignment`. On failure the
// offset is unchanged, null is returned and `error`, when given, gets the cause.
TrieInterface* ReadTypedTrie(const MemoryChunk& chunk, const std::string& type_name,
                             uint32_t alignment, uint32_t* offset, std::string* error = nullptr);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TRIE_INTERFACE_H_
