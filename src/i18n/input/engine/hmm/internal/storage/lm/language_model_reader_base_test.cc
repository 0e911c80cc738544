/*
 * Checks the word-id table and the reading of typed model blobs against byte images built in
 * memory. Header and TableImage lay out a table; the trie builder chooses the key ids, so
 * TableImage hands them back through key_ids for the tests to derive the expected word ids. The
 * blob tests go through the alias registry: Nested wraps a NestingReader model in others of its
 * kind, and NestingReader calls ReadLanguageModelFromChunk again for the model it holds. Refused
 * loads are also checked for what they leave behind: the earlier table, or the caller's offset,
 * must be unchanged.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/language_model_testing.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using image_writer::ImageWriter;
using storage_testing::ChunkFromString;

const std::vector<std::string> kWords = {"apple", "banana", "cherry", "date", "elder"};

// Header words: largest id, start, end, unknown, invalid, reserved[, first class, last class].
ImageWriter Header(const std::vector<int32_t>& words) {
  ImageWriter out;
  for (int32_t w : words) out.I32(w);
  return out;
}

// A table with a trie of kWords; mode 1 maps key id k to 100 + k * 2 for the first
// `mapping_size` key ids.
std::string TableImage(const std::vector<int32_t>& header, uint32_t mode, uint64_t id_offset,
                       std::vector<uint32_t>* key_ids, int mapping_size = -1) {
  // After the header come 16 bytes: a u32 1 saying that a trie follows, the u32 mode and the u64
  // id offset. With six header words the trie block starts at byte 40, with eight at byte 48.
  ImageWriter out = Header(header);
  out.U32(1).U32(mode).U64(id_offset);
  out.Bytes(image_writer::MarisaTrieBlock(kWords, {}, 0, MARISA_LABEL_ORDER, key_ids));
  if (mode != 0) {
    std::vector<uint32_t> mapping;
    const int n = mapping_size < 0 ? static_cast<int>(kWords.size()) : mapping_size;
    mapping.reserve(n);
    // The entry at k is the word id of key id k, so key ids 0 to 4 become 100, 102, 104, 106 and
    // 108.
    for (int k = 0; k < n; ++k) mapping.push_back(100 + 2 * k);
    out.Bytes(image_writer::FlatVector32Image(mapping));
  }
  return out.str();
}

int WordId(const WordIDTable& table, const std::string& text) {
  return table.GetWordId(text.data(), static_cast<int>(text.size()));
}

TEST(WordIDTableTest, BeforeLoading) {
  WordIDTable table;
  EXPECT_EQ(table.header_word_count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(table.header_word(i), -1);
  EXPECT_EQ(WordId(table, "apple"), -1);
  std::string word;
  EXPECT_FALSE(table.GetWord(0, &word));
}

TEST(WordIDTableTest, WithoutTrie) {
  WordIDTable table;
  // Six header words take 24 bytes, the zero trie flag 4 and the mode word 4, which gives the 32
  // bytes Load reports. A mode of 7 is accepted here, where no trie follows.
  const std::string image = Header({9, 1, 2, 3, -1, 4}).U32(0).U32(7).str();
  ASSERT_EQ(table.Load(ChunkFromString(image)), 32);
  EXPECT_FALSE(table.has_trie());
  EXPECT_EQ(table.GetMaxWordId(), 9);
  EXPECT_EQ(table.GetSentenceStartWordId(), 1);
  EXPECT_EQ(table.GetSentenceEndWordId(), 2);
  EXPECT_EQ(table.GetUnknownWordId(), 3);
  EXPECT_EQ(table.GetInvalidWordId(), -1);
  EXPECT_EQ(table.GetReservedWordId(), 4);
  // With no trie, a text lookup falls back to the header's unknown id, 3, while GetWord has no
  // text to give, even for an id the header names.
  EXPECT_EQ(WordId(table, "apple"), 3);
  std::string word;
  for (int id : {-1, 0, 3, 9}) EXPECT_FALSE(table.GetWord(id, &word));
}

TEST(WordIDTableTest, ModeZeroKeyIdsAreLibmarisasPlusTheOffset) {
  std::vector<uint32_t> key_ids;
  // Five keys with an offset of 20 take the word ids 20 to 24, which is why 19 and 25 are the
  // nearest ids refused below.
  const std::string image = TableImage({40, 0, 1, 2, -1, -1}, 0, 20, &key_ids);
  WordIDTable table;
  ASSERT_EQ(table.Load(ChunkFromString(image)), static_cast<int>(image.size()));
  for (size_t i = 0; i < kWords.size(); ++i) {
    EXPECT_EQ(WordId(table, kWords[i]), static_cast<int>(key_ids[i] + 20)) << kWords[i];
    std::string word;
    ASSERT_TRUE(table.GetWord(static_cast<int>(key_ids[i] + 20), &word));
    EXPECT_EQ(word, kWords[i]);
  }
  EXPECT_EQ(WordId(table, "appl"), 2);
  EXPECT_EQ(WordId(table, ""), 2);
  std::string word;
  EXPECT_FALSE(table.GetWord(19, &word));
  EXPECT_FALSE(table.GetWord(25, &word));
  EXPECT_FALSE(table.GetWord(-1, &word));
}

TEST(WordIDTableTest, ModeOneMapsThroughTheVectorAndHasNoTexts) {
  std::vector<uint32_t> key_ids;
  const std::string image = TableImage({200, 0, 1, 2, -1, -1}, 1, 0, &key_ids);
  WordIDTable table;
  ASSERT_EQ(table.Load(ChunkFromString(image)), static_cast<int>(image.size()));
  for (size_t i = 0; i < kWords.size(); ++i) {
    EXPECT_EQ(WordId(table, kWords[i]), static_cast<int>(100 + 2 * key_ids[i]));
  }
  std::string word;
  // The range takes in the mapped ids 100 to 108 as well as ids past the largest one, 200. The
  // mapping leads from key id to word id, and GetWord gives no text for either group.
  for (int id = -1; id < 210; ++id) EXPECT_FALSE(table.GetWord(id, &word)) << id;
}

TEST(WordIDTableTest, ModeOneMappingShorterThanTheKeysIsRefused) {
  std::vector<uint32_t> key_ids;
  WordIDTable table;
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(table.Load(ChunkFromString(TableImage({9, 0, 1, 2, -1, -1}, 1, 0, &key_ids, 4))), 0);
  EXPECT_TRUE(log.Contains("Word id mapping has 4 entries for 5 words."));
}

TEST(WordIDTableTest, ClassIds) {
  std::vector<uint32_t> key_ids;
  WordIDTable table(true);
  EXPECT_EQ(table.header_word_count(), 8);
  // Class n has the id first class + n, up to and including the last class: with 1000 and 1010,
  // class 3 is 1003 and class 10 is 1010, while 11 is out of range and ends as the unknown id 2.
  const std::string image = TableImage({2000, 0, 1, 2, -1, -1, 1000, 1010}, 0, 0, &key_ids);
  ASSERT_EQ(table.Load(ChunkFromString(image)), static_cast<int>(image.size()));
  EXPECT_EQ(WordId(table, "!!!CLSTR_-0-3"), 1003);
  EXPECT_EQ(WordId(table, "!!!CLSTR_-0- 10 "), 1010);
  EXPECT_EQ(WordId(table, "!!!CLSTR_-0-11"), 2);  // no class: falls through to the trie
  EXPECT_EQ(WordId(table, "!!!CLSTR_-0--1"), 2);
  EXPECT_EQ(WordId(table, "!!!CLSTR_-0-"), 2);
  EXPECT_EQ(WordId(table, "!!!CLSTR_-0-x"), 2);
  EXPECT_EQ(WordId(table, "cherry"), static_cast<int>(key_ids[2]));
  std::string word;
  // The text is rebuilt from the id as the prefix and 1010 - 1000 = 10, so the spaces accepted on
  // input do not come back.
  ASSERT_TRUE(table.GetWord(1010, &word));
  EXPECT_EQ(word, "!!!CLSTR_-0-10");
  ASSERT_TRUE(table.GetWord(1000, &word));
  EXPECT_EQ(word, "!!!CLSTR_-0-0");
  EXPECT_FALSE(table.GetWord(1011, &word));
  ASSERT_TRUE(table.GetWord(static_cast<int>(key_ids[1]), &word));
  EXPECT_EQ(word, "banana");

  // With the first and last class equal, the two directions differ: the text of class 0 still maps
  // to 1000, but id 1000 gives no text.
  WordIDTable equal(true);
  ASSERT_GT(
      equal.Load(ChunkFromString(TableImage({2000, 0, 1, 2, -1, -1, 1000, 1000}, 0, 0, &key_ids))),
      0);
  EXPECT_FALSE(equal.GetWord(1000, &word));
  EXPECT_EQ(WordId(equal, "!!!CLSTR_-0-0"), 1000);
  EXPECT_EQ(WordId(equal, "!!!CLSTR_-0-1"), 2);
}

TEST(WordIDTableTest, EveryCutImageIsRefusedAndTheOldTableKept) {
  std::vector<uint32_t> key_ids;
  const std::string good = TableImage({50, 0, 1, 2, -1, -1}, 0, 0, &key_ids);
  const std::string mapped = TableImage({50, 0, 1, 2, -1, -1}, 1, 0, &key_ids);
  WordIDTable table;
  ASSERT_GT(table.Load(ChunkFromString(good)), 0);
  // Both layouts are cut at every length from 0 to one byte short, so the reads in Load, those of
  // the mapping vector included, meet the end of the data.
  for (const std::string& image : {good, mapped}) {
    for (size_t cut = 0; cut < image.size(); ++cut) {
      // The table ends at its last padded part: cuts inside trailing padding still fail.
      EXPECT_EQ(table.Load(ChunkFromString(image.substr(0, cut))), 0) << cut;
    }
  }
  EXPECT_EQ(WordId(table, "date"), static_cast<int>(key_ids[3]));
  EXPECT_EQ(table.GetMaxWordId(), 50);
}

// A reader for the registry tests. Its data: u32 kind, u32 pad; kind 0 is a leaf of 8 bytes,
// kind 1 holds a nested model as a typed blob after the 8 bytes.
class NestingReader : public StubLanguageModelReader {
 public:
  std::string GetName() const override { return "NestingReader"; }
  using StubLanguageModelReader::LoadFromChunk;
  int LoadFromChunk(const MemoryChunk& chunk, Status* cause) override {
    if (chunk.size() < 8) {
      SetCause(cause, Status(Status::kInvalidData, "nesting reader data cut short"));
      return 0;
    }
    const uint32_t kind = static_cast<uint8_t>(chunk.data()[0]);
    if (kind == 0) return 8;
    // The offset starts after the 8 header bytes and the nested read moves it past the blob, so on
    // success it is the size of this whole model. A refused inner model makes this one refuse too,
    // with the inner cause left in place.
    uint32_t offset = 8;
    inner_.reset(ReadLanguageModelFromChunk(chunk, 8, &offset, cause));
    return inner_ == nullptr ? 0 : static_cast<int>(offset);
  }
  int GetWordIdFromChars(const char*, int length) const override { return length; }

 private:
  std::unique_ptr<LanguageModelReaderBase> inner_;
};

REGISTER_LANGUAGE_MODEL_READER(NestingReader, "NestingReader", "lm_reader_base_test");
REGISTER_LANGUAGE_MODEL_READER_ALIAS("NestingReader", "Nesting", "lm_reader_base_test");
// The target class is not registered, so a read through Dangling reaches the error for an alias
// without a class, which differs from the one for an unknown alias.
REGISTER_LANGUAGE_MODEL_READER_ALIAS("NoSuchReader", "Dangling", "lm_reader_base_test");

// A model nested `depth` levels below the outermost one.
std::string Nested(int depth) {
  std::string model = ImageWriter().U32(0).U32(0).str();
  for (int i = 0; i < depth; ++i) {
    model = ImageWriter().U32(1).U32(0).TypedBlob("Nesting", model).str();
  }
  return model;
}

TEST(ReadLanguageModelFromChunkTest, ReadsATypedBlobAndAdvances) {
  // Eight bytes stand before the blob and eight after it, so the read must begin at the given
  // offset and stop at size - 8, short of the trailing value.
  const std::string image = ImageWriter().U64(7).TypedBlob("Nesting", Nested(2)).U64(9).str();
  uint32_t offset = 8;
  std::unique_ptr<LanguageModelReaderBase> reader(
      ReadLanguageModelFromChunk(ChunkFromString(image), 8, &offset));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetName(), "NestingReader");
  EXPECT_EQ(offset, image.size() - 8);
}

TEST(ReadLanguageModelFromChunkTest, RefusalsLeaveTheOffset) {
  hmm_testing::ScopedLogCapture log;
  struct Case {
    const char* what;
    std::string image;
    // The cause reported, from the innermost model that refused.
    const char* cause;
  };
  const std::string leaf = Nested(0);
  // The nesting case counts the outer blob too: with Nested(8) inside there are 9 models to read,
  // one over the limit of 8.
  const Case cases[] = {
      {"unknown alias", ImageWriter().TypedBlob("Louds99NgramModel", leaf).str(),
       "language model alias Louds99NgramModel is not registered"},
      {"alias of an unregistered class", ImageWriter().TypedBlob("Dangling", leaf).str(),
       "Language model alias Dangling names no registered class."},
      {"name past the chunk", ImageWriter().U32(40).Bytes("Nesting").str(),
       "bad typed blob header"},
      {"model cut short", ImageWriter().AlignedLengthPrefixed("Nesting").U32(0).str(),
       "nesting reader data cut short"},
      {"nested too deep", ImageWriter().TypedBlob("Nesting", Nested(8)).str(),
       "Language models nested deeper than 8 levels."},
      {"inner blob cut short",
       ImageWriter()
           .AlignedLengthPrefixed("Nesting")
           .U32(1)
           .U32(0)
           .AlignedLengthPrefixed("Nesting")
           .U32(0)
           .U32(0)
           .str()
           .substr(0, 36),
       "bad typed blob header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t offset = 0;
    Status cause;
    EXPECT_EQ(ReadLanguageModelFromChunk(ChunkFromString(c.image), 8, &offset, &cause), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(cause.code(), Status::kInvalidData);
    EXPECT_EQ(cause.message(), c.cause);
  }
  EXPECT_TRUE(log.Contains("Language model alias Dangling names no registered class."));
  EXPECT_TRUE(log.Contains("Language models nested deeper than 8 levels."));
  // Nested(7) in an outer blob makes 8 models, exactly at the limit. Coming after the refusals,
  // this read also shows that a failed deep read leaves no level count behind.
  uint32_t offset = 0;
  std::unique_ptr<LanguageModelReaderBase> deepest(ReadLanguageModelFromChunk(
      ChunkFromString(ImageWriter().TypedBlob("Nesting", Nested(7)).str()), 8, &offset));
  EXPECT_NE(deepest, nullptr);
}

TEST(LanguageModelReaderBaseTest, DefaultsAndWordIds) {
  NestingReader reader;
  EXPECT_FALSE(reader.HasPackedHistory());
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(reader.NGramCostNoBackoff(nullptr, 0, nullptr, nullptr), 0.0f);
  EXPECT_TRUE(log.Contains("Not implemented"));
  EXPECT_EQ(reader.GetWordId("abc"), 3);
  std::vector<uint32_t> ids;
  // Ids here are word lengths, so the empty string keeps its place in the result with id 0. The
  // two calls cover string_view input with unsigned ids and string input with signed ones.
  reader.GetWordIds(std::vector<std::string_view>{"a", "bcd", ""}, &ids);
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 3, 0}));
  std::vector<int> int_ids;
  reader.GetWordIds(std::vector<std::string>{"ab"}, &int_ids);
  EXPECT_EQ(int_ids, (std::vector<int>{2}));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
