/*
 * Checks the one-byte encoding against ICU's block data, against tables of expected bytes and
 * against hand-built stored images. The block test walks the upper 128 bytes of each supported
 * language in both directions, and the next tests cover separators, joiners, malformed input and
 * unsupported languages. The last test takes a typed blob through reading, truncation, unknown
 * class names and failing writes. Cases build their own encoding, so no state passes from one to
 * the next.
 */
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"

#include <unicode/uchar.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/saved_testing.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "testing/log_capture.h"
#include "testing/utf8_testing.h"
#include "util/utf8/rune.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using image_writer::ImageWriter;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

using hmm_testing::Utf8;

// Decodes just the first character; text that is empty or malformed is not reported here, so the
// callers' comparisons have to catch it.
int32_t FirstCodePoint(const std::string& text) {
  int32_t rune = 0;
  Utf8DecodeRuneBounded(&rune, text.data(), static_cast<int>(text.size()));
  return rune;
}

using storage_testing::ExpectSaved;

// For each language, the bytes 0x80-0xFF decode to code points of the Unicode blocks the
// language names (ICU's ublock_getCode), up to and from the byte where a second run starts.
TEST(UnicodeBlockEncodingTest, BytesDecodeIntoTheLanguagesBlocks) {
  struct Case {
    int language;
    int32_t first;  // the code point of byte 0x80
    UBlockCode block;
    int split;  // first byte of the second run (0x100: none)
    UBlockCode second_block;
    int third_split;
    UBlockCode third_block;
  };
  // A split is the byte at which the next Unicode block begins. For language 69, byte 0xAB is
  // 0x3105 + 0x2B = U+3130, the first Hangul compatibility jamo. For language 110, byte 0xFF is
  // 0x0B01 + 0x7F = U+0B80, the single Tamil code point in its run.
  const Case cases[] = {
      {9, 0x3130, UBLOCK_HANGUL_COMPATIBILITY_JAMO, 0xE0, UBLOCK_KANBUN, 0xF0,
       UBLOCK_BOPOMOFO_EXTENDED},
      {35, 0x0900, UBLOCK_DEVANAGARI, 0x100, UBLOCK_NO_BLOCK, 0x100, UBLOCK_NO_BLOCK},
      {64, 0x0900, UBLOCK_DEVANAGARI, 0x100, UBLOCK_NO_BLOCK, 0x100, UBLOCK_NO_BLOCK},
      {37, 0x0980, UBLOCK_BENGALI, 0x100, UBLOCK_NO_BLOCK, 0x100, UBLOCK_NO_BLOCK},
      {111, 0x0980, UBLOCK_BENGALI, 0x100, UBLOCK_NO_BLOCK, 0x100, UBLOCK_NO_BLOCK},
      {60, 0x0A00, UBLOCK_GURMUKHI, 0x100, UBLOCK_NO_BLOCK, 0x100, UBLOCK_NO_BLOCK},
      {52, 0x0A80, UBLOCK_GUJARATI, 0x100, UBLOCK_NO_BLOCK, 0x100, UBLOCK_NO_BLOCK},
      {110, 0x0B01, UBLOCK_ORIYA, 0xFF, UBLOCK_TAMIL, 0x100, UBLOCK_NO_BLOCK},
      {46, 0x0B80, UBLOCK_TAMIL, 0x100, UBLOCK_NO_BLOCK, 0x100, UBLOCK_NO_BLOCK},
      {44, 0x0C00, UBLOCK_TELUGU, 0x100, UBLOCK_NO_BLOCK, 0x100, UBLOCK_NO_BLOCK},
      {59, 0x0C80, UBLOCK_KANNADA, 0x100, UBLOCK_NO_BLOCK, 0x100, UBLOCK_NO_BLOCK},
      {41, 0x0D00, UBLOCK_MALAYALAM, 0x100, UBLOCK_NO_BLOCK, 0x100, UBLOCK_NO_BLOCK},
      {69, 0x3105, UBLOCK_BOPOMOFO, 0xAB, UBLOCK_HANGUL_COMPATIBILITY_JAMO, 0x100, UBLOCK_NO_BLOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    UnicodeBlockEncoding encoding;
    ASSERT_TRUE(encoding.SetLanguage(c.language));
    // The loop covers unassigned code points too, which works because ICU reports a block for
    // every code point inside the block's range.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const char b = static_cast<char>(byte);
      std::string text;
      ASSERT_TRUE(encoding.Decode(&b, 1, &text));
      const int32_t code_point = FirstCodePoint(text);
      EXPECT_EQ(code_point, c.first + byte - 0x80);
      // The later split is tested first, since a byte past it is past the earlier one as well. A
      // split of 0x100 lies above every byte and so is never reached.
      const UBlockCode expected = byte >= c.third_split ? c.third_block
                                  : byte >= c.split     ? c.second_block
                                                        : c.block;
      EXPECT_EQ(ublock_getCode(code_point), expected) << std::hex << byte;
      // Encoding the decoded text must give the same byte back, which shows that the mapping is
      // one to one over the run. One character brings no separator with it, although this encoding
      // has the separator enabled.
      std::string encoded;
      ASSERT_TRUE(encoding.Encode(text.data(), static_cast<int>(text.size()), &encoded));
      EXPECT_EQ(encoded, std::string(1, b));
    }
  }
}

TEST(UnicodeBlockEncodingTest, EncodeCases) {
  struct Case {
    int language;
    bool separator;
    std::string text;
    bool ok;
    std::string bytes;
  };
  // The expected bytes are the code point less the block offset: with 0x0880, U+0905 gives 0x85,
  // U+092C gives 0xAC and U+0915 gives 0x95. Some inputs appear under two settings because the
  // answer depends on them: 0x01 is plain ASCII for language 35 but taken by a joiner for 37, and
  // 0x09 is refused only while it is the separator.
  const Case cases[] = {
      {35, true, "अब", true, "\x85\x09\xAC"},
      {35, false, "अब", true, "\x85\xAC"},
      {35, true, "अबक", true, "\x85\x09\xAC\x09\x95"},
      {35, true, "a" + Utf8(0x905), true, "a\x09\x85"},
      {69, true, "ㄅ", true, "\x80"},
      {69, true, "ㄆ", true, "\x81"},
      {69, true, Utf8(0x02CA), false, ""},
      {69, true, Utf8(0x02C7), false, ""},
      {69, true, Utf8(0x02CB), false, ""},
      {69, true, Utf8(0x02D9), false, ""},
      {110, true, Utf8(0x0B00), false, ""},
      {110, true, Utf8(0x0B01), true, "\x80"},
      {37, false, Utf8(0x0995) + Utf8(0x200C), true, "\x95\x01"},
      {37, false, Utf8(0x0995) + Utf8(0x200D), true, "\x95\x02"},
      {37, false, "\x01", false, ""},
      {35, false, Utf8(0x0915) + Utf8(0x200C), false, ""},
      {35, false, "\x01", true, "\x01"},
      {35, true, "\x09", false, ""},
      {35, false, "\x09", true, "\x09"},
      {35, true, "\xEF\xBF\xBD", false, ""},  // a literal U+FFFD
      {35, true, "\xFF", false, ""},
      {35, true, "\xE0\xA4", false, ""},  // cut
      {35, true, "", true, ""},
  };
  for (const Case& c : cases) {
    UnicodeBlockEncoding encoding(c.separator);
    ASSERT_TRUE(encoding.SetLanguage(c.language));
    // The leading character shows that Encode appends to its output and does not replace it.
    std::string out = "<";
    EXPECT_EQ(encoding.Encode(c.text.data(), static_cast<int>(c.text.size()), &out), c.ok)
        << c.language << " " << c.text;
    // After a failure the output is not compared, because characters before the bad one may
    // already have been appended.
    if (c.ok) {
      EXPECT_EQ(out, "<" + c.bytes) << c.language << " " << c.text;
    }
  }
}

TEST(UnicodeBlockEncodingTest, DecodeAndUnits) {
  UnicodeBlockEncoding encoding;
  ASSERT_TRUE(encoding.SetLanguage(37));
  std::string text;
  // The separator byte 0x09 vanishes, 0x01 becomes the non-joiner, and 0x95 becomes 0x0900 + 0x95
  // = U+0995.
  ASSERT_TRUE(encoding.Decode("a\x01\x09\x95", 4, &text));
  EXPECT_EQ(text, "a" + Utf8(0x200C) + Utf8(0x0995));
  // The entry already present must survive, since units are appended to the caller's list.
  std::vector<std::string> units = {"kept"};
  ASSERT_TRUE(encoding.DecodeToUnits("\x85\x09\x86\x87", 4, &units));
  EXPECT_EQ(units, (std::vector<std::string>{"kept", Utf8(0x985) + Utf8(0x986), Utf8(0x987)}));
  // The separator stands first, last and doubled here; in each place it lacks a character on one
  // side.
  for (const std::string bad : {"\x09\x85", "\x85\x09", "\x85\x09\x09\x86"}) {
    units.clear();
    EXPECT_FALSE(encoding.DecodeToUnits(bad.data(), static_cast<int>(bad.size()), &units));
  }
  units.clear();
  // The bytes 0x85 and 0x86 each start a unit before the final separator makes the call fail.
  EXPECT_FALSE(encoding.DecodeToUnits("\x85\x86\x09", 3, &units));
  EXPECT_EQ(units.size(), 2u);  // appended before the failure
  // Empty input succeeds and adds no unit.
  EXPECT_TRUE(encoding.DecodeToUnits("", 0, &units));
  // With the separator off, the bounds between units cannot be told, so even a single byte is
  // refused.
  UnicodeBlockEncoding joined(false);
  ASSERT_TRUE(joined.SetLanguage(37));
  EXPECT_FALSE(joined.DecodeToUnits("\x85", 1, &units));
  // An ASCII letter survives Encode and Decode.
  std::string encoded;
  ASSERT_TRUE(joined.Encode("k", 1, &encoded));
  text.clear();
  ASSERT_TRUE(joined.Decode(encoded.data(), static_cast<int>(encoded.size()), &text));
  EXPECT_EQ(text, "k");
}

TEST(UnicodeBlockEncodingTest, UnsupportedLanguagesRefuseEverything) {
  UnicodeBlockEncoding fresh;
  std::string out;
  std::vector<std::string> units;
  EXPECT_FALSE(fresh.Encode("a", 1, &out));
  EXPECT_FALSE(fresh.Decode("a", 1, &out));
  EXPECT_FALSE(fresh.DecodeToUnits("a", 1, &units));
  EXPECT_EQ(fresh.GetSerializedSize(), 24);
  EXPECT_EQ(fresh.GetName(), "UnicodeBlockEncoding");
  hmm_testing::ScopedLogCapture log;
  // Language 10 has no block, so the instance stays without one and still refuses plain ASCII
  // afterwards.
  EXPECT_FALSE(fresh.SetLanguage(10));
  EXPECT_TRUE(log.Contains("Unsupported language : 10")) << log.text();
  EXPECT_FALSE(fresh.Encode("a", 1, &out));

  // 24 bytes holding language 10 load, and the encoding refuses every text.
  const std::string image = ImageWriter().I32(10).Zeros(4).U8(9).Zeros(7).U8(1).Zeros(7).str();
  UnicodeBlockEncoding loaded;
  EXPECT_EQ(loaded.Load(ChunkFromString(image)), 24);
  EXPECT_FALSE(loaded.Encode("a", 1, &out));
  // Saving gives the same 24 bytes back, the unsupported language number included.
  EXPECT_EQ(ExpectSaved(loaded), image);
}

TEST(UnicodeBlockEncodingTest, StoredFormAndTypedBlob) {
  UnicodeBlockEncoding encoding(false);
  ASSERT_TRUE(encoding.SetLanguage(35));
  const std::string saved = ExpectSaved(encoding);
  EXPECT_EQ(saved, ImageWriter().I32(35).Zeros(4).U8(9).Zeros(7).U8(0).Zeros(7).str());
  const std::string blob = ImageWriter().TypedBlob("UnicodeBlockEncoding", saved).str();
  // The type name takes 4 length bytes and 20 characters, which is 24 without padding, and the
  // stored encoding takes another 24.
  EXPECT_EQ(blob.size(), 48u);
  EXPECT_EQ(blob.substr(0, 24), std::string("\x14\0\0\0UnicodeBlockEncoding", 24));

  // The extra bytes show that the read stops at the end of the blob and not at the end of the
  // chunk.
  const MemoryChunk chunk = ChunkFromString(blob + "tail");
  uint32_t offset = 0;
  std::string name;
  // Reading the name moves the offset to 24, where the encoding's own data begins.
  ASSERT_TRUE(ReadAlignedTypeName(chunk.data(), chunk.size(), 8, &offset, &name));
  std::unique_ptr<TokenEncodingInterface> read(ReadTypedTokenEncoding(chunk, name, 8, &offset));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(offset, 48u);
  std::string out;
  // Each of the two characters takes 3 bytes in UTF-8. The result has no separator because the
  // stored flag is 0.
  ASSERT_TRUE(read->Encode("अब", 6, &out));
  EXPECT_EQ(out, "\x85\xAC");

  uint32_t unknown_offset = 24;
  EXPECT_EQ(ReadTypedTokenEncoding(chunk, "NoSuchEncoding", 8, &unknown_offset), nullptr);
  EXPECT_EQ(unknown_offset, 24u);
  {
    // An unknown name from the data is logged escaped: the log gets no line of the data's own.
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(ReadTypedTokenEncoding(chunk, "X\nE forged\x1b[0m", 8, &unknown_offset), nullptr);
    EXPECT_TRUE(log.Contains("Unknown token encoding class: X\\nE forged\\x1b[0m")) << log.text();
    ASSERT_EQ(log.entries().size(), 1u) << log.text();
    const std::string line = log.entries()[0].text;
    EXPECT_EQ(line.find_first_of("\n\x1b"), line.size() - 1) << line;  // only its own newline
  }
  // These cuts leave the class name whole and shorten the data behind it. From 41 bytes on, only
  // zero padding is missing, and that must fail as well.
  for (size_t length = 24; length < 48; ++length) {
    uint32_t at = 24;
    EXPECT_EQ(ReadTypedTokenEncoding(ChunkFromString(blob.substr(0, length)), name, 8, &at),
              nullptr)
        << length;
    EXPECT_EQ(at, 24u);
  }
  // The chunk is 52 bytes long, so this offset lies past its end.
  uint32_t past = 60;
  EXPECT_EQ(ReadTypedTokenEncoding(chunk, name, 8, &past), nullptr);

  // The first Save has to succeed and supplies the number of persister calls. Each of those calls
  // is then made to fail in turn, and Save must report every one.
  storage_testing::FailingPersister counting(-1);
  ASSERT_TRUE(encoding.Save(&counting));
  for (int fail_at = 0; fail_at < counting.calls(); ++fail_at) {
    storage_testing::FailingPersister failing(fail_at);
    EXPECT_FALSE(encoding.Save(&failing));
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
