/*
 * Turns text into token ids and back through two hash maps that BuildMaps fills from a pair of
 * parallel tables, either in Load or in the constructor the builder uses. Both iterators send
 * source text through SourceToken, which yields an id and a key text made of varint key codes.
 * AppendTextOfKeyCode is the way back, shared by GetTokenString and Tokenize. The loaded_ flag
 * guards the public entry points, so iterators exist only for a loaded dictionary. They keep a
 * plain pointer to it, and it must outlive them.
 */
#include "i18n/input/engine/hmm/internal/storage/token/simple_mapping_token_dictionary.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "strings/varint.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/rune.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using character_token::AsciiLowercase;
using character_token::DecodeCodePoints;
using character_token::kFirstPrivateCode;
using character_token::kSourceTokenBit;

namespace {

// The key text of a token id: the varint of its key code.
void AppendKeyText(uint32_t id, std::string* out) { AppendVarint32(out, TokenKeyCode(id)); }

}  // namespace

// ---- Depth-first iterator: one piece, the whole pushed text.

class SimpleMappingTokenDictionary::Iterator : public character_token::SingleTokenIterator {
 public:
  explicit Iterator(const SimpleMappingTokenDictionary* dict)
      : SingleTokenIterator(dict), dict_(dict) {}

  bool PushSource(int /*category*/, int /*language*/, const char* text, int length) override {
    // One iterator holds one token at a time, so a second push fails while the first is held.
    // Category and language are not consulted.
    if (has_token() || text == nullptr || length <= 0) return false;
    uint32_t id = 0;
    std::string key_text;
    if (!dict_->SourceToken(text, length, &id, &key_text)) return false;
    // A source token is held with the unknown language, whereas PushTarget passes on the language
    // of its caller.
    Hold(id, std::move(key_text), false, kUnknownLanguageId);
    return true;
  }

  // Takes exactly one code point and does not look it up in the character map, so a character the
  // dictionary has no entry for still gets a token.
  bool PushTarget(int /*category*/, int language, const char* text, int length) override {
    if (has_token() || text == nullptr || length <= 0) return false;
    std::vector<int32_t> code_points;
    if (!DecodeCodePoints(text, length, &code_points) || code_points.size() != 1) return false;
    const uint32_t id =
        DirectCodePointTokenId(dict_->GetTokenCategory(), static_cast<uint32_t>(code_points[0]));
    std::string key_text;
    AppendKeyText(id, &key_text);
    Hold(id, std::move(key_text), true, language);
    return true;
  }

 private:
  const SimpleMappingTokenDictionary* dict_;
};

// ---- Breadth-first iterator: every kept piece is one state.

class SimpleMappingTokenDictionary::BFSIterator : public character_token::PieceColumnsBFSIterator {
 public:
  explicit BFSIterator(const SimpleMappingTokenDictionary* dict)
      : PieceColumnsBFSIterator(dict, kMaxColumns, kMaxPiecesPerColumn), dict_(dict) {}

  void AddColumn(const BFSColumnInput& piece) override {
    // Target input is reported and dropped before anything is stored, so the columns hold source
    // pieces only.
    if (piece.input_type == 2) {
      LOG(ERROR) << "TargetToken is not supported in BFS iterator by now.";
      return;
    }
    if (!Admits(piece)) return;
    std::vector<int32_t> code_points;
    if (!DecodeCodePoints(piece.text, piece.text_length, &code_points)) return;
    // One unmapped character drops the whole piece. The null argument asks just whether an entry
    // exists.
    for (int32_t c : code_points) {
      if (!dict_->FindCharToken(static_cast<uint32_t>(c), nullptr)) return;
    }
    Keep(piece);
  }

  // Goes back to the first slot, so selecting the same column again restarts the walk over its
  // pieces.
  void SelectColumn(int column) override {
    column_ = column;
    slot_ = 0;
  }

  bool GetCurrentStateId(StateId* out) const override {
    if (IsEnd()) return false;
    if (out != nullptr) {
      // Column 2 with slot 3 gives 2 + 3 * 65536 = 196610. The largest pair, column 65535 with
      // slot 32767, gives 2147483647, which still fits a signed 32-bit value; a higher slot would
      // turn negative and Decode would refuse it.
      out->first = (column_ & 0xFFFF) | (slot_ << 16);
      out->second = 0;
    }
    return true;
  }

  bool GetStatePath(StateId state, std::vector<std::pair<int32_t, int32_t>>* path) const override {
    const BFSColumnInput* piece = Decode(state);
    if (piece == nullptr || path == nullptr) return false;
    // The path has one step, because a kept piece is a complete state and is not joined to pieces
    // of earlier columns.
    path->clear();
    path->emplace_back(piece->target_column, piece->tag);
    return true;
  }

  bool GetStateBackPointer(StateId state, StateId* out) const override {
    const BFSColumnInput* piece = Decode(state);
    if (piece == nullptr || out == nullptr) return false;
    // These are the columns the piece spans, not an encoded state id. Decode refuses such a pair
    // unless the target column is 0.
    out->first = piece->source_column;
    out->second = piece->target_column;
    return true;
  }

  // The score is the piece's own, with nothing added from the columns before it.
  bool GetStateScore(StateId state, float* out) const override {
    const BFSColumnInput* piece = Decode(state);
    if (piece == nullptr || out == nullptr) return false;
    *out = piece->score;
    return true;
  }

  bool GetToken(TokenValue* out) const override {
    if (out == nullptr || IsEnd()) return false;
    const BFSColumnInput& piece = Current();
    out->language = static_cast<int16_t>(dict_->GetLanguageId());
    uint32_t id = 0;
    std::string key_text;
    // The token is worked out afresh on each call from the text pointer kept in the piece, so the
    // caller's buffer must still be alive here. For a piece of several characters this also means
    // asking PrivateId again. The id and text are written only on success.
    if (!dict_->SourceToken(piece.text, piece.text_length, &id, &key_text)) return false;
    out->text = std::move(key_text);
    out->id = id;
    return true;
  }

  float GetScore() const override { return IsEnd() ? 0.0f : Current().score; }
  void Next() override {
    if (!IsEnd()) ++slot_;
  }

 private:
  // State ids come from the caller, so both halves are checked against the stored columns before
  // indexing. The sign test comes first, since a negative value would not split into a column and
  // a slot.
  const BFSColumnInput* Decode(StateId state) const {
    if (state.second != 0 || state.first < 0) return nullptr;
    const size_t column = static_cast<size_t>(state.first & 0xFFFF);
    const size_t slot = static_cast<size_t>(state.first >> 16);
    if (column >= columns_.size() || slot >= columns_[column].size()) return nullptr;
    return &columns_[column][slot];
  }

  const SimpleMappingTokenDictionary* dict_;
};

// ---- The dictionary.

SimpleMappingTokenDictionary::SimpleMappingTokenDictionary(character_token::Image image)
    : image_(std::move(image)) {
  // Reads the member and not the parameter, which has already been moved from.
  loaded_ = BuildMaps(image_, &char_tokens_, &token_texts_);
}

// Checks the tables before clearing the maps, so a refused image leaves the output maps as they
// were.
bool SimpleMappingTokenDictionary::BuildMaps(const character_token::Image& image,
                                             CharTokens* char_tokens, TokenTexts* token_texts) {
  if (image.first == nullptr || image.second == nullptr) return false;
  const uint32_t n = image.first->size();
  if (n == 0 || n != image.second->size()) return false;
  char_tokens->clear();
  token_texts->clear();
  // Room for the keys the tables can hold: no more than the elements, nor than their widths
  // can tell apart.
  const auto room = [n](uint32_t bits) {
    // The shift is done in 64 bits because a width of 32 would overflow a 32-bit one. With 50,000
    // elements of 8 bits the room is 256 keys; with 10 elements it is the minimum of 100.
    const uint64_t keys = std::min<uint64_t>(n, uint64_t{1} << bits);
    return static_cast<size_t>(keys < 100 ? 100 : keys);
  };
  char_tokens->reserve(room(image.first->element_bits()));
  token_texts->reserve(room(std::min<uint32_t>(image.second->element_bits(), 21)));
  // A character that is not valid for interchange gets the text " ", as UnicodeText gives it;
  // the characters are counted into one warning rather than one line each.
  uint32_t invalid = 0;
  uint32_t first_invalid = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t code_point = image.first->Get(i);
    const uint32_t id = image.second->Get(i);
    (*char_tokens)[code_point] = id;
    // Texts are keyed by the index without the id's higher bits, so characters sharing a token
    // share one slot and the last one wins. If 'a' and then 'b' map to index 7, both are found as
    // characters, but index 7 displays "b".
    std::string& text = (*token_texts)[id & kTokenIndexMask];
    if (!InterchangeText(code_point, &text)) {
      if (invalid++ == 0) first_invalid = code_point;
    }
  }
  if (invalid != 0) {
    LOG(WARNING) << "SimpleMappingTokenDictionary: " << invalid
                 << " characters are not valid for interchange (the first 0x" << std::hex
                 << first_invalid << std::dec << "), their text is a space.";
  }
  return true;
}

bool SimpleMappingTokenDictionary::InterchangeText(uint32_t code_point, std::string* text) {
  // Surrogates and values above 0x10FFFF have no UTF-8 form, so they are kept away from the
  // encoder.
  if (code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF)) {
    char buffer[kUtf8MaxBytes];
    const int32_t rune = static_cast<int32_t>(code_point);
    const int length = Utf8EncodeRune(buffer, &rune);
    if (UniLib::IsInterchangeValid(buffer, length)) {
      text->assign(buffer, static_cast<size_t>(length));
      return true;
    }
  }
  // The text is replaced on failure too, so a shared slot does not keep the text of an earlier
  // character.
  text->assign(" ");
  return false;
}

int SimpleMappingTokenDictionary::Load(const MemoryChunk& chunk) {
  character_token::Image image;
  const uint32_t consumed = image.Load(chunk);
  if (consumed == 0) return 0;
  // Loading visits every element, so each must be held by bits of the chunk: a zero-width
  // character table (every character NUL) holds at most one character whatever its count says.
  const uint32_t n = image.first->size();
  if (n > 1 && image.first->element_bits() == 0) {
    LOG(ERROR) << "SimpleMappingTokenDictionary: a character table of width 0 with " << n
               << " elements.";
    return 0;
  }
  // The maps are filled in locals and moved into the members after the last check, so a failed
  // load cannot leave the image and the maps out of step.
  CharTokens char_tokens;
  TokenTexts token_texts;
  if (!BuildMaps(image, &char_tokens, &token_texts)) return 0;
  // Existing iterators read these members through their pointer and see the new tables after a
  // reload. The private id counter is not reset.
  image_ = std::move(image);
  char_tokens_ = std::move(char_tokens);
  token_texts_ = std::move(token_texts);
  loaded_ = true;
  return static_cast<int>(consumed);
}

bool SimpleMappingTokenDictionary::Save(StoragePersisterInterface* out) const {
  return loaded_ && image_.Save(out);
}

int SimpleMappingTokenDictionary::GetSerializedSize() const {
  return loaded_ ? static_cast<int>(image_.GetSerializedSize()) : 0;
}

// The caller owns the returned iterator, and so it is with CreateBFSIterator; both give null
// before a successful load.
TokenDictionaryIterator* SimpleMappingTokenDictionary::CreateIterator() const {
  return loaded_ ? new Iterator(this) : nullptr;
}

TokenDictionaryBFSIterator* SimpleMappingTokenDictionary::CreateBFSIterator() const {
  return loaded_ ? new BFSIterator(this) : nullptr;
}

// A miss leaves *id untouched, and id may be null when only presence matters.
bool SimpleMappingTokenDictionary::FindCharToken(uint32_t code_point, uint32_t* id) const {
  const auto found = char_tokens_.find(code_point);
  if (found == char_tokens_.end()) return false;
  if (id != nullptr) *id = found->second;
  return true;
}

// Builds an id for a text that has no table entry of its own. GetTokenString recognizes it by an
// index of at least kFirstPrivateCode. The counter is atomic and mutable so that const calls, also
// from several threads, can draw from it.
uint32_t SimpleMappingTokenDictionary::PrivateId() const {
  return (static_cast<uint32_t>(GetTokenCategory()) << kTokenCategoryShift) | kSourceTokenBit |
         character_token::NextPrivateCode(&private_id_counter_);
}

bool SimpleMappingTokenDictionary::SourceToken(const char* text, int length, uint32_t* id,
                                               std::string* key_text) const {
  if (length < 0 || (text == nullptr && length > 0)) return false;
  std::string lowered;
  if (!case_sensitive() && length > 0) {
    // The copy keeps the caller's buffer unchanged and must live until the decoding below, as text
    // now points into it. ASCII lowercasing keeps the byte count, so length still holds.
    lowered.assign(text, static_cast<size_t>(length));
    AsciiLowercase(&lowered);
    text = lowered.data();
  }
  std::vector<int32_t> code_points;
  if (!DecodeCodePoints(text, length, &code_points)) return false;
  key_text->clear();
  uint32_t last = 0;
  // If 'a' has index 3 and 'b' index 5, "ab" gets the codes 6 and 10 as key text and a private id,
  // while "a" alone keeps its mapped id. An unmapped character ends the loop with key_text partly
  // written and *id unset, so callers must not use key_text after false.
  for (int32_t c : code_points) {
    if (!FindCharToken(static_cast<uint32_t>(c), &last)) return false;
    AppendKeyText(last, key_text);
  }
  *id = code_points.size() == 1 ? last : PrivateId();
  return true;
}

bool SimpleMappingTokenDictionary::FillTokenText(TokenValue* token) const {
  if (!loaded_ || token == nullptr) return false;
  const uint32_t index = token->id & kTokenIndexMask;
  // An id with the direct bit carries its code point and needs no table entry. An id whose index
  // is unknown fails before the text is cleared, which matters for private ids: their key text
  // cannot be rebuilt from the id.
  if ((token->id & kDirectCodePointBit) == 0 && token_texts_.count(index) == 0) return false;
  token->text.clear();
  AppendKeyText(token->id, &token->text);
  return true;
}

bool SimpleMappingTokenDictionary::AppendTextOfKeyCode(uint32_t code, std::string* out) const {
  // The lowest bit tells the two kinds of code apart. Code 131 is odd, and 131 >> 1 is 65, the
  // character "A"; code 10 is even and stands for the text of token index 5. An odd code needs no
  // lookup.
  if ((code & 1) != 0) {
    out->append(CodepointToUtf8(static_cast<int32_t>(code >> 1)));
    return true;
  }
  const auto found = token_texts_.find(code >> 1);
  if (found == token_texts_.end()) return false;
  out->append(found->second);
  return true;
}

// Collects the result in a local string, so a failure midway does not hand out half a text. A null
// out turns the call into a test of whether the token has a string.
bool SimpleMappingTokenDictionary::GetTokenString(const TokenValue& token, std::string* out) const {
  if (!loaded_) return false;
  std::string text;
  const uint32_t index = token.id & kTokenIndexMask;
  // Below the private range the id alone decides and token.text is ignored. A private id says
  // nothing about its characters, so its string is read from the key text: the codes 6 and 10 give
  // the texts of indexes 3 and 5 joined.
  if (index < kFirstPrivateCode) {
    if (!AppendTextOfKeyCode(TokenKeyCode(token.id), &text)) return false;
  } else {
    std::vector<int32_t> codes;
    if (!DecodeVarint32Array(token.text, &codes)) {
      if (out != nullptr) out->clear();
      return false;
    }
    for (int32_t code : codes) {
      if (!AppendTextOfKeyCode(static_cast<uint32_t>(code), &text)) {
        if (out != nullptr) out->clear();
        return false;
      }
    }
  }
  if (out != nullptr) *out = std::move(text);
  return true;
}

bool SimpleMappingTokenDictionary::Tokenize(int /*category*/, const std::string& key, int* offset,
                                            std::vector<std::string>* strings,
                                            std::vector<int>* languages) const {
  if (!loaded_ || offset == nullptr || strings == nullptr || languages == nullptr) return false;
  // An offset equal to the key's size is accepted; the loop is then skipped and the answer is true
  // with nothing added.
  if (*offset < 0 || static_cast<size_t>(*offset) > key.size()) return false;
  uint32_t position = static_cast<uint32_t>(*offset);
  while (position < key.size()) {
    int32_t code = 0;
    // The local position runs ahead while *offset moves only after a code has both been read and
    // found its text. For the bytes 83 01 06 the first code is 131, "A", and the offset becomes 2.
    // If index 3 has no text, the loop stops there, "A" stays in the list and the answer is false.
    if (!ReadVarint32(key, &position, &code)) break;
    std::string text;
    if (!AppendTextOfKeyCode(static_cast<uint32_t>(code), &text)) break;
    strings->push_back(std::move(text));
    languages->push_back(GetLanguageId());
    *offset = static_cast<int>(position);
  }
  return static_cast<size_t>(*offset) == key.size();
}

// ---- The builder.

TokenDictionaryInterface* SimpleMappingTokenDictionaryBuilder::Build(
    const Options& options, std::vector<Entry>* entries) const {
  if (entries == nullptr) return nullptr;
  std::vector<uint32_t> code_points;
  std::vector<uint32_t> ids;
  for (Entry& entry : *entries) {
    // AssignEntryId must run before entry.id is read on the next line, and it changes the caller's
    // entries. Pushing to both vectors in the same pass keeps the tables parallel.
    code_points.push_back(character_token::AssignEntryId(options, &entry));
    ids.push_back(entry.id);
  }
  character_token::Image image;
  if (!character_token::BuildImage(options, code_points, ids, &image)) return nullptr;
  // The unique_ptr frees the dictionary if it did not load; otherwise release passes ownership to
  // the caller.
  std::unique_ptr<SimpleMappingTokenDictionary> dict(
      new SimpleMappingTokenDictionary(std::move(image)));
  // No entries give empty tables, which make no dictionary.
  return dict->loaded() ? dict.release() : nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
