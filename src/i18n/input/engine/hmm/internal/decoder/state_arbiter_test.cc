#include "i18n/input/engine/hmm/internal/decoder/state_arbiter.h"

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using Key = std::vector<std::string>;

// Token iterator over a set of keys (token texts, last token first).
class KeySetIterator : public GenerationModelInterface::TokenIterator {
 public:
  explicit KeySetIterator(const std::set<Key>* keys, std::vector<std::string>* log)
      : keys_(keys), log_(log) {}
  bool Push(int category, const char* token, int length) override {
    Key next = pushed_;
    next.emplace_back(token, length);
    for (const Key& k : *keys_) {
      if (k.size() >= next.size() && std::equal(next.begin(), next.end(), k.begin())) {
        pushed_ = next;
        log_->push_back("push " + std::to_string(category) + " " + next.back());
        return true;
      }
    }
    return false;
  }
  bool Pop() override {
    log_->push_back("pop");
    if (pushed_.empty()) return false;
    pushed_.pop_back();
    return true;
  }
  bool IsEnd() const override { return keys_->count(pushed_) == 0; }
  bool GetEntry(GenerationEntry*) const override { return !IsEnd(); }
  bool GetValueString(std::string*) const override { return false; }
  void Next() override {}
  void Reset() override { pushed_.clear(); }

 protected:
  const std::set<Key>* keys_;
  std::vector<std::string>* log_;
  Key pushed_;
};

// The same, telling the bytes a next token can start with: the bytes after `prefix` in the
// next tokens of the keys that go on from the pushed ones.
class TellingKeySetIterator : public KeySetIterator {
 public:
  using KeySetIterator::KeySetIterator;
  bool GetNextBytes(const char* prefix, int length, uint64_t* out) const override {
    std::fill(out, out + 4, 0);
    const std::string head(prefix, static_cast<size_t>(length));
    for (const Key& k : *keys_) {
      if (k.size() <= pushed_.size() || !std::equal(pushed_.begin(), pushed_.end(), k.begin())) {
        continue;
      }
      const std::string& next = k[pushed_.size()];
      if (next.size() > head.size() && next.compare(0, head.size(), head) == 0) {
        const uint8_t b = static_cast<uint8_t>(next[head.size()]);
        out[b >> 6] |= uint64_t{1} << (b & 63);
      }
    }
    return true;
  }
};

class KeySetModel : public GenerationModelInterface {
 public:
  explicit KeySetModel(std::set<Key> keys, bool telling = false)
      : keys_(std::move(keys)), telling_(telling) {}
  TokenIterator* CreateTokenIterator(int32_t type) override {
    EXPECT_EQ(0, type);
    if (telling_) return new TellingKeySetIterator(&keys_, &log);
    return new KeySetIterator(&keys_, &log);
  }
  WordIterator* CreateWordIterator(bool) override { return nullptr; }
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions&) override { return nullptr; }
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions&) override { return nullptr; }
  bool GetKeyTokenIds(uint64_t, std::vector<uint32_t>*) override { return false; }
  bool GetValueString(uint64_t, std::string*) override { return false; }
  bool GetValueAttribute(uint64_t, int16_t*) override { return false; }

  std::vector<std::string> log;

 private:
  std::set<Key> keys_;
  const bool telling_;
};

TokenEdge Token(int start, int end, const std::string& text, float score = 0.0f, uint32_t id = 1,
                bool confident = true, uint32_t matched_id = 0) {
  TokenEdge e;
  e.start_vertex = static_cast<int16_t>(start);
  e.end_vertex = static_cast<int16_t>(end);
  e.score = score;
  e.token.id = id;
  e.token.text = text;
  e.matched_token = e.token;
  if (matched_id != 0) e.matched_token.id = matched_id;
  e.is_confident = confident;
  return e;
}

TEST(StateArbiterTest, FeedsTokensAndReportsMatches) {
  KeySetModel model({{"c"}, {"c", "b"}, {"c", "b", "a"}});
  SeparatorManager separators;
  StateArbiter arbiter(&model, &separators, nullptr, 0, 0.0f);
  GenerationModelInterface::TokenIterator* match = nullptr;
  EXPECT_FALSE(arbiter.GetMatch(&match));
  // Category from bits 28-30 of the token id.
  EXPECT_TRUE(arbiter.Push(Token(2, 3, "c", 0.0f, 0x30000001)));
  EXPECT_TRUE(arbiter.GetMatch(&match));
  EXPECT_NE(nullptr, match);
  EXPECT_FALSE(arbiter.Push(Token(1, 2, "x")));
  EXPECT_TRUE(arbiter.Push(Token(1, 2, "b")));
  EXPECT_TRUE(arbiter.Push(Token(0, 1, "a")));
  EXPECT_TRUE(arbiter.Pop());
  EXPECT_TRUE(arbiter.Pop());
  EXPECT_TRUE(arbiter.Pop());
  EXPECT_FALSE(arbiter.Pop());
  EXPECT_EQ(std::vector<std::string>({"push 3 c", "push 0 b", "push 0 a", "pop", "pop", "pop"}),
            model.log);
}

TEST(StateArbiterTest, WordBoundaries) {
  KeySetModel model({{"c", "b", "a"}});
  SeparatorManager separators;
  separators.SetSeparator(1, 1);
  separators.SetSeparator(2, 2);
  StateArbiter arbiter(&model, &separators, nullptr, 0, 0.0f);
  // A mark of 2 at the start makes it the boundary; a mark of 1 does not.
  EXPECT_TRUE(arbiter.Push(Token(2, 3, "c")));
  EXPECT_EQ(2, arbiter.boundary());
  EXPECT_FALSE(arbiter.Push(Token(1, 2, "b")));
  arbiter.Pop();
  // The boundary is not restored by Pop, only by Reset.
  EXPECT_FALSE(arbiter.Push(Token(1, 2, "c")));
  arbiter.Reset();
  EXPECT_EQ(0, arbiter.boundary());
  separators.SetSeparator(2, 1);
  EXPECT_TRUE(arbiter.Push(Token(2, 3, "c")));
  EXPECT_TRUE(arbiter.Push(Token(1, 2, "b")));
  EXPECT_EQ(0, arbiter.boundary());
  // A vertex beyond the marks is no boundary.
  arbiter.Reset();
  EXPECT_TRUE(arbiter.Push(Token(7, 8, "c")));
  EXPECT_EQ(0, arbiter.boundary());
}

TEST(StateArbiterTest, UncertainTokensAndSingleTokenOnly) {
  KeySetModel model({{"c", "b", "a"}, {"s"}, {"c", "s"}});
  StateArbiter arbiter(&model, nullptr, nullptr, 1, 0.0f);
  const TokenEdge uncertain = Token(2, 3, "c", 0.0f, 1, false, 9);
  EXPECT_TRUE(StateArbiter::IsUncertain(uncertain));
  // Not confident but not expanded, or expanded but confident: certain.
  EXPECT_FALSE(StateArbiter::IsUncertain(Token(2, 3, "c", 0.0f, 1, false)));
  EXPECT_FALSE(StateArbiter::IsUncertain(Token(2, 3, "c", 0.0f, 1, true, 9)));
  EXPECT_TRUE(arbiter.Push(uncertain));
  EXPECT_EQ(1, arbiter.uncertain_count());
  EXPECT_FALSE(arbiter.Push(Token(1, 2, "b", 0.0f, 1, false, 9)));
  EXPECT_TRUE(arbiter.Push(Token(1, 2, "b")));
  arbiter.Pop();
  arbiter.Pop();
  EXPECT_EQ(0, arbiter.uncertain_count());
  // A single-token-only token only as the first token, and nothing after it.
  const TokenEdge single = Token(1, 2, "s", 0.0f, 1 | kSingleTokenOnlyBit);
  EXPECT_TRUE(arbiter.Push(Token(2, 3, "c")));
  EXPECT_FALSE(arbiter.Push(single));
  arbiter.Reset();
  EXPECT_TRUE(arbiter.Push(single));
  EXPECT_FALSE(arbiter.Push(Token(0, 1, "c")));
  arbiter.Pop();
  EXPECT_TRUE(arbiter.Push(Token(2, 3, "c")));
}

TEST(StateArbiterTest, SelectionsRefuseTokens) {
  KeySetModel model({{"c"}, {"d"}});
  TokenLattice lattice;
  lattice.SetMaxEdgesPerVertex(2);
  lattice.AddEdge(Token(0, 3, "c"));
  SelectedTokenRecorder recorder(&lattice);
  TokenValue selected;
  selected.id = 5;
  ASSERT_TRUE(recorder.SelectToken({0, 3}, selected));
  StateArbiter arbiter(&model, nullptr, &recorder, 0, 0.0f);
  EXPECT_FALSE(arbiter.Push(Token(0, 3, "c", 0.0f, 4)));
  EXPECT_TRUE(arbiter.Push(Token(0, 3, "d", 0.0f, 5)));
}

TEST(StateArbiterTest, Beam) {
  KeySetModel model({{"c"}, {"c", "b"}, {"d", "b"}});
  StateArbiter arbiter(&model, nullptr, nullptr, 0, 1.0f);
  GenerationModelInterface::TokenIterator* match = nullptr;
  // c then b from 1, matched at depth 2: the pops record the partial scores along the matched
  // path, -2.0 for vertex 1 and -1.0 for vertex 2.
  ASSERT_TRUE(arbiter.Push(Token(2, 3, "c", -1.0f)));
  ASSERT_TRUE(arbiter.Push(Token(1, 2, "b", -1.0f)));
  ASSERT_TRUE(arbiter.GetMatch(&match));
  arbiter.Pop();
  arbiter.Pop();
  // From 2 at -2.5: -1.0 > 1.0 + -2.5, refused; at -1.5 within the beam.
  EXPECT_FALSE(arbiter.Push(Token(2, 3, "d", -2.5f)));
  ASSERT_TRUE(arbiter.Push(Token(2, 3, "d", -1.5f)));
  // From 1: partial -3.5 is refused against -2.0, -2.5 is not.
  EXPECT_FALSE(arbiter.Push(Token(1, 2, "b", -2.0f)));
  EXPECT_TRUE(arbiter.Push(Token(1, 2, "b", -1.0f)));
  // A path that was never matched records nothing on its pops.
  arbiter.Reset();
  ASSERT_TRUE(arbiter.Push(Token(2, 3, "d", -1.0f)));
  arbiter.Pop();
  EXPECT_TRUE(arbiter.Push(Token(2, 3, "d", -5.0f)));
  arbiter.Reset();
  // Reset empties the table.
  ASSERT_TRUE(arbiter.Push(Token(2, 3, "d", -2.5f)));
  EXPECT_TRUE(arbiter.Push(Token(1, 2, "b", -1.0f)));
}

// The text a token gives a lexicon key: a correction's private multi-character token's
// characters last typed first; every other token, and a text that is no UTF-8, as it stands. A
// token matched from a bulk input's whole word holds the text as the token arbiter pushed it,
// already last typed first.
TEST(LexiconKeyTextTest, CorrectionTokensRunLastTypedFirst) {
  struct Case {
    uint32_t id;
    bool corrected;
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {0x8F0000, true, "he", "eh"},  // a correction over two keys
      {0x8F0001, true,
       "o\xc3\xa9"
       "b",
       "b\xc3\xa9o"},                            // UTF-8 characters keep their bytes
      {0x8F0002, true, "\xc3\x01", "\xc3\x01"},  // key codes, no UTF-8
      {0x8F0003, true, "x", "x"},                // one character
      {0x800068, true, "he", "he"},              // not a private multi-character id
      {0x18F0004, true, "he", "he"},             // a literal character
      {0x8F0005, false, "tub", "tub"},           // the swiped word "but", as pushed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TokenEdge edge;
    edge.token.id = c.id;
    edge.token.text = c.text;
    edge.is_corrected = c.corrected;
    std::string scratch;
    EXPECT_EQ(c.key, LexiconKeyText(edge, &scratch));
  }
}

// Records every match of a walk with the path and the arbiter's word boundary, and checks that
// the walk keeps no more of the path than is as it was at the previous match, and that it knows
// where the path's last edge starts.
class MatchLog
    : public LatticePathMatcher<TokenLattice, GenerationModelInterface::TokenIterator*>::Delegate {
 public:
  using Matcher = LatticePathMatcher<TokenLattice, GenerationModelInterface::TokenIterator*>;
  explicit MatchLog(const StateArbiter* arbiter) : arbiter_(arbiter) {}
  void OnBegin() override { previous_.clear(); }
  void OnEnd() override { log.push_back("end"); }
  bool OnMatch(GenerationModelInterface::TokenIterator*, const Matcher& matcher) override {
    const size_t kept = matcher.kept_depth();
    EXPECT_LE(kept, previous_.size());
    EXPECT_LE(kept, matcher.path().size());
    EXPECT_TRUE(std::equal(previous_.begin(), previous_.begin() + std::min(kept, previous_.size()),
                           matcher.path().begin()));
    kept_sum += kept;
    const auto& last = matcher.path().back();
    EXPECT_EQ(matcher.lattice().GetEdge(last.first, last.second).start_vertex,
              matcher.last_start());
    previous_ = matcher.path();
    std::string entry = "match";
    for (const auto& step : matcher.path()) {
      entry += " " + std::to_string(step.first) + ":" + std::to_string(step.second);
    }
    log.push_back(entry + " boundary " + std::to_string(arbiter_->boundary()));
    return true;
  }
  std::vector<std::string> log;
  size_t kept_sum = 0;

 private:
  const StateArbiter* arbiter_;
  Matcher::Path previous_;
};

// 40 random keys of one to four tokens from `texts` but its last two.
std::set<Key> RandomKeys(const std::vector<std::string>& texts, std::mt19937* rng) {
  std::set<Key> keys;
  for (int k = 0; k < 40; ++k) {
    Key key(1 + (*rng)() % 4);
    for (std::string& token : key) token = texts[(*rng)() % (texts.size() - 2)];
    keys.insert(key);
  }
  return keys;
}

// Walks over random lattices, keys, word boundaries, limits, single-token-only tokens and beams go
// the same way whether the model tells the bytes of the next token or not: the same pushes, pops
// and matches, at the same word boundaries.
TEST(StateArbiterTest, WalksWithToldNextBytesEqualPlainWalks) {
  const std::vector<std::string> texts = {"a", "b", "c", "ab", "ba", "cc", "abc", "d", ""};
  std::mt19937 rng(20270101);
  int matches = 0;
  size_t kept = 0;
  for (int round = 0; round < 300; ++round) {
    const std::set<Key> keys = RandomKeys(texts, &rng);
    // Some vertices with more than 64 edges, whose edge sets span several words.
    TokenLattice lattice;
    lattice.SetMaxEdgesPerVertex(256);
    const int vertices = 2 + static_cast<int>(rng() % 6);
    for (int end = 1; end < vertices; ++end) {
      const int edges =
          rng() % 5 == 0 ? 60 + static_cast<int>(rng() % 90) : 4 + static_cast<int>(rng() % 12);
      for (int n = edges; n > 0; --n) {
        const int start = std::max(0, end - 1 - static_cast<int>(rng() % 3));
        const bool confident = rng() % 3 != 0;
        // Now and then a single-token-only token.
        const uint32_t id = rng() % 10 == 0 ? 1 | kSingleTokenOnlyBit : 1;
        lattice.AddEdge(Token(start, end, texts[rng() % texts.size()], -0.5f * (rng() % 8), id,
                              confident, rng() % 2 == 0 ? 2 : 0));
      }
    }
    SeparatorManager separators;
    for (int v = 1; v < vertices; ++v) {
      if (rng() % 4 == 0) separators.SetSeparator(v, static_cast<int>(1 + rng() % 2));
    }
    const int max_uncertain = static_cast<int>(rng() % 3);
    const float beam = rng() % 4 == 0 ? 1.5f : 0.0f;
    KeySetModel plain(keys), telling(keys, true);
    StateArbiter plain_arbiter(&plain, &separators, nullptr, max_uncertain, beam);
    StateArbiter telling_arbiter(&telling, &separators, nullptr, max_uncertain, beam);
    MatchLog plain_log(&plain_arbiter), telling_log(&telling_arbiter);
    MatchLog::Matcher plain_walk(&lattice, &plain_log, &plain_arbiter);
    MatchLog::Matcher telling_walk(&lattice, &telling_log, &telling_arbiter);
    for (int v = vertices - 1; v >= 1; --v) {
      plain_walk.Run(v);
      telling_walk.Run(v);
    }
    ASSERT_EQ(plain.log, telling.log) << round;
    ASSERT_EQ(plain_log.log, telling_log.log) << round;
    for (const std::string& entry : plain_log.log) matches += entry != "end";
    kept += plain_log.kept_sum;
  }
  EXPECT_GT(matches, 300);
  // Matches that extend the previous one's path keep its elements.
  EXPECT_GT(kept, static_cast<size_t>(matches) / 4);
}

// An arbiter that keeps what it derives of the lattice's vertices across walks walks as a new
// arbiter does, while keys are typed, taken back and typed again with other edges (often as many
// as before, into the same reused edge lists), and word boundaries come and go.
TEST(StateArbiterTest, KeptVertexDigestsWalkAsNewOnes) {
  const std::vector<std::string> texts = {"a", "b", "c", "ab", "ba", "cc", "abc", "d", ""};
  std::mt19937 rng(20270102);
  int matches = 0;
  for (int round = 0; round < 12; ++round) {
    const std::set<Key> keys = RandomKeys(texts, &rng);
    TokenLattice lattice;
    lattice.SetMaxEdgesPerVertex(256);
    SeparatorManager separators;
    KeySetModel kept_model(keys, true);
    StateArbiter kept(&kept_model, &separators, nullptr, 1, 0.0f);
    kept.KeepVertexDigestsOf(&lattice);
    MatchLog kept_log(&kept);
    MatchLog::Matcher kept_walk(&lattice, &kept_log, &kept);
    std::vector<int> edge_counts(1, 0);
    for (int step = 0; step < 20; ++step) {
      int end = lattice.GetVertexCount() == 0 ? 1 : lattice.GetVertexCount();
      if (end > 2 && rng() % 3 == 0) {
        end -= 1 + static_cast<int>(rng() % 2);
        lattice.Truncate(end);
      }
      if (static_cast<int>(edge_counts.size()) <= end) edge_counts.resize(end + 1, 0);
      // As many edges as the vertex had before, or a new count.
      if (edge_counts[end] == 0 || rng() % 2 == 0) {
        edge_counts[end] =
            rng() % 6 == 0 ? 60 + static_cast<int>(rng() % 20) : 4 + static_cast<int>(rng() % 8);
      }
      for (int n = 0; n < edge_counts[end]; ++n) {
        const int start = std::max(0, end - 1 - static_cast<int>(rng() % 3));
        lattice.AddEdge(Token(start, end, texts[rng() % texts.size()], 0.0f, 1, rng() % 3 != 0,
                              rng() % 2 == 0 ? 2 : 0));
      }
      if (rng() % 3 == 0) {
        separators.SetSeparator(1 + static_cast<int>(rng() % static_cast<unsigned>(end)),
                                static_cast<int8_t>(rng() % 3));
      }
      KeySetModel fresh_model(keys, true);
      StateArbiter fresh(&fresh_model, &separators, nullptr, 1, 0.0f);
      MatchLog fresh_log(&fresh);
      MatchLog::Matcher fresh_walk(&lattice, &fresh_log, &fresh);
      kept_model.log.clear();
      kept_log.log.clear();
      for (int v = end; v >= 1; --v) {
        kept_walk.Run(v);
        fresh_walk.Run(v);
      }
      ASSERT_EQ(fresh_model.log, kept_model.log) << round << " " << step;
      ASSERT_EQ(fresh_log.log, kept_log.log) << round << " " << step;
      for (const std::string& entry : fresh_log.log) matches += entry != "end";
    }
  }
  EXPECT_GT(matches, 1000) << matches;
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
