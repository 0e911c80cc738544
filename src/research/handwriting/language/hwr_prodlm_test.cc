/*
 * Checks the trie and HwrProdLM against a second, plain implementation of the lookup rules that
 * works from the n-gram costs directly. Most comparisons run both over the same symbols, each with
 * its own history, and demand bit-equal costs, so the oracle has to do its float arithmetic in a
 * matching order. The trie tests load models from strings in memory, while the HwrProdLM tests go
 * through temporary files and descriptors. Damaged models, bad ranges, repeated maps and
 * concurrent readers are covered as well.
 */
#include "research/handwriting/language/hwr_prodlm.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/storage/coding.h"
#include "research/handwriting/language/char_lm_test_util.h"
#include "research/handwriting/language/trie.h"
#include "research/handwriting/language/trie_writer.h"
#include "research/handwriting/proto/trie_file.h"
#include "testing/fifo_testing.h"
#include "testing/golden_files.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using History = std::deque<std::string>;

// Looks up as the model should, from the costs themselves: the deepest n-gram of the history
// (newest string last) whose every shorter suffix is known and that has a cost, quantized by
// its depth's scale, plus ln 2.5 per history string beyond it.
class CostOracle {
 public:
  // Depth is the length of the longest n-gram. Every depth, the root at 0 included, gets its own
  // scale.
  explicit CostOracle(const CharLmCosts& costs) : costs_(costs) {
    for (const auto& entry : costs) {
      depth_ = std::max(depth_, entry.first.size());
    }
    std::vector<double> max_cost(depth_ + 1, 0);
    for (const auto& entry : costs) {
      max_cost[entry.first.size()] = std::max(max_cost[entry.first.size()], entry.second);
    }
    // The largest cost of a depth becomes step 254: a maximum of 2.54 gives a scale of 0.01. The
    // division is done in double and narrowed once, since a different rounding would show in the
    // bit comparisons. A depth without costs gets scale 0.
    for (double m : max_cost) scales_.push_back(static_cast<float>(m / 254.0));
    // Prefix paths (reversed n-grams) that exist as nodes.
    for (const auto& entry : costs) {
      // For (x, y, a) this adds (a), (y, a) and (x, y, a), so a node may exist without a cost of
      // its own. The root is left out and Lookup lets k = 0 pass.
      for (size_t k = 1; k <= entry.first.size(); ++k) {
        nodes_.insert(std::vector<std::string>(entry.first.end() - k, entry.first.end()));
      }
    }
  }

  // Appends the symbol, drops the oldest strings beyond the depth, then tries suffixes from the
  // empty one up. The last suffix with a cost wins, and the history is cut down to it for the next
  // call.
  float Lookup(const std::string& symbol, History* history) const {
    history->push_back(symbol);
    while (history->size() > depth_) history->pop_front();
    const size_t b = history->size();
    int best = -1;
    float cost = 0;
    for (size_t k = 0; k <= b; ++k) {
      const std::vector<std::string> gram(history->end() - k, history->end());
      // A missing node ends the walk, because longer suffixes are reached through it. A node that
      // merely has no cost is skipped below and the walk goes on.
      if (k > 0 && nodes_.count(gram) == 0) break;
      const auto it = costs_.find(gram);
      if (it == costs_.end()) continue;
      const float scale = scales_[k];
      // The test on scale avoids dividing by 0 when all costs of a depth are 0.
      const double v = scale > 0 ? std::min(254.0, std::round(it->second / scale)) : 0.0;
      // With b = 3 strings and a match of k = 1, two strings lie beyond the match and add 2 *
      // 0.916291. A deeper match overwrites this cost; it does not add to it.
      cost = static_cast<float>(v) * scale + static_cast<float>(b - k) * 0.916291f;
      best = static_cast<int>(k);
    }
    // Not even the root had a cost. The history keeps the new symbol here, unlike after a match at
    // the root, which empties it.
    if (best < 0) return 20.292482f + static_cast<float>(b) * 0.916291f;
    while (history->size() > static_cast<size_t>(best)) history->pop_front();
    return cost;
  }

 private:
  // Held by reference: the map must outlive the oracle.
  const CharLmCosts& costs_;
  size_t depth_ = 0;
  std::vector<float> scales_;
  // Keys run from oldest to newest string, as in the cost map.
  std::set<std::vector<std::string>> nodes_;
};

// Comparing bits allows no tolerance and tells 0.0 from -0.0, which == would not.
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// A file holding `prefix` bytes, then the model, then `suffix` bytes.
class TempFile {
 public:
  // The bytes are written as given; callers add any padding themselves. mkstemp replaces the X's
  // in place, so the path is copied after the call.
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/hwr_prodlm_test_XXXXXX";
    fd_ = mkstemp(name);
    path_ = name;
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~TempFile() {
    close(fd_);
    unlink(path_.c_str());
  }
  // Stays open for the life of the object, so tests can pass it to MapLM repeatedly.
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The trie reads its model in place, so `bytes` has to stay alive and unchanged for as long as the
// trie is looked up.
bool LoadTrie(const std::string& bytes, HwrTrie* trie, std::string* error) {
  return trie->DeserializeSuccinct(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   error);
}

// Names the weights as Init looks them up: "lm1" scales label costs and "lm1_end" the end cost.
RecognizerSpec SpecWithWeights(float lm1, float lm1_end, const std::string& path) {
  RecognizerSpec spec;
  spec.set_lm_path(path);
  auto* weights = spec.mutable_decoder_weights();
  auto* w1 = weights->add_weight();
  w1->set_name("lm1");
  w1->set_weight(lm1);
  auto* w2 = weights->add_weight();
  w2->set_name("lm1_end");
  w2->set_weight(lm1_end);
  return spec;
}

// Returns void because the ASSERT macros return from the function on failure. The seed fixes the
// random choices, so a failing history number can be reproduced.
void ExpectSameAsOracle(const std::vector<std::string>& corpus, int order, int histories,
                        uint32_t seed) {
  const CharLmCosts costs = CountCharLm(corpus, order);
  std::string bytes, error;
  ASSERT_TRUE(WriteCharLmFile(costs, &bytes, &error)) << error;
  HwrTrie trie;
  hmm_testing::ScopedLogCapture log;
  ASSERT_TRUE(LoadTrie(bytes, &trie, &error)) << error;
  const CostOracle oracle(costs);
  // Symbols: the corpus's own, plus ones the model does not know.
  std::vector<std::string> symbols = {"<S>", "</S>", "\x01", "unknown"};
  for (const auto& entry : costs) {
    if (entry.first.size() == 1) symbols.push_back(entry.first[0]);
  }
  std::mt19937 rng(seed);
  size_t deepest = 0;
  for (int h = 0; h < histories; ++h) {
    History mine, theirs;
    // Half the histories follow a corpus line from "<S>" (deep matches), half are random.
    std::vector<std::string> steps;
    // An empty corpus line still gives the two steps "<S>" and "</S>".
    if (h % 2 == 0) {
      const std::string& line = corpus[rng() % corpus.size()];
      steps.push_back("<S>");
      for (size_t i = 0; i < line.size();) {
        // Bytes of the form 10xxxxxx continue a character, so "\xc3\xa9t" splits into "\xc3\xa9"
        // and "t".
        size_t n = 1;
        while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80) ++n;
        steps.push_back(line.substr(i, n));
        i += n;
      }
      steps.push_back("</S>");
    } else {
      const int length = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < length; ++i) steps.push_back(symbols[rng() % symbols.size()]);
    }
    for (size_t i = 0; i < steps.size(); ++i) {
      float cost = -1;
      trie.Lookup(steps[i], &mine, &cost);
      const float expected = oracle.Lookup(steps[i], &theirs);
      // Checked after every step, since the history feeds the next lookup: the first difference is
      // reported where it arises.
      ASSERT_EQ(FloatBits(cost), FloatBits(expected)) << "history " << h << " step " << i;
      ASSERT_EQ(mine, theirs);
    }
    if (h % 2 == 0) deepest = std::max(deepest, mine.size());
  }
  // Guards against a vacuous run: at least one corpus-following history must end with a non-empty
  // context.
  EXPECT_GE(deepest, 1u);
}

TEST(HwTrieTest, LookupsEqualTheCountsOracle) { ExpectSameAsOracle(ToyCorpus(), 4, 10000, 1); }

TEST(HwTrieTest, LookupsEqualTheCountsOracleOnWamerican) {
  std::ifstream in("/usr/share/dict/american-english");
  std::vector<std::string> words;
  // Every eighth word keeps the sanitized run short.
  size_t n = 0;
  for (std::string w; std::getline(in, w);) {
    if (n++ % 8 == 0) words.push_back(w);
  }
  // A missing word list reads as no lines at all and fails here, before the corpus is used.
  ASSERT_GT(words.size(), 10000u);
  ExpectSameAsOracle(words, 4, 10000, 2);
}

TEST(HwTrieTest, LogsItsShapeOnce) {
  HwrTrie trie;
  std::string error;
  hmm_testing::ScopedLogCapture log;
  // The model string is a temporary that ends with this statement. That is enough here, as the
  // trie is not looked up afterwards.
  ASSERT_TRUE(LoadTrie(ToyModelFile(), &trie, &error)) << error;
  EXPECT_EQ(log.entries().size(), 1u);
  // 15 distinct strings: a b c d space é t 日 本 <S> </S>.
  EXPECT_TRUE(log.Contains("Deserialized Succinct Trie: Depth=4 vocab_.size()=11")) << log.text();
}

// The cases of the model's lookup rules over a hand-made model.
TEST(HwTrieTest, LookupRules) {
  // Keys list the oldest string first, and the empty key is the root. Each depth's largest cost
  // becomes value 254, so 10.0, 2.54, 3.0 and 5.08 all quantize to 254 at depths 0 to 3.
  CharLmCosts costs;
  costs[{}] = 10.0;
  costs[{"a"}] = 2.54;            // scale 0.01: value 254
  costs[{"b"}] = 1.27;            // value 127
  costs[{"x", "y", "a"}] = 5.08;  // inner node (y, a) has no cost
  costs[{"q", "b"}] = 3.0;
  std::string bytes, error;
  ASSERT_TRUE(WriteCharLmFile(costs, &bytes, &error)) << error;
  HwrTrie trie;
  hmm_testing::ScopedLogCapture log;
  ASSERT_TRUE(LoadTrie(bytes, &trie, &error)) << error;
  EXPECT_EQ(trie.depth(), 3);
  // Computed in double and then narrowed, as the oracle does, to meet the bit comparison below.
  const float s1 = static_cast<float>(2.54 / 254), s2 = static_cast<float>(3.0 / 254),
              s3 = static_cast<float>(5.08 / 254), s0 = static_cast<float>(10.0 / 254);
  struct Case {
    const char* name;
    History before;
    std::string symbol;
    float cost;
    History after;
  };
  const float bo = 0.916291f;
  // In "bigram" the history becomes (a, q, b); (q, b) matches and one string is left over, hence 1
  // * bo. In the trimmed case (y, a) is a node without a cost and (z, y, a) is no node, so the
  // match falls back to (a) with two strings left over. The last case cuts six strings to three
  // before matching.
  const Case cases[] = {
      {"unigram", {}, "a", 254.0f * s1, {"a"}},
      {"unknown string: root, empty history", {"a", "b"}, "zz", 254.0f * s0 + 3.0f * bo, {}},
      {"known string, no deeper match", {"a"}, "b", 127.0f * s1 + 1.0f * bo, {"b"}},
      {"bigram", {"a", "q"}, "b", 254.0f * s2 + 1.0f * bo, {"q", "b"}},
      {"inner node without value is walked through", {"x", "y"}, "a", 254.0f * s3, {"x", "y", "a"}},
      {"trimmed to the deepest valued node", {"z", "y"}, "a", 254.0f * s1 + 2.0f * bo, {"a"}},
      {"history at the depth loses its oldest",
       {"x", "y", "a", "x", "y"},
       "a",
       254.0f * s3,
       {"x", "y", "a"}},
  };
  for (const Case& c : cases) {
    History history = c.before;
    float cost = -1;
    trie.Lookup(c.symbol, &history, &cost);
    EXPECT_EQ(FloatBits(cost), FloatBits(c.cost)) << c.name << ": " << cost << " vs " << c.cost;
    EXPECT_EQ(history, c.after) << c.name;
  }

  // Without any valued node (no root cost): 20.292482 + b * ln 2.5, history as appended.
  CharLmCosts rootless = {{{"a", "b"}, 1.0}};
  // This reuses `bytes`, so the first trie must not be looked up from here on.
  ASSERT_TRUE(WriteCharLmFile(rootless, &bytes, &error)) << error;
  HwrTrie bare;
  ASSERT_TRUE(LoadTrie(bytes, &bare, &error)) << error;
  History history = {"q"};
  float cost = -1;
  bare.Lookup("zz", &history, &cost);
  EXPECT_EQ(FloatBits(cost), FloatBits(20.292482f + 2.0f * bo));
  // The depth is 2, so both strings fit and none is dropped.
  EXPECT_EQ(history, History({"q", "zz"}));
}

// Ids of 256 strings fit one byte (0 to 255); one more string needs two-byte labels. Both widths
// must give the oracle's costs.
TEST(HwTrieTest, VocabularyOf256AndOf257) {
  for (int n : {256, 257}) {
    CharLmCosts costs;
    costs[{}] = 5.0;
    // Costs rise with i, so a lookup that lands on the wrong string is likely to show as a wrong
    // cost. The first string costs 0, which is still a cost.
    for (int i = 0; i < n; ++i) costs[{"s" + std::to_string(1000 + i)}] = 0.01 * i;
    std::string bytes, error;
    ASSERT_TRUE(WriteCharLmFile(costs, &bytes, &error)) << error;
    TrieHeader header;
    ASSERT_TRUE(ReadTrieHeader(bytes.data(), bytes.size(), &header, &error));
    EXPECT_EQ(header.label_width, n == 256 ? 1 : 2);
    HwrTrie trie;
    hmm_testing::ScopedLogCapture log;
    ASSERT_TRUE(LoadTrie(bytes, &trie, &error)) << error;
    const CostOracle oracle(costs);
    // Steps of 17 reach i = 255, the last of the 256 strings.
    for (int i = 0; i < n; i += 17) {
      History a, b;
      float cost = -1;
      trie.Lookup("s" + std::to_string(1000 + i), &a, &cost);
      EXPECT_EQ(FloatBits(cost), FloatBits(oracle.Lookup("s" + std::to_string(1000 + i), &b)));
    }
  }
}

TEST(HwTrieTest, DamagedFilesAreRefusedOrAnsweredInBounds) {
  const std::string good = ToyModelFile();
  TrieHeader header;
  std::string error;
  ASSERT_TRUE(ReadTrieHeader(good.data(), good.size(), &header, &error));
  hmm_testing::ScopedLogCapture log;
  // Loads an image and, if it is accepted, runs lookups on it. Returns whether it was accepted; a
  // refusal has to give a reason.
  auto exercise = [](const std::string& image) {
    // A block of exactly the image's size lets a sanitizer catch a read past the end.
    const std::vector<uint8_t> copy(image.begin(), image.end());
    HwrTrie trie;
    std::string why;
    if (!trie.DeserializeSuccinct(copy.data(), copy.size(), &why)) {
      EXPECT_FALSE(why.empty());
      return false;
    }
    History history;
    float cost;
    // The repeated "a" carries a growing context into the lookups, so they go below the first
    // level where the image allows it.
    for (const char* s : {"<S>", "a", "b", "c", "</S>", "a", "a", "a", "a"}) {
      trie.Lookup(s, &history, &cost);
      EXPECT_TRUE(std::isfinite(cost));
    }
    return true;
  };
  ASSERT_TRUE(exercise(good));
  // Every proper prefix must be refused, the empty one included.
  for (size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(exercise(good.substr(0, size))) << size;
  }
  // Every header word of the bit vector, flipped.
  for (int word = 0; word < 10; ++word) {
    std::string image = good;
    char* at = &image[header.bit_vector_offset + 4 * word];
    // Inverts all 32 bits of one word at a time. The result of exercise is ignored, since either
    // outcome is allowed as long as its own checks hold.
    i18n_input::engine::EncodeFixed32(at, ~i18n_input::engine::DecodeFixed32(at));
    exercise(image);
  }
  // Random damage to the bits, blocks and labels (child ids).
  std::mt19937 rng(4);
  // Up to four bytes change per round, from the bit vector to the end of the file; the header
  // before it stays intact.
  for (int round = 0; round < 500; ++round) {
    std::string image = good;
    for (int i = 0; i < 4; ++i) {
      const size_t at =
          header.bit_vector_offset + rng() % (image.size() - header.bit_vector_offset);
      image[at] = static_cast<char>(rng());
    }
    exercise(image);
  }
}

// A trie that has loaded nothing costs the bare constant without any ln 2.5 terms and empties the
// history. A loaded model without valued nodes adds those terms and keeps the history.
TEST(HwTrieTest, InMemoryFormCostsTheRoot) {
  HwrTrie trie;
  History history = {"a"};
  float cost = -1;
  trie.Lookup("b", &history, &cost);
  EXPECT_EQ(FloatBits(cost), FloatBits(20.292482f));
  EXPECT_TRUE(history.empty());
}

// Pins the exact bytes of the toy model, so a change to the corpus, the counting or the writer's
// format shows here.
TEST(HwCharLmTest, GoldenToyModel) {
  hmm_testing::ExpectGoldenDigests("handwriting_lm", {{"toy_char_lm", ToyModelFile()}});
}

// The stored seed has to be regenerated whenever the toy model's bytes change.
TEST(HwCharLmTest, FuzzSeedIsTheToyModel) {
  std::ifstream in(std::string(HMM_SOURCE_DIR) +
                       "/src/research/handwriting/language/char_lm_fuzzer_corpus/toy_order4",
                   std::ios::binary);
  const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seed, ToyModelFile());
}

class HwCharLmModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    costs_ = CountCharLm(ToyCorpus(), 4);
    std::string error;
    ASSERT_TRUE(WriteCharLmFile(costs_, &model_, &error)) << error;
  }

  // The model at `offset` of a file padded after it too.
  std::string FileWithModelAt(size_t offset) const {
    // The padding on both sides makes the file larger than the model, so a wrong offset or length
    // reads bytes that are not the model's.
    return std::string(offset, 'x') + model_ + std::string(100, 'y');
  }

  // Kept for the whole test because the oracles refer to it.
  CharLmCosts costs_;
  std::string model_;
};

TEST_F(HwCharLmModelTest, InitOpensThePathAndWeighsCosts) {
  TempFile file(model_);
  HwrProdLM lm;
  hmm_testing::ScopedLogCapture log;
  // The two weights differ, so swapping them would change the costs.
  ASSERT_TRUE(lm.Init(SpecWithWeights(0.5f, 2.0f, file.path())));
  EXPECT_TRUE(
      log.Contains("mmap-ing file for HwrProdLM with size " + std::to_string(model_.size())));
  EXPECT_TRUE(log.Contains("Initialized HwrProdLM; lm1_weight_=0.5 lm1_end_weight_=2"));
  const CostOracle oracle(costs_);
  History history, expected;
  lm.Start(&history);
  // `expected` follows the oracle through the whole test, so each model call needs its oracle call
  // in the same order.
  oracle.Lookup("<S>", &expected);
  EXPECT_EQ(history, expected);
  float cost = -1;
  lm.LabelCost("a", &history, &cost);
  EXPECT_EQ(FloatBits(cost), FloatBits(oracle.Lookup("a", &expected) * 0.5f));
  // Two one-byte characters: split, summed, then weighed.
  lm.LabelCost("bc", &history, &cost);
  // Two statements, because the operands of + have no fixed order of evaluation and each lookup
  // changes the history.
  const float b = oracle.Lookup("b", &expected);
  const float c = oracle.Lookup("c", &expected);
  EXPECT_EQ(FloatBits(cost), FloatBits((b + c) * 0.5f));
  // A two-byte character (lead 0xC3) is one lookup.
  lm.LabelCost("\xc3\xa9", &history, &cost);
  EXPECT_EQ(FloatBits(cost), FloatBits(oracle.Lookup("\xc3\xa9", &expected) * 0.5f));
  // The empty label: 0, history unchanged.
  const History before = history;
  lm.LabelCost("", &history, &cost);
  EXPECT_EQ(cost, 0.0f);
  EXPECT_EQ(history, before);
  EXPECT_EQ(FloatBits(lm.EndCost(&history)), FloatBits(oracle.Lookup("</S>", &expected) * 2.0f));
  EXPECT_EQ(history, expected);
}

TEST_F(HwCharLmModelTest, ZeroLabelWeightKeepsEndCosts) {
  TempFile file(model_);
  HwrProdLM lm;
  hmm_testing::ScopedLogCapture log;
  ASSERT_TRUE(lm.Init(SpecWithWeights(0.0f, 1.0f, file.path())));
  History history;
  lm.Start(&history);
  float cost = -1;
  // The label costs 0 after weighing, but its characters still enter the history that EndCost
  // reads.
  lm.LabelCost("ab", &history, &cost);
  EXPECT_EQ(cost, 0.0f);
  EXPECT_GT(lm.EndCost(&history), 0.0f);
}

TEST_F(HwCharLmModelTest, InvalidMultiCharacterLabelIsSplitByLeadBytes) {
  TempFile file(model_);
  HwrProdLM lm;
  hmm_testing::ScopedLogCapture log;
  ASSERT_TRUE(lm.Init(SpecWithWeights(1.0f, 1.0f, file.path())));
  // Drops the lines logged by Init, so that the count below covers the label alone.
  log.Clear();
  History history, expected;
  const CostOracle oracle(costs_);
  float cost = -1;
  // "a", then a lead byte announcing 3 with only 2 bytes left.
  lm.LabelCost(std::string("a\xe6\x97", 3), &history, &cost);
  const float a = oracle.Lookup("a", &expected);
  const float rest = oracle.Lookup(std::string("\xe6\x97", 2), &expected);
  EXPECT_EQ(FloatBits(cost), FloatBits(a + rest));
  EXPECT_EQ(log.entries().size(), 1u);
  EXPECT_TRUE(log.Contains("Invalid UTF-8 label of 3 bytes")) << log.text();
}

TEST_F(HwCharLmModelTest, MapsARangeAtAnUnalignedOffset) {
  // With 4096-byte pages the model begins 3 bytes into the second page, so MapLM has to round the
  // offset down and step forward again.
  TempFile file(FileWithModelAt(4099));
  HwrProdLM lm;
  hmm_testing::ScopedLogCapture log;
  // Init succeeds with no model loaded; the weights are already in place when MapLM is called.
  ASSERT_TRUE(lm.Init(SpecWithWeights(1.0f, 1.0f, "BUNDLED")));
  EXPECT_TRUE(log.Contains("hwr_prodlm is going to be initialized later from a bundle"));
  EXPECT_FALSE(lm.has_model());
  ASSERT_TRUE(lm.MapLM(file.fd(), 4099, static_cast<int64_t>(model_.size())));
  const CostOracle oracle(costs_);
  std::mt19937 rng(3);
  // "z" does not occur in the toy corpus, so the run also passes through unknown strings.
  const std::vector<std::string> symbols = {"a", "b", "c", "d", " ", "\xe6\x97\xa5", "z"};
  History history, expected;
  lm.Start(&history);
  oracle.Lookup("<S>", &expected);
  for (int i = 0; i < 200; ++i) {
    const std::string& s = symbols[rng() % symbols.size()];
    float cost = -1;
    lm.LabelCost(s, &history, &cost);
    ASSERT_EQ(FloatBits(cost), FloatBits(oracle.Lookup(s, &expected)));
  }
  // A second map, of the same range or of another model, or an Open, is refused; the first
  // model stays and the history goes on over it.
  TempFile other(FileWithModelAt(10));
  const int64_t size = static_cast<int64_t>(model_.size());
  const struct {
    int fd;
    int64_t offset;
  } again[] = {{file.fd(), 4099}, {other.fd(), 10}, {other.fd(), -1}};
  // The offset -1 gets the same message as the valid ranges, which shows that the check for an
  // existing map comes before the range check.
  for (const auto& a : again) {
    log.Clear();
    EXPECT_FALSE(lm.MapLM(a.fd, a.offset, size)) << a.offset;
    EXPECT_EQ(log.entries().size(), 1u) << log.text();
    EXPECT_TRUE(log.Contains("Mapped LM twice? The first language model stays.")) << log.text();
    EXPECT_TRUE(lm.has_model());
  }
  // The file itself opens; the refusal comes from MapLM.
  EXPECT_FALSE(lm.Open(other.path()));
  for (int i = 0; i < 50; ++i) {
    const std::string& s = symbols[rng() % symbols.size()];
    float cost = -1;
    lm.LabelCost(s, &history, &cost);
    ASSERT_EQ(FloatBits(cost), FloatBits(oracle.Lookup(s, &expected)));
  }
}

TEST_F(HwCharLmModelTest, RefusedRangesAndFilesLeaveNoModel) {
  TempFile file(FileWithModelAt(10));
  // The whole file: 10 bytes before the model and 100 after it.
  const int64_t size = static_cast<int64_t>(model_.size()) + 110;
  struct Case {
    int64_t offset, length;
    const char* error;
  };
  // The first four ranges fail before mapping: a negative offset, a zero length, an end 10 bytes
  // past the file, and a start at its very end. The last two lie inside the file and fail in the
  // trie: one begins with padding, the other lacks the model's last byte.
  const Case cases[] = {
      {-1, 10, "Invalid language model range"},
      {10, 0, "Invalid language model range"},
      {10, size, "Invalid language model range"},
      {size, 1, "Invalid language model range"},
      {0, static_cast<int64_t>(model_.size()), "Invalid character language model"},  // 'x' bytes
      {10, static_cast<int64_t>(model_.size()) - 1, "Invalid character language model"},
  };
  // A fresh object for each case, since the successful map at the end of the loop would block the
  // next one.
  for (const Case& c : cases) {
    HwrProdLM lm;
    hmm_testing::ScopedLogCapture log;
    EXPECT_FALSE(lm.MapLM(file.fd(), c.offset, c.length)) << c.offset << " " << c.length;
    EXPECT_FALSE(lm.has_model());
    EXPECT_EQ(log.entries().size(), 1u) << log.text();
    EXPECT_TRUE(log.Contains(c.error)) << log.text();
    // No model: costs 0, history unchanged.
    History history = {"a"};
    // A cost of -1 beforehand proves that LabelCost writes the 0 itself.
    float cost = -1;
    lm.Start(&history);
    lm.LabelCost("b", &history, &cost);
    EXPECT_EQ(cost, 0.0f);
    EXPECT_EQ(lm.EndCost(&history), 0.0f);
    EXPECT_EQ(history, History({"a"}));
    // A refused mapping is not a mapping: the right range maps afterwards.
    EXPECT_TRUE(lm.MapLM(file.fd(), 10, static_cast<int64_t>(model_.size())));
  }
  HwrProdLM lm;
  hmm_testing::ScopedLogCapture log;
  EXPECT_FALSE(lm.Open("/nonexistent/dir/model.lm"));
  EXPECT_TRUE(log.Contains("Error opening /nonexistent/dir/model.lm"));
  EXPECT_FALSE(lm.has_model());
}

// A FIFO in place of the model is refused at once, without waiting for a writer.
TEST_F(HwCharLmModelTest, AFifoIsRefusedWithoutWaiting) {
  // Used here for its unique path, from which the FIFO's name is made.
  TempFile file(model_);
  hmm_testing::ScopedFifo fifo(file.path() + ".fifo");
  ASSERT_TRUE(fifo.made());
  HwrProdLM lm;
  hmm_testing::ScopedLogCapture log;
  // Starts as true, so the check below also fails if the call was not made.
  bool opened = true;
  EXPECT_TRUE(fifo.RunsWithoutAPeer([&] { opened = lm.Open(fifo.path()); }));
  EXPECT_FALSE(opened);
  EXPECT_FALSE(lm.has_model());
  EXPECT_TRUE(log.Contains("Error opening " + fifo.path() + ": not a regular file")) << log.text();
}

TEST_F(HwCharLmModelTest, EightThreadsShareOneModel) {
  TempFile file(model_);
  HwrProdLM lm;
  hmm_testing::ScopedLogCapture log;
  ASSERT_TRUE(lm.Init(SpecWithWeights(1.0f, 1.0f, file.path())));
  const std::vector<std::string> symbols = {"a", "b", "c", "d", " ", "\xc3\xa9", "t", "x"};
  // Shares the model and the symbol list, both read only. The generator, the histories and the
  // output vector belong to one run, so the seed alone decides the 300 * 7 costs.
  auto run = [&](uint32_t seed, std::vector<float>* costs) {
    std::mt19937 rng(seed);
    for (int h = 0; h < 300; ++h) {
      History history;
      lm.Start(&history);
      for (int i = 0; i < 6; ++i) {
        float cost = 0;
        lm.LabelCost(symbols[rng() % symbols.size()], &history, &cost);
        costs->push_back(cost);
      }
      costs->push_back(lm.EndCost(&history));
    }
  };
  // Sized up front, so the pointers to the elements stay valid while the threads fill them.
  std::vector<std::vector<float>> alone(8), together(8);
  for (uint32_t t = 0; t < 8; ++t) run(t, &alone[t]);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 8; ++t) threads.emplace_back(run, t, &together[t]);
  for (std::thread& thread : threads) thread.join();
  // Exact equality: sharing the model between threads must not change a single cost.
  EXPECT_EQ(alone, together);
}

}  // namespace
}  // namespace research_handwriting
