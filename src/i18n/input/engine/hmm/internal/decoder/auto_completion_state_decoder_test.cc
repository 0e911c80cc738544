/*
 * Compares the decoder's completion states with answers worked out by brute force over a small
 * word list. A World bundles the lattices, pool, recorders, Viterbi search and word list model
 * that a decoder points to; a test fills it, calls RunViterbi, then runs the decoder and reads the
 * states back with Completions. The random test repeats the reading and scoring rules
 * independently and checks the scan and the index search against them. The other tests fix single
 * rules: early stops, limits, ties, the closing brace and repeated readings. Scores are compared
 * exactly, so the expected values must be summed in the decoder's order.
 */
#include "i18n/input/engine/hmm/internal/decoder/auto_completion_state_decoder.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/decoding_state_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_testing.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using decoder_testing::TableStateProvider;

// A generation model of a word list: the prefix word iterator visits, in list order, every word
// that begins with the pushed text.
class WordListModel : public GenerationModelInterface {
 public:
  // Texts may repeat in the list; the entry id tells the copies apart.
  struct Word {
    std::string text;
    GenerationEntry entry;
  };
  // Holds pointers into the model's word vector, so no word may be added while an iterator is in
  // use.
  class Iterator : public WordIterator {
   public:
    explicit Iterator(const WordListModel* model) : model_(model) {}
    bool Push(const char* bytes, int length) override {
      matches_.clear();
      const std::string text(bytes, length);
      for (const Word& w : model_->words) {
        // A word shorter than the text compares unequal, and a word equal to it matches. The
        // decoder is thus offered the reading itself and has to leave it out.
        if (w.text.compare(0, text.size(), text) == 0) matches_.push_back(&w);
      }
      cursor_ = 0;
      return !matches_.empty();
    }
    // Valid only while IsEnd is false, as there is no bounds check; the same holds for GetEntry.
    bool GetValueString(std::string* out) const override {
      *out = matches_[cursor_]->text;
      return true;
    }
    bool GetEntry(GenerationEntry* out) const override {
      *out = matches_[cursor_]->entry;
      return true;
    }
    bool IsEnd() const override { return cursor_ >= matches_.size(); }
    void Next() override { ++cursor_; }
    // The cursor may stay where it is: with no matches IsEnd is true for any cursor, and Push sets
    // it back to 0.
    void Reset() override { matches_.clear(); }

   private:
    const WordListModel* model_;
    std::vector<const Word*> matches_;
    size_t cursor_ = 0;
  };

  void Add(const std::string& text, float score, bool exact_only = false) {
    Word w;
    w.text = text;
    // The first word gets id 256, the second 512 and so on, so ids are distinct and never 0, even
    // for repeated texts.
    w.entry.entry_id = (words.size() + 1) << 8;
    w.entry.score = score;
    w.entry.flags = exact_only ? 1 : 0;
    w.entry.value_word = static_cast<uint32_t>(100 + words.size());
    // These two fields vary with the position: words 0, 2, 4 have no user score, and words 0, 3, 6
    // have the header flag set.
    w.entry.user_score = words.size() % 2 == 0 ? GenerationEntry::kNoScore : -2.0f;
    w.entry.header_flag = static_cast<uint8_t>(words.size() % 3 == 0);
    words.push_back(w);
  }

  // The index of the words a scan offers: each text's first entry not marked exact-only.
  std::shared_ptr<const CompletionIndex> GetCompletionIndex() override {
    // Without an index the decoder falls back to its scan, so this switch selects which lookup a
    // test exercises.
    if (!with_index) return nullptr;
    CompletionIndex::Builder builder;
    // Repeated texts are handed over in list order.
    for (const Word& w : words) {
      if ((w.entry.flags & 1) == 0) builder.Add(w.text, w.entry.score);
    }
    return builder.Build();
  }
  // Picks the same entry as the index, the first one not exact-only. The decoder compares the two
  // totals exactly and would drop to the scan if they differed.
  bool GetCompletionEntry(const std::string& word, GenerationEntry* out) override {
    for (const Word& w : words) {
      if (w.text == word && (w.entry.flags & 1) == 0) {
        *out = w.entry;
        return true;
      }
    }
    return false;
  }

  TokenIterator* CreateTokenIterator(int32_t) override { return nullptr; }
  // The decoder takes ownership of the new iterator. The null and false answers around this one
  // belong to calls the completion run does not make.
  WordIterator* CreateWordIterator(bool) override { return new Iterator(this); }
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions&) override { return nullptr; }
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions&) override { return nullptr; }
  bool GetKeyTokenIds(uint64_t, std::vector<uint32_t>*) override { return false; }
  bool GetValueString(uint64_t id, std::string* out) override {
    for (const Word& w : words) {
      if (w.entry.entry_id == id) {
        *out = w.text;
        return true;
      }
    }
    return false;
  }
  bool GetValueAttribute(uint64_t, int16_t*) override { return false; }

  std::vector<Word> words;
  bool with_index = false;
};

// Scores a junction by the state's path score alone; one history group.
class SumDelegate : public ViterbiDecoderDelegate<DecodingState> {
 public:
  float GetTransitionScore(const ViterbiTransition<DecodingState>& t, uint64_t*) override {
    // A path's score is thus built from its states' own scores, with nothing added for the pairing
    // of neighbours.
    return t.value().path_score;
  }
  // The random test reads its expected paths from the same kind of search, so a limit on the paths
  // affects both sides alike.
  int GetMaxPathsAt(int) override { return 100; }
  bool IsValidTransition(const ViterbiTransition<DecodingState>&) override { return true; }
  uint64_t GetInitialHistoryKey() override { return 0; }
  bool UsesHistoryKey() override { return false; }
  int GetOrder() override { return 1; }
  bool IsCompletionState(const DecodingState&) override { return false; }
};

// The bit ComputePrefixRange looks for: a vertex whose first token edge has it ends the stretch
// before the typed word.
constexpr uint32_t kLiteral = uint32_t{1} << 24;
// Puts 1 into the id bits from 28 up, the bits the closing brace test reads with (id >> 28) & 7.
constexpr uint32_t kCategory1 = uint32_t{1} << 28;
constexpr uint32_t kClosing = kCategory1 | 0x7d;

// The lattices and recorders of one test, vertices 0 .. last.
struct World {
  TokenLattice tokens;
  StateLattice states;
  TokenPathPool pool;
  TableStateProvider provider;
  LatticeBestPathFromStartRecorder from_start;
  LatticeBestPathToEndRecorder to_end;
  SumDelegate delegate;
  ViterbiDecoder<DecodingState> viterbi;
  WordListModel model;
  uint64_t next_id = 1;

  World() {
    tokens.SetMaxEdgesPerVertex(8);
    // In the random test the last vertex gets at most 3 ordinary states and 25 completions, 28 in
    // all, which stays under this limit.
    states.SetMaxEdgesPerVertex(32);
    ViterbiDecoder<DecodingState>::Options options;
    // The longest lattice built here ends at vertex 5.
    options.max_vertex = 16;
    options.paths_per_group = 16;
    viterbi.Initialize(options, &delegate);
  }
  // A token edge (end - 1, end) with the id; its index at `end`.
  int AddToken(int end, uint32_t id) {
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(end - 1);
    edge.end_vertex = static_cast<int16_t>(end);
    edge.token.id = id;
    tokens.AddEdge(edge);
    return tokens.GetEdgeCount(end) - 1;
  }
  // A state over (start, end) with the text, its token path the first token edge of `end`.
  const DecodingState* AddState(int start, int end, const std::string& text, float score,
                                bool confident = false) {
    DecodingState s = decoder_testing::MakeState(&provider, next_id++, start, end, score);
    s.path_score = score;
    if (!text.empty()) provider.texts[s.entry_id] = text;
    if (confident) provider.confident.insert(s.entry_id);
    // The pool entry 0 stands for the first token edge of `end`, so each state adds exactly one
    // entry to a reading's token path.
    const int offset = StoreTokenPath({0}, end, &pool);
    s.set_token_path(static_cast<uint32_t>(offset), 1);
    states.AddEdge(s);
    return &states.GetEdge(end, states.GetEdgeCount(end) - 1);
  }
  // Passes the states to the search by pointer, so they should all be in the lattice before this
  // is called. Decoders read the paths later, which makes this a required step before
  // GetEarliestUpdatedVertex.
  void RunViterbi() {
    for (int v = 1; v < states.GetVertexCount(); ++v) {
      for (int i = 0; i < states.GetEdgeCount(v); ++i) {
        const DecodingState& s = states.GetEdge(v, i);
        viterbi.AddPath(s.start_vertex, v, &s);
      }
    }
    viterbi.Decode(states.GetLastVertex());
  }
  // By default nothing is cut: no minimum length, more prefixes than a test can produce, and all
  // completions (-1).
  std::unique_ptr<AutoCompletionStateDecoder> Decoder(int min_prefix = 0, int max_prefixes = 65536,
                                                      int max_completions = -1) {
    return std::unique_ptr<AutoCompletionStateDecoder>(new AutoCompletionStateDecoder(
        &tokens, &model, &viterbi, &from_start, &to_end, 0.5f, min_prefix, max_prefixes,
        max_completions, 4.6f, 0.25f, &pool, &states));
  }
  // The completion states at the last vertex, in lattice order.
  std::vector<DecodingState> Completions() const {
    // States are copied, so the result survives later changes to the lattice. The type is answered
    // by each state's provider, which for completions is the decoder, so that must still be alive.
    std::vector<DecodingState> out;
    const int last = states.GetLastVertex();
    for (int i = 0; i < states.GetEdgeCount(last); ++i) {
      if (states.GetEdge(last, i).GetStateType() == StateInfoProviderInterface::kCompletionState) {
        out.push_back(states.GetEdge(last, i));
      }
    }
    return out;
  }
};

// "ab" in "abcd" with a reading score of -0.5 gives -0.5 * 4.6 + 0.25 - 0.5 = -2.55. The terms are
// added in the same order as in BaseScore and its caller, which lets the tests compare floats for
// equality.
float Expected(const std::string& typed, const std::string& word, float prefix_score) {
  return (static_cast<float>(typed.size()) / static_cast<float>(word.size()) - 1.0f) * 4.6f +
         0.25f + prefix_score;
}

std::string Text(AutoCompletionStateDecoder* d, const DecodingState& s) {
  std::string out;
  d->GetString(s, &out);
  return out;
}

// Random readings and word sets: the completion states are exactly the words that strictly
// extend a reading, scored from the best reading, with the first reading's entry and total; with
// a limit, the best totals (equal totals in word order), the same with and without the model's
// completion index. Scores tie often, texts repeat (the first entry not exact-only counts), and
// readings overlap.
TEST(AutoCompletionStateDecoderTest, CompletionsAgainstAScanOfTheWordList) {
  // The fixed seed makes every run of the test draw the same rounds.
  std::mt19937 seeds(44);
  // The third letter takes two bytes, so byte lengths, which the scores use, differ from the
  // number of letters.
  const std::vector<std::string> letters = {"a", "b", "\xc3\xa9"};
  for (int round = 0; round < 300; ++round) {
    const uint32_t seed = seeds();
    // make_world writes both by reference. It derives them from the round's seed, so repeated
    // calls within a round leave the same values.
    int last = 0, literal = 0;
    // The same lattice, readings and words from the seed, for every run.
    auto make_world = [&](World* w) {
      std::mt19937 rng(seed);
      auto random_text = [&](int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += letters[rng() % letters.size()];
        return t;
      };
      last = 2 + static_cast<int>(rng() % 4);
      // The literal lies between 1 and last - 1, or is 0 for none, so it never falls on the last
      // vertex and something always remains to be completed.
      literal = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % (last - 1)) : 0;
      for (int v = 1; v <= last; ++v) {
        w->AddToken(v, v == literal ? kLiteral | 'x' : kCategory1 | v);
        w->AddState(v - 1, v, random_text(1), -0.1f * static_cast<float>(rng() % 20));
        if (v >= 2 && rng() % 2 == 0) {
          // A state of two vertices may span the literal. It is kept whole because it ends after
          // the literal, which covers that case of JoinStatePath.
          w->AddState(v - 2, v, random_text(2), -0.1f * static_cast<float>(rng() % 20));
        }
      }
      // The confident reading has two letters but starts one vertex before the end, so its start
      // can differ from that of a path with the same text.
      if (rng() % 2 == 0) w->AddState(last - 1, last, random_text(2), -0.5f, true);
      for (int i = 0; i < 25; ++i) {
        // About one word in five repeats an earlier text, and independently about one in five is
        // exact-only. Both kinds of duplicate entry therefore occur.
        const bool again = !w->model.words.empty() && rng() % 5 == 0;
        const std::string t = again ? w->model.words[rng() % w->model.words.size()].text
                                    : random_text(1 + static_cast<int>(rng() % 5));
        // There are only 16 possible entry scores, 0 down to -3.75 in steps of 0.25, for 25 words,
        // so equal scores must occur.
        w->model.Add(t, -0.25f * static_cast<float>(rng() % 16), rng() % 5 == 0);
      }
      w->RunViterbi();
    };
    // This world only serves to work out the expected answer; no decoder runs on it, so its last
    // vertex holds ordinary states alone.
    World w;
    make_world(&w);
    // The readings: confident first, then the Viterbi paths at `last` after `literal`.
    struct Reading {
      std::string text;
      float score;
      int start;
    };
    std::vector<Reading> readings;
    const DecodingState* c = nullptr;
    for (int i = 0; i < w.states.GetEdgeCount(last); ++i) {
      if (w.provider.confident.count(w.states.GetEdge(last, i).entry_id))
        c = &w.states.GetEdge(last, i);
    }
    if (c != nullptr)
      readings.push_back({w.provider.texts[c->entry_id], c->path_score, c->start_vertex});
    std::vector<ViterbiDecoder<DecodingState>::Path> paths;
    w.viterbi.GetBestPaths(last, &paths);
    // Covers the Viterbi readings only, like `seen` in the decoder. A path with the confident
    // state's text becomes a second reading instead of merging with it.
    std::map<std::string, size_t> index;
    for (const auto& p : paths) {
      Reading r{"", 0.0f, -1};
      for (const DecodingState* s : p.values) {
        if (s->end_vertex <= literal) continue;
        if (r.start < 0) r.start = s->start_vertex;
        r.text += w.provider.texts[s->entry_id];
        r.score += s->path_score;
      }
      auto it = index.find(r.text);
      if (it != index.end()) {
        // The first path with a text keeps its start; only the score rises.
        readings[it->second].score = std::max(readings[it->second].score, r.score);
      } else {
        index[r.text] = readings.size();
        readings.push_back(r);
      }
    }
    // `score` is the best over all readings the word extends, while `total` and `start` come from
    // the first such reading.
    struct Want {
      float score;
      float total;
      int start;
      std::string text;
    };
    std::map<uint64_t, Want> want;
    std::set<std::string> taken;
    for (const auto& word : w.model.words) {
      // The flag is tested first, so an exact-only entry does not mark its text as taken and a
      // later ordinary entry with that text still counts.
      if ((word.entry.flags & 1) || !taken.insert(word.text).second) continue;
      bool found = false;
      Want x{};
      for (const Reading& r : readings) {
        if (word.text.size() <= r.text.size() || word.text.compare(0, r.text.size(), r.text) != 0)
          continue;
        // Readings are visited in the order the decoder collects them, confident first, which
        // decides whose total and start the word gets.
        const float s = Expected(r.text, word.text, r.score);
        if (!found) {
          x = Want{s, s + word.entry.score, r.start, word.text};
          found = true;
        } else {
          x.score = std::max(x.score, s);
        }
      }
      if (found) want[word.entry.entry_id] = x;
    }

    // Best total first, equal totals in word order.
    std::vector<std::pair<uint64_t, Want>> ranked(want.begin(), want.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      return a.second.total > b.second.total ||
             (a.second.total == b.second.total && a.second.text < b.second.text);
    });

    SCOPED_TRACE("round " + std::to_string(round));
    // With limit -1 the index search declines even when an index exists, so that pair of settings
    // checks the fallback to the scan.
    for (const int limit : {-1, 1, 3, 8}) {
      for (const bool with_index : {false, true}) {
        SCOPED_TRACE("limit " + std::to_string(limit) + (with_index ? ", index" : ", scan"));
        // Each run needs a world of its own, because the decoder adds its completions to the
        // lattice.
        World run;
        make_world(&run);
        run.model.with_index = with_index;
        std::unique_ptr<AutoCompletionStateDecoder> d = run.Decoder(0, 65536, limit);
        int out = -1;
        d->GetEarliestUpdatedVertex(0, &out);
        ASSERT_EQ(literal == last ? 0x7fff : last, out);
        const std::vector<DecodingState> got = run.Completions();
        const size_t kept =
            limit < 0 ? ranked.size() : std::min(ranked.size(), static_cast<size_t>(limit));
        // A wrong count ends the test here, since the loop below indexes both lists by the same i.
        ASSERT_EQ(kept, got.size());
        for (size_t i = 0; i < kept; ++i) {
          const DecodingState& s = got[i];
          const Want& x = ranked[i].second;
          // Position i is compared with rank i, so this checks the order as well as the choice of
          // words.
          EXPECT_EQ(ranked[i].first, s.entry_id);
          EXPECT_EQ(x.score, s.path_score);
          EXPECT_EQ(x.start, s.start_vertex);
          // The recorder's best score at the reading's start is added on top of the candidate's
          // total; the 0.5 recorder bonus is not part of it.
          EXPECT_EQ(x.total + run.from_start.GetBestScore(x.start), s.total_score);
          EXPECT_EQ(last, s.end_vertex);
          EXPECT_EQ(AutoCompletionStateDecoder::kDataSourceIndex, d->GetDataSourceIndex(s));
          // Each state of a reading adds one entry and covers at least one vertex, so a path has
          // no more entries than there are vertices after 0.
          EXPECT_LE(s.token_path_length(), static_cast<uint32_t>(last));
        }
      }
    }
  }
}

TEST(AutoCompletionStateDecoderTest, NothingToComplete) {
  struct Case {
    int max_completions;
    int max_prefixes;
    bool literal_last;
    bool state_at_last;
  };
  // The cases are, in order: a completion limit of 0, no prefixes allowed, a literal at the last
  // vertex, and no state there, which leaves the state lattice shorter than the token lattice.
  for (const Case& c : std::vector<Case>{{0, 65536, false, true},
                                         {-1, 0, false, true},
                                         {-1, 65536, true, true},
                                         {-1, 65536, false, false}}) {
    World w;
    w.AddToken(1, kCategory1 | 1);
    w.AddToken(2, c.literal_last ? kLiteral | 'q' : kCategory1 | 2);
    w.AddState(0, 1, "a", -1.0f);
    if (c.state_at_last) w.AddState(1, 2, "b", -1.0f);
    w.model.Add("abc", -1.0f);
    w.RunViterbi();
    std::unique_ptr<AutoCompletionStateDecoder> d = w.Decoder(0, c.max_prefixes, c.max_completions);
    // Starts at 0 so that the 0x7fff below can only have been written by the run.
    int out = 0;
    d->GetEarliestUpdatedVertex(0, &out);
    EXPECT_EQ(0x7fff, out);
    EXPECT_TRUE(w.Completions().empty());
  }
}

// A reading exists but no word begins with it. The run has reached the lookup by then, so it
// answers the last vertex instead of 0x7fff.
TEST(AutoCompletionStateDecoderTest, NoWordStillAnswersTheLastVertex) {
  World w;
  w.AddToken(1, kCategory1 | 1);
  w.AddState(0, 1, "z", -1.0f);
  w.model.Add("abc", -1.0f);
  w.RunViterbi();
  int out = 0;
  std::unique_ptr<AutoCompletionStateDecoder> d = w.Decoder();
  d->GetEarliestUpdatedVertex(0, &out);
  EXPECT_EQ(1, out);
  EXPECT_TRUE(w.Completions().empty());
}

TEST(AutoCompletionStateDecoderTest, SelectionAndMinimumLength) {
  World w;
  w.AddToken(1, kCategory1 | 1);
  w.AddToken(2, kCategory1 | 2);
  w.AddState(0, 1, "\xc3\xa9", -1.0f);
  w.AddState(1, 2, "a", -1.0f);
  // The literals are split after the accent bytes because a hex escape would take a following a, b
  // or c as further digits. Entry scores fall by 0.5 per word. With the reading at -2 the totals
  // are -2.9 for "éab", -3.9 for "éac" and -4.09 for "éaaa", so a limit of 2 passes over the word
  // listed second.
  for (const char* word : {"\xc3\xa9"
                           "ab",
                           "\xc3\xa9"
                           "aaa",
                           "\xc3\xa9"
                           "ac",
                           "\xc3\xa9"
                           "abcd",
                           "\xc3\xa9"
                           "ax"}) {
    w.model.Add(word, -0.5f * static_cast<float>(w.model.words.size()));
  }
  w.RunViterbi();
  {
    std::unique_ptr<AutoCompletionStateDecoder> d = w.Decoder(0, 65536, 2);
    int out = 0;
    d->GetEarliestUpdatedVertex(0, &out);
    const std::vector<DecodingState> got = w.Completions();
    ASSERT_EQ(2u, got.size());
    // "éab" (4 bytes of 3 typed) scores best, "éac" next ("éax" has the lowest entry score).
    EXPECT_EQ(
        "\xc3\xa9"
        "ab",
        Text(d.get(), got[0]));
    EXPECT_EQ(
        "\xc3\xa9"
        "ac",
        Text(d.get(), got[1]));
    EXPECT_EQ(Expected("\xc3\xa9"
                       "a",
                       "\xc3\xa9"
                       "ab",
                       -2.0f),
              got[0].path_score);
  }
  // "éa" is two code points (three bytes): a minimum of 3 takes no reading.
  World& v = w;
  // Drops the completions of the first run together with the ordinary state, which is then put
  // back so that both lattices have the same number of vertices again.
  v.states.Truncate(2);
  v.AddState(1, 2, "a", -1.0f);
  int out = 0;
  std::unique_ptr<AutoCompletionStateDecoder> d = v.Decoder(3);
  d->GetEarliestUpdatedVertex(0, &out);
  // A reading that is too short is skipped while collecting, after the early returns, so the last
  // vertex is still answered.
  EXPECT_EQ(2, out);
  EXPECT_TRUE(v.Completions().empty());
}

// A token dictionary whose iterators report a started query (as the dictionary manager does;
// the bare trie dictionary's Start answers false).
class StartedDictionary : public TokenDictionaryInterface {
 public:
  class Iterator : public TokenDictionaryIterator {
   public:
    explicit Iterator(TokenDictionaryIterator* inner) : inner_(inner) {}
    // The wrapper owns the inner iterator and gives it up through Release, not delete.
    ~Iterator() override { inner_->Release(); }
    bool PushSource(int c, int l, const char* t, int n) override {
      return inner_->PushSource(c, l, t, n);
    }
    bool PushTarget(int c, int l, const char* t, int n) override {
      return inner_->PushTarget(c, l, t, n);
    }
    // SetTokenDictionary walks the tokens only when Start answers true; here it does as soon as a
    // push has gone one level deep.
    bool Start() override { return inner_->GetDepth() > 0; }
    bool Pop() override { return inner_->Pop(); }
    int GetDepth() const override { return inner_->GetDepth(); }
    bool GetToken(TokenValue* out) const override { return inner_->GetToken(out); }
    float GetScore() const override { return inner_->GetScore(); }
    bool IsEnd() const override { return inner_->IsEnd(); }
    void Next() override { inner_->Next(); }
    void Reset() override { inner_->Reset(); }

   private:
    TokenDictionaryIterator* inner_;
  };
  explicit StartedDictionary(std::unique_ptr<TokenDictionaryInterface> inner)
      : inner_(std::move(inner)) {}
  std::string GetName() const override { return "StartedDictionary"; }
  int Load(const MemoryChunk&) override { return 0; }
  bool Save(StoragePersisterInterface*) const override { return false; }
  int GetSerializedSize() const override { return 0; }
  int GetTokenCategory() const override { return inner_->GetTokenCategory(); }
  int GetLanguageId() const override { return inner_->GetLanguageId(); }
  TokenDictionaryIterator* CreateIterator() const override {
    TokenDictionaryIterator* inner = inner_->CreateIterator();
    // A null inner iterator is passed on as null, because the wrapper's methods use it without
    // checking.
    return inner == nullptr ? nullptr : new Iterator(inner);
  }
  TokenDictionaryBFSIterator* CreateBFSIterator() const override { return nullptr; }
  bool FillTokenText(TokenValue* token) const override { return inner_->FillTokenText(token); }
  bool GetTokenString(const TokenValue& token, std::string* out) const override {
    return inner_->GetTokenString(token, out);
  }
  bool Tokenize(int, const std::string&, int*, std::vector<std::string>*,
                std::vector<int>*) const override {
    return false;
  }
  bool IsUsingReversedToken() const override { return inner_->IsUsingReversedToken(); }

 private:
  std::unique_ptr<TokenDictionaryInterface> inner_;
};

// Two readings of one length and score ("ab" confident, "ba" from the path b+a) give their
// words equal totals: the limit keeps them in word order, whichever reading or word comes first.
TEST(AutoCompletionStateDecoderTest, EqualTotalsFromTwoReadingsInWordOrder) {
  for (const bool with_index : {false, true}) {
    for (const int limit : {1, 2, 3}) {
      SCOPED_TRACE(std::to_string(limit) + (with_index ? " index" : " scan"));
      World w;
      w.AddToken(1, kCategory1 | 1);
      w.AddToken(2, kCategory1 | 2);
      w.AddState(0, 1, "b", -0.25f);
      // The path b+a sums to -0.5, exactly the confident state's score; quarters add up without
      // rounding, so the tie is a true one.
      w.AddState(1, 2, "a", -0.25f);
      w.AddState(1, 2, "ab", -0.5f, true);
      for (const char* word : {"baz", "abz", "bay"}) w.model.Add(word, -1.0f);
      // The total is -2.05 - 0.5 + 2 = -0.55, against about -2.78 for each of the three-letter
      // words, so this word leads although it is longest and added last.
      w.model.Add("abzz", 2.0f);
      w.model.with_index = with_index;
      w.RunViterbi();
      std::unique_ptr<AutoCompletionStateDecoder> d = w.Decoder(0, 65536, limit);
      int out = 0;
      d->GetEarliestUpdatedVertex(0, &out);
      std::vector<std::string> got;
      for (const DecodingState& s : w.Completions()) got.push_back(Text(d.get(), s));
      // The full ranking; each limit must yield its first words. "baz" is listed first in the
      // model but last here, so list order cannot pass for word order.
      const std::vector<std::string> all = {"abzz", "abz", "bay", "baz"};
      EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + limit), got);
    }
  }
}

// The first state of the last vertex ends in "}": paths are read one vertex earlier and the "}"
// token edge of the last vertex, in the category of the reading's last token, starts the
// completions' token path.
TEST(AutoCompletionStateDecoderTest, ClosingBraceReadsTheVertexBefore) {
  std::map<std::string, uint32_t> ids;
  StartedDictionary dictionary(token_decoder_testing::BuildDictionary({"}", "q"}, &ids, {}, 1));
  // The closing edge is accepted only in the category of the reading's last token. The tokens
  // below use category 1, so the dictionary's "}" has to carry it too.
  ASSERT_EQ(1u, (ids["}"] >> 28) & 7);
  for (bool with_dictionary : {false, true}) {
    World w;
    w.AddToken(1, kCategory1 | 1);
    w.AddToken(2, kCategory1 | 2);
    w.AddToken(3, kCategory1 | 3);
    // This is the second edge at vertex 3, so its index is 1, which tells it apart from the 0 that
    // ordinary states store.
    w.AddToken(3, ids["}"]);
    w.AddState(0, 1, "a", -1.0f);
    w.AddState(1, 2, "b", -1.0f);
    w.AddState(2, 3, "}", -1.0f);
    w.model.Add("abc", -1.0f);
    // Equal to the reading, so it must not come back as a completion.
    w.model.Add("ab", -1.0f);
    w.RunViterbi();
    std::unique_ptr<AutoCompletionStateDecoder> d = w.Decoder();
    // Passing null leaves the set of closing ids empty; the completion is still made, only its
    // token path lacks the closing edge.
    d->SetTokenDictionary(with_dictionary ? &dictionary : nullptr);
    const std::set<uint32_t> closing =
        with_dictionary ? std::set<uint32_t>{ids["}"]} : std::set<uint32_t>{};
    EXPECT_EQ(closing, d->closing_token_ids());
    int out = 0;
    d->GetEarliestUpdatedVertex(0, &out);
    EXPECT_EQ(3, out);
    const std::vector<DecodingState> got = w.Completions();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("abc", Text(d.get(), got[0]));
    EXPECT_EQ(0, got[0].start_vertex);
    // The reading stops at vertex 2, yet its completion covers the brace and ends at the last
    // vertex.
    EXPECT_EQ(3, got[0].end_vertex);
    // The closing edge (index 1 at vertex 3) first, then b's and a's own entries.
    const std::vector<int16_t>& row = w.pool[3];
    const std::vector<int16_t> path(
        row.begin() + got[0].token_path_offset(),
        row.begin() + got[0].token_path_offset() + got[0].token_path_length());
    const std::vector<int16_t> want =
        with_dictionary ? std::vector<int16_t>{1, 0, 0} : std::vector<int16_t>{0, 0};
    EXPECT_EQ(want, path);
  }
}

TEST(AutoCompletionStateDecoderTest, SameWordFromTwoPrefixesAndExactOnly) {
  // The confident reading "ab" is met first; the Viterbi path a+b reads "ab" too, scoring -2.
  // The path score is the better of the two readings' whichever comes second.
  const struct {
    float confident_score;
    float best_score;
  } cases[] = {{-0.5f, -0.5f}, {-2.5f, -2.0f}};
  // In the first case the confident score -0.5 beats the path's -2; in the second the path's -2
  // beats -2.5, so the score must be raised by a reading that comes later.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.confident_score);
    World w;
    w.AddToken(1, kCategory1 | 1);
    w.AddToken(2, kCategory1 | 2);
    w.AddState(0, 1, "a", -1.0f);
    w.AddState(1, 2, "b", -1.0f);
    // Another path with the text "ab", scoring -3; it merges with a+b, whose -2 stays.
    w.AddState(0, 2, "ab", -3.0f);
    w.AddState(1, 2, "ab", c.confident_score, true);
    w.model.Add("abcd", -1.0f);
    // Begins with the reading but is exact-only, so a single completion is expected.
    w.model.Add("abxx", -1.0f, true);
    w.RunViterbi();
    std::unique_ptr<AutoCompletionStateDecoder> d = w.Decoder();
    int out = 0;
    d->GetEarliestUpdatedVertex(0, &out);
    const std::vector<DecodingState> got = w.Completions();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("abcd", Text(d.get(), got[0]));
    // Prefix and total from the confident reading, met first.
    EXPECT_EQ(1, got[0].start_vertex);
    EXPECT_EQ(Expected("ab", "abcd", c.best_score), got[0].path_score);
    // In the second case the total before the recorder's part is -2.05 - 2.5 - 1 = -5.55, although
    // the path score is -2.05 - 2 = -4.05: the better later reading does not reach the total.
    EXPECT_EQ(Expected("ab", "abcd", c.confident_score) + -1.0f + w.from_start.GetBestScore(1),
              got[0].total_score);
    // With max_prefixes 1 only the confident reading is taken.
    w.states.Truncate(2);
    w.AddState(1, 2, "ab", c.confident_score, true);
    // The confident reading fills the limit of 1, so the paths found before the truncation are not
    // read.
    std::unique_ptr<AutoCompletionStateDecoder> single = w.Decoder(0, 1);
    single->GetEarliestUpdatedVertex(0, &out);
    ASSERT_EQ(1u, w.Completions().size());
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
