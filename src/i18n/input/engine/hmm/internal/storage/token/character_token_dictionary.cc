/*
 * Reads and writes the stored form of the character dictionaries, prepares builder entries for it,
 * and keeps the state of their iterators. A builder gives each entry its id and code point, fills
 * two tables from them and has these made into an image, which is saved in the order in which
 * loading reads it. The depth-first iterator holds one token with a separate end flag, so a token
 * can be passed over and still be popped. The breadth-first one files pieces by end column, and a
 * piece must be admitted before it is kept.
 */
#include "i18n/input/engine/hmm/internal/storage/token/character_token_dictionary.h"

#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "util/utf8/rune.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace character_token {

uint32_t Image::Load(const MemoryChunk& chunk) {
  if (chunk.size() < 16) return 0;
  // Starts behind the header; each vector loaded moves it on, so at the end it is the total
  // consumed.
  uint32_t offset = 16;
  std::unique_ptr<FlatVector<32>> new_first(new FlatVector<32>());
  std::unique_ptr<FlatVector<32>> new_second(new FlatVector<32>());
  if (LoadPaddedObject(chunk, 8, &offset, new_first.get()) == 0) return 0;
  if (LoadPaddedObject(chunk, 8, &offset, new_second.get()) == 0) return 0;
  category = static_cast<int32_t>(DecodeFixed32(chunk.data()));
  language = static_cast<int32_t>(DecodeFixed32(chunk.data() + 4));
  case_sensitive = DecodeFixed32(chunk.data() + 8);
  reversed_token = DecodeFixed32(chunk.data() + 12);
  // Members change only from here back to the category, after both vectors have loaded, so a
  // failed load leaves an earlier image usable.
  first = std::move(new_first);
  second = std::move(new_second);
  return offset;
}

bool Image::Save(StoragePersisterInterface* out) const {
  if (out == nullptr || first == nullptr || second == nullptr) return false;
  char header[16];
  EncodeFixed32(header, static_cast<uint32_t>(category));
  EncodeFixed32(header + 4, static_cast<uint32_t>(language));
  EncodeFixed32(header + 8, case_sensitive);
  EncodeFixed32(header + 12, reversed_token);
  // Stops at the first failed write; what was written before it stays in the output.
  return out->Write(header, sizeof(header)) && first->Save(8, out) && second->Save(8, out);
}

uint32_t Image::GetSerializedSize() const {
  if (first == nullptr || second == nullptr) return 0;
  return 16 + first->GetSerializedSize() + second->GetSerializedSize();
}

// Works on UTF-8 as it stands: the bytes of multi-byte characters are 0x80 or above and never fall
// in A-Z.
void AsciiLowercase(std::string* text) {
  for (char& c : *text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Empty text succeeds with no code points.
bool DecodeCodePoints(const char* text, int length, std::vector<int32_t>* code_points) {
  code_points->clear();
  int position = 0;
  while (position < length) {
    int32_t rune = 0;
    int used = 0;
    if (!Utf8DecodeRuneChecked(text + position, length - position, &rune, &used)) return false;
    code_points->push_back(rune);
    position += used;
  }
  return true;
}

uint32_t AssignEntryId(const TokenDictionaryBuilderInterface::Options& options,
                       TokenDictionaryBuilderInterface::Entry* entry) {
  uint32_t attributes = 0;
  for (uint32_t attribute : entry->attributes) attributes |= attribute;
  // The parts are joined without masks, so each must fit its own bit field or it alters its
  // neighbour's.
  entry->id = (static_cast<uint32_t>(options.category) << kTokenCategoryShift) |
              (attributes << kTokenAttributeShift) | entry->index;
  // Lowercases a copy, so the entry keeps its text as given.
  std::string text = entry->text;
  if (!options.case_sensitive) AsciiLowercase(&text);
  std::vector<int32_t> ut;
  DecodeCodePoints(text.data(), static_cast<int>(text.size()), &ut);
  CHECK(1 == ut.size());
  return static_cast<uint32_t>(ut[0]);
}

bool BuildImage(const TokenDictionaryBuilderInterface::Options& options,
                const std::vector<uint32_t>& first, const std::vector<uint32_t>& second,
                Image* image) {
  image->category = options.category;
  image->language = options.language;
  image->case_sensitive = options.case_sensitive ? 1 : 0;
  image->reversed_token = options.reversed_token ? 1 : 0;
  image->first.reset(new FlatVector<32>());
  image->second.reset(new FlatVector<32>());
  // The second table is not built when the first fails; unlike Load, a failure here leaves the
  // image already changed.
  return image->first->Build(first) && image->second->Build(second);
}

// Tests the held token and not the end flag, so it also succeeds after Next; a second Pop fails.
bool SingleTokenIterator::Pop() {
  if (!has_token_) return false;
  has_token_ = false;
  at_end_ = true;
  return true;
}

// Fails after Next although the token is still held and the depth is still 1.
bool SingleTokenIterator::GetToken(TokenValue* out) const {
  if (out == nullptr || IsEnd()) return false;
  out->id = token_id_;
  out->language = static_cast<int16_t>(is_target_ ? target_language_ : dict_->GetLanguageId());
  out->text = token_text_;
  return true;
}

void SingleTokenIterator::Reset() {
  has_token_ = false;
  at_end_ = true;
}

// Replaces a token held before and makes the new one readable at once.
void SingleTokenIterator::Hold(uint32_t id, std::string text, bool is_target,
                               int32_t target_language) {
  token_id_ = id;
  token_text_ = std::move(text);
  is_target_ = is_target;
  if (is_target) target_language_ = target_language;
  has_token_ = true;
  at_end_ = false;
}

// Keeps the columns below the given one and returns the column selected before the cut, even if
// the cut clears it. With five columns and column 3 selected, truncating to 2 keeps columns 0 and
// 1 and returns 3. It never adds columns.
int PieceColumnsBFSIterator::TruncateColumns(int column) {
  const int selected = column_;
  if (column < 0) column = 0;
  if (static_cast<size_t>(column) < columns_.size()) columns_.resize(static_cast<size_t>(column));
  if (column_ >= column) ClearSelection();
  return selected;
}

bool PieceColumnsBFSIterator::IsEnd() const {
  // A slot of -1 becomes a huge unsigned number and so also counts as the end. Current does no
  // checks and needs this to be false.
  return column_ < 0 || static_cast<size_t>(column_) >= columns_.size() ||
         static_cast<size_t>(slot_) >= columns_[static_cast<size_t>(column_)].size();
}

bool PieceColumnsBFSIterator::Admits(const BFSColumnInput& piece) const {
  if (!TokenQueryMatches(piece.category, piece.language, dict_->GetTokenCategory(),
                         dict_->GetLanguageId())) {
    return false;
  }
  const int end = piece.target_column;
  // The upper bound also limits how far Keep can grow the columns.
  return end >= 0 && end < max_columns_ && piece.text_length >= 0 &&
         (piece.text != nullptr || piece.text_length <= 0);
}

void PieceColumnsBFSIterator::Keep(const BFSColumnInput& piece) {
  const int end = piece.target_column;
  // Keep relies on Admits for an end that is not negative. A piece ending at 4 with two columns
  // present makes five, with 2 and 3 empty.
  if (static_cast<size_t>(end) >= columns_.size()) columns_.resize(static_cast<size_t>(end) + 1);
  std::vector<BFSColumnInput>& column = columns_[static_cast<size_t>(end)];
  // A dropped piece changes nothing, so the selection survives.
  if (column.size() >= static_cast<size_t>(max_pieces_)) return;
  column.push_back(piece);
  if (column_ >= end) ClearSelection();
}

void PieceColumnsBFSIterator::ClearSelection() {
  column_ = -1;
  slot_ = -1;
}

}  // namespace character_token
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
