/*
 * Treats characters as tokens whose ids are computed from the text itself, with a binary search
 * over code point runs deciding which source characters are accepted. Both iterators and the
 * public methods go through MakeTokenId for ids, so they share its lowercasing, acceptance test
 * and private id counter. The depth-first iterator holds one pushed text, while the breadth-first
 * one collects pieces by column, then selects a column and steps through its states. Iterators
 * keep a plain pointer to the dictionary, which must outlive them.
 */
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary.h"

#include <utility>

#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "util/utf8/rune.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using character_token::AsciiLowercase;
using character_token::DecodeCodePoints;
using character_token::kSourceTokenBit;

// ---- Depth-first iterator: at most one piece, the whole pushed text being one token.

class DirectTokenDictionary::Iterator : public character_token::SingleTokenIterator {
 public:
  explicit Iterator(const DirectTokenDictionary* dict) : SingleTokenIterator(dict), dict_(dict) {}

  bool PushSource(int category, int language, const char* text, int length) override {
    return Push(category, language, text, length, false);
  }
  bool PushTarget(int category, int language, const char* text, int length) override {
    return Push(category, language, text, length, true);
  }

 private:
  // Refuses a second push while a token is held. MakeTokenId lowercases only its own copy of a
  // source text, so the held text is lowercased here as well to agree with the id; a target text
  // is kept as given.
  bool Push(int category, int language, const char* text, int length, bool is_target) {
    if (!TokenQueryMatches(category, language, dict_->GetTokenCategory(), dict_->GetLanguageId()) ||
        has_token() || text == nullptr || length <= 0) {
      return false;
    }
    uint32_t id = 0;
    if (!dict_->MakeTokenId(text, length, is_target, &id)) return false;
    std::string token_text(text, static_cast<size_t>(length));
    if (!is_target && !dict_->case_sensitive()) AsciiLowercase(&token_text);
    Hold(id, std::move(token_text), is_target, language);
    return true;
  }

  const DirectTokenDictionary* dict_;
};

// ---- Breadth-first iterator.

class DirectTokenDictionary::BFSIterator : public character_token::PieceColumnsBFSIterator {
 public:
  explicit BFSIterator(const DirectTokenDictionary* dict)
      : PieceColumnsBFSIterator(dict, kMaxColumns, kMaxPiecesPerColumn), dict_(dict) {}

  // Pieces that fail a test are dropped without notice. A target must decode to exactly one code
  // point but need not be in the accepted runs. A source is tested after lowercasing, yet the
  // piece is kept with its original text, so GetToken has to lowercase again. An empty source text
  // passes untested, as it is a continuation.
  void AddColumn(const BFSColumnInput& piece) override {
    if (!Admits(piece)) return;
    if (IsTarget(piece)) {
      std::vector<int32_t> code_points;
      if (!DecodeCodePoints(piece.text, piece.text_length, &code_points) ||
          code_points.size() != 1) {
        return;
      }
    } else if (piece.text_length > 0) {
      std::string text(piece.text, static_cast<size_t>(piece.text_length));
      if (!dict_->case_sensitive()) AsciiLowercase(&text);
      if (!dict_->IsAcceptedText(text.data(), static_cast<int>(text.size()))) return;
    }
    Keep(piece);
  }

  void SelectColumn(int column) override {
    column_ = column;
    slot_ = 0;
    sub_ = 0;
    SkipToState();
  }

  bool GetCurrentStateId(StateId* out) const override {
    if (IsEnd()) return false;
    if (out != nullptr) {
      // With column 2, sub 1 and slot 3 this gives 524288 + 512 + 3 = 524803. The limits of 8,192
      // columns and 512 pieces keep the largest id at 0x7FFFFFFF, so a valid id is not negative,
      // which Decode relies on.
      out->first = (column_ << 18) | ((sub_ & 0x1FF) << 9) | (slot_ & 0x1FF);
      out->second = 0;
    }
    return true;
  }

  bool GetStatePath(StateId state, std::vector<std::pair<int32_t, int32_t>>* path) const override {
    const BFSColumnInput* piece = nullptr;
    const BFSColumnInput* continued = nullptr;
    if (path == nullptr || !Decode(state, &piece, &continued)) return false;
    path->clear();
    // The path runs backwards: the continuation comes first, then the piece that it continues.
    path->emplace_back(piece->target_column, piece->tag);
    if (continued != nullptr) path->emplace_back(continued->target_column, continued->tag);
    return true;
  }

  bool GetStateBackPointer(StateId state, StateId* out) const override {
    const BFSColumnInput* piece = nullptr;
    const BFSColumnInput* continued = nullptr;
    if (out == nullptr || !Decode(state, &piece, &continued)) return false;
    // A continuation and its continued piece act as one step, so the back pointer skips the column
    // between them. If the continued piece spans columns 1 to 3 and the continuation 3 to 4, the
    // result is (1, 4).
    out->first = continued != nullptr ? continued->source_column : piece->source_column;
    out->second = piece->target_column;
    return true;
  }

  bool GetStateScore(StateId state, float* out) const override {
    const BFSColumnInput* piece = nullptr;
    const BFSColumnInput* continued = nullptr;
    if (out == nullptr || !Decode(state, &piece, &continued)) return false;
    *out = piece->score + (continued != nullptr ? continued->score : 0.0f);
    return true;
  }

  // For a continuation, the text comes from the continued piece, while language and id kind follow
  // the continuation, which is a source. A continued target piece may therefore hold a character
  // that the source test refuses; the token then keeps its text and gets id 0. The text is read
  // through the piece's pointer, so it must still be valid here.
  bool GetToken(TokenValue* out) const override {
    if (out == nullptr || IsEnd()) return false;
    const BFSColumnInput& piece = Current();
    const BFSColumnInput* source = IsContinuation(piece) ? &Continued(piece) : &piece;
    const bool is_target = IsTarget(piece);
    out->language = static_cast<int16_t>(is_target ? piece.language : dict_->GetLanguageId());
    out->text.assign(source->text == nullptr ? "" : source->text,
                     static_cast<size_t>(source->text == nullptr ? 0 : source->text_length));
    if (!is_target && !dict_->case_sensitive()) AsciiLowercase(&out->text);
    uint32_t id = 0;
    if (!dict_->MakeTokenId(out->text.data(), static_cast<int>(out->text.size()), is_target, &id)) {
      id = 0;
    }
    out->id = id;
    return true;
  }

  float GetScore() const override {
    if (IsEnd()) return 0.0f;
    const BFSColumnInput& piece = Current();
    return piece.score + (IsContinuation(piece) ? Continued(piece).score : 0.0f);
  }

  // A selected continuation whose continued column was truncated away names no state.
  bool IsEnd() const override {
    // The base test has to come first, since Current() needs a selected piece. The count is taken
    // afresh from the columns on each call, so truncating a continued column takes effect at once.
    return PieceColumnsBFSIterator::IsEnd() || static_cast<size_t>(sub_) >= StateCount(Current());
  }

  void Next() override {
    if (IsEnd()) return;
    const BFSColumnInput& piece = Current();
    // A continuation is stepped through every piece of its source column before the slot moves on.
    // With 3 pieces there, sub_ takes the values 0, 1 and 2.
    if (IsContinuation(piece) &&
        static_cast<size_t>(sub_) + 1 < columns_[static_cast<size_t>(piece.source_column)].size()) {
      ++sub_;
      return;
    }
    ++slot_;
    sub_ = 0;
    SkipToState();
  }

 private:
  static bool IsTarget(const BFSColumnInput& piece) { return piece.input_type == 2; }
  static bool IsContinuation(const BFSColumnInput& piece) {
    return !IsTarget(piece) && piece.text_length == 0;
  }

  // The number of states a piece stands for.
  size_t StateCount(const BFSColumnInput& piece) const {
    // A plain piece is one state. A continuation has as many states as its source column has
    // pieces, and none when that column is 0 or lower, or is not held.
    if (!IsContinuation(piece)) return 1;
    if (piece.source_column <= 0 || static_cast<size_t>(piece.source_column) >= columns_.size()) {
      return 0;
    }
    return columns_[static_cast<size_t>(piece.source_column)].size();
  }

  // Valid only for a continuation with sub_ below its StateCount; callers test IsEnd first.
  const BFSColumnInput& Continued(const BFSColumnInput& piece) const {
    return columns_[static_cast<size_t>(piece.source_column)][static_cast<size_t>(sub_)];
  }

  // Passes over continuations that have no states, so that the selection rests on a real state or
  // at the column's end.
  void SkipToState() {
    if (column_ < 0 || static_cast<size_t>(column_) >= columns_.size()) return;
    const std::vector<BFSColumnInput>& column = columns_[static_cast<size_t>(column_)];
    while (static_cast<size_t>(slot_) < column.size() &&
           static_cast<size_t>(sub_) >= StateCount(column[static_cast<size_t>(slot_)])) {
      ++slot_;
      sub_ = 0;
    }
  }

  // The piece (and the continued piece of a continuation) that a state id names; false when it
  // names no held state.
  bool Decode(StateId state, const BFSColumnInput** piece, const BFSColumnInput** continued) const {
    // GetCurrentStateId writes 0 as the second part, so any other value is foreign. The unpacked
    // fields are then checked against the columns as they stand now, because an id may outlive the
    // pieces it named. The returned pointers point into columns_ and hold only until those change.
    if (state.second != 0 || state.first < 0) return false;
    const size_t column = static_cast<size_t>(state.first >> 18);
    const size_t sub = static_cast<size_t>((state.first >> 9) & 0x1FF);
    const size_t slot = static_cast<size_t>(state.first & 0x1FF);
    if (column >= columns_.size() || slot >= columns_[column].size()) return false;
    const BFSColumnInput& held = columns_[column][slot];
    if (sub >= StateCount(held)) return false;
    *piece = &held;
    *continued =
        IsContinuation(held) ? &columns_[static_cast<size_t>(held.source_column)][sub] : nullptr;
    return true;
  }

  const DirectTokenDictionary* dict_;
  // The continued piece of a continuation (read only while a state is selected).
  int sub_ = 0;
};

// ---- The dictionary.

DirectTokenDictionary::DirectTokenDictionary(character_token::Image image)
    : loaded_(image.first != nullptr && image.second != nullptr), image_(std::move(image)) {}

// Reads into a fresh image, so a failed load returns 0 and leaves the current contents in place.
int DirectTokenDictionary::Load(const MemoryChunk& chunk) {
  character_token::Image image;
  const uint32_t consumed = image.Load(chunk);
  if (consumed == 0) return 0;
  image_ = std::move(image);
  loaded_ = true;
  return static_cast<int>(consumed);
}

bool DirectTokenDictionary::Save(StoragePersisterInterface* out) const {
  return loaded_ && image_.Save(out);
}

int DirectTokenDictionary::GetSerializedSize() const {
  return loaded_ ? static_cast<int>(image_.GetSerializedSize()) : 0;
}

TokenDictionaryIterator* DirectTokenDictionary::CreateIterator() const {
  return loaded_ ? new Iterator(this) : nullptr;
}

TokenDictionaryBFSIterator* DirectTokenDictionary::CreateBFSIterator() const {
  return loaded_ ? new BFSIterator(this) : nullptr;
}

// Finds the first start not below c; if it is not c itself, the run before must reach far enough.
// With starts {97, 0x4E00} and lengths {26, 3}, 122 falls in the first run since 25 < 26, while
// 123 fails since 26 is not below 26. The early test against the first start also guarantees that
// low - 1 is a valid index below.
bool DirectTokenDictionary::IsAcceptedCodePoint(uint32_t c) const {
  if (!loaded_) return false;
  const FlatVector<32>& starts = *image_.first;
  const FlatVector<32>& lengths = *image_.second;
  const uint32_t n = starts.size() < lengths.size() ? starts.size() : lengths.size();
  if (n == 0 || c < starts.Get(0)) return false;
  uint32_t low = 0;
  uint32_t high = n;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (starts.Get(middle) < c) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < n && starts.Get(low) == c) return true;
  return c - starts.Get(low - 1) < lengths.Get(low - 1);
}

// Malformed UTF-8 is refused in the same way as a character outside the runs.
bool DirectTokenDictionary::IsAcceptedText(const char* text, int length) const {
  int position = 0;
  while (position < length) {
    int32_t rune = 0;
    int used = 0;
    if (!Utf8DecodeRuneChecked(text + position, length - position, &rune, &used) ||
        !IsAcceptedCodePoint(static_cast<uint32_t>(rune))) {
      return false;
    }
    position += used;
  }
  return true;
}

// The acceptance test runs before any private id is drawn, so a refused source text does not
// advance the counter. In category 0, "a" becomes 0x800061 as a source and 0x1000061 as a target.
// Repeating a call with the same text of two or more characters gives a different id, so such ids
// cannot be compared to find equal texts.
bool DirectTokenDictionary::MakeTokenId(const char* text, int length, bool is_target,
                                        uint32_t* id) const {
  std::string lowered;
  if (!is_target && !case_sensitive()) {
    lowered.assign(text, static_cast<size_t>(length));
    AsciiLowercase(&lowered);
    // From here on text points into lowered, which must stay in scope until the end. ASCII
    // lowercasing keeps the byte count, so length still holds.
    text = lowered.data();
  }
  if (!is_target && !IsAcceptedText(text, length)) return false;
  // Count the characters (up to two): a one-character text's code is its code point.
  uint32_t code = 0;
  int characters = 0;
  // Two characters are enough to tell that the text needs a private id, so a long text is not
  // decoded to its end.
  for (int position = 0; position < length && characters < 2; ++characters) {
    int32_t rune = 0;
    int used = Utf8DecodeRuneBounded(&rune, text + position, length - position);
    if (used <= 0) used = length - position;  // a character cut at the end counts as one
    if (characters == 0) code = static_cast<uint32_t>(rune);
    position += used;
  }
  if (characters >= 2) {
    code = character_token::NextPrivateCode(&private_id_counter_);
  } else if (characters == 0) {
    code = 0;
  }
  *id = (static_cast<uint32_t>(GetTokenCategory()) << kTokenCategoryShift) |
        (is_target ? kDirectCodePointBit : kSourceTokenBit) | (code & kTokenIndexMask);
  return true;
}

// Rebuilds the text from the id alone. A private code says nothing about the characters it was
// drawn for, so a multi-character text cannot be recovered this way. The token is left unchanged
// on failure.
bool DirectTokenDictionary::FillTokenText(TokenValue* token) const {
  if (!loaded_ || token == nullptr) return false;
  const uint32_t code = token->id & kTokenIndexMask;
  if (code == 0) {
    token->text.clear();
    return true;
  }
  if ((token->id & kDirectCodePointBit) == 0 && !IsAcceptedCodePoint(code)) return false;
  token->text = CodepointToUtf8(static_cast<int32_t>(code));
  return true;
}

bool DirectTokenDictionary::GetTokenString(const TokenValue& token, std::string* out) const {
  std::string text;
  // Text already in the token wins over the id, which is what preserves multi-character tokens.
  // Otherwise a copy is filled, as the caller's token is const. A null out just asks whether the
  // token has a string.
  if (!token.text.empty()) {
    text = token.text;
  } else {
    TokenValue copy = token;
    if (!FillTokenText(&copy)) return false;
    text = copy.text;
  }
  if (out != nullptr) {
    *out = IsUsingReversedToken()
               ? ReverseUtf8ByCodepoints(text.data(), static_cast<int>(text.size()))
               : text;
  }
  return true;
}

// Appends one string and one language per accepted character and stops at the first malformed or
// refused one. If only letters are accepted, "ab?c" from offset 0 appends "a" and "b", leaves the
// offset at 2 and returns false. The strings appended so far stay in the output, and an offset
// already at the end returns true.
bool DirectTokenDictionary::Tokenize(int /*category*/, const std::string& key, int* offset,
                                     std::vector<std::string>* strings,
                                     std::vector<int>* languages) const {
  if (!loaded_ || offset == nullptr || strings == nullptr || languages == nullptr) return false;
  if (*offset < 0 || static_cast<size_t>(*offset) > key.size()) return false;
  const int length = static_cast<int>(key.size());
  while (*offset < length) {
    int32_t rune = 0;
    int used = 0;
    if (!Utf8DecodeRuneChecked(key.data() + *offset, length - *offset, &rune, &used) ||
        !IsAcceptedCodePoint(static_cast<uint32_t>(rune))) {
      break;
    }
    strings->push_back(key.substr(static_cast<size_t>(*offset), static_cast<size_t>(used)));
    languages->push_back(GetLanguageId());
    *offset += used;
  }
  return *offset == length;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
