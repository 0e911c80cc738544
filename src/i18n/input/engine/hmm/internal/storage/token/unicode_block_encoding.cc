/*
 * Converts UTF-8 text to one byte per character and back, using the 128-code-point block of the
 * chosen language, and reads such an encoding from a typed blob. SetLanguage sets the block offset
 * and the joiner tables that Encode and the decoders share; a zero offset makes all three refuse.
 * Load restores the separator settings and then goes through SetLanguage, so a loaded instance has
 * the same tables as one set up by hand. Encode and the decoders append to their output, and what
 * was appended before a failure stays there.
 */
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"

#include <memory>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "util/registration/registerer.h"
#include "util/utf8/rune.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr int32_t kZeroWidthNonJoiner = 0x200C;
constexpr int32_t kZeroWidthJoiner = 0x200D;

// The block offset of a supported language, 0 for any other.
int32_t BlockOffset(int language) {
  // Each offset lies 0x80 below the code point that byte 0x80 stands for. With 0x0880, U+0905
  // becomes 0x85 and byte 0x80 gives U+0900.
  switch (language) {
    case 9:
      return 0x30B0;  // Hangul compatibility jamo, then U+3190-U+31AF
    case 35:
    case 64:
      return 0x0880;  // Devanagari
    case 37:
    case 111:
      return 0x0900;  // Bengali
    case 60:
      return 0x0980;  // Gurmukhi
    case 52:
      return 0x0A00;  // Gujarati
    case 110:
      return 0x0A81;  // Oriya from U+0B01, and U+0B80
    case 46:
      return 0x0B00;  // Tamil
    case 44:
      return 0x0B80;  // Telugu
    case 59:
      return 0x0C00;  // Kannada
    case 41:
      return 0x0C80;  // Malayalam
    case 69:
      return 0x3085;  // Bopomofo from U+3105, then U+3130-U+3184
    default:
      return 0;
  }
}

// The languages whose joiners become 0x01 and 0x02.
bool MapsJoiners(int language) {
  return language == 37 || language == 41 || language == 44 || language == 59 || language == 111;
}

}  // namespace

bool UnicodeBlockEncoding::SetLanguage(int language) {
  // The language is recorded even when it turns out to be unsupported, so Save writes back the
  // number that Load read.
  language_ = language;
  special_.clear();
  // Encode and AppendByteText index this list with any byte below 0x80, so it needs its 128
  // entries before a block is set. Since block_offset_ is set nowhere else, a non-zero offset
  // implies that the list is filled.
  byte_texts_.assign(128, std::string());
  // The joiners go into both tables, special_ for encoding and byte_texts_ for decoding, and the
  // two must agree for a text to survive the round trip.
  if (MapsJoiners(language)) {
    special_.emplace_back(kZeroWidthNonJoiner, 0x01);
    special_.emplace_back(kZeroWidthJoiner, 0x02);
    byte_texts_[0x01] = CodepointToUtf8(kZeroWidthNonJoiner);
    byte_texts_[0x02] = CodepointToUtf8(kZeroWidthJoiner);
  }
  const int32_t offset = BlockOffset(language);
  if (offset == 0) {
    LOG(ERROR) << "Unsupported language : " << language;
    return false;
  }
  block_offset_ = offset;
  return true;
}

bool UnicodeBlockEncoding::Encode(const char* text, int length, std::string* out) const {
  if (block_offset_ == 0 || out == nullptr || length < 0 || (text == nullptr && length > 0)) {
    return false;
  }
  for (int position = 0; position < length;) {
    // The separator goes before each character but the first: U+0905 U+092C under language 35
    // gives 0x85 0x09 0xAC.
    if (position > 0 && separator_enabled_) out->push_back(static_cast<char>(separator_));
    const uint8_t byte = static_cast<uint8_t>(text[position]);
    if (byte < 0x80) {
      // An ASCII byte that would decode to something else is refused: the separator while it is
      // enabled, and 0x01 or 0x02 in languages that use them for joiners.
      if ((separator_enabled_ && byte == separator_) || !byte_texts_[byte].empty()) return false;
      out->push_back(static_cast<char>(byte));
      ++position;
      continue;
    }
    int32_t rune = 0;
    const int used = Utf8DecodeRuneBounded(&rune, text + position, length - position);
    // Comparing with kRuneError also refuses a U+FFFD that is properly encoded in the text.
    if (used <= 0 || rune == kRuneError) return false;
    position += used;
    // The range check keeps the difference within 0x80 to 0xFF, so it fits one byte and cannot be
    // mistaken for ASCII.
    if (rune >= block_offset_ + 0x80 && rune <= block_offset_ + 0xFF) {
      out->push_back(static_cast<char>(rune - block_offset_));
      continue;
    }
    bool found = false;
    for (const auto& special : special_) {
      if (special.first == rune) {
        out->push_back(static_cast<char>(special.second));
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

void UnicodeBlockEncoding::AppendByteText(uint8_t byte, std::string* out) const {
  if (byte >= 0x80) {
    out->append(CodepointToUtf8(block_offset_ + byte));
  } else if (!byte_texts_[byte].empty()) {
    out->append(byte_texts_[byte]);
  } else {
    out->push_back(static_cast<char>(byte));
  }
}

bool UnicodeBlockEncoding::Decode(const char* bytes, int length, std::string* out) const {
  if (block_offset_ == 0 || out == nullptr || length < 0 || (bytes == nullptr && length > 0)) {
    return false;
  }
  for (int i = 0; i < length; ++i) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte != separator_) AppendByteText(byte, out);
  }
  return true;
}

// A byte without a separator before it starts a new unit. With language 37, 0x85 0x09 0x86 0x87
// gives two units, U+0985 U+0986 and U+0987. This needs the separator enabled, since otherwise
// nothing marks which characters belong together.
bool UnicodeBlockEncoding::DecodeToUnits(const char* bytes, int length,
                                         std::vector<std::string>* out) const {
  if (block_offset_ == 0 || !separator_enabled_ || out == nullptr || length < 0 ||
      (bytes == nullptr && length > 0)) {
    return false;
  }
  for (int i = 0; i < length; ++i) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte != separator_) {
      out->emplace_back();
      AppendByteText(byte, &out->back());
      continue;
    }
    // A separator joins the next byte to the current unit.
    if (i == 0 || i + 1 == length || static_cast<uint8_t>(bytes[i + 1]) == separator_) {
      // A leading separator has no unit of this input to join, and back() could then reach an
      // entry the caller already had. A trailing or doubled one has no character to add.
      return false;
    }
    // The joined byte is consumed here, so the loop does not start a unit with it as well.
    ++i;
    AppendByteText(static_cast<uint8_t>(bytes[i]), &out->back());
  }
  return true;
}

int UnicodeBlockEncoding::Load(const MemoryChunk& chunk) {
  uint32_t offset = 0;
  char language[4];
  char separator = 0;
  char enabled = 0;
  // All three fields are read into locals first, so a chunk that is too short leaves the object
  // unchanged.
  if (!ReadAlignedBytes(chunk.data(), chunk.size(), 4, 8, &offset, language) ||
      !ReadAlignedBytes(chunk.data(), chunk.size(), 1, 8, &offset, &separator) ||
      !ReadAlignedBytes(chunk.data(), chunk.size(), 1, 8, &offset, &enabled)) {
    return 0;
  }
  separator_ = static_cast<uint8_t>(separator);
  separator_enabled_ = enabled != 0;
  // The result is not checked: data with an unsupported language still loads, and a new instance
  // then refuses to encode or decode.
  SetLanguage(static_cast<int32_t>(DecodeFixed32(language)));
  return static_cast<int>(offset);
}

bool UnicodeBlockEncoding::Save(StoragePersisterInterface* out) const {
  if (out == nullptr) return false;
  char language[4];
  EncodeFixed32(language, static_cast<uint32_t>(language_));
  const char separator = static_cast<char>(separator_);
  const char enabled = separator_enabled_ ? 1 : 0;
  return WriteAlignedBytes(language, 4, 8, out) && WriteAlignedBytes(&separator, 1, 8, out) &&
         WriteAlignedBytes(&enabled, 1, 8, out);
}

TokenEncodingInterface* ReadTypedTokenEncoding(const MemoryChunk& chunk,
                                               const std::string& class_name, uint32_t alignment,
                                               uint32_t* offset) {
  // The offset test also keeps chunk.size() - *offset below from wrapping around.
  if (offset == nullptr || *offset > chunk.size()) return nullptr;
  if (!Registerer<TokenEncodingInterface>::HasName(class_name)) {
    LOG(ERROR) << "Unknown token encoding class: " << ClassNameForLog(class_name);
    return nullptr;
  }
  std::unique_ptr<TokenEncodingInterface> encoding(
      Registerer<TokenEncodingInterface>::CreateByName(class_name));
  if (encoding == nullptr) return nullptr;
  const MemoryChunk view = chunk.SubChunk(*offset, chunk.size() - *offset);
  const int consumed = encoding->Load(view);
  if (consumed <= 0) return nullptr;
  // With an offset of 24, 24 consumed bytes and alignment 8, the new offset is 48. The sum is
  // compared in 64 bits, and the caller's offset moves only once it is known to fit.
  const uint64_t rounded = PaddedSize(static_cast<uint64_t>(consumed), alignment);
  if (*offset + rounded > chunk.size()) return nullptr;
  *offset += static_cast<uint32_t>(rounded);
  // Ownership passes to the caller; on the earlier returns the unique_ptr deletes the object.
  return encoding.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
