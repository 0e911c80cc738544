// What the character token dictionaries (direct and simple mapping) share: their stored form
// (a 16-byte header of four u32 - category, language, case_sensitive, reversed_token - then two
// FlatVectors), the private ids of multi-character texts, the depth-first iterator that holds one
// token, the columns of pieces their breadth-first iterators keep, and small text helpers.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_CHARACTER_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_CHARACTER_TOKEN_DICTIONARY_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {

class StoragePersisterInterface;

namespace hmm {
namespace character_token {

// Bit 23 of a source token id of these dictionaries (bit 24 marks a target token).
constexpr uint32_t kSourceTokenBit = 0x800000;
// Private ids: 0xF0000 + (n mod 0x110000), n counting up.
constexpr uint32_t kFirstPrivateCode = 0xF0000;
constexpr uint32_t kPrivateCodeCount = 0x110000;

// The stored form.
struct Image {
  int32_t category = 0;
  int32_t language = kUnknownLanguageId;
  uint32_t case_sensitive = 1;
  uint32_t reversed_token = 1;
  std::unique_ptr<FlatVector<32>> first;
  std::unique_ptr<FlatVector<32>> second;

  // Reads the header and both vectors at the start of the chunk; the bytes consumed, 0 when any
  // part does not fit (*this is then unchanged).
  uint32_t Load(const MemoryChunk& chunk);
  bool Save(StoragePersisterInterface* out) const;
  uint32_t GetSerializedSize() const;
};

// ASCII capitals A-Z to a-z in place.
void AsciiLowercase(std::string* text);

// The code points of UTF-8 text; false (with what was decoded) at invalid UTF-8.
bool DecodeCodePoints(const char* text, int length, std::vector<int32_t>* code_points);

// The code of the next private id: 0xF0000 + (n mod 0x110000) for the counter's value n, which
// is then incremented atomically.
inline uint32_t NextPrivateCode(std::atomic<uint32_t>* counter) {
  const uint32_t n = counter->fetch_add(1, std::memory_order_relaxed);
  return kFirstPrivateCode + n % kPrivateCodeCount;
}

// The builders' part of an entry: sets its id (the category, the OR of its attributes and its
// index) and returns its one code point, ASCII-lowercased unless case sensitive. An entry that
// is not one character is fatal.
uint32_t AssignEntryId(const TokenDictionaryBuilderInterface::Options& options,
                       TokenDictionaryBuilderInterface::Entry* entry);

// The stored form of the options with its two tables; false when a table does not build.
bool BuildImage(const TokenDictionaryBuilderInterface::Options& options,
                const std::vector<uint32_t>& first, const std::vector<uint32_t>& second,
                Image* image);

// A depth-first iterator holding at most one piece: the whole pushed text is one token. The
// dictionary's iterator pushes (checking the text and making the token) and then holds it; a
// source token answers the dictionary's language, a target token the language it was pushed
// with.
class SingleTokenIterator : public TokenDictionaryIterator {
 public:
  explicit SingleTokenIterator(const TokenDictionaryInterface* dict) : dict_(dict) {}

  bool Start() override { return false; }
  bool Pop() override;
  int GetDepth() const override { return has_token_ ? 1 : 0; }
  bool GetToken(TokenValue* out) const override;
  float GetScore() const override { return 0.0f; }
  bool IsEnd() const override { return !has_token_ || at_end_; }
  void Next() override { at_end_ = true; }
  void Reset() override;

 protected:
  bool has_token() const { return has_token_; }
  // Holds a pushed token (`target_language` is read for a target token only).
  void Hold(uint32_t id, std::string text, bool is_target, int32_t target_language);

 private:
  bool has_token_ = false;
  bool is_target_ = false;
  bool at_end_ = true;
  uint32_t token_id_ = 0;
  std::string token_text_;
  int32_t target_language_ = kUnknownLanguageId;
  const TokenDictionaryInterface* dict_;
};

// The shell of a breadth-first iterator that keeps the pieces it is given (text pointers
// included) in the columns where they end, and walks the pieces of a selected column by slot.
// The dictionary's iterator decides which pieces it takes and what states they stand for.
class PieceColumnsBFSIterator : public TokenDictionaryBFSIterator {
 public:
  int TruncateColumns(int column) override;
  bool IsEnd() const override;
  void SetPruner(BFSPrunerInterface* /*pruner*/) override {}

 protected:
  // Pieces ending at `max_columns` or later are dropped, and so are those beyond `max_pieces`
  // in one column.
  PieceColumnsBFSIterator(const TokenDictionaryInterface* dict, int max_columns, int max_pieces)
      : dict_(dict), max_columns_(max_columns), max_pieces_(max_pieces) {}

  // The piece matches the dictionary's category and language, ends at a column kept, and its
  // text is present wherever its length is not 0.
  bool Admits(const BFSColumnInput& piece) const;
  // Appends the piece to its end column unless that column is full; a selection at or after
  // that column is cleared.
  void Keep(const BFSColumnInput& piece);
  void ClearSelection();
  const BFSColumnInput& Current() const {
    return columns_[static_cast<size_t>(column_)][static_cast<size_t>(slot_)];
  }

  std::vector<std::vector<BFSColumnInput>> columns_;
  int column_ = -1;
  int slot_ = -1;

 private:
  const TokenDictionaryInterface* dict_;
  const int max_columns_;
  const int max_pieces_;
};

}  // namespace character_token
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_CHARACTER_TOKEN_DICTIONARY_H_
