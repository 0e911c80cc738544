/*
 * Checks two readers of bigram scores, one over full N by N code tables and one over per-word
 * successor lists, against rules written separately from them. The kit's writers build the images,
 * and two tests first compare those writers with bytes worked out by hand, so that a reader
 * failure can be told from a writer failure. Random tables and queries come from fixed seeds,
 * which makes a failing run repeatable. The same random spec feeds both the image and the
 * reference, and one comparison routine serves the plain and the class reader. Hand-made cases
 * then cover edge scores, refused images, registration and file loading.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/bigram_model_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/array_bigram_model_reader.h"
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

// ---- Array bigram model.

TEST(ArrayBigramModelWriterTest, HandDerivedBytes) {
  // Six i32 header words and two zero words come first, then the tables with no gaps: the bigram
  // rows 1 2 and 3 255, the unigrams 4 5 and the back-offs 6 255. Swapping the last two arguments
  // would still give an image of the same size.
  const std::string image = bigram_writer::ArrayBigramImage(
      bigram_writer::TableImage({1, 0, 1, 1, -1, -1}), {{1, 2}, {3, 255}}, {4, 5}, {6, 255});
  ImageWriter expected;
  expected.I32(1).I32(0).I32(1).I32(1).I32(-1).I32(-1).U32(0).U32(0);
  expected.U8(1).U8(2).U8(3).U8(255).U8(4).U8(5).U8(6).U8(255);
  EXPECT_EQ(image, expected.str());
}

// The array model's rules over its tables, with ids above the largest replaced by the unknown.
struct ArrayReference {
  // The unknown id must itself lie in 0 to vocabulary - 1, because Index returns it without a
  // further check and Cost uses it as a subscript.
  int vocabulary, unknown;
  // Rows are history words and columns are the words that follow. Code 255 means "no entry" in
  // these rows and in both vectors below; it is not the worst score.
  std::vector<std::vector<uint8_t>> bigrams;
  std::vector<uint8_t> unigrams, backoffs;

  int Index(int w) const {
    // The unsigned compare covers both ends at once: -1 becomes 4294967295, which is not below the
    // vocabulary, so negative ids map to the unknown word just as too large ones do.
    return static_cast<uint32_t>(w) < static_cast<uint32_t>(vocabulary) ? w : unknown;
  }
  // Needs at least one word, since it reads words.back(). Longer inputs are scored by their last
  // two words alone.
  float Cost(const std::vector<int>& words, int* found) const {
    const int w = Index(words.back());
    const int u = unigrams[w];
    // A word without a unigram gets the fixed floor of -100, far below the -20 that Level gives
    // for the largest code.
    const float unigram = u == 255 ? -100.0f : -Level(u);
    if (words.size() == 1) {
      *found = u != 255 && w != unknown ? 1 : 0;
      return unigram;
    }
    const int p = Index(words[words.size() - 2]);
    // A stored bigram wins over the back-off path. It counts as two words found when both are
    // known, as one when only the history is unknown, and as none when the predicted word is
    // unknown, although the cost is the stored one in all three cases.
    if (bigrams[p][w] != 255) {
      *found = w == unknown ? 0 : p != unknown ? 2 : 1;
      return -Level(bigrams[p][w]);
    }
    *found = u != 255 && w != unknown ? 1 : 0;
    // A missing back-off adds nothing, while a missing unigram still brings its -100. With
    // back-off code 4 and unigram code 6 the result is -Level(4) - Level(6).
    return (backoffs[p] == 255 ? 0.0f : -Level(backoffs[p])) + unigram;
  }
};

TEST(ArrayBigramModelReaderTest, AgreesWithTheReferenceOverRandomIds) {
  std::mt19937 rng(5);
  ArrayReference ref;
  ref.vocabulary = 12;
  ref.unknown = 3;
  // About a quarter of the codes are forced to 255, so that absent entries turn up often in all
  // three tables; the other draws give 0 to 254 and never 255.
  auto code = [&]() { return static_cast<uint8_t>(rng() % 4 == 0 ? 255 : rng() % 255); };
  ref.bigrams.assign(12, std::vector<uint8_t>(12));
  for (auto& row : ref.bigrams) {
    for (uint8_t& c : row) c = code();
  }
  for (int i = 0; i < 12; ++i) {
    ref.unigrams.push_back(code());
    ref.backoffs.push_back(code());
  }
  ArrayBigramModelReader reader;
  // The largest id is 11, which makes 12 words, the size of the reference tables. The last value,
  // -5, replaces the usual invalid id, which is why -1 passes as valid below and -5 does not.
  const std::string image =
      bigram_writer::ArrayBigramImage(bigram_writer::TableImage(Ids{11, 0, 1, 3, -5}.Header()),
                                      ref.bigrams, ref.unigrams, ref.backoffs);
  ASSERT_EQ(reader.LoadFromChunk(ChunkFromString(image)), static_cast<int>(image.size()));
  EXPECT_EQ(reader.GetName(), "i18n_input.engine.hmm.ArrayBigramModelReader");
  EXPECT_EQ(reader.GetVocabularySize(), 12);
  EXPECT_EQ(reader.GetUnknownWordId(), 3);
  EXPECT_TRUE(reader.IsValidWordId(-1));
  EXPECT_FALSE(reader.IsValidWordId(-5));
  EXPECT_FALSE(reader.SupportsNextWordsLookup());
  EXPECT_FALSE(reader.LoadModelFromFile("/nonexistent"));
  EXPECT_EQ(reader.GetOrder(), 2);
  EXPECT_EQ(reader.GetMaxOrder(), -1);
  for (int i = 0; i < 20000; ++i) {
    std::vector<int> words(1 + rng() % 5);
    // Draws ids from -3 to 14 around the valid 0 to 11, so both ends of the range check are hit in
    // histories and in predicted words.
    for (int& w : words) w = static_cast<int>(rng() % 18) - 3;
    if (rng() % 10 == 0) words.back() = INT_MIN;
    int expected_found = -1, found = -1;
    const float expected = ref.Cost(words, &expected_found);
    uint64_t history = 77;
    ASSERT_FLOAT_EQ(
        reader.NGramCost(words.data(), static_cast<int>(words.size()), &history, &found), expected);
    ASSERT_EQ(found, expected_found);
    // The reader must leave the caller's history alone, on a hit as well as on a miss.
    ASSERT_EQ(history, 77u);
  }
}

TEST(ArrayBigramModelReaderTest, EdgeCases) {
  // Word 1 is unknown. Bigram (1, 0) is stored; (0, 1) is not, and word 0 has no back-off.
  ArrayBigramModelReader reader;
  const std::string image = bigram_writer::ArrayBigramImage(
      bigram_writer::TableImage(Ids{2, 0, 2, 1}.Header()),
      {{255, 255, 255}, {9, 255, 255}, {255, 255, 255}}, {255, 255, 6}, {255, 4, 255});
  ASSERT_GT(reader.LoadFromChunk(ChunkFromString(image)), 0);
  struct Case {
    std::vector<int> words;
    float cost;
    int found;
  };
  const Case cases[] = {
      {{1, 0}, -Level(9), 1},             // stored bigram after the unknown word
      {{0, 0}, -100.0f, 0},               // no bigram, no back-off, no unigram
      {{7, 0}, -Level(9), 1},             // 7 is above the largest id: the unknown word
      {{5, 5, 5, 1, 0}, -Level(9), 1},    // only the last two words count
      {{1, 2}, -Level(4) - Level(6), 1},  // back-off of the unknown word plus the unigram
      {{2}, -Level(6), 1},
      {{1}, -100.0f, 0},
  };
  for (const Case& c : cases) {
    int found = -1;
    // The history pointer may be null; the random test passes a real one.
    EXPECT_FLOAT_EQ(
        reader.NGramCost(c.words.data(), static_cast<int>(c.words.size()), nullptr, &found),
        c.cost);
    EXPECT_EQ(found, c.found);
  }
}

TEST(ArrayBigramModelReaderTest, RefusesMalformedModels) {
  const std::vector<std::vector<uint8_t>> bigrams = {{1, 2}, {3, 4}};
  const std::string good = bigram_writer::ArrayBigramImage(
      bigram_writer::TableImage(Ids{1, 0, 1, 1}.Header()), bigrams, {1, 2}, {3, 4});
  hmm_testing::ScopedLogCapture log;
  ArrayBigramModelReader reader;
  EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(good.substr(0, good.size() - 1))), 0);
  // Twenty bytes end inside the six-word header, which takes 24.
  EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(good.substr(0, 20))), 0);
  const std::string no_words = bigram_writer::TableImage(Ids{-1, 0, 1, 0}.Header());
  EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(no_words + "xxxx")), 0);
  // A largest id of INT_MAX means 2^31 words and tables of 2^62 + 2^32 bytes. That sum is 0 modulo
  // 2^32, so a size worked out in 32 bits would seem to fit the 64 bytes supplied.
  const std::string huge = bigram_writer::TableImage(Ids{INT_MAX, 0, 1, 0}.Header());
  EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(huge + std::string(64, '\0'))), 0);
  // The model has words 0 and 1, so these are the nearest ids outside it on either side.
  for (int unknown : {-1, 2}) {
    const std::string image = bigram_writer::ArrayBigramImage(
        bigram_writer::TableImage(Ids{1, 0, 1, unknown}.Header()), bigrams, {1, 2}, {3, 4});
    EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(image)), 0) << unknown;
  }
  EXPECT_TRUE(log.Contains("Array bigram model unknown-word id 2 is not a word."));
  EXPECT_TRUE(log.Contains("Array bigram model without words."));
}

// ---- Bigram model.

TEST(BigramModelWriterTest, HandDerivedBytes) {
  BigramSpec spec;
  // The list ends are running totals: list 0 holds one entry and ends at 1, and the empty list 1
  // also ends at 1. Ids and codes are stored apart, the u16 id 1 before its code 5. That makes 21
  // bytes, and three zeros bring the magic to offset 24.
  spec.lists = {{{1, 5}}, {}};
  spec.unigrams = {10, 20};
  spec.backoffs = {3, 4};
  spec.default_unigram = 30;
  spec.default_backoff = 40;
  ImageWriter expected;
  expected.U32(2).U32(1).U32(1).U8(30).U8(40).U8(10).U8(20).U8(3).U8(4).U16(1).U8(5);
  expected.Zeros(3).Bytes(std::string("margib\0\0", 8));
  EXPECT_EQ(bigram_writer::BigramBlock(spec), expected.str());
}

// The successor limit may exceed n, which puts words without a unigram of their own into the
// lists. Such entries are returned as next words but do not score as bigrams. Successors are made
// in ascending order, and their codes span only 0 to 7 so that ties are frequent.
BigramSpec RandomBigramSpec(int n, int max_successor, uint32_t seed) {
  std::mt19937 rng(seed);
  BigramSpec spec;
  spec.lists.resize(n);
  for (auto& list : spec.lists) {
    std::vector<uint16_t> successors;
    for (int w = 0; w < max_successor; ++w) {
      if (rng() % 4 == 0) successors.push_back(static_cast<uint16_t>(w));
    }
    for (uint16_t s : successors) list.push_back({s, static_cast<uint8_t>(rng() % 8)});
  }
  for (int i = 0; i < n; ++i) {
    spec.unigrams.push_back(static_cast<uint8_t>(rng() % 256));
    spec.backoffs.push_back(static_cast<uint8_t>(rng() % 256));
  }
  spec.default_unigram = 200;
  spec.default_backoff = 100;
  return spec;
}

void CompareBigramModel(const BigramModelReader& reader, const BigramReference& ref,
                        uint32_t seed) {
  std::mt19937 rng(seed);
  const int n = ref.n();
  // Half the draws are uniform over 0 to n + 1. The rest favour ids with rules of their own:
  // negative, unknown, sentence end, and those at or just above n, which a uniform draw would
  // seldom pair up.
  auto random_word = [&]() {
    switch (rng() % 8) {
      case 0:
        return -1;
      case 1:
        return ref.ids.unknown;
      case 2:
        return ref.ids.end;
      case 3:
        return n + static_cast<int>(rng() % 3);
      default:
        return static_cast<int>(rng() % (n + 2));
    }
  };
  for (int i = 0; i < 20000; ++i) {
    std::vector<int> words(1 + rng() % 3);
    for (int& w : words) w = random_word();
    const int nwords = static_cast<int>(words.size());
    int found = -1, expected_found = -1;
    float expected = ref.Cost(words, &expected_found, true);
    ASSERT_FLOAT_EQ(reader.NGramCost(words.data(), nwords, nullptr, &found), expected);
    ASSERT_EQ(found, expected_found);
    // Without back-off a missing pair must give cost 0 and nothing found, where the call above
    // falls back to the back-off and unigram codes.
    expected = ref.Cost(words, &expected_found, false);
    ASSERT_FLOAT_EQ(reader.NGramCostNoBackoff(words.data(), nwords, nullptr, &found), expected);
    ASSERT_EQ(found, expected_found);
    if (nwords == 2) {
      expected = ref.Backoff(words[0], words[1], &expected_found);
      ASSERT_FLOAT_EQ(reader.BigramBackoffCost(words.data(), 2, nullptr, &found), expected);
      ASSERT_EQ(found, expected_found);
    }
    const int max = static_cast<int>(rng() % 6);
    // The leftover 99 shows that a lookup with results replaces the vector's contents: the sizes
    // compared below would differ by one if it appended.
    std::vector<int> next = {99};
    std::vector<float> costs;
    std::vector<int> orders;
    int count = -1;
    reader.LookupNGramNextWordsContinuedBackoff(words.data(), nwords, max, &count, &next, &costs,
                                                &orders);
    const auto expected_next = ref.Next(words.back(), max);
    ASSERT_EQ(count, static_cast<int>(expected_next.size()));
    // With no successors the reader leaves the vector as it was, so the 99 is still there and
    // there is nothing to compare.
    if (count == 0) continue;
    ASSERT_EQ(next.size(), expected_next.size());
    for (size_t k = 0; k < next.size(); ++k) {
      ASSERT_EQ(next[k], expected_next[k].second);
      ASSERT_FLOAT_EQ(costs[k], -Level(expected_next[k].first));
      ASSERT_EQ(orders[k], 2);
    }
  }
}

TEST(BigramModelReaderTest, AgreesWithTheReferenceOverRandomIds) {
  const BigramSpec spec = RandomBigramSpec(30, 34, 11);
  // The sentence end, 35, is not below N = 30, so its unigram is taken from the start word. Start
  // 0 has one; start 31 does not, and the default code applies instead.
  for (const Ids& ids : {Ids{40, 0, 35, 2}, Ids{40, 31, 35, 2}}) {  // start below / above N
    const BigramReference ref(spec, ids);
    BigramModelReader reader;
    const std::string image =
        bigram_writer::BigramImage(bigram_writer::TableImage(ids.Header()), spec);
    ASSERT_EQ(reader.LoadFromChunk(ChunkFromString(image)), static_cast<int>(image.size()));
    EXPECT_EQ(reader.word_count(), 30u);
    CompareBigramModel(reader, ref, static_cast<uint32_t>(ids.start));
    // The class reader over an 8-word table of the same ids.
    std::vector<int32_t> header = ids.Header();
    // Two more header words, the class ids 36 and 39, lie above every stored word, so the scores
    // must match the same reference.
    header.push_back(36);
    header.push_back(39);
    ClassBigramModelReader class_reader;
    const std::string class_image =
        bigram_writer::BigramImage(bigram_writer::TableImage(header), spec);
    ASSERT_EQ(class_reader.LoadFromChunk(ChunkFromString(class_image)),
              static_cast<int>(class_image.size()));
    CompareBigramModel(class_reader, ref, static_cast<uint32_t>(ids.start) + 1);
  }
}

TEST(BigramModelReaderTest, EdgeCases) {
  BigramSpec spec;
  // Word 2 is unknown; word 0 follows 1 and 2; 3 follows 0 with code 0.
  spec.lists = {{{3, 0}}, {{0, 7}, {2, 8}}, {{0, 9}}, {}};
  spec.unigrams = {10, 11, 12, 13};
  spec.backoffs = {1, 2, 3, 4};
  spec.default_unigram = 50;
  spec.default_backoff = 60;
  const Ids ids{9, 3, 8, 2};  // sentence end 8 is not below N = 4: scored as the start's unigram
  BigramModelReader reader;
  ASSERT_GT(reader.LoadFromChunk(ChunkFromString(
                bigram_writer::BigramImage(bigram_writer::TableImage(ids.Header()), spec))),
            0);
  struct Case {
    std::vector<int> words;
    float cost;
    int found;
  };
  // Back-off and unigram codes are added before scoring. For {2, 0} the stored code 9 is passed
  // over, and back-off 3 plus unigram 10 gives code 13; one word is found because the history is
  // below N.
  const Case cases[] = {
      {{1, 0}, -Level(7), 2},
      {{0, 3}, -Level(0), 2},        // a stored code 0 is still a bigram here
      {{2, 0}, -Level(3 + 10), 1},   // stored, but after the unknown word
      {{1, 2}, -Level(2 + 12), 1},   // stored, but of the unknown word
      {{6, 0}, -Level(60 + 10), 0},  // history at or above N
      {{1, 8}, -Level(2 + 13), 1},   // sentence end: the start's unigram
      {{1, 7}, -Level(2 + 50), 1},   // any other word at or above N: the default
      {{0, 1, 2}, 0.0f, 0},          // three words
      {{-4}, -Level(50), 0},
      {{3}, -Level(13), 1},
  };
  for (const Case& c : cases) {
    int found = -1;
    EXPECT_FLOAT_EQ(
        reader.NGramCost(c.words.data(), static_cast<int>(c.words.size()), nullptr, &found), c.cost)
        << c.words[0];
    EXPECT_EQ(found, c.found) << c.words[0];
  }
  int found = -1;
  const int pair[] = {1, 3};
  // Cost 0 alone does not prove a miss, since a stored code 0 scores -0.0, which compares equal.
  // The found count tells them apart: 0 here, 2 for {0, 3} above.
  EXPECT_EQ(reader.BigramCost(pair, 2, nullptr, &found), 0.0f);
  EXPECT_EQ(found, 0);
  found = 5;
  // A word outside the table gets the default score and leaves the count untouched, so callers
  // must set it beforehand.
  EXPECT_FLOAT_EQ(reader.UnigramCost(9, &found), -Level(50));
  EXPECT_EQ(found, 5);

  // Whole lists with max_results 0; equal codes by the smaller id; nothing for the unknown word.
  BigramSpec ties;
  // Codes 4, 3, 3, 1 for words 1 to 4 sort to 4, 2, 3, 1. Words 2 to 4 are not below N = 2 and are
  // listed all the same.
  ties.lists = {{{1, 4}, {2, 3}, {3, 3}, {4, 1}}, {}};
  ties.unigrams = ties.backoffs = {0, 0};
  BigramModelReader tie_reader;
  ASSERT_GT(tie_reader.LoadFromChunk(ChunkFromString(bigram_writer::BigramImage(
                bigram_writer::TableImage(Ids{5, 0, 1, 1}.Header()), ties))),
            0);
  std::vector<int> next;
  std::vector<float> costs;
  int count = 0;
  const int h[] = {0};
  tie_reader.LookupNGramNextWordsContinuedBackoff(h, 1, 0, &count, &next, &costs, nullptr);
  EXPECT_EQ(next, (std::vector<int>{4, 2, 3, 1}));
  const int unknown[] = {1};
  next = {7};
  tie_reader.LookupNGramNextWordsContinuedBackoff(unknown, 1, 0, &count, &next, &costs, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(next, (std::vector<int>{7}));
}

TEST(BigramModelReaderTest, RefusesMalformedBlocks) {
  const std::string table = bigram_writer::TableImage(Ids{5, 0, 1, 2}.Header());
  BigramSpec spec;
  spec.lists = {{{1, 5}}, {{0, 6}}};
  spec.unigrams = spec.backoffs = {1, 2};
  // The 24 bytes are N (4), two list ends (8), two default codes (2), unigrams and back-offs (4),
  // two u16 ids (4) and two codes (2), with no padding needed. Offsets 0, 4 and 8 are therefore N,
  // the end of list 0 and the end of list 1.
  const std::string block = bigram_writer::BigramBlock(spec);  // 24 bytes, then the magic
  auto with_u32 = [&](size_t at, uint32_t value) {
    std::string b = block;
    // Stores the value with its lowest byte first, the byte order of the image.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
    return table + b;
  };
  struct Case {
    const char* what;
    std::string image;
    const char* message;
  };
  // An end of 3 for list 0 stands before the unchanged end of 2 for list 1, so the error names
  // list 1. An end of 0xFFFFFFFF reads as -1, below the start of list 0.
  const Case cases[] = {
      {"negative N", with_u32(0, 0xFFFFFFFF), "Bigram model with a negative word count."},
      {"huge N", with_u32(0, 0x7FFFFFFF), ""},
      {"decreasing ends", with_u32(4, 3), "successor list 1 ends before it starts"},
      {"negative end", with_u32(4, 0xFFFFFFFF), "successor list 0 ends before it starts"},
      {"lists past the block", with_u32(8, 100), ""},
      {"no magic", table + block.substr(0, 24), "Chunk doesn't have enough data: "},
      {"wrong magic", table + block.substr(0, 24) + std::string("bigram") + std::string(2, '\0'),
       "Unexpected bigram model magic string."},
      {"short block", table + "\1", ""},
      {"cut table", table.substr(0, 20), ""},
  };
  for (const Case& c : cases) {
    // A fresh capture and reader for each case keep an earlier message from satisfying a later
    // check.
    hmm_testing::ScopedLogCapture log;
    BigramModelReader reader;
    EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(c.image)), 0) << c.what;
    EXPECT_TRUE(log.Contains(c.message)) << c.what << ": " << log.text();
  }
  // No words at all: M is 0 and the magic follows the 6 bytes of N and the default codes.
  BigramModelReader empty;
  const std::string image =
      table + ImageWriter().U32(0).U8(1).U8(2).Pad8().str() + "margib" + std::string(2, '\0');
  ASSERT_EQ(empty.LoadFromChunk(ChunkFromString(image)), static_cast<int>(image.size()));
  const int words[] = {0, 1};
  int found = -1;
  // With N = 0 both words are outside the tables, and so is the start word that would lend the
  // sentence end its unigram. Default back-off 2 and default unigram 1 remain.
  EXPECT_FLOAT_EQ(empty.NGramCost(words, 2, nullptr, &found), -Level(2 + 1));
  EXPECT_EQ(found, 0);
}

TEST(BigramModelReaderTest, ClassReaderRegistryAndFile) {
  typedef Registerer<LanguageModelReaderBase> Registry;
  for (const char* alias : {"BigramModel", "SimpleBigramModel", "ClassBigramModel"}) {
    std::unique_ptr<LanguageModelReaderBase> reader(Registry::CreateByAlias(alias));
    EXPECT_EQ(reader->GetName(), "i18n_input.engine.hmm.BigramModelReader") << alias;
  }
  std::unique_ptr<LanguageModelReaderBase> array(Registry::CreateByAlias("ArrayBigramModel"));
  EXPECT_EQ(array->GetName(), "i18n_input.engine.hmm.ArrayBigramModelReader");

  BigramSpec spec;
  spec.lists = {{{1, 5}}, {}};
  spec.unigrams = spec.backoffs = {1, 2};
  const std::string image =
      bigram_writer::BigramImage(bigram_writer::TableImage({7, 0, 1, 2, -1, -1, 5, 7}), spec);
  ClassBigramModelReader class_reader;
  ASSERT_EQ(class_reader.LoadFromChunk(ChunkFromString(image)), static_cast<int>(image.size()));
  // The last two header words, 5 and 7, bound the class ids, and a class name ends in the distance
  // from the first: 5 + 2 is 7, and id 6 has suffix 1.
  EXPECT_EQ(class_reader.GetWordId("!!!CLSTR_-0-2"), 7);
  EXPECT_EQ(class_reader.GetWord(6), "!!!CLSTR_-0-1");
  // The plain reader reads a 6-word header: the class words become the bigram block.
  BigramModelReader plain;
  EXPECT_EQ(plain.LoadFromChunk(ChunkFromString(image)), 0);

  storage_testing::ScopedTempDir dir;
  storage_testing::WriteFile(dir.File("bigram"), image);
  // Loads into a reader that already holds a model, so this covers reloading as well.
  EXPECT_TRUE(class_reader.LoadModelFromFile(dir.File("bigram")));
  EXPECT_FALSE(class_reader.LoadModelFromFile(dir.File("none")));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
