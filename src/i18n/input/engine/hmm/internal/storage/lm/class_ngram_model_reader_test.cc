/*
 * Checks ClassNGramModelReader, which scores a word pair by its word bigram, else by the bigram of
 * the word's class plus an in-class cost, else by back-off. The tests share one small model:
 * InnerSpec feeds both the image the reader loads and the BigramReference that ReferenceCost
 * consults, so both sides see the same numbers. Scores are compared first with costs worked out by
 * hand, then with that reference over random ids. Further tests cover the next-word lookup and the
 * cause reported for refused images.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/class_ngram_model_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/bigram_model_testing.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/bigram_model_writer.h"
#include "kit/writers/image_writer.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using bigram_testing::BigramReference;
using bigram_testing::Level;
using bigram_writer::BigramSpec;
using bigram_writer::Ids;
using image_writer::ImageWriter;
using storage_testing::ChunkFromString;

// Words 0 .. 4 (2 unknown), classes 5 .. 8 (class base 5). Word bigram (0, 3); class bigrams
// (0, class 5), (1, class 6), (0, class 8); (1, 4) is stored with code 0.
// Classes: 3 -> 5, 4 -> 6, 2 -> 5, 0 and 1 -> 7.
BigramSpec InnerSpec() {
  BigramSpec spec;
  // Entry h lists the pairs {next word, code} after history word h. A nonzero code c costs
  // -Level(c), so {3, 7} in the first list makes the pair (0, 3) cost -Level(7).
  spec.lists = {{{3, 7}, {5, 9}, {8, 13}}, {{4, 0}, {6, 11}}, {{5, 12}}, {}, {}, {}, {}, {}, {}};
  spec.unigrams = {20, 21, 22, 23, 24, 25, 26, 27, 28};
  spec.backoffs = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Serves ids past the nine entries above: (1, composite) backs off to 2 + 100, the history's
  // back-off plus this default.
  spec.default_unigram = 100;
  spec.default_backoff = 50;
  return spec;
}

std::string InnerImage() {
  // The first four numbers come again as Ids{8, 0, 1, 2} in the random test's reference, so the
  // two must change together.
  return bigram_writer::BigramImage(bigram_writer::TableImage({8, 0, 1, 2, -1, -1, 5, 8}),
                                    InnerSpec());
}

// A word's class is the class base minus its entry: 5 - (-2) = 7 for word 0, 5 - (-1) = 6 for word
// 4. The class ids 5 .. 8 need entries too, because a map that ends below the inner model's
// largest id is refused.
const std::vector<int16_t> kOffsets = {-2, -2, 0, 0, -1, 0, 0, 0, 0};
// In-class codes by word: word 4 adds -Level(40) to its class bigram. Word 2's entry plays no
// part, since the unknown word takes a fixed -20.
const std::vector<uint8_t> kInClass = {1, 2, 3, 30, 40, 0, 0, 0, 0};

std::string ModelImage(const std::string& inner_type = "ClassBigramModel") {
  return bigram_writer::ClassNGramImage(inner_type, 5, 4, kOffsets, kInClass, InnerImage());
}

TEST(ClassNGramModelWriterTest, HandDerivedBytes) {
  const std::string image =
      bigram_writer::ClassNGramImage("ClassBigramModel", 5, 4, {0, -1}, {7, 9}, "INNER");
  ImageWriter expected;
  // 18 counts the two bytes before the name and its 16 letters. With the 4-byte length that makes
  // 22, so 2 zeros bring the class map to offset 24.
  expected.U32(18).U8(0x0A).U8(16).Bytes("ClassBigramModel").Zeros(2);
  // The first number is the map's last index, 1 for two words; the offset -1 is stored as 0xFFFF.
  // The map takes 12 + 4 + 2 = 18 bytes, and 6 zeros put the inner model at 48, again a multiple
  // of 8.
  expected.I32(1).I32(5).I32(4).U16(0).U16(0xFFFF).U8(7).U8(9).Zeros(6).Bytes("INNER");
  EXPECT_EQ(image, expected.str());
}

TEST(ClassNGramModelReaderTest, ScoresThroughClasses) {
  ClassNGramModelReader reader;
  const std::string image = ModelImage();
  ASSERT_EQ(reader.LoadFromChunk(ChunkFromString(image)),
            static_cast<int>((image.size() + 7) / 8 * 8));
  EXPECT_EQ(reader.GetName(), "i18n_input.engine.hmm.ClassNgramModelReader");
  EXPECT_EQ(reader.GetMaxWordId(), 8);
  EXPECT_EQ(reader.GetUnknownWordId(), 2);
  EXPECT_EQ(reader.GetOrder(), 2);
  EXPECT_TRUE(reader.SupportsNextWordsLookup());
  EXPECT_FALSE(reader.LoadModelFromFile("x"));
  EXPECT_EQ(reader.GetWordId("!!!CLSTR_-0-3"), 8);
  // Bit 23 marks an id that carries its class: bits 8 .. 18 count the class from the base and the
  // low byte is the in-class code.
  const uint32_t composite = 0x800000 | (3 << 8) | 17;
  struct Case {
    const char* what;
    std::vector<int> words;
    float cost;
  };
  const Case cases[] = {
      {"word bigram alone", {0, 3}, -Level(7)},
      {"after the unknown word: back-off", {2, 0}, -Level(3 + 20)},
      {"unknown word: in-class -20", {0, 2}, -Level(9) - 20.0f},
      {"code 0 bigram counts as missing; class bigram", {1, 4}, -Level(11) - Level(40)},
      {"no class bigram: back-off", {1, 3}, -Level(2 + 23)},
      {"composite with bit 23: class 5 + 3, code 17",
       {0, static_cast<int>(composite)},
       -Level(13) - Level(17)},
      {"composite without bit 23: the class base", {0, 1000}, -Level(9)},
      {"composite whose class bigram is missing: back-off",
       {1, static_cast<int>(composite)},
       -Level(2 + 100)},
      {"one word", {3}, -Level(23)},
  };
  for (const Case& c : cases) {
    int found = -1;
    EXPECT_FLOAT_EQ(
        reader.NGramCost(c.words.data(), static_cast<int>(c.words.size()), nullptr, &found), c.cost)
        << c.what;
  }
  int found = -1;
  EXPECT_EQ(reader.NGramCost(nullptr, 0, nullptr, &found), 0.0f);
  EXPECT_EQ(found, 0);
}

// The class model's rules over the inner reference: the found count is the last inner call's.
float ReferenceCost(const BigramReference& inner, const std::vector<int>& words, int* found) {
  *found = 0;
  if (words.empty()) return 0.0f;
  if (words.size() == 1) return inner.Unigram(words[0], found);
  const int h = words[0], w = words[1];
  // Compared unsigned, so negative ids take this branch too and never index kOffsets. For -1 bit
  // 23 is set, and the class is 5 + 0x7FF = 2052, which has no bigram.
  if (static_cast<uint32_t>(w) > 8u) {
    const uint32_t u = static_cast<uint32_t>(w);
    int class_id = 5;
    float in_class = -0.0f;
    if (u & 0x800000) {
      class_id = 5 + static_cast<int>((u >> 8) & 0x7FF);
      in_class = -Level(u & 0xFF);
    }
    const float r = inner.Bigram(h, class_id, found);
    // 0 stands for a missing bigram. The back-off then takes the composite id itself, not its
    // class.
    return r != 0.0f ? r + in_class : inner.Backoff(h, w, found);
  }
  float r = inner.Bigram(h, w, found);
  if (r != 0.0f) return r;
  // Ids 5 .. 8 have offset 0, so they too are tried as class 5 when their direct bigram is
  // missing.
  r = inner.Bigram(h, 5 - kOffsets[w], found);
  if (r != 0.0f) return r + (w == 2 ? -20.0f : -Level(kInClass[w]));
  return inner.Backoff(h, w, found);
}

TEST(ClassNGramModelReaderTest, AgreesWithTheReferenceOverRandomIds) {
  ClassNGramModelReader reader;
  ASSERT_GT(reader.LoadFromChunk(ChunkFromString(ModelImage())), 0);
  const BigramReference inner(InnerSpec(), Ids{8, 0, 1, 2});
  std::mt19937 rng(9);
  // Ids outside 0 .. 8. Of these 9, 12, 1000 and INT32_MIN have bit 23 clear and fall to the class
  // base; the others carry a class, and 5 + 40 = 45 lies beyond the inner model's ids. They turn
  // up as history words as well.
  const int specials[] = {-1,
                          9,
                          12,
                          1000,
                          0x800000 | (3 << 8) | 17,
                          0x800000 | (1 << 8) | 200,
                          0x800000 | (40 << 8),
                          INT32_MIN};
  for (int i = 0; i < 20000; ++i) {
    std::vector<int> words(1 + rng() % 2);
    for (int& w : words) w = rng() % 4 == 0 ? specials[rng() % 8] : static_cast<int>(rng() % 9);
    int found = -1, expected_found = -1;
    const float expected = ReferenceCost(inner, words, &expected_found);
    ASSERT_FLOAT_EQ(reader.NGramCost(words.data(), static_cast<int>(words.size()), nullptr, &found),
                    expected)
        << words[0];
    ASSERT_EQ(found, expected_found) << words[0];
  }
}

TEST(ClassNGramModelReaderTest, NextWordsDropClassIds) {
  ClassNGramModelReader reader;
  ASSERT_GT(reader.LoadFromChunk(ChunkFromString(ModelImage())), 0);
  std::vector<int> next = {42};
  std::vector<float> costs = {-1.0f};
  std::vector<int> orders;
  int count = -1;
  const int h0[] = {0};
  // Word 3 comes back although max_results is 0, so 0 does not ask for an empty result.
  reader.LookupNGramNextWordsContinuedBackoff(h0, 1, 0, &count, &next, &costs, &orders);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(next, (std::vector<int>{42, 3}));  // appended, class ids 5 and 8 dropped
  EXPECT_EQ(costs, (std::vector<float>{-1.0f, -Level(7)}));
  EXPECT_EQ(orders, (std::vector<int>{2}));
  // Only class ids: nothing appended.
  const int h2[] = {2};
  next.clear();
  costs.clear();
  reader.LookupNGramNextWordsContinuedBackoff(h2, 1, 0, &count, &next, &costs, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(next.empty());
  // max_results applies before the class ids go.
  const int h1[] = {1};
  reader.LookupNGramNextWordsContinuedBackoff(h1, 1, 1, &count, &next, &costs, nullptr);
  EXPECT_EQ(next, (std::vector<int>{4}));
}

TEST(ClassNGramModelReaderTest, RefusesMalformedModels) {
  const std::string good = ModelImage();
  const std::string inner = InnerImage();
  struct Case {
    const char* what;
    std::string image;
    const char* message;
    // The cause the load reports: the message, and for the inner model the inner one's too.
    const char* cause;
  };
  // The full image has 24 bytes of metadata, then 12 of numbers: the cut at 10 falls inside the
  // type name, the cut at 40 after two of the nine class offsets. The bad metadata announces 9
  // bytes that do not follow.
  const Case cases[] = {
      {"cut metadata", good.substr(0, 10), "Can't read meta data string",
       "Can't read meta data string"},
      {"bad metadata", ImageWriter().AlignedLengthPrefixed("\x0a\x09").str(),
       "Can't parse meta data", "Can't parse meta data"},
      {"cut class map", good.substr(0, 40), "Load word to class map fails",
       "Load word to class map fails"},
      {"negative A", bigram_writer::ClassNGramImage("ClassBigramModel", 5, 4, {}, {}, inner),
       "Load word to class map fails", "Load word to class map fails"},
      {"A below the inner largest id",
       bigram_writer::ClassNGramImage("ClassBigramModel", 5, 4, {0, 0}, {0, 0}, inner),
       "Class map of 2 words for an inner largest word id of 8.",
       "Class map of 2 words for an inner largest word id of 8."},
      {"another inner type", ModelImage("BigramModel"),
       "Class n-gram model names the inner model type \"BigramModel\", not ClassBigramModel.",
       "Class n-gram model names the inner model type \"BigramModel\", not ClassBigramModel."},
      {"no inner type", ModelImage(""), "names the inner model type \"\"",
       "Class n-gram model names the inner model type \"\", not ClassBigramModel."},
      // The type comes from the data: its line break forges no log line.
      {"inner type with a line break", ModelImage("X\nE forged"),
       "names the inner model type \"X\\nE forged\", not ClassBigramModel.\n",
       "Class n-gram model names the inner model type \"X\\nE forged\", not ClassBigramModel."},
      {"inner model cut", good.substr(0, good.size() - 8), "Load internal lm fails",
       "Load internal lm fails: Chunk doesn't have enough data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hmm_testing::ScopedLogCapture log;
    ClassNGramModelReader reader;
    Status cause;
    EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(c.image), &cause), 0);
    EXPECT_TRUE(log.Contains(c.message)) << log.text();
    EXPECT_EQ(cause.code(), Status::kInvalidData);
    EXPECT_EQ(cause.message(), c.cause);
  }
  // Not loaded: neutral answers.
  ClassNGramModelReader empty;
  const int words[] = {0, 1};
  EXPECT_EQ(empty.NGramCost(words, 2, nullptr, nullptr), 0.0f);
  EXPECT_EQ(empty.GetWord(0), "");
  EXPECT_FALSE(empty.SupportsNextWordsLookup());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
