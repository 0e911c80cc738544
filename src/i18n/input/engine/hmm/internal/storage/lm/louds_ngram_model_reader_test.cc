/*
 * Tests three LOUDS n-gram model readers, for 8-bit, 16-bit and 32-bit word labels, against images
 * that are built in memory by the kit's writers. A ModelSpec goes through WriteModel to a string,
 * and Load or LoadFromChunk turns that string into a reader, whose costs and history nodes are
 * then checked. For small models the expected values are worked out by hand from FiveNodeSpec; for
 * larger ones they come from BackoffScorer, which computes the same costs from plain word lists.
 * The refusal tests instead split the five-node image into Parts, cut or replace one, and expect a
 * result of 0 with a matching log message.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_testing.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "kit/writers/louds_ngram_model_writer.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using image_writer::ImageWriter;
using louds_testing::CodeLevel;
using louds_writer::Labels;
using louds_writer::ModelSpec;
using louds_writer::NGram;
using storage_testing::ChunkFromString;

// Scores and back-offs are 8-bit codes, so arguments must lie in 0 to 255: the casts would
// silently wrap 256 to 0. The back-off defaults to 0, which suits n-grams of the highest order, as
// no word is ever scored after them.
NGram G(std::vector<int> words, int score, int backoff = 0) {
  NGram g;
  g.words = std::move(words);
  g.score_code = static_cast<uint8_t>(score);
  g.backoff_code = static_cast<uint8_t>(backoff);
  return g;
}

// Two words and two bigrams: nodes 0 root, 1 "a", 2 "b", 3 "a b", 4 "b a". Order 2.
ModelSpec FiveNodeSpec() {
  ModelSpec spec;
  spec.order = 2;
  spec.vocabulary = {"a", "b"};
  // Word ids are indexes into the vocabulary. "b" is both the sentence end and the unknown word,
  // so tests that turn on the unknown-word penalty see it on every "b".
  spec.sentence_start = 0;
  spec.sentence_end = 1;
  spec.unknown = 1;
  spec.ngrams = {G({0}, 10, 3), G({1}, 20, 4), G({0, 1}, 5), G({1, 0}, 7)};
  return spec;
}

// Pins the image byte for byte, so that a mistake shared by writer and reader can't go unnoticed.
// Each table has one entry per node in node order, with the root first, and is zero-padded to a
// multiple of 8 bytes: 5 entries take 3 bytes of padding.
TEST(LoudsNgramModelWriterTest, FiveNodeModelMatchesHandDerivedBytes) {
  const ModelSpec spec = FiveNodeSpec();
  ImageWriter expected;
  // Metadata: order 2 (08 02), max_history_node 2 (10 02), padded to 8.
  expected.U32(4).U8(0x08).U8(0x02).U8(0x10).U8(0x02);
  expected.U64(5).U8(0).U8(10).U8(20).U8(5).U8(7).Zeros(3);  // n-gram codes
  expected.U64(5).U8(0).U8(3).U8(4).U8(0).U8(0).Zeros(3);    // back-off codes
  expected.U64(5).U8(0).U8(0).U8(1).U8(1).U8(0).Zeros(3);    // labels
  // LOUDS bits: 10 110 10 10 0 0.
  expected.Bytes(image_writer::BitVectorImage(
      {true, false, true, true, false, true, false, true, false, false, false}));
  // Back-off nodes 0 0 0 2 1 in 2 bits each: bits 7 and 8 set.
  expected.U32(5).U32(2).U32(0x180).Zeros(4);
  // Word-id table: header, has_trie 1, mode 1, offset 0, the libmarisa trie, the mapping.
  expected.I32(1).I32(0).I32(1).I32(1).I32(-1).I32(-1).U32(1).U32(1).U64(0);
  // The marisa trie numbers its keys in its own order, so the mapping from key id to word id is
  // filled from the ids it reports instead of assuming that "a" is key 0.
  std::vector<uint32_t> key_ids;
  expected.Bytes(image_writer::MarisaTrieBlock({"a", "b"}, {}, 0, MARISA_LABEL_ORDER, &key_ids));
  std::vector<uint32_t> mapping(2);
  mapping[key_ids[0]] = 0;
  mapping[key_ids[1]] = 1;
  // Two entries of 1 bit each, with entry 0 in the lowest bit: a mapping of {0, 1} packs to 2, and
  // {1, 0} to 1.
  expected.U32(2).U32(1).U32(mapping[0] | mapping[1] << 1).Zeros(4);
  EXPECT_EQ(louds_writer::WriteModel(spec, Labels::k8), expected.str());
}

// Loads an image that must be valid. LoadFromChunk returns the number of bytes it used, so
// comparing it with the image size also shows that no trailing bytes were left over. The caller
// owns the reader.
template <class Reader>
std::unique_ptr<Reader> Load(const std::string& image) {
  std::unique_ptr<Reader> reader(new Reader());
  EXPECT_EQ(reader->LoadFromChunk(ChunkFromString(image)), static_cast<int>(image.size()));
  return reader;
}

// Looks up children by hand-derived node numbers. A missing child must give -1 and not the next
// node in sequence, since children of different parents sit side by side in the label table.
TEST(LoudsTrieTest, FindChild) {
  const std::unique_ptr<Louds8NgramModelReader> reader =
      Load<Louds8NgramModelReader>(louds_writer::WriteModel(FiveNodeSpec(), Labels::k8));
  const auto& trie = *reader->louds_trie();
  EXPECT_EQ(trie.node_count(), 5u);
  EXPECT_EQ(trie.root_child_count(), 2u);
  struct Case {
    int node;
    int label;
    int child;
  };
  const Case cases[] = {
      {0, 0, 1},  {0, 1, 2},   {0, 2, -1},        // root: word w is node w + 1; past the last label
      {1, 1, 3},  {1, 0, -1},                     // below the first label
      {2, 0, 4},  {2, 1, -1},                     //
      {3, 0, -1}, {3, 1, -1},                     // leaves
      {4, 0, -1}, {4, 1, -1},                     // the last node
      {5, 0, -1}, {-1, 0, -1}, {INT_MAX, 0, -1},  // outside the tree
  };
  for (const Case& c : cases) {
    // The label is narrowed to the 8 bits that this reader's trie stores; the labels in the table
    // are all small enough to keep their value.
    EXPECT_EQ(trie.FindChild(c.node, static_cast<uint8_t>(c.label)), c.child)
        << c.node << " " << c.label;
  }
}

// The back-off scorer the reader must agree with: for each suffix of the context, longest
// first, the stored n-gram of the suffix and the word, else the suffix's back-off.
class BackoffScorer {
 public:
  // Keeps a reference to the spec and pointers into its ngrams, so the spec must outlive the
  // scorer and its ngrams must not be changed or moved meanwhile.
  explicit BackoffScorer(const ModelSpec& spec)
      : spec_(spec), layout_(louds_writer::MakeLayout(spec)) {
    for (const NGram& g : spec.ngrams) ngrams_[g.words] = &g;
  }

  // Scores `word` after the context words; the new context in *context.
  float Cost(std::vector<int>* context, int word) const {
    const int max_id = static_cast<int>(spec_.vocabulary.size()) - 1;
    const bool known = word >= 0 && word <= max_id;
    double score = 0;
    // The bound is inclusive so that the last round has an empty suffix, which looks up the word's
    // unigram. With FiveNodeSpec, context {1} and word 1: {1, 1} is not stored, so the back-off
    // code 4 of {1} is charged, then {1} is found and its code 20 is charged.
    for (size_t start = 0; start <= context->size(); ++start) {
      std::vector<int> suffix(context->begin() + start, context->end());
      if (known) {
        suffix.push_back(word);
        auto it = ngrams_.find(suffix);
        suffix.pop_back();
        if (it != ngrams_.end()) {
          score -= CodeLevel(it->second->score_code);
          break;
        }
      }
      // A suffix that is not stored adds nothing, which equals a back-off of 0. The empty suffix
      // is left out because the root has no back-off to charge.
      auto it = ngrams_.find(suffix);
      if (!suffix.empty() && it != ngrams_.end()) score -= CodeLevel(it->second->backoff_code);
    }
    // An id outside the vocabulary has matched nothing, so by now every stored suffix of the
    // context has been charged. Clearing the context makes the next word start from the root, as
    // the reader does by returning history 0.
    if (!known) {
      context->clear();
      return static_cast<float>(score - 50.0);
    }
    // Applies only to the id that stands for unknown words, which is itself in the vocabulary and
    // has a score; ids outside it took the branch above. The penalty is added as it is, so a
    // negative one such as -14 makes the cost lower.
    if (spec_.use_unknown_word_penalty && word == spec_.unknown) {
      score += spec_.unknown_word_penalty;
    }
    // Keeps at most order - 1 words, dropping the oldest. In an order-2 model {0} followed by 1
    // becomes {1}, never the full bigram, which matches a reader whose history backs off from "a
    // b" to "b".
    context->push_back(word);
    while (static_cast<int>(context->size()) > spec_.order - 1) context->erase(context->begin());
    return static_cast<float>(score);
  }

  // The node of the longest stored suffix of the context.
  uint64_t Node(const std::vector<int>& context) const {
    // Tries the longest suffix first, so the first hit is the answer. If none is stored the result
    // is 0, the root, which is also the history for an empty context.
    for (size_t start = 0; start < context.size(); ++start) {
      auto it = layout_.node_of.find(std::vector<int>(context.begin() + start, context.end()));
      if (it != layout_.node_of.end()) return it->second;
    }
    return 0;
  }

 private:
  const ModelSpec& spec_;
  louds_writer::Layout layout_;
  std::map<std::vector<int>, const NGram*> ngrams_;
};

// An order-3 model over `vocabulary` words with random bigrams and trigrams (prefix-closed).
ModelSpec RandomSpec(int vocabulary, int bigrams, int trigrams, uint32_t seed) {
  // The fixed seed makes a failure repeatable with the same build. The counts must be reachable,
  // at most vocabulary squared for bigrams and bigrams times vocabulary for trigrams, or the loops
  // that redraw duplicates would not end; trigrams also need at least one bigram to extend.
  std::mt19937 rng(seed);
  ModelSpec spec;
  spec.order = 3;
  for (int w = 0; w < vocabulary; ++w) spec.vocabulary.push_back("w" + std::to_string(w));
  spec.use_unknown_word_penalty = true;
  std::uniform_int_distribution<int> word(0, vocabulary - 1), code(0, 255);
  std::map<std::vector<int>, NGram> grams;
  for (int w = 0; w < vocabulary; ++w) grams[{w}] = G({w}, code(rng), code(rng));
  std::vector<std::vector<int>> pairs;
  while (static_cast<int>(pairs.size()) < bigrams) {
    std::vector<int> b = {word(rng), word(rng)};
    if (grams.count(b) != 0) continue;
    grams[b] = G(b, code(rng), code(rng));
    pairs.push_back(b);
  }
  for (int added = 0; added < trigrams;) {
    // Extending a stored bigram keeps the set prefix-closed, which the trie needs: the node of a
    // trigram hangs below the node of its first two words. The last two words of a trigram need
    // not be stored, so back-off links that skip a level occur too.
    std::vector<int> t = pairs[rng() % pairs.size()];
    t.push_back(word(rng));
    if (grams.count(t) != 0) continue;
    grams[t] = G(t, code(rng));
    ++added;
  }
  // The map yields the n-grams in lexicographic order of their words, so {0, 5} comes before {1},
  // not grouped by length.
  for (auto& g : grams) spec.ngrams.push_back(g.second);
  return spec;
}

// Random words: known ones, the unknown-word id, -1, ids above the largest (some equal to a
// known id in their low 8 or 16 bits) and INT_MAX.
int RandomWord(std::mt19937* rng, int vocabulary) {
  switch ((*rng)() % 10) {
    case 0:
      return -1;
    case 1:
      return vocabulary + static_cast<int>((*rng)() % 3);
    case 2:
      // With 40 words this gives 256 to 295, whose low 8 bits are 0 to 39. A reader that cut the
      // id to its label width before checking the range would find a real child. In a vocabulary
      // of more than 256 words some of these ids are ordinary known words.
      return 256 + static_cast<int>((*rng)() % vocabulary);
    case 3:
      return 65536 + static_cast<int>((*rng)() % vocabulary);
    case 4:
      return (*rng)() % 2 ? INT_MAX : 2;
    default:
      return static_cast<int>((*rng)() % vocabulary);
  }
}

// Walks random word sequences through the reader and a BackoffScorer side by side, comparing cost
// and history node after each word, then checks NGramCost on the same words. The Reader type must
// fit the label width given in labels, or Load fails.
template <class Reader>
void CompareWithScorer(const ModelSpec& spec, Labels labels, int sequences, uint32_t seed) {
  SCOPED_TRACE(static_cast<int>(labels));
  const std::unique_ptr<Reader> reader = Load<Reader>(louds_writer::WriteModel(spec, labels));
  const BackoffScorer scorer(spec);
  const int vocabulary = static_cast<int>(spec.vocabulary.size());
  ASSERT_EQ(reader->GetMaxWordId(), vocabulary - 1);
  std::mt19937 rng(seed);
  int mismatches = 0;
  // The limit of 10 mismatches keeps one defect from flooding the log. It is tested between
  // sequences, so the sequence that reaches it still runs to its end.
  for (int s = 0; s < sequences && mismatches < 10; ++s) {
    const bool from_start = rng() % 2 == 0;
    std::vector<int> context;
    if (from_start) context.push_back(spec.sentence_start);
    // The reader's state is one node number and the scorer's is a word list; Node translates the
    // list so that both can be compared. History 0 is the root, with no context.
    uint64_t history = from_start ? reader->GetSentenceStartHistory() : 0;
    ASSERT_EQ(history, scorer.Node(context));
    std::vector<int> words;
    const int length = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < length; ++i) {
      const int word = RandomWord(&rng, vocabulary);
      words.push_back(word);
      const float expected = scorer.Cost(&context, word);
      // The same variable is passed as old and new history, so this also checks that the reader
      // takes the old value before it writes the new one.
      const float cost = reader->HistoryWordCost(&history, word, &history, nullptr);
      if (std::fabs(cost - expected) > 1e-5 || history != scorer.Node(context)) {
        ADD_FAILURE() << "sequence " << s << " word " << i << " (" << word << "): " << cost
                      << " vs " << expected << ", history " << history << " vs "
                      << scorer.Node(context);
        ++mismatches;
      }
    }
    // NGramCost of the words: the last one after at most two before it.
    std::vector<int> ngram_context(words.end() - std::min<int>(length, 3), words.end() - 1);
    // One word gives an empty context; eight give the sixth and seventh. The context may hold ids
    // such as -1. A RandomSpec model stores no n-gram with them, so suffixes that reach over such
    // an id add no back-off.
    uint64_t ngram_history = 0;
    // Cost also advances ngram_context past the last word, so this call must come before the
    // history check, which expects the node after that word.
    const float expected = scorer.Cost(&ngram_context, words.back());
    const float cost = reader->NGramCost(words.data(), length, &ngram_history, nullptr);
    if (std::fabs(cost - expected) > 1e-5 || ngram_history != scorer.Node(ngram_context)) {
      ADD_FAILURE() << "NGramCost of sequence " << s << ": " << cost << " vs " << expected;
      ++mismatches;
    }
  }
}

TEST(LoudsNgramModelReaderTest, AgreesWithABackoffScorerOnARandomModel) {
  // The model has 380 n-grams, so with the root its node numbers go up to 380 and don't fit in 8
  // bits, although the 40 word labels do. One spec serves all three readers, each with its own
  // random sequences.
  const ModelSpec spec = RandomSpec(40, 180, 160, 7);
  CompareWithScorer<Louds8NgramModelReader>(spec, Labels::k8, 10000, 1);
  CompareWithScorer<Louds16NgramModelReader>(spec, Labels::k16, 10000, 2);
  CompareWithScorer<CompactLoudsNgramModelReader>(spec, Labels::k32, 10000, 3);
}

// Every double has a code: steps of 20/255 from 0 down, clamped, and the lowest for NaN (the
// essay's count-0 n-grams reach the quantizer as the log of a negative or 0/0 probability).
TEST(LoudsNgramModelReaderTest, EveryScoreQuantizes) {
  // Codes round to the nearest step: -10 is 127.5 steps of 20/255 and gives 128. Positive scores
  // clamp to code 0 and those below -20 to 255.
  const struct {
    double score;
    int code;
  } cases[] = {{0.0, 0},
               {3.0, 0},
               {-20.0 / 255, 1},
               {-10.0, 128},
               {-20.0, 255},
               {-1e300, 255},
               {-std::numeric_limits<double>::infinity(), 255},
               {std::numeric_limits<double>::infinity(), 0},
               {std::numeric_limits<double>::quiet_NaN(), 255},
               {std::log(-1.0), 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(louds_writer::QuantizeScore(c.score), c.code) << c.score;
  }
}

TEST(LoudsNgramModelReaderTest, AgreesWithABackoffScorerOnTheEssayModel) {
  ModelSpec spec;
  // The test depends on a data file installed on the machine. If the spec can't be built the test
  // fails here instead of being skipped.
  ASSERT_TRUE(louds_writer::BuildEssaySpec("/usr/share/rime-data/essay.txt", 65000, &spec))
      << "rime-essay is installed by scripts/install-deps";
  CompareWithScorer<Louds16NgramModelReader>(spec, Labels::k16, 10000, 4);
}

TEST(LoudsNgramModelReaderTest, EdgeCases) {
  ModelSpec spec = FiveNodeSpec();
  spec.sentence_start = 7;  // beyond the vocabulary
  spec.use_unknown_word_penalty = true;
  const std::unique_ptr<Louds8NgramModelReader> reader =
      Load<Louds8NgramModelReader>(louds_writer::WriteModel(spec, Labels::k8));
  EXPECT_EQ(reader->GetName(), "Louds8NgramModel");
  // Word 7 has no node in a two-word model, so the start history falls back to the root instead of
  // pointing outside the tree.
  EXPECT_EQ(reader->GetSentenceStartHistory(), 0u);
  EXPECT_EQ(reader->GetVocabularySize(), 2);
  EXPECT_EQ(reader->GetWordId("b"), 1);
  // A text that is not in the vocabulary gets the unknown word's id, here the same 1 as "b", so
  // the id alone can't tell the two apart.
  EXPECT_EQ(reader->GetWordId("zz"), 1);
  EXPECT_EQ(reader->GetWord(0), "");  // mode 1: no texts
  EXPECT_TRUE(reader->HasPackedHistory());
  EXPECT_FALSE(reader->SupportsNextWordsLookup());
  EXPECT_TRUE(reader->IsValidWordId(0));
  EXPECT_FALSE(reader->IsValidWordId(-1));

  // The next three costs form a chain: each call starts from the history the one before it left,
  // so their order matters.
  uint64_t history = 0;
  // A known word from the null history; "b" is also the unknown word: the -14 penalty.
  EXPECT_FLOAT_EQ(reader->HistoryWordCost(&history, 0, &history, nullptr), -CodeLevel(10));
  EXPECT_EQ(history, 1u);
  // "a b" is stored: node 3 is above max_history_node 2, so the history backs off to "b".
  EXPECT_FLOAT_EQ(reader->HistoryWordCost(&history, 1, &history, nullptr), -CodeLevel(5) - 14.0f);
  EXPECT_EQ(history, 2u);
  // "b b" is not: the back-off of "b", then the unigram.
  EXPECT_FLOAT_EQ(reader->HistoryWordCost(&history, 1, &history, nullptr),
                  -CodeLevel(4) - CodeLevel(20) - 14.0f);
  // Out of the vocabulary (256 would match label 0 in 8 bits): back-offs so far minus 50.
  for (int word : {-1, 2, 256, 512, INT_MIN}) {
    // Set again in each round, because the call resets it to 0. From there the back-off code 3 of
    // "a" would no longer be charged and the cost would be only -50.
    history = 1;
    EXPECT_FLOAT_EQ(reader->HistoryWordCost(&history, word, &history, nullptr),
                    -CodeLevel(3) - 50.0f)
        << word;
    EXPECT_EQ(history, 0u);
  }
  // Five words in an order-2 model: only the fourth is context.
  const int words[] = {1, 1, 1, 0, 1};
  // The last word "b" after "a" is the stored bigram with code 5, plus the penalty as "b" is the
  // unknown word. The result is the cost of the last word alone, not a sum over the five.
  EXPECT_FLOAT_EQ(reader->NGramCost(words, 5, nullptr, nullptr), -CodeLevel(5) - 14.0f);
  EXPECT_EQ(reader->NGramCost(words, 0, nullptr, nullptr), 0.0f);

  // Must exist before the calls below, since their messages are checked only after all of them
  // have run.
  hmm_testing::ScopedLogCapture log;
  int ids[4];
  int n = 0;
  EXPECT_FALSE(reader->FindHistory(&history, ids, &n));
  EXPECT_EQ(reader->GetHistoryFromNGram(ids, 0), 0u);
  reader->SetMaxOrder(1);
  std::vector<int> next;
  std::vector<float> costs;
  reader->LookupNGramNextWordsContinuedBackoff(words, 1, 5, &n, &next, &costs, nullptr);
  EXPECT_EQ(reader->HistoryToString(&history), "[*UNKNOWN HISTORY 0x0*]");
  for (const char* text :
       {"FindHistory is not implemented.", "GetHistoryFromNGram is not implemented.",
        "SetMaxOrder is not implemented.",
        "LookupNGramNextWordsContinuedBackoff is not implemented."}) {
    EXPECT_TRUE(log.Contains(text)) << text;
  }
  EXPECT_EQ(reader->GetOrder(), 2);
  // Still 2 after SetMaxOrder(1) above, so that call only logs and leaves the order alone.
  EXPECT_EQ(reader->GetMaxOrder(), 2);
  const int one[] = {0};
  // With both flags false the cost of the one-word sentence is just the unigram of "a".
  EXPECT_FLOAT_EQ(reader->SentenceCost(one, 1, false, false), -CodeLevel(10));
}

TEST(LoudsNgramModelReaderTest, HistoryLimitIsComparedSigned) {
  ModelSpec spec = FiveNodeSpec();
  spec.max_history_node = 0;  // every node backs off
  const std::unique_ptr<Louds8NgramModelReader> reader =
      Load<Louds8NgramModelReader>(louds_writer::WriteModel(spec, Labels::k8));
  uint64_t history = 0;
  // "b" leads to node 2, which is above the limit of 0, so the history follows its back-off link
  // to the root. With the limit of 2 in EdgeCases the same node is kept as history.
  reader->HistoryWordCost(&history, 1, &history, nullptr);
  EXPECT_EQ(history, 0u);
}

TEST(LoudsNgramModelReaderTest, NotLoaded) {
  Louds16NgramModelReader reader;
  EXPECT_EQ(reader.GetMaxWordId(), -1);
  EXPECT_EQ(reader.GetSentenceStartWordId(), -1);
  EXPECT_EQ(reader.GetReservedWordId(), -1);
  EXPECT_EQ(reader.GetVocabularySize(), 0);
  EXPECT_EQ(reader.GetWordId("a"), -1);
  // Starts at a nonzero value so that the reset to 0 can be seen. With a largest word id of -1
  // every word is out of the vocabulary, and the cost is -50 with no back-offs.
  uint64_t history = 5;
  EXPECT_FLOAT_EQ(reader.HistoryWordCost(&history, 0, &history, nullptr), -50.0f);
  EXPECT_EQ(history, 0u);
  const int words[] = {0, 1};
  EXPECT_FLOAT_EQ(reader.NGramCost(words, 2, nullptr, nullptr), -50.0f);
}

TEST(LoudsNgramModelReaderTest, CreatorsRegistryAndFile) {
  const std::string image = louds_writer::WriteModel(FiveNodeSpec(), Labels::k16);
  int consumed = 0;
  // The creator hands over a raw pointer that the caller owns, and reports through its second
  // argument how many bytes the model took.
  std::unique_ptr<LanguageModelReaderBase> reader(
      CreateLouds16NgramModel(ChunkFromString(image), &consumed));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(consumed, static_cast<int>(image.size()));
  EXPECT_EQ(reader->GetName(), "Louds16NgramModel");
  hmm_testing::ScopedLogCapture log;
  // In the layout derived in the writer test, 40 bytes hold the metadata (8) and the two code
  // tables (16 each), so the image ends just where the labels should start.
  EXPECT_EQ(CreateLouds8NgramModel(ChunkFromString(image.substr(0, 40)), &consumed), nullptr);
  // A 16-bit model read as an 8-bit one: twice as many labels as nodes.
  EXPECT_EQ(CreateLouds8NgramModel(ChunkFromString(image), &consumed), nullptr);
  EXPECT_TRUE(log.Contains("LOUDS trie has 10 labels for 5 nodes.")) << log.text();

  typedef Registerer<LanguageModelReaderBase> Registry;
  for (const char* alias : {"Louds8NgramModel", "Louds16NgramModel", "CompactLoudsNgramModel"}) {
    std::unique_ptr<LanguageModelReaderBase> created(Registry::CreateByAlias(alias));
    // The alias is the same string as GetName returns; ResolveAlias gives the class name, which
    // ends in Reader.
    EXPECT_EQ(created->GetName(), alias);
  }
  EXPECT_EQ(Registry::ResolveAlias("CompactLoudsNgramModel"), "CompactLoudsNgramModelReader");

  const storage_testing::ScopedTempDir temp_dir;
  ASSERT_FALSE(temp_dir.path().empty());
  const std::string path = temp_dir.File("louds16.model");
  storage_testing::WriteFile(path, image);
  Louds16NgramModelReader from_file;
  EXPECT_TRUE(from_file.LoadModelFromFile(path));
  EXPECT_EQ(from_file.GetMaxWordId(), 1);
  EXPECT_FALSE(from_file.LoadModelFromFile(path + ".missing"));
}

// The image of the five-node model with one part replaced.
struct Parts {
  // Declared in the order the parts have in the image. Join must keep this order, since the reader
  // takes them one after another.
  std::string metadata, ngram_scores, backoff_scores, labels, bits, backoff_nodes, word_ids;
  std::string Join() const {
    return metadata + ngram_scores + backoff_scores + labels + bits + backoff_nodes + word_ids;
  }
};

Parts FiveNodeParts() {
  const ModelSpec spec = FiveNodeSpec();
  Parts p;
  p.metadata = ImageWriter().AlignedLengthPrefixed(louds_writer::MetadataBytes(spec, 2)).str();
  // The explicit length 5 is needed because the data starts with a zero byte, at which a plain C
  // string would end. The bytes are the codes 0, 10, 20, 5 and 7 of nodes 0 to 4.
  p.ngram_scores = ImageWriter().SizedChunk(std::string("\0\x0a\x14\x05\x07", 5)).str();
  p.backoff_scores = ImageWriter().SizedChunk(std::string("\0\x03\x04\0\0", 5)).str();
  p.labels = louds_writer::LabelImage({0, 0, 1, 1, 0}, Labels::k8);
  p.bits = image_writer::BitVectorImage(
      {true, false, true, true, false, true, false, true, false, false, false});
  // "a b" (node 3) backs off to "b" (node 2) and "b a" (node 4) to "a" (node 1); the others go to
  // the root.
  p.backoff_nodes = image_writer::FlatVector32Image({0, 0, 0, 2, 1});
  p.word_ids = louds_writer::WordIdTableImage(spec);
  // Ties the parts to the real writer: if the format changes, this fails first, before the tests
  // that alter a part give misleading results.
  EXPECT_EQ(p.Join(), louds_writer::WriteModel(spec, Labels::k8));
  return p;
}

TEST(LoudsNgramModelReaderTest, EveryCutImageIsRefusedWithItsMessage) {
  const Parts parts = FiveNodeParts();
  const std::string image = parts.Join();
  // Parts in image order, each with the message for an image that ends inside it. Labels and bits
  // are counted together because they share one message.
  const std::vector<std::pair<size_t, const char*>> bounds = {
      {parts.metadata.size(), "Can't read meta data string"},
      {parts.ngram_scores.size(), "Failed to read ngram score chunk."},
      {parts.backoff_scores.size(), "Failed to read backoff score chunk."},
      {parts.labels.size() + parts.bits.size(), "Failed to read louds trie."},
      {parts.backoff_nodes.size(), "Failed to read backoff node table."},
      {parts.word_ids.size(), "Failed to read word id table."},
  };
  size_t start = 0;
  for (const auto& bound : bounds) {
    // Starts at the part's first byte, where the part is missing altogether, and stops one byte
    // short of its end. The 16 bytes of n-gram scores start at 8: cuts 8 to 16 must give their
    // message, while 17 to 23 may give a later one, but all must return 0.
    for (size_t cut = start; cut < start + bound.first; ++cut) {
      hmm_testing::ScopedLogCapture log;
      Louds8NgramModelReader reader;
      EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(image.substr(0, cut))), 0) << cut;
      // Cuts inside a part's trailing padding may fail at the next part instead.
      EXPECT_TRUE(log.Contains(bound.second) || cut + 8 > start + bound.first)
          << cut << ": " << log.text();
    }
    start += bound.first;
  }
}

TEST(LoudsNgramModelReaderTest, MalformedModelsAreRefused) {
  const Parts good = FiveNodeParts();
  struct Case {
    const char* what;
    Parts parts;
    const char* message;
  };
  std::vector<Case> cases;
  // Adds a case that differs from the good image in one part, so a refusal can only come from that
  // change. Parts may change length, as each states its own size.
  auto with = [&](const char* what, const char* message, auto change) {
    Parts p = good;
    change(&p);
    cases.push_back({what, p, message});
  };
  // The byte 08 announces the order field, but its value is missing.
  with("metadata that does not parse", "Can't parse meta data",
       [](Parts* p) { p->metadata = ImageWriter().AlignedLengthPrefixed("\x08").str(); });
  with("short n-gram scores", "LOUDS model tables are shorter than its 5 nodes.",
       [](Parts* p) { p->ngram_scores = ImageWriter().SizedChunk(std::string(4, '\1')).str(); });
  with("short back-off scores", "LOUDS model tables are shorter",
       [](Parts* p) { p->backoff_scores = ImageWriter().SizedChunk(std::string(4, '\1')).str(); });
  with("short labels", "LOUDS trie has 4 labels for 5 nodes.", [](Parts* p) {
    p->labels = louds_writer::LabelImage({0, 0, 1, 1}, Labels::k8);
  });
  with("short back-off table", "LOUDS model tables are shorter", [](Parts* p) {
    p->backoff_nodes = image_writer::FlatVector32Image({0, 0, 0, 2});
  });
  // Each link must lead to a node with a lower number, which guarantees that following links ends
  // at the root. Nodes 3 and 4 pointing at each other would never end; node 3 is reported as the
  // first whose link goes up.
  with("back-off cycle", "back-off link of node 3 does not lead toward the root", [](Parts* p) {
    p->backoff_nodes = image_writer::FlatVector32Image({0, 0, 0, 4, 3});
  });
  with("back-off to itself", "back-off link of node 1 does not lead", [](Parts* p) {
    p->backoff_nodes = image_writer::FlatVector32Image({0, 1, 0, 2, 1});
  });
  // Only the first two bits are swapped, so the counts of 1 and 0 bits are still right for five
  // nodes and it is the start that is refused.
  with("bits not starting with 10", "LOUDS bit vector is not a tree", [](Parts* p) {
    p->bits = image_writer::BitVectorImage(
        {false, true, true, true, false, true, false, true, false, false, false});
  });
  // A tree of n nodes has n ones and n + 1 zeros; here there are 7 zeros for 5 nodes.
  with("more 0 bits than nodes + 1", "LOUDS bit vector is not a tree", [](Parts* p) {
    p->bits = image_writer::BitVectorImage(
        {true, false, true, true, false, true, false, true, false, false, false, false});
  });
  // This is a well-formed tree of five nodes, but the root has one child and node 1 has two. It is
  // refused because word w must be node w + 1, which takes one root child per word.
  with("fewer root children than words", "LOUDS model root has 1 children", [](Parts* p) {
    p->bits = image_writer::BitVectorImage(
        {true, false, true, false, true, true, false, true, false, false, false});
  });
  // A word-id table with no trie and a largest id of -1 means no words, which doesn't fit the
  // root's two children.
  with("largest word id below 0", "for a largest word id of -1", [](Parts* p) {
    p->word_ids = ImageWriter().I32(-1).I32(0).I32(1).I32(1).I32(-1).I32(-1).U32(0).U32(0).str();
  });
  for (const Case& c : cases) {
    hmm_testing::ScopedLogCapture log;
    Louds8NgramModelReader reader;
    EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(c.parts.Join())), 0) << c.what;
    EXPECT_TRUE(log.Contains(c.message)) << c.what << ": " << log.text();
  }
}

TEST(LoudsNgramModelReaderTest, BitVectorWithoutSelectZeroIsRefused) {
  Parts parts = FiveNodeParts();
  // The select-0 table is the second of the two trailing u64-counted arrays of the body: empty
  // it by rewriting the body from its parts.
  const std::string body = parts.bits.substr(8);
  // Body: units (u64 n, units, pad), u32 bits, u32 ones, rank (u64 n, entries, pad), select0,
  // select1.
  size_t pos = 0;
  // Moves pos past one array: the 8-byte count n, then n bytes rounded up to a multiple of 8. The
  // step depends on n alone, so n = 4 moves 16 bytes and n = 12 moves 24. As pos is shared, the
  // calls must follow the order of the body.
  auto skip_array = [&](size_t element) {
    uint64_t n = 0;
    // The count is little-endian. Going through uint8_t keeps a byte of 0x80 or more from being
    // sign-extended, which would set all the higher bits of n.
    for (int b = 0; b < 8; ++b)
      n |= static_cast<uint64_t>(static_cast<uint8_t>(body[pos + b])) << (8 * b);
    (void)element;
    pos += 8 + ((n + 7) / 8) * 8;
  };
  skip_array(4);
  // The two u32 counts of bits and ones, which have no length in front.
  pos += 8;
  skip_array(12);
  const size_t select0_start = pos;
  skip_array(4);
  // Eight zero bytes are a count of 0, an empty array without padding. pos is now past the old
  // select-0 table, so the rest of the body follows unchanged.
  const std::string rebuilt =
      body.substr(0, select0_start) + std::string(8, '\0') + body.substr(pos);
  // The 8-byte size that substr(8) dropped is written anew, as the body is now shorter.
  parts.bits = ImageWriter().SizedChunk(rebuilt).str();
  hmm_testing::ScopedLogCapture log;
  Louds8NgramModelReader reader;
  EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(parts.Join())), 0);
  EXPECT_TRUE(log.Contains("LOUDS bit vector is not a tree with a select-0 index.")) << log.text();
}

TEST(LoudsNgramModelReaderTest, FailedLoadKeepsTheLoadedModel) {
  const std::string image = louds_writer::WriteModel(FiveNodeSpec(), Labels::k8);
  Louds8NgramModelReader reader;
  ASSERT_GT(reader.LoadFromChunk(ChunkFromString(image)), 0);
  hmm_testing::ScopedLogCapture log;
  // The last 8 bytes belong to the word-id table, the final part, so everything before it has been
  // read when the load fails. The old model must still answer, so a reader may replace its tables
  // only once the whole image has been accepted.
  EXPECT_EQ(reader.LoadFromChunk(ChunkFromString(image.substr(0, image.size() - 8))), 0);
  uint64_t history = 0;
  EXPECT_FLOAT_EQ(reader.HistoryWordCost(&history, 0, &history, nullptr), -CodeLevel(10));
  EXPECT_EQ(reader.GetOrder(), 2);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
