/*
 * Checks the composed reader on model images built in memory, comparing its scores, ids, texts,
 * next words and refusals with values known from the same specs. The fixture fills three bigram
 * specs, writes them as regions of one image and keeps specs and placeholders, so that a test can
 * load the image and work out by hand, or through a reference model, what each answer must be.
 * Most entries carry levels of their own, so a score tells which model and which entry produced
 * it. The remaining tests use small images for a model without sub-models, for unknown model
 * classes and for the history call that dies.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/composed_ngram_model_reader.h"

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
using bigram_writer::SubModel;
using image_writer::ImageWriter;
using storage_testing::ChunkFromString;

// A BigramSpec of n words, every unigram `unigram`, every back-off `backoff`.
BigramSpec Flat(int n, uint8_t unigram, uint8_t backoff) {
  // The lists start empty, so a pair scores as back-off plus unigram until a test adds a
  // successor. Ids from n on have no unigram and take the default: word 60000 scores -Level(90)
  // with 0 words found.
  BigramSpec spec;
  spec.lists.resize(n);
  spec.unigrams.assign(n, unigram);
  spec.backoffs.assign(n, backoff);
  spec.default_unigram = 90;
  return spec;
}

// Sub-model 0 owns 200 .. 202 (a typed "BigramModel" blob whose table maps "s0" .. "s2" to
// 200 + their marisa key ids), sub-model 1 owns 300 .. 302 (a bare bigram model). The base knows
// them by their placeholders; its word 10 is followed by 11 and both placeholders.
struct Fixture {
  uint32_t placeholder0 = 0, placeholder1 = 0;
  std::vector<uint32_t> key_ids;
  std::string image;
  BigramSpec base, sub0, sub1;
  // The first number is the largest word id and must match the spec's size less one: 202 for 203
  // words. The base's ids are only a stand-by here, since its size depends on the placeholders
  // that the constructor works out.
  Ids base_ids{0, 0, 1, 2}, sub0_ids{202, 0, 1, 2}, sub1_ids{302, 0, 1, 2};

  Fixture() {
    // The marisa trie numbers its keys itself, so the ids come back through key_ids and tests look
    // a word up as 200 + key_ids[i] instead of assuming input order.
    ImageWriter table;
    table.I32(202).I32(0).I32(1).I32(2).I32(-1).I32(-1).U32(1).U32(0).U64(200);
    table.Bytes(
        image_writer::MarisaTrieBlock({"s0", "s1", "s2"}, {}, 0, MARISA_LABEL_ORDER, &key_ids));
    // A sub-model is indexed by the same word ids as the base, so it needs 203 entries to reach
    // word 202. The list of word 10 gives it a pair whose history lies outside its own range,
    // which is what lets 10, 201 score as a bigram in both models.
    sub0 = Flat(203, 50, 5);
    sub0.lists[200] = {{201, 8}};
    sub0.lists[10] = {{201, 9}};
    const std::string region0 =
        ImageWriter().TypedBlob("BigramModel", bigram_writer::BigramImage(table.str(), sub0)).str();
    sub1 = Flat(303, 60, 3);
    const std::string region1 =
        bigram_writer::BigramImage(bigram_writer::TableImage({302, 0, 1, 2, -1, -1}), sub1);
    // Entry 0's placeholder and entry 1's offset are the same four bytes, so this id has to equal
    // the place where region 1 starts: the 48-byte table (16 + 16 * 2) plus region 0, rounded up
    // to 8. A region of 4744 bytes gives 4792. Changing the table or region 0 moves the id with
    // it.
    placeholder0 = static_cast<uint32_t>((48 + region0.size() + 7) / 8 * 8);
    // The last entry's placeholder lies after the table and doubles as no offset, so any id that
    // the base holds would do.
    placeholder1 = placeholder0 + 1;
    // The base must hold a unigram for both placeholders, hence a size taken from the larger one.
    base = Flat(static_cast<int>(placeholder1) + 10, 100, 10);
    // The -7 appears in the base alone, while the sub-models' tables hold -1, so a test can tell
    // whose invalid word id the reader answers.
    base_ids = Ids{static_cast<int32_t>(placeholder1) + 9, 0, 1, 2, -7};
    base.unigrams[11] = 20;
    base.unigrams[placeholder0] = 30;
    base.unigrams[placeholder1] = 31;
    // The casts keep 16 bits, so the placeholders must stay below 65536 or the pairs would name
    // other words.
    base.lists[10] = {{11, 5},
                      {static_cast<uint16_t>(placeholder0), 6},
                      {static_cast<uint16_t>(placeholder1), 7}};
    const std::string base_region = bigram_writer::BigramImage(
        bigram_writer::TableImage({static_cast<int32_t>(placeholder1) + 9, 0, 1, 2, -7, -1}), base);
    // The base and region 0 are typed blobs and region 1 is a bare bigram model, so one load goes
    // through both ways of reading a region.
    image = bigram_writer::ComposedImage(
        ImageWriter().TypedBlob("SimpleBigramModel", base_region).str(),
        {SubModel{200, 202, placeholder0, region0}, SubModel{300, 302, placeholder1, region1}});
  }
};

TEST(ComposedNGramModelWriterTest, HandDerivedBytes) {
  const std::string image =
      bigram_writer::ComposedImage("BASE", {SubModel{5, 6, 56, "S0"}, SubModel{7, 9, 99, "S1"}});
  // Offsets step by the padded sizes while the size fields hold the unpadded ones: S0 at 48, S1 at
  // 56, BASE at 64 with size 4, 72 bytes in all.
  ImageWriter expected;
  // K, base offset and size; entry 0 (offset 48, size 2, ids 5 .. 6); entry 1, whose offset is
  // entry 0's placeholder 56; the last placeholder; the regions, the base last.
  expected.U32(2).U32(64).U32(4).U32(48).U32(2).U32(5).U32(6).U32(56).U32(2).U32(7).U32(9);
  expected.U32(99).Bytes("S0").Pad8().Bytes("S1").Pad8().Bytes("BASE").Pad8();
  EXPECT_EQ(image, expected.str());
}

TEST(ComposedNGramModelReaderTest, Routing) {
  const Fixture f;
  ComposedNGramModelReader reader;
  // A load answers the number of bytes it took, here the whole image; 0 means refusal.
  ASSERT_EQ(reader.LoadFromChunk(ChunkFromString(f.image)), static_cast<int>(f.image.size()));
  ASSERT_EQ(reader.sub_model_count(), 2u);
  EXPECT_EQ(reader.ranges()[0].placeholder, f.placeholder0);
  EXPECT_EQ(reader.ranges()[1].placeholder, f.placeholder1);
  EXPECT_EQ(reader.GetName(), "i18n_input.engine.hmm.ComposedNGramModelReader");
  EXPECT_EQ(reader.GetOrder(), 2);
  EXPECT_EQ(reader.GetInvalidWordId(), -7);
  EXPECT_FALSE(reader.HasPackedHistory());
  EXPECT_EQ(reader.GetSentenceStartHistory(), 0u);
  EXPECT_TRUE(reader.SupportsNextWordsLookup());
  struct Case {
    const char* what;
    std::vector<int> words;
    float cost;
    int found;
  };
  // Within one model, back-off and unigram levels are summed before Level is applied; the scores
  // of two models are added afterwards. For 12, 301 the base has no pair, giving 10 + 31, and
  // sub-model 1 has none either, giving 3 + 60. The count of words found is the sub-model's
  // whenever one takes part.
  const Case cases[] = {
      {"outside every range: the base model", {10, 11}, -Level(5), 2},
      {"last word in sub-model 0: base of the placeholder plus the sub-model",
       {10, 201},
       -Level(6) - Level(9),
       2},
      {"history in sub-model 0: the sub-model alone", {200, 201}, -Level(8), 2},
      {"history in sub-model 0, word outside: still the sub-model", {200, 11}, -Level(5 + 50), 1},
      {"sub-model 1, base back-off", {12, 301}, -Level(10 + 31) - Level(3 + 60), 1},
      {"one word outside", {60000}, -Level(90), 0},
      {"one word of sub-model 0", {201}, -Level(30) - Level(50), 1},
  };
  for (const Case& c : cases) {
    int found = -1;
    EXPECT_FLOAT_EQ(
        reader.NGramCost(c.words.data(), static_cast<int>(c.words.size()), nullptr, &found), c.cost)
        << c.what;
    EXPECT_EQ(found, c.found) << c.what;
  }
  // Word ids and texts: the base's (no trie: all unknown), then the sub-models'.
  EXPECT_EQ(reader.GetWordId("s1"), static_cast<int>(200 + f.key_ids[1]));
  // No model knows this text, so no sub-model's id differs from the base's and the base's unknown
  // word id 2 stands.
  EXPECT_EQ(reader.GetWordId("zz"), 2);
  EXPECT_EQ(reader.GetWord(static_cast<int>(200 + f.key_ids[2])), "s2");
  EXPECT_EQ(reader.GetWord(11), "");
}

TEST(ComposedNGramModelReaderTest, AgreesWithTheRoutingRulesOverRandomIds) {
  const Fixture f;
  ComposedNGramModelReader reader;
  ASSERT_GT(reader.LoadFromChunk(ChunkFromString(f.image)), 0);
  const BigramReference base(f.base, f.base_ids), sub0(f.sub0, f.sub0_ids),
      sub1(f.sub1, f.sub1_ids);
  // The cast turns -1 into 4294967295, which lies outside both ranges, so a negative id goes to
  // the base.
  auto owner = [&](int w) -> const BigramReference* {
    const uint32_t u = static_cast<uint32_t>(w);
    if (u >= 200 && u <= 202) return &sub0;
    if (u >= 300 && u <= 302) return &sub1;
    return nullptr;
  };
  auto placeholder = [&](const BigramReference* s) {
    return static_cast<int>(s == &sub0 ? f.placeholder0 : f.placeholder1);
  };
  // A fixed seed with plain remainders instead of a distribution draws the same words on every
  // platform, so a mismatch can be repeated.
  std::mt19937 rng(21);
  // Holds both ends of each range, the ids just outside them, the placeholders themselves, and ids
  // that no model has. The draw below takes the remainder by 20, which must stay equal to the
  // number of entries.
  const int pool[] = {-1,
                      0,
                      1,
                      2,
                      10,
                      11,
                      12,
                      199,
                      200,
                      201,
                      202,
                      203,
                      299,
                      300,
                      301,
                      302,
                      303,
                      static_cast<int>(f.placeholder0),
                      static_cast<int>(f.placeholder1),
                      60000};
  for (int i = 0; i < 20000; ++i) {
    std::vector<int> words(1 + rng() % 3);
    for (int& w : words) w = pool[rng() % 20];
    int expected_found = -1;
    float expected = 0.0f;
    const BigramReference* history_owner = nullptr;
    // The earliest owned history word decides, not the nearest: 200, 300, 11 goes to sub-model 0.
    // The last word is left out because it only matters when the history has no owner.
    for (size_t k = 0; k + 1 < words.size() && history_owner == nullptr; ++k) {
      history_owner = owner(words[k]);
    }
    if (history_owner != nullptr) {
      expected = history_owner->Cost(words, &expected_found, true);
    } else if (const BigramReference* last = owner(words.back())) {
      std::vector<int> copy = words;
      copy.back() = placeholder(last);
      expected = base.Cost(copy, &expected_found, true);
      // Runs after the base's call so that its count overwrites the base's. For 10, 301 the base
      // finds the pair with the placeholder (2), but sub-model 1 has no such pair, and the
      // expected count is 1.
      expected += last->Cost(words, &expected_found, true);
    } else {
      expected = base.Cost(words, &expected_found, true);
    }
    int found = -1;
    ASSERT_FLOAT_EQ(reader.NGramCost(words.data(), static_cast<int>(words.size()), nullptr, &found),
                    expected)
        << words[0] << " " << words.back();
    ASSERT_EQ(found, expected_found);
  }
}

TEST(ComposedNGramModelReaderTest, NextWords) {
  const Fixture f;
  ComposedNGramModelReader reader;
  ASSERT_GT(reader.LoadFromChunk(ChunkFromString(f.image)), 0);
  std::vector<int> next;
  std::vector<float> costs;
  std::vector<int> orders;
  int count = -1;
  // The base's successors of 10 without the two placeholders.
  const int history[] = {3, 10};
  // A max_results of 0 does not empty the list: the base's three successors less the two
  // placeholders still give one.
  reader.LookupNGramNextWordsContinuedBackoff(history, 2, 0, &count, &next, &costs, &orders);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(next, (std::vector<int>{11}));
  EXPECT_EQ(costs, (std::vector<float>{-Level(5)}));
  EXPECT_EQ(orders, (std::vector<int>{2}));
  // A sub-model's word as history: its own lookup.
  const int sub_history[] = {200};
  reader.LookupNGramNextWordsContinuedBackoff(sub_history, 1, 0, &count, &next, &costs, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(next, (std::vector<int>{201}));
  // With no words there is nothing to continue, and the count must be written as 0 over the 1 left
  // by the call before.
  reader.LookupNGramNextWordsContinuedBackoff(sub_history, 0, 0, &count, &next, &costs, nullptr);
  EXPECT_EQ(count, 0);
}

TEST(ComposedNGramModelReaderTest, RefusalsKeepTheLoadedModel) {
  const Fixture f;
  ComposedNGramModelReader reader;
  ASSERT_GT(reader.LoadFromChunk(ChunkFromString(f.image)), 0);
  // Copies the image and overwrites one little-endian field, lowest byte first. Offset 0 is the
  // number of sub-models, 8 the base's size, 16 and 32 the sizes of sub-models 0 and 1.
  auto with_u32 = [&](size_t at, uint32_t value) {
    std::string image = f.image;
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
    return image;
  };
  struct Case {
    const char* what;
    std::string image;
    // The cause the load reports.
    std::string cause;
  };
  const std::string size = std::to_string(f.image.size());
  // The regions take 28904 (base), 4744 and 1864 bytes, which with the 48-byte table make 35560.
  // Giving sub-model 0 the size 35560 makes the sum 66328. Two cases pass 32 bits: 16 * 268435456
  // is 2^32, and 4294973648 would wrap to 6352 and seem to fit. The cut image still has room for
  // the sum, 35512 of 35552 bytes, so there it is the base's own end, 6656 + 28904 = 35560, that
  // is refused.
  const Case cases[] = {
      {"empty", "", "composed model of 0 bytes, not a multiple of 8 from 16 on"},
      {"size not a multiple of 8", f.image.substr(0, f.image.size() - 4),
       "composed model of " + std::to_string(f.image.size() - 4) +
           " bytes, not a multiple of 8 from 16 on"},
      {"table past the chunk", with_u32(0, 0x10000000),
       "Composed model table of 268435456 sub-models passes the chunk."},
      {"base region past the chunk", with_u32(8, 0xFFFFFF00),
       "Composed model regions of 4294973648 bytes pass the chunk of " + size + "."},
      {"sub-model region past the chunk", with_u32(16, static_cast<uint32_t>(f.image.size())),
       "Composed model regions of 66328 bytes pass the chunk of " + size + "."},
      // Read as a bare bigram model, as a region without a type name is.
      {"sub-model region that holds no model", with_u32(16, 8),
       "bigram model word id table does not load"},
      {"sub-model region over the base region too",
       with_u32(32, static_cast<uint32_t>(f.image.size()) - f.placeholder0),
       "Composed model regions of 64416 bytes pass the chunk of " + size + "."},
      {"cut base region", f.image.substr(0, f.image.size() - 8),
       "Composed model region at 6656 of 28904 bytes passes the chunk."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hmm_testing::ScopedLogCapture log;
    Status cause;
    EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(c.image), &cause), 0);
    EXPECT_EQ(cause.code(), Status::kInvalidData);
    EXPECT_EQ(cause.message(), c.cause);
  }
  // The same reader went through all the refusals, including the one that passes the size checks
  // and fails only while a region is being read as a model, and it must still score as the first
  // image did.
  EXPECT_EQ(reader.sub_model_count(), 2u);
  const int words[] = {10, 201};
  EXPECT_FLOAT_EQ(reader.NGramCost(words, 2, nullptr, nullptr), -Level(6) - Level(9));

  hmm_testing::ScopedLogCapture log;
  EXPECT_FALSE(reader.LoadModelFromFile("/dev/null"));
  EXPECT_TRUE(
      log.Contains("[ComposedNGramModelReader::LoadModelFromFile] Starting loading "
                   "composed ngram model."));
  EXPECT_TRUE(
      log.Contains("[ComposedNGramModelReader::LoadModelFromFile] Failed to load "
                   "composed ngram model."));
}

TEST(ComposedNGramModelReaderTest, ABareBigramBaseAndNoSubModels) {
  BigramSpec base = Flat(4, 40, 4);
  base.lists[1] = {{3, 12}};
  // With no sub-models the table is just 16 bytes and every word goes to the base.
  const std::string image = bigram_writer::ComposedImage(
      bigram_writer::BigramImage(bigram_writer::TableImage({3, 0, 1, 2, -1, -1}), base), {});
  ComposedNGramModelReader reader;
  ASSERT_EQ(reader.LoadFromChunk(ChunkFromString(image)), static_cast<int>(image.size()));
  EXPECT_EQ(reader.base_model()->GetName(), "i18n_input.engine.hmm.BigramModelReader");
  const int words[] = {1, 3};
  EXPECT_FLOAT_EQ(reader.NGramCost(words, 2, nullptr, nullptr), -Level(12));
  // No words score 0, although the pointer is valid.
  EXPECT_EQ(reader.NGramCost(words, 0, nullptr, nullptr), 0.0f);
}

// Counts the entries of priority 6, the one that ERROR lines carry in the captured log.
int ErrorLines(const hmm_testing::ScopedLogCapture& log) {
  int n = 0;
  for (const hmm_testing::LogEntry& e : log.entries()) n += e.priority == 6 ? 1 : 0;
  return n;
}

// A region naming a model class that no registration knows, as the base or as a sub-model: one
// ERROR line naming it and nothing loaded. A bare bigram region logs nothing.
TEST(ComposedNGramModelReaderTest, AnUnknownModelClassLogsOneErrorAndLoadsNothing) {
  const std::string bigram =
      bigram_writer::BigramImage(bigram_writer::TableImage({3, 0, 1, 2, -1, -1}), Flat(4, 40, 4));
  // The bytes under the unknown name are a valid bigram model, so the name alone makes the load
  // fail.
  const std::string unknown = ImageWriter().TypedBlob("NoSuchNgramModel", bigram).str();
  const std::string images[] = {
      bigram_writer::ComposedImage(unknown, {}),
      bigram_writer::ComposedImage(bigram, {SubModel{200, 202, 2, unknown}}),
  };
  for (const std::string& image : images) {
    // A new capture and a new reader for each image keep the count of one ERROR line tied to a
    // single load.
    hmm_testing::ScopedLogCapture log;
    ComposedNGramModelReader reader;
    EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(image)), 0);
    EXPECT_EQ(ErrorLines(log), 1) << log.text();
    EXPECT_TRUE(
        log.Contains("Unknown language model class in composed model region: "
                     "NoSuchNgramModel"));
  }
  // The same bigram bytes without the type name load silently, which ties the error above to the
  // name.
  hmm_testing::ScopedLogCapture log;
  ComposedNGramModelReader reader;
  EXPECT_GT(reader.LoadFromChunk(ChunkFromString(bigram_writer::ComposedImage(bigram, {}))), 0);
  EXPECT_EQ(ErrorLines(log), 0) << log.text();
}

using ComposedNGramModelReaderDeathTest = ::testing::Test;

TEST(ComposedNGramModelReaderDeathTest, HistoryFormsNeedAPackedHistory) {
  const Fixture f;
  ComposedNGramModelReader reader;
  ASSERT_GT(reader.LoadFromChunk(ChunkFromString(f.image)), 0);
  const uint64_t history = 0;
  // FindHistory answers false for every history of this model, so scoring from one ends the
  // process instead of returning a cost; callers have to ask HasPackedHistory first. The death
  // runs in a child process, and the parentheses are escaped because the message is matched as a
  // regular expression.
  EXPECT_DEATH(reader.HistoryWordCost(&history, 11, nullptr, nullptr),
               "Check failed: FindHistory\\(old_history, words.get\\(\\), &nwords\\) : "
               "history=0 not found");
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
