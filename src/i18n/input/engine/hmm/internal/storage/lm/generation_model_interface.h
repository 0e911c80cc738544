// The generation model as the decoders see it: the lexicon dictionaries of one setting joined
// into one source of words, walked by token keys, by words, or column by column.
//
// Entry ids: the source dictionary's entry id shifted left by 8, with the source (dictionary)
// index in the low 8 bits. Iterators belong to the caller and are freed with Release.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_GENERATION_MODEL_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_GENERATION_MODEL_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/completion_index.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class BFSPrunerInterface;
class KeyScoreBound;
class BFSPrefixArbiterInterface;

// One position of the model: the merged entries that spell one word.
struct GenerationEntry {
  // A score that is missing.
  static constexpr float kNoScore = -100.0f;

  // Of the entry that fixed the word; all ones when unset.
  uint64_t entry_id = ~uint64_t{0};
  // Breadth-first iterators only: (the chosen state's id << 8) | source index.
  uint64_t state_id = 0;
  uint32_t value_word = 0;
  uint32_t value_word2 = 0;
  // The key score of the main entry's payload.
  float payload_score = 0.0f;
  float main_score = kNoScore;
  // The second source's score.
  float user_score = kNoScore;
  float user_payload_score = kNoScore;
  float secondary_score = kNoScore;
  float secondary_payload_score = kNoScore;
  // The entry's own (interpolated) score.
  float score = kNoScore;
  float state_score = 0.0f;
  // Bit 0: exact-only (never offered as a completion).
  uint32_t flags = 0;
  int32_t user_source = -1;
  // 1: the entries came from one data source.
  uint8_t single_source = 1;
  // 1: the key is complete (exact match).
  uint8_t exact_match = 1;
  uint8_t header_flag = 1;
};

class GenerationModelInterface {
 public:
  // Depth first by token keys: tokens are pushed from a path's last to its first.
  class TokenIterator {
   public:
    // True when entries continue with this token after the ones pushed so far.
    // Category -1 matches every source.
    virtual bool Push(int category, const char* token, int length) = 0;
    // Push for a key whose entries the caller reads by id at most: on success they need not be
    // merged, and which entry is current is unspecified until the next Push, Pop or Reset. With
    // `entry_ids`, it gets the id of every entry of the key that a Push would merge (an entry
    // merged from several gives each of their ids). A failed call is a failed Push.
    virtual bool PushThrough(int category, const char* token, int length,
                             std::vector<uint64_t>* entry_ids) {
      if (!Push(category, token, length)) return false;
      if (entry_ids != nullptr) {
        entry_ids->clear();
        for (; !IsEnd(); Next()) {
          GenerationEntry entry;
          if (GetEntry(&entry)) entry_ids->push_back(entry.entry_id);
        }
      }
      return true;
    }
    // PushThrough that also tells, in `shared`, which of the ids may belong to an entry merged
    // with another of the key's entries: an id of `entry_ids` that is not in `shared` is the id
    // of one of the entries a Push would merge. By default every id may be.
    virtual bool PushThroughShared(int category, const char* token, int length,
                                   std::vector<uint64_t>* entry_ids,
                                   std::vector<uint64_t>* shared) {
      if (!PushThrough(category, token, length, entry_ids)) return false;
      *shared = *entry_ids;
      return true;
    }
    // Undoes the last successful Push; false when nothing is pushed. Nothing is current after.
    virtual bool Pop() = 0;
    // True when no entry has exactly the pushed sequence as its key, or all were read.
    virtual bool IsEnd() const = 0;
    // The current entry, not advancing.
    virtual bool GetEntry(GenerationEntry* out) const = 0;
    // The entries from the current one to the last, read where the iterator holds them: the
    // current one at *first, each next one `*stride` bytes after the one before; their count.
    // The iterator moves to its end, and the entries stay good until it is next pushed, popped
    // or reset, or its kept merges are set. 0, with nothing moved, at the end and from an iterator
    // that gives its entries only as copies (GetEntry).
    virtual size_t TakeEntries(const GenerationEntry** /*first*/, size_t* /*stride*/) { return 0; }
    // A null `out` only tests for a current entry.
    virtual bool GetValueString(std::string* out) const = 0;
    // The current entry's key as token ids.
    virtual bool GetKeyTokenIds(std::vector<uint32_t>* /*out*/) const { return false; }
    // The next entry with the same key.
    virtual void Next() = 0;
    // Back to the empty sequence.
    virtual void Reset() = 0;
    virtual void Release() { delete this; }
    // The bytes that can follow the `length` bytes of `prefix` at the start of a token pushed
    // next, as a 256-bit set (byte b is bit b % 64 of out[b / 64]): a token that starts with the
    // prefix and goes on with any other byte is refused (with an empty prefix: a token that
    // starts with any other byte). False when the iterator does not tell.
    virtual bool GetNextBytes(const char* /*prefix*/, int /*length*/, uint64_t* /*out*/) const {
      return false;
    }

   protected:
    virtual ~TokenIterator() {}
  };

  // Depth first by words: every value that begins with the pushed bytes.
  class WordIterator {
   public:
    virtual bool Push(const char* bytes, int length) = 0;
    // Undoes the last successful Push; false when nothing is pushed.
    virtual bool Pop() { return false; }
    // Words have no token keys.
    virtual bool GetKeyTokenIds(std::vector<uint32_t>* /*out*/) const { return false; }
    virtual bool GetValueString(std::string* out) const = 0;
    virtual bool GetEntry(GenerationEntry* out) const = 0;
    virtual bool IsEnd() const = 0;
    virtual void Next() = 0;
    virtual void Reset() = 0;
    virtual void Release() { delete this; }

   protected:
    virtual ~WordIterator() {}
  };

  // Column by column over a lattice of token edges.
  class BFSIterator {
   public:
    // One token edge of a state's path: its end vertex and its index among the edges ending
    // there.
    using PathElement = std::pair<int16_t, int32_t>;

    // Adds one token edge ending at the column being built (category -1 with value iterators).
    virtual void AddColumn(int category, const BFSColumnInput& input) = 0;
    virtual void SelectColumn(int column) = 0;
    // Drops the columns from `column` on.
    virtual void TruncateColumns(int column) = 0;
    // The state's token edges, from the last to the first.
    virtual bool GetStatePath(uint64_t state, std::vector<PathElement>* out) const = 0;
    virtual bool GetStateScore(uint64_t state, float* out) const = 0;
    // The current entry's word; a null `out` only answers true.
    virtual bool GetValueString(std::string* /*out*/) const { return false; }
    virtual bool GetEntry(GenerationEntry* out) const = 0;
    virtual bool IsEnd() const = 0;
    virtual void Next() = 0;
    virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
    virtual void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) = 0;
    // The entries from the current one to the last, read where the iterator holds them, as
    // TokenIterator::TakeEntries gives them. They stay good until a column is next added,
    // selected or truncated, or the kept merges are set. 0, with nothing moved, at the end and
    // from an iterator that gives its entries only as copies (GetEntry).
    virtual size_t TakeEntries(const GenerationEntry** /*first*/, size_t* /*stride*/) { return 0; }
    virtual void Release() { delete this; }

   protected:
    virtual ~BFSIterator() {}
  };

  virtual ~GenerationModelInterface() {}
  // The decoders pass type 0.
  virtual TokenIterator* CreateTokenIterator(int32_t type) = 0;
  virtual WordIterator* CreateWordIterator(bool merged) = 0;
  virtual BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) = 0;
  virtual BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& options) = 0;
  // The entry's key as token ids.
  virtual bool GetKeyTokenIds(uint64_t entry_id, std::vector<uint32_t>* out) = 0;
  virtual bool GetValueString(uint64_t entry_id, std::string* out) = 0;
  virtual bool GetValueAttribute(uint64_t entry_id, int16_t* out) = 0;
  // Number of joined dictionaries (sources).
  virtual int32_t GetDictionaryCount() const { return 0; }
  // Data id of source `index`; false outside 0 .. count - 1.
  virtual bool GetDataId(int32_t /*index*/, std::string* /*out*/) const { return false; }
  // Source index of the data id; -1 when absent.
  virtual int32_t GetDictionaryIndex(const std::string& /*data_id*/) const { return -1; }
  // The low byte of the id.
  virtual int GetDictionaryIndexOfEntry(uint64_t entry_id) const {
    return static_cast<int>(entry_id & 0xff);
  }
  // The words the merged word iterator offers as completions (those whose first entry not marked
  // exact-only is read), each with that entry's score; null when the model keeps none (its words
  // may change under it). Valid until the model's sources or scores change.
  virtual std::shared_ptr<const CompletionIndex> GetCompletionIndex() { return nullptr; }
  // The entry of a word of the completion index, as the merged word iterator gives it.
  virtual bool GetCompletionEntry(const std::string& /*word*/, GenerationEntry* /*out*/) {
    return false;
  }
  // The best entry score plus payload score under every key prefix of the token iterator (type
  // 0); null when the model keeps none (its entries may change under it). Valid until the
  // model's sources or scores change.
  virtual std::shared_ptr<const KeyScoreBound> GetKeyScoreBound() { return nullptr; }
  // A number that changes whenever what the model's iterators read may change; false when the
  // model cannot tell, and then nothing read from it may be kept for a later question.
  virtual bool GetContentRevision(uint64_t* /*out*/) const { return false; }
};

// Owners of a generation model's iterators, freed through Release().
using GenerationTokenIteratorPtr =
    std::unique_ptr<GenerationModelInterface::TokenIterator, ReleaseDeleter>;
using GenerationWordIteratorPtr =
    std::unique_ptr<GenerationModelInterface::WordIterator, ReleaseDeleter>;
using GenerationBFSIteratorPtr =
    std::unique_ptr<GenerationModelInterface::BFSIterator, ReleaseDeleter>;

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_GENERATION_MODEL_INTERFACE_H_
