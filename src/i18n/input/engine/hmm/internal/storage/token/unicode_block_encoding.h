// UnicodeBlockEncoding: turns the UTF-8 text of a token of one script into one byte per
// character, so that a trie whose keys are such texts branches on whole characters. A language
// selects a run of 128 code points, mapped onto the bytes 0x80-0xFF; ASCII stays as it is; for
// some languages ZERO WIDTH NON-JOINER and ZERO WIDTH JOINER become 0x01 and 0x02. With the
// separator enabled, the separator byte (0x09 unless stored otherwise) goes between the
// characters of one token, so that a key of several tokens can be cut back into its tokens.
//
// Stored form (24 bytes): i32 language, u8 separator byte, u8 separator flag, each field padded
// with zeros to 8.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_UNICODE_BLOCK_ENCODING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_UNICODE_BLOCK_ENCODING_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class UnicodeBlockEncoding : public TokenEncodingInterface {
 public:
  static constexpr uint8_t kDefaultSeparator = 0x09;
  static constexpr int kSerializedSize = 24;

  // Language 26, no block, separator 0x09, separator enabled.
  UnicodeBlockEncoding() : UnicodeBlockEncoding(true) {}
  explicit UnicodeBlockEncoding(bool separator_enabled) : separator_enabled_(separator_enabled) {}

  // Selects the language's block; an unsupported language logs an ERROR and answers false, the
  // block staying as it was (none on a new instance, which then refuses all work).
  bool SetLanguage(int language) override;
  bool Encode(const char* text, int length, std::string* out) const override;
  bool Decode(const char* bytes, int length, std::string* out) const override;
  bool DecodeToUnits(const char* bytes, int length, std::vector<std::string>* out) const override;
  std::string GetName() const override { return "UnicodeBlockEncoding"; }
  int Load(const MemoryChunk& chunk) override;
  bool Save(StoragePersisterInterface* out) const override;
  int GetSerializedSize() const override { return kSerializedSize; }

  int language() const { return language_; }
  uint8_t separator() const { return separator_; }
  bool separator_enabled() const { return separator_enabled_; }
  // Byte b >= 0x80 stands for code point block_offset() + b; 0 while no block is set.
  int32_t block_offset() const { return block_offset_; }

 private:
  // Appends the text a byte stands for (Decode's rule, the separator aside).
  void AppendByteText(uint8_t byte, std::string* out) const;

  int32_t language_ = kUnknownLanguageId;
  // 0: no block. A code point offset + 0x80 .. offset + 0xFF is the byte cp - offset.
  int32_t block_offset_ = 0;
  uint8_t separator_ = kDefaultSeparator;
  bool separator_enabled_;
  // Code points that stand for a byte below 0x80 (the joiners).
  std::vector<std::pair<int32_t, uint8_t>> special_;
  // The text of each byte below 0x80; empty: the byte itself. Empty list until SetLanguage.
  std::vector<std::string> byte_texts_;
};

static ::Registerer<TokenEncodingInterface>::ClassRegistrar unicode_block_encoding_registrar(
    "UnicodeBlockEncoding", "i18n/input/engine/hmm/internal/storage/unicode_block_encoding.h",
    &::registration_internal::NewObject<TokenEncodingInterface, UnicodeBlockEncoding>);

// Reads a token encoding kept as a typed blob whose class name was already read: creates the
// class through the token-encoding registry, loads it from [*offset, end) and advances *offset by
// the consumed size rounded up to the alignment. Null, with *offset unchanged, for a class name
// the registry does not know, an offset past the end, a failed load or a size that passes the
// end.
TokenEncodingInterface* ReadTypedTokenEncoding(const MemoryChunk& chunk,
                                               const std::string& class_name, uint32_t alignment,
                                               uint32_t* offset);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_UNICODE_BLOCK_ENCODING_H_
