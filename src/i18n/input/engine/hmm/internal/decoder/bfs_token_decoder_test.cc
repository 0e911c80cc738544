/*
 * Runs the breadth-first decoder on small input lattices and checks its token edges, either
 * against the depth-first decoder or against written-out lists. A test fills the input lattice and
 * separators, creates a decoder by its registered name, sets a dictionary, calls Decode and reads
 * the token lattice back in sorted form. Dictionaries mostly come in pairs with equal ids: a trie,
 * which gives no breadth-first iterator, and a word list made from its tokens, which does.
 */
#include "i18n/input/engine/hmm/internal/decoder/bfs_token_decoder.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/corrector/latin_correction_model.h"
#include "i18n/input/engine/hmm/internal/decoder/bfs_iterator_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using bfs_testing::Word;
using bfs_testing::WordListDictionary;
using token_decoder_testing::BuildDictionary;
using token_decoder_testing::BuildLetterDictionary;
using token_decoder_testing::Input;

// One decoder of the class over the shared input lattice and marks.
struct Decoder {
  Decoder(const std::string& name, const InputLattice& input, const SeparatorManager& separators,
          const proto::DecoderSetting& setting,
          const proto::TokenDecoderSetting& token_setting = proto::TokenDecoderSetting()) {
    decoder.reset(Registerer<TokenDecoderBase>::CreateByName(name, input, separators, nullptr,
                                                             nullptr, token_setting));
    decoder->ApplySetting(setting);
  }
  // (start, end, token id, score, input path as (vertex, index) pairs) of every edge, sorted.
  typedef std::tuple<int, int, uint32_t, float, std::vector<std::pair<int, int>>> Edge;
  // Flattens the token lattice into values that two decoders can be compared by. Sorting removes
  // the order in which edges were added, and the input path tells apart edges that agree in span,
  // id and score. Scores are compared exactly, with no tolerance.
  std::vector<Edge> Edges() const {
    std::vector<Edge> out;
    const TokenLattice& lattice = decoder->token_lattice();
    for (int v = 0; v < lattice.GetVertexCount(); ++v) {
      for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
        const TokenEdge& e = lattice.GetEdge(v, i);
        std::vector<std::pair<int, int>> path;
        auto it = decoder->CreatePathIterator(e);
        for (; !it.IsEnd(); it.Next()) path.emplace_back(it.vertex, *it.current);
        out.emplace_back(e.start_vertex, e.end_vertex, e.token.id, e.score, path);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The texts of the tokens ending at every vertex, "start-end:text"; texts stored reversed
  // (the trie dictionaries of the tests) are turned round.
  std::vector<std::string> Texts(const TokenDictionaryInterface& dictionary,
                                 bool stored_reversed = false) const {
    // Sorted as strings, so expected lists must follow that order: "0-2:ab", "0-3:abc", "1-2:b".
    // Two input paths to one token would show as the same entry twice.
    std::vector<std::string> out;
    const TokenLattice& lattice = decoder->token_lattice();
    for (int v = 0; v < lattice.GetVertexCount(); ++v) {
      for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
        const TokenEdge& e = lattice.GetEdge(v, i);
        std::string text;
        dictionary.GetTokenString(e.token, &text);
        if (stored_reversed)
          text = ReverseUtf8ByCodepoints(text.data(), static_cast<int>(text.size()));
        out.push_back(std::to_string(e.start_vertex) + "-" + std::to_string(e.end_vertex) + ":" +
                      text);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::unique_ptr<TokenDecoderBase> decoder;
};

proto::DecoderSetting Setting() {
  proto::DecoderSetting setting;
  setting.set_max_token_edges_per_vertex(200);
  return setting;
}

// The trie dictionary's tokens of the words, as a word list.
std::vector<Word> WordsOf(const TokenDictionaryInterface& dictionary,
                          const std::map<std::string, uint32_t>& ids) {
  std::vector<Word> words;
  for (const auto& entry : ids) {
    Word word;
    word.text = entry.first;
    word.token.id = entry.second;
    word.token.language = static_cast<int16_t>(dictionary.GetLanguageId());
    // EXPECT only records a failure: the word is still added and the test goes on.
    EXPECT_TRUE(dictionary.FillTokenText(&word.token));
    words.push_back(word);
  }
  return words;
}

TEST(BFSTokenDecoderTest, RegisteredUnderItsName) {
  EXPECT_TRUE(Registerer<TokenDecoderBase>::HasName("BFSTokenDecoder"));
  InputLattice input;
  SeparatorManager separators;
  Decoder d("BFSTokenDecoder", input, separators, Setting());
  EXPECT_NE(dynamic_cast<BFSTokenDecoder*>(d.decoder.get()), nullptr);
}

// Both decoders read the same random lattice and must give equal edges. One round in three uses
// the letter dictionary for both; the others give the trie to the depth-first decoder and the word
// list to the breadth-first one.
TEST(BFSTokenDecoderTest, SameEdgesAsTheDepthFirstDecoderOnPlainLattices) {
  std::mt19937 rng(112);
  std::uniform_real_distribution<double> uniform(-2.0, 0.0);
  const std::vector<std::string> pieces = {"a", "b", "c", "ab", "ba"};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Both iterators: a word list joined along paths over the trie dictionary's tokens, and
    // the direct dictionary's (one state per piece; single letters keep its ids fixed).
    const bool joined = round % 3 != 0;
    InputLattice input;
    input.SetMaxEdgesPerVertex(16);
    SeparatorManager separators;
    const int n = 2 + static_cast<int>(rng() % 5);
    for (int v = 1; v <= n; ++v) {
      const int edges = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < edges; ++i) {
        // An edge reaches back one to three vertices, cut off at 0: for v = 5 it starts at 4, 3 or
        // 2. As every vertex gets at least one edge from a lower one, all can be reached from 0.
        const int start = std::max(0, v - 1 - static_cast<int>(rng() % 3));
        const std::string text = joined ? pieces[rng() % pieces.size()] : pieces[rng() % 3];
        // C++ leaves the order of these draws open, so one seed can give different lattices on
        // different platforms. The comparison holds regardless, because both decoders share the
        // input.
        ASSERT_TRUE(input.AddEdge(Input(start, v, text, static_cast<float>(uniform(rng)), 0,
                                        static_cast<float>(uniform(rng)), rng() % 4 != 0)));
      }
    }
    std::unique_ptr<TokenDictionaryInterface> trie;
    std::unique_ptr<TokenDictionaryInterface> letters = BuildLetterDictionary("abc");
    std::unique_ptr<WordListDictionary> listed;
    const TokenDictionaryInterface* depth_first = letters.get();
    const TokenDictionaryInterface* breadth_first = letters.get();
    if (joined) {
      std::vector<std::string> texts;
      for (int i = 0; i < 10; ++i) {
        std::string text;
        const int length = 1 + static_cast<int>(rng() % 4);
        for (int j = 0; j < length; ++j) text += "abc"[rng() % 3];
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
      }
      std::map<std::string, uint32_t> ids;
      trie = BuildDictionary(texts, &ids);
      // The list takes over the trie's ids, which makes the edges of the two decoders comparable.
      // It is declared after the trie it points to, so it is destroyed first.
      listed.reset(new WordListDictionary(trie.get(), WordsOf(*trie, ids)));
      depth_first = trie.get();
      breadth_first = listed.get();
    }
    Decoder dfs("TokenDecoder", input, separators, Setting());
    Decoder bfs("BFSTokenDecoder", input, separators, Setting());
    dfs.decoder->SetTokenDictionary(depth_first);
    bfs.decoder->SetTokenDictionary(breadth_first);
    dfs.decoder->Decode(0);
    bfs.decoder->Decode(0);
    EXPECT_EQ(bfs.Edges(), dfs.Edges());
    // From a vertex inside, after truncation.
    const int from = 1 + static_cast<int>(rng() % n);
    // Only the breadth-first decoder runs again; the depth-first edges of the full decode stay as
    // the reference. Decoding from 3, say, must keep what belongs to the earlier vertices and make
    // the later edges again without doubling or losing one.
    bfs.decoder->Decode(from);
    EXPECT_EQ(bfs.Edges(), dfs.Edges());
  }
}

// A word list over the trie dictionary of `texts`.
struct Words {
  // Member order matters: `list` is built over a bare pointer to `trie`, so `trie` is declared
  // first and destroyed last.
  explicit Words(const std::vector<std::string>& texts) {
    std::map<std::string, uint32_t> ids;
    trie = BuildDictionary(texts, &ids);
    list.reset(new WordListDictionary(trie.get(), WordsOf(*trie, ids)));
  }
  std::unique_ptr<TokenDictionaryInterface> trie;
  std::unique_ptr<WordListDictionary> list;
};

// The input is a plain chain a, b, c, d, so each word fits at exactly one place and a missing
// token can be put down to the rule in force.
TEST(BFSTokenDecoderTest, SeparatorsAndTheStartRule) {
  Words words({"a", "b", "c", "d", "ab", "bc", "abc", "cd"});
  InputLattice input;
  input.SetMaxEdgesPerVertex(16);
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(input.AddEdge(Input(i, i + 1, std::string(1, "abcd"[i]))));
  struct Case {
    const char* name;
    bool start_rule;
    int separator_at;
    std::vector<std::string> tokens;
  };
  // A separator at 2 removes "abc" (0-3) and "bc" (1-3), which run across it; "ab" may end there
  // and "cd" may start there. The start rule alone leaves the three words that begin at 0; with
  // the separator, 2 becomes a start as well, but 1 and 3 do not.
  const std::vector<Case> cases = {
      {"every reachable start",
       false,
       -1,
       {"0-1:a", "0-2:ab", "0-3:abc", "1-2:b", "1-3:bc", "2-3:c", "2-4:cd", "3-4:d"}},
      {"nothing spans a separator",
       false,
       2,
       {"0-1:a", "0-2:ab", "1-2:b", "2-3:c", "2-4:cd", "3-4:d"}},
      {"starts only at 0", true, -1, {"0-1:a", "0-2:ab", "0-3:abc"}},
      {"starts at 0 and after a separator", true, 2, {"0-1:a", "0-2:ab", "2-3:c", "2-4:cd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeparatorManager separators;
    // -1 stands for no separator, since 0 would be a real vertex.
    if (c.separator_at >= 0) separators.SetSeparator(c.separator_at, 1);
    proto::TokenDecoderSetting token_setting;
    token_setting.set_bfs_later_vertex_flag(c.start_rule);
    Decoder d("BFSTokenDecoder", input, separators, Setting(), token_setting);
    d.decoder->SetTokenDictionary(words.list.get());
    d.decoder->Decode(0);
    EXPECT_EQ(d.Texts(*words.trie, true), c.tokens);
  }
}

// A type 1 edge has to be a whole token by itself: "ab" followed by "c" must not grow into "abc",
// nor "x" followed by "ab" into "xab", though both words are listed. The "ab" from vertex 1 makes
// no token either, since no token ends at 1.
TEST(BFSTokenDecoderTest, WholeTokenInputs) {
  Words words({"ab", "abc", "c", "xab"});
  InputLattice input;
  input.SetMaxEdgesPerVertex(16);
  // Type 1 "ab" from 0 (language 0), "x" that no token takes, type 1 "ab" from the unreached
  // vertex 1, then "c" after each.
  ASSERT_TRUE(input.AddEdge(Input(0, 1, "x")));
  ASSERT_TRUE(input.AddEdge(Input(0, 2, "ab", -1.0f, 1, 0.0f, true, 0)));
  ASSERT_TRUE(input.AddEdge(Input(1, 2, "ab", -1.0f, 1)));
  ASSERT_TRUE(input.AddEdge(Input(2, 3, "c")));
  SeparatorManager separators;
  Decoder d("BFSTokenDecoder", input, separators, Setting());
  d.decoder->SetTokenDictionary(words.list.get());
  d.decoder->Decode(0);
  // "ab" of the single edge only; "abc" and "xab" are never made.
  EXPECT_EQ(d.Texts(*words.trie, true), (std::vector<std::string>{"0-2:ab", "2-3:c"}));
  // Edges are looked up by end vertex, so this is the first one ending at 2. A token from a
  // whole-token input carries the bit in its id; the plain "c" does not.
  const TokenEdge& ab = d.decoder->token_lattice().GetEdge(2, 0);
  EXPECT_NE(ab.token.id & kSingleTokenOnlyBit, 0u);
  EXPECT_EQ(d.decoder->token_lattice().GetEdge(3, 0).token.id & kSingleTokenOnlyBit, 0u);
}

// Two words with the same text and different ids are completed by the same match, so the path of
// two input edges is stored once and both token edges point at it.
TEST(BFSTokenDecoderTest, TokensOfOneStateShareTheirInputPath) {
  Words words({"ab"});
  std::vector<Word> twice = words.list->words();
  twice.push_back(twice[0]);
  twice[1].token.id += 1;
  WordListDictionary list(words.trie.get(), twice);
  InputLattice input;
  input.SetMaxEdgesPerVertex(16);
  ASSERT_TRUE(input.AddEdge(Input(0, 1, "a")));
  ASSERT_TRUE(input.AddEdge(Input(1, 2, "b")));
  SeparatorManager separators;
  Decoder d("BFSTokenDecoder", input, separators, Setting());
  d.decoder->SetTokenDictionary(&list);
  d.decoder->Decode(0);
  const TokenLattice& lattice = d.decoder->token_lattice();
  ASSERT_EQ(lattice.GetEdgeCount(2), 2);
  EXPECT_EQ(lattice.GetEdge(2, 0).input_path_offset, lattice.GetEdge(2, 1).input_path_offset);
  EXPECT_EQ(lattice.GetEdge(2, 0).input_path_length, 2u);
  EXPECT_EQ(d.decoder->pool_rows(), 3);
}

// The corrector has its own dictionary and works without an iterator. The input reads "h", "t",
// and both expected tokens span 0-2, whereas a plain match of "h" would end at 1.
TEST(BFSTokenDecoderTest, WithoutAnIteratorOnlyTheCorrectorAddsEdges) {
  std::unique_ptr<TokenDictionaryInterface> letters = BuildLetterDictionary("th");
  InputLattice input;
  input.SetMaxEdgesPerVertex(16);
  ASSERT_TRUE(input.AddEdge(Input(0, 1, "h")));
  ASSERT_TRUE(input.AddEdge(Input(1, 2, "t")));
  SeparatorManager separators;
  proto::DecoderSetting setting = Setting();
  setting.mutable_corrector_setting()->set_class_name("LatinCorrectionModel");
  // Called for its side effect: a protobuf mutable accessor creates the submessage, which then
  // counts as present with default values.
  setting.mutable_corrector_setting()->mutable_correction_model_setting();
  setting.mutable_corrector_setting()->set_corrector_int_2(1);
  Decoder d("BFSTokenDecoder", input, separators, setting);
  d.decoder->SetCorrectorTokenDictionary(letters.get());
  // A dictionary without breadth-first iteration leaves no iterator.
  Words words({"th"});
  d.decoder->SetTokenDictionary(words.trie.get());
  EXPECT_FALSE(static_cast<BFSTokenDecoder*>(d.decoder.get())->has_iterator());
  d.decoder->Decode(0);
  EXPECT_EQ(d.Texts(*letters), (std::vector<std::string>{"0-2:h", "0-2:th"}));
  for (const auto& e : d.Edges()) EXPECT_NE(std::get<2>(e) & 0x800000u, 0u);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
