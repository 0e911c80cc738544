/*
 * Checks how the state decoder turns backward paths through a token lattice into scored states,
 * limits how many it keeps, and truncates them again. A fixture owns the token lattice, a
 * map-backed model, the separator marks and two best-score recorders; a test fills the lattice and
 * the model, calls Make, then Decode, and reads the state lattice. Small hand-made cases pin exact
 * scores, flags, texts and limits. Random cases compare the decoder with a brute-force oracle, or
 * compare two decoders that differ only in whether their model supplies a key bound. Scores are
 * binary fractions or whole numbers that a float holds exactly, so sums are compared for equality.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoder.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using state_decoder_testing::Key;
using state_decoder_testing::MapGenerationModel;

// The matched token starts as a copy of the token and the edge is confident, so an edge from here
// is not uncertain until a test changes those fields.
TokenEdge Token(int start, int end, const std::string& text, float score = 0.0f, uint32_t id = 1) {
  return state_decoder_testing::MakeTokenEdge(start, end, text, score, id);
}

// Types are plain ints so that a test can pass values the decoder does not know. They are added in
// the given order, and repeats stay separate entries.
proto::DecoderSetting Setting(const std::vector<int>& types, int max_states = 100) {
  proto::DecoderSetting setting;
  setting.set_max_states_per_vertex(max_states);
  for (int type : types) {
    setting.add_sub_state_decoder_setting()->set_type(
        static_cast<proto::SubStateDecoderType>(type));
  }
  return setting;
}

// A state decoder over its own token lattice, marks and recorders.
struct Fixture {
  // No test here puts 100 edges on one vertex, so token edges are not lost to the limit and only
  // the state and to-end limits come into play.
  Fixture() { tokens.SetMaxEdgesPerVertex(100); }
  // Replaces any earlier decoder. A test that uses the key bound must add its keys and set
  // keep_key_bound before this call, since the bound is built here and not during Decode.
  void Make(const proto::DecoderSetting& setting) {
    decoder.reset(new StateDecoder(&tokens, &model, nullptr, &separators, nullptr, nullptr,
                                   &from_start, &to_end, nullptr));
    decoder->ApplySetting(setting);
  }
  // Walks again from vertex `from`. The recorders belong to the fixture, so what an earlier walk
  // recorded from that vertex on is cut here first; otherwise old best scores would mix with the
  // new ones. The token lattice is left as the test set it.
  void Decode(int from) {
    from_start.Truncate(from);
    to_end.Truncate(from);
    decoder->Decode(from);
  }

  TokenLattice tokens;
  MapGenerationModel model;
  SeparatorManager separators;
  LatticeBestPathFromStartRecorder from_start;
  LatticeBestPathToEndRecorder to_end;
  // Declared last, so it is destroyed first, while the members whose addresses it was given still
  // exist.
  std::unique_ptr<StateDecoder> decoder;
};

TEST(StateDecoderTest, SubDecodersByType) {
  Fixture f;
  hmm_testing::ScopedLogCapture log;
  // Types 0, 3 and 5 are logged and skipped; the rest keep their order, so 4, 6, 4 become
  // sub-decoders 0, 1 and 2. The log capture has to exist already, because the messages come out
  // while the setting is applied.
  f.Make(Setting({4, 0, 6, 3, 5, 4}));
  for (int type : {0, 3, 5}) {
    EXPECT_TRUE(log.Contains("Unkown decoder type : " + std::to_string(type))) << type;
  }
  const auto& subs = f.decoder->sub_decoders();
  ASSERT_EQ(3u, subs.size());
  EXPECT_EQ(nullptr, dynamic_cast<T13nDictionaryStateDecoder*>(subs[0].get()));
  EXPECT_NE(nullptr, dynamic_cast<T13nDictionaryStateDecoder*>(subs[1].get()));
  EXPECT_NE(nullptr, dynamic_cast<DictionaryStateDecoder*>(subs[2].get()));
  // A negative state limit counts as 0.
  f.decoder->ApplySetting(Setting({4}, -5));
  EXPECT_EQ(0, f.decoder->state_lattice().GetMaxEdgesPerVertex());
}

TEST(StateDecoderTest, DictionaryStatesAndTheirTexts) {
  Fixture f;
  f.tokens.AddEdge(Token(0, 1, "a", -1.0f, 0x10000001));
  f.tokens.AddEdge(Token(1, 2, "b", -2.0f));
  f.model.Add({"a"}, -0.5f, -0.25f, "A%");
  // Keys run from the last token to the first: tokens a then b in the input are looked up as {"b",
  // "a"}. Entry ids count the Add calls, so a is 1, this one 2 and b 3. The percent signs in the
  // values do not appear in the texts read back below.
  f.model.Add({"b", "a"}, -3.0f, 0.0f, "%a%b%");
  f.model.Add({"b"}, -1.0f, 0.0f, "b");
  f.Make(Setting({6}));
  f.Decode(0);
  const StateLattice& states = f.decoder->state_lattice();
  ASSERT_EQ(1, states.GetEdgeCount(1));
  const DecodingState& a = states.GetEdge(1, 0);
  EXPECT_EQ(1u, a.entry_id);
  // Path score is the token score plus the payload score, -1.0 - 0.25 = -1.25. The total adds the
  // entry score and the best score at the start vertex, 0 - 0.5 - 1.25 = -1.75.
  EXPECT_EQ(-1.25f, a.path_score);
  EXPECT_EQ(-0.5f, a.entry_score);
  EXPECT_EQ(-1.75f, a.total_score);
  EXPECT_EQ(DecodingState::kSingleSourceFlag | DecodingState::kWordStateFlag |
                DecodingState::kCompleteKeyFlag | DecodingState::kEntryHeaderFlag,
            a.flags);
  EXPECT_EQ(StateInfoProviderInterface::kDictionaryState, a.GetStateType());
  std::string text;
  ASSERT_TRUE(a.GetString(&text));
  EXPECT_EQ("A", text);
  // b from 1 continues a (total -1.75 - 3.0), ba from 0 stands alone (-3.0 - 3.0).
  ASSERT_EQ(2, states.GetEdgeCount(2));
  std::map<uint64_t, const DecodingState*> at2;
  // Looked up by entry id, so the test does not depend on the order of the list. The pointers lead
  // into the state lattice and are used before it is pruned or truncated below.
  for (int i = 0; i < 2; ++i) at2[states.GetEdge(2, i).entry_id] = &states.GetEdge(2, i);
  EXPECT_EQ(-1.75f + (-1.0f + -2.0f), at2[3]->total_score);
  EXPECT_EQ(-3.0f + -3.0f, at2[2]->total_score);
  ASSERT_TRUE(at2[2]->GetString(&text));
  EXPECT_EQ("ab", text);
  // The path of ba: the edge ending at 2 first.
  std::vector<std::string> walked;
  for (auto it = f.decoder->CreatePathIterator(*at2[2]); !it.IsEnd(); it.Next()) {
    walked.push_back(it.Get().token.text);
  }
  EXPECT_EQ(std::vector<std::string>({"b", "a"}), walked);
  // Two matches at one vertex store two runs.
  EXPECT_EQ(3u, f.decoder->token_path_pool()[2].size());

  EXPECT_FALSE(f.decoder->PruneDisconnectedStates({0, 1}));
  EXPECT_TRUE(f.decoder->PruneDisconnectedStates({0, 2}));
  // Truncating past the end changes nothing: there are 3 vertices. Truncate(2) then keeps vertices
  // 0 and 1, and the path pool shrinks along with the states.
  f.decoder->Truncate(9);
  EXPECT_EQ(3, states.GetVertexCount());
  f.decoder->Truncate(2);
  EXPECT_EQ(2, states.GetVertexCount());
  EXPECT_EQ(2u, f.decoder->token_path_pool().size());
}

TEST(StateDecoderTest, DecodingOverAnEmptyTokenLattice) {
  Fixture f;
  f.Make(Setting({4}));
  // These states are planted by hand, with no token edges behind them, the second one ending at
  // vertex 4. Decode(3) must still cut the list back to vertices 0 to 2, and Decode(0) must empty
  // it, although there is nothing to walk.
  f.decoder->mutable_state_lattice()->AddEdge(DecodingState());
  DecodingState s;
  s.start_vertex = 0;
  s.end_vertex = 4;
  f.decoder->mutable_state_lattice()->AddEdge(s);
  f.Decode(3);
  EXPECT_EQ(3, f.decoder->state_lattice().GetVertexCount());
  f.Decode(0);
  EXPECT_EQ(0, f.decoder->state_lattice().GetVertexCount());
}

TEST(StateDecoderTest, NoModelNoStates) {
  Fixture f;
  f.tokens.AddEdge(Token(0, 1, "a"));
  f.model.Add({"a"}, 0.0f);
  f.Make(Setting({4}));
  // Without a model the walk makes no states and must not fail. Once the model is set again, the
  // next Decode works without applying the setting a second time.
  f.decoder->SetGenerationModel(nullptr);
  f.Decode(0);
  EXPECT_EQ(0, f.decoder->state_lattice().GetEdgeCount(1));
  f.decoder->SetGenerationModel(&f.model);
  f.Decode(0);
  EXPECT_EQ(1, f.decoder->state_lattice().GetEdgeCount(1));
}

TEST(StateDecoderTest, OverlongTokenPathMakesNoState) {
  // A chain of `length` edges, all "a", with a single key of the same length. Shorter paths are
  // only beginnings of that key and match nothing, so the one possible state ends at the last
  // vertex: 255 edges make it, 256 are refused with a log line.
  for (int length : {255, 256}) {
    Fixture f;
    Key key;
    for (int v = 0; v < length; ++v) {
      f.tokens.AddEdge(Token(v, v + 1, "a"));
      key.push_back("a");
    }
    f.model.Add(key, 0.0f);
    f.Make(Setting({4}));
    hmm_testing::ScopedLogCapture log;
    f.Decode(0);
    EXPECT_EQ(length == 255 ? 1 : 0, f.decoder->state_lattice().GetEdgeCount(length));
    EXPECT_EQ(length != 255,
              log.Contains("Token path of 256 edges ending at vertex 256 is longer than 255; no "
                           "state made."));
  }
}

TEST(StateDecoderTest, SelectBestStatesAgainstSort) {
  std::mt19937 rng(120);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Fixture f;
    const int limit = 2 + static_cast<int>(rng() % 10);
    // With no sub-decoders the lattice holds just the states pushed by hand. Up to limit + 3 are
    // pushed, so in some rounds the lattice has already dropped states before the selection.
    f.Make(Setting({}, limit));
    StateLattice* lattice = f.decoder->mutable_state_lattice();
    const int n = 1 + static_cast<int>(rng() % (limit + 3));
    std::vector<float> scores;
    for (int i = 0; i < n; ++i) {
      DecodingState s;
      s.end_vertex = 1;
      s.total_score = static_cast<float>(rng() % 1000);
      s.entry_id = static_cast<uint64_t>(i);
      lattice->AddEdge(s);
    }
    const int visible = lattice->GetEdgeCount(1);
    scores.reserve(visible);
    for (int i = 0; i < visible; ++i) scores.push_back(lattice->GetEdge(1, i).total_score);
    std::vector<float> sorted = scores;
    std::sort(sorted.begin(), sorted.end(), std::greater<float>());
    // Ranges from 0 to visible + 1, to cover both cases in which the order must stay untouched:
    // nothing asked for, and at least as many asked for as there are.
    const int k = static_cast<int>(rng() % (visible + 2));
    f.decoder->SelectBestStates(1, k);
    std::vector<float> after;
    after.reserve(visible);
    for (int i = 0; i < visible; ++i) after.push_back(lattice->GetEdge(1, i).total_score);
    if (k == 0 || k >= visible) {
      EXPECT_EQ(scores, after);
    } else {
      // The best k must come first, in any order among themselves, and no state may be lost or
      // doubled. With scores 7, 9, 1, 5 and k = 2, the first two must be 9 and 7, and 1 and 5 must
      // follow in either order.
      std::vector<float> first(after.begin(), after.begin() + k);
      std::sort(first.begin(), first.end(), std::greater<float>());
      EXPECT_EQ(std::vector<float>(sorted.begin(), sorted.begin() + k), first);
      std::vector<float> all = after;
      std::sort(all.begin(), all.end(), std::greater<float>());
      EXPECT_EQ(sorted, all);
    }
    // The next push still keeps the best `limit` states.
    DecodingState extra;
    extra.end_vertex = 1;
    extra.total_score = static_cast<float>(rng() % 1000);
    lattice->AddEdge(extra);
    // Selection moves states around inside the list, and the lattice must still find its worst
    // state afterwards. With a limit of 4 and 9, 7, 1, 5 stored, a push of 3 has to drop the 1 and
    // leave 9, 7, 5, 3.
    std::vector<float> expected = sorted;
    expected.push_back(extra.total_score);
    std::sort(expected.begin(), expected.end(), std::greater<float>());
    expected.resize(std::min<size_t>(expected.size(), static_cast<size_t>(limit)));
    std::vector<float> kept;
    kept.reserve(lattice->GetEdgeCount(1));
    for (int i = 0; i < lattice->GetEdgeCount(1); ++i) {
      kept.push_back(lattice->GetEdge(1, i).total_score);
    }
    std::sort(kept.begin(), kept.end(), std::greater<float>());
    EXPECT_EQ(expected, kept);
  }
}

// The oracle: every backward token path that the arbiter's rules allow and that spells a key,
// with start vertices that earlier states reach, scored by the oracle's own from-start program.
struct OracleState {
  int start;
  int end;
  uint64_t entry_id;
  float path_score;
  float total_score;
  // Edge indices, each within the list of the vertex where that edge ends, from the last edge of
  // the path back to the first.
  std::vector<int> path;
  // Takes in all fields, so that sorting two lists lines up equal states, and states that differ
  // only in their token path still count as different.
  bool operator<(const OracleState& o) const {
    return std::tie(start, end, entry_id, path_score, total_score, path) <
           std::tie(o.start, o.end, o.entry_id, o.path_score, o.total_score, o.path);
  }
  bool operator==(const OracleState& o) const { return !(*this < o) && !(o < *this); }
};

struct OracleOptions {
  // The most uncertain edges one path may hold; with 0 a single uncertain edge rules the path out.
  int max_uncertain;
  // When set, a match counts only if it starts at vertex 0 or at a word boundary.
  bool start_at_boundary;
  // Added once to the path score when at least one edge of the path has the initial bit, however
  // many have it.
  float initial_bonus;
  // Added to the total of each state but not to its path score, so it builds up along a chain of
  // states.
  float total_bonus;
};

// Holds references to the lattice, marks and model, so it must not outlive them; the options are
// copied.
class Oracle {
 public:
  Oracle(const TokenLattice& tokens, const SeparatorManager& separators,
         const MapGenerationModel& model, const OracleOptions& options)
      : tokens_(tokens), separators_(separators), model_(model), options_(options) {}

  // Vertices are taken in rising order because a state reads the best score and reachability of
  // its start vertex, which lies below its end and must be final by then.
  std::vector<std::vector<OracleState>> Run() {
    const int n = tokens_.GetVertexCount();
    std::vector<std::vector<OracleState>> out(n);
    // The floor only has to lie below the totals the test can reach. A state there costs at most
    // about 6.6 and a chain spans at most 5 vertices, so totals stay above -33.
    best_.assign(n, -1000.0f);
    if (n > 0) best_[0] = 0.0f;
    reached_.assign(n, false);
    if (n > 0) reached_[0] = true;
    for (int v = 0; v < n; ++v) {
      Walk(v, v, {}, {}, 0.0f, false, false, 0, &out[v]);
      std::sort(out[v].begin(), out[v].end());
    }
    return out;
  }

 private:
  // A mark of 1 is not a boundary, a mark of 2 is. Vertices beyond the stored marks count as
  // unmarked.
  bool IsBoundary(int s) const { return s < separators_.size() && separators_.GetSeparator(s) > 1; }

  // Depth-first walk backward from `vertex`, while `end` stays the end of each state made. The
  // path so far is passed down and never changed in place, so sibling branches need no undo. It
  // ends because an edge starts below the vertex it ends at.
  void Walk(int end, int vertex, const Key& key, const std::vector<int>& path, float score,
            bool initial, bool corrected, int uncertain, std::vector<OracleState>* out) {
    for (int i = 0; i < tokens_.GetEdgeCount(vertex); ++i) {
      const TokenEdge& e = tokens_.GetEdge(vertex, i);
      const bool is_uncertain = !e.is_confident && e.matched_token.id != e.token.id;
      if (is_uncertain && uncertain >= options_.max_uncertain) continue;
      const bool single = (e.token.id & kSingleTokenOnlyBit) != 0;
      // A single-only token may not join a longer path: it is refused here unless it is the first
      // one taken, and the walk does not go on past it further down.
      if (single && !key.empty()) continue;
      Key next_key = key;
      next_key.push_back(e.token.text);
      // Keys are sorted, so if some key begins with next_key, the first key not less than it does.
      // With keys {"a"} and {"b", "a"}, looking up {"b"} lands on {"b", "a"} and goes on, while
      // {"a", "c"} lands there too but is no beginning of it, so the whole branch is dropped.
      auto it = model_.entries().lower_bound(next_key);
      if (it == model_.entries().end() || it->first.size() < next_key.size() ||
          !std::equal(next_key.begin(), next_key.end(), it->first.begin())) {
        continue;
      }
      std::vector<int> next_path = path;
      next_path.push_back(i);
      const float next_score = score + e.score;
      const bool next_initial = initial || (e.matched_token.id & kInitialTokenBit) != 0;
      const bool next_corrected = corrected || e.is_corrected;
      const int s = e.start_vertex;
      auto match = model_.entries().find(next_key);
      // A bad start only blocks a state here. The walk still goes on below, since a longer path
      // may begin at a vertex that is allowed.
      const bool start_ok =
          (s == 0 || reached_[s]) && (!options_.start_at_boundary || s == 0 || IsBoundary(s));
      if (match != model_.entries().end() && start_ok) {
        // The bonus goes into a copy. next_score is handed on without it, or a longer path through
        // the same edge would get it twice.
        float g = next_score;
        if (next_initial) g += options_.initial_bonus;
        for (const auto& entry : match->second) {
          // An entry with flag 1 is for exact input only, so a path with a corrected edge does not
          // match it.
          if (next_corrected && (entry.entry.flags & 1) != 0) continue;
          OracleState state;
          state.start = s;
          state.end = end;
          state.entry_id = entry.entry.entry_id;
          state.path_score = g + entry.entry.payload_score;
          state.total_score =
              best_[s] + (entry.entry.score + state.path_score) + options_.total_bonus;
          state.path = next_path;
          out->push_back(state);
          // Changes the vertex where the state ends, never its start, so the scores read during
          // this walk stay fixed. The different grouping of the sum gives the same value because
          // the terms are exact in a float.
          best_[end] = std::max(
              best_[end], best_[s] + (entry.entry.score + state.path_score + options_.total_bonus));
          reached_[end] = true;
        }
      }
      // A word boundary at the start ends the path; nothing spans one.
      if (single || IsBoundary(s)) continue;
      Walk(end, s, next_key, next_path, next_score, next_initial, next_corrected,
           uncertain + (is_uncertain ? 1 : 0), out);
    }
  }

  const TokenLattice& tokens_;
  const SeparatorManager& separators_;
  const MapGenerationModel& model_;
  const OracleOptions options_;
  std::vector<float> best_;
  std::vector<bool> reached_;
};

TEST(StateDecoderTest, RandomTokenLatticesAgainstBruteForce) {
  std::mt19937 rng(41);
  const std::vector<std::string> texts = {"a", "b", "c"};
  int states_seen = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Fixture f;
    const int vertices = 2 + static_cast<int>(rng() % 5);
    // Boundaries only where no edge will span them: edges never cross a marked vertex.
    std::vector<bool> marked(vertices, false);
    for (int v = 1; v < vertices - 1; ++v) {
      if (rng() % 4 == 0) {
        marked[v] = true;
        f.separators.SetSeparator(v, static_cast<int8_t>(1 + rng() % 2));
      }
    }
    for (int v = 1; v < vertices; ++v) {
      // The nearest mark below v is the lowest start allowed. With marks at 2 and 4, edges ending
      // at 5 start at 4, and edges ending at 4 start at 2 or 3. Marks of 1 hold edges back as
      // well, though they are no boundary.
      int lowest = 0;
      for (int m = v - 1; m > 0; --m) {
        if (marked[m]) {
          lowest = m;
          break;
        }
      }
      const int count = static_cast<int>(rng() % 4);
      for (int k = 0; k < count; ++k) {
        const int start = lowest + static_cast<int>(rng() % (v - lowest));
        TokenEdge e = Token(start, v, texts[rng() % texts.size()],
                            -static_cast<float>(rng() % 8) / 4.0f, 1 + rng() % 3);
        e.is_confident = rng() % 3 != 0;
        // Token ids are 1 to 3, so 100 always differs. Setting a bit on just one of the two ids in
        // the next lines makes them differ too, and if the edge is also not confident it counts as
        // uncertain.
        if (rng() % 3 == 0) e.matched_token.id = 100;
        if (rng() % 5 == 0) e.matched_token.id |= kInitialTokenBit;
        if (rng() % 6 == 0) e.token.id |= kSingleTokenOnlyBit;
        e.is_corrected = rng() % 5 == 0;
        f.tokens.AddEdge(e);
      }
    }
    // Keys of one to three tokens, one or two entries each; some exact-only.
    for (int k = 0; k < 12; ++k) {
      Key key;
      const int n = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < n; ++i) key.push_back(texts[rng() % texts.size()]);
      // The pointer leads into the model's entry list for this key, so the flag is set before
      // another Add can move that list. The same key may be drawn again and then gains an entry.
      GenerationEntry* entry = f.model.Add(key, -static_cast<float>(rng() % 8) / 8.0f,
                                           -static_cast<float>(rng() % 4) / 16.0f);
      if (rng() % 4 == 0) entry->flags |= 1;
    }
    OracleOptions options;
    options.max_uncertain = static_cast<int>(rng() % 3);
    options.start_at_boundary = rng() % 3 == 0;
    options.initial_bonus = rng() % 2 == 0 ? 0.5f : 0.0f;
    options.total_bonus = rng() % 2 == 0 ? -0.25f : 0.0f;
    // The oracle has no state limit, so the limit is set far above what these small lattices can
    // produce; a dropped state would show up as a mismatch.
    proto::DecoderSetting setting = Setting({4}, 1000);
    setting.set_decoder_int_22(options.max_uncertain);
    setting.set_state_decoder_flag_28(options.start_at_boundary);
    setting.set_state_decoder_float_21(options.initial_bonus);
    setting.set_viterbi_float_37(options.total_bonus);
    f.Make(setting);
    f.Decode(0);
    const auto expected = Oracle(f.tokens, f.separators, f.model, options).Run();
    const StateLattice& states = f.decoder->state_lattice();
    for (int v = 0; v < f.tokens.GetVertexCount(); ++v) {
      std::vector<OracleState> got;
      for (int i = 0; i < states.GetEdgeCount(v); ++i) {
        const DecodingState& s = states.GetEdge(v, i);
        OracleState o{s.start_vertex, s.end_vertex, s.entry_id, s.path_score, s.total_score, {}};
        for (auto it = f.decoder->CreatePathIterator(s); !it.IsEnd(); it.Next()) {
          o.path.push_back(*it.current);
        }
        got.push_back(o);
      }
      // The oracle says nothing about list order, so both sides are sorted before they are
      // compared.
      std::sort(got.begin(), got.end());
      EXPECT_EQ(expected[v], got) << "vertex " << v;
      states_seen += static_cast<int>(got.size());
    }
  }
  // Guards against a generator that makes almost no matches, which would let the comparison pass
  // on empty lists.
  EXPECT_GT(states_seen, 300);
}

// The decoder over `bounded` refuses pushes by the model's key bound, that over `plain` does not:
// their states (in list order, token paths by content), best scores from the start and to the
// end, and connections must be the same.
void ExpectSameKept(Fixture* plain, Fixture* bounded) {
  const StateLattice& p = plain->decoder->state_lattice();
  const StateLattice& b = bounded->decoder->state_lattice();
  // A failed ASSERT leaves only this function; the calling test goes on with its next round.
  ASSERT_EQ(p.GetVertexCount(), b.GetVertexCount());
  const auto path = [](Fixture* f, const DecodingState& s) {
    std::vector<int> out;
    for (auto it = f->decoder->CreatePathIterator(s); !it.IsEnd(); it.Next()) {
      out.push_back(*it.current);
    }
    return out;
  };
  for (int v = 0; v < p.GetVertexCount(); ++v) {
    SCOPED_TRACE(v);
    ASSERT_EQ(p.GetEdgeCount(v), b.GetEdgeCount(v));
    for (int i = 0; i < p.GetEdgeCount(v); ++i) {
      // Compared position by position without sorting: refusing a push must not even change the
      // order in which states are stored.
      const DecodingState& x = p.GetEdge(v, i);
      const DecodingState& y = b.GetEdge(v, i);
      EXPECT_EQ(std::make_tuple(x.entry_id, x.start_vertex, x.end_vertex, x.flags, x.word_id,
                                x.path_score, x.entry_score, x.total_score, path(plain, x)),
                std::make_tuple(y.entry_id, y.start_vertex, y.end_vertex, y.flags, y.word_id,
                                y.path_score, y.entry_score, y.total_score, path(bounded, y)))
          << i;
    }
    EXPECT_EQ(plain->from_start.GetBestScore(v), bounded->from_start.GetBestScore(v));
    EXPECT_EQ(plain->to_end.GetBestScore(v), bounded->to_end.GetBestScore(v));
    for (int a = 0; a < v; ++a) {
      EXPECT_EQ(p.IsConnected(a, v), b.IsConnected(a, v)) << a;
      EXPECT_EQ(p.HasDirectConnection(a, v), b.HasDirectConnection(a, v)) << a;
    }
  }
}

// Random lattices and lexicons whose state lists and to-end lists fill, with scores in quarter
// steps so that totals tie; one or two dictionary decoders.
const std::vector<std::string>& BoundTexts() {
  static const std::vector<std::string> texts = {"a", "b", "c"};
  return texts;
}

// Up to 9 token edges ending at v, the same in every fixture.
void AddRandomTokens(std::mt19937* rng, int v, const std::vector<Fixture*>& fixtures) {
  const std::vector<std::string>& texts = BoundTexts();
  const int count = static_cast<int>((*rng)() % 10);
  for (int k = 0; k < count; ++k) {
    const int start = static_cast<int>((*rng)() % v);
    TokenEdge e = Token(start, v, texts[(*rng)() % texts.size()],
                        -static_cast<float>((*rng)() % 40) / 4.0f, 1 + (*rng)() % 3);
    e.is_confident = (*rng)() % 4 != 0;
    if ((*rng)() % 4 == 0) e.matched_token.id = 100;
    if ((*rng)() % 5 == 0) e.matched_token.id |= kInitialTokenBit;
    e.is_corrected = (*rng)() % 5 == 0;
    for (Fixture* f : fixtures) f->tokens.AddEdge(e);
  }
}

// 10-69 keys of up to 5 tokens with up to 3 entries each, some exact-only.
void AddRandomKeys(std::mt19937* rng, const std::vector<Fixture*>& fixtures) {
  const std::vector<std::string>& texts = BoundTexts();
  const int keys = 10 + static_cast<int>((*rng)() % 60);
  for (int k = 0; k < keys; ++k) {
    Key key;
    const int n = 1 + static_cast<int>((*rng)() % 5);
    for (int i = 0; i < n; ++i) key.push_back(texts[(*rng)() % texts.size()]);
    const int entries = 1 + static_cast<int>((*rng)() % 3);
    for (int i = 0; i < entries; ++i) {
      const float score = -static_cast<float>((*rng)() % 48) / 4.0f;
      const float payload = -static_cast<float>((*rng)() % 4) / 4.0f;
      const bool exact_only = (*rng)() % 5 == 0;
      for (Fixture* f : fixtures) {
        GenerationEntry* entry = f->model.Add(key, score, payload);
        if (exact_only) entry->flags |= 1;
      }
    }
  }
}

TEST(StateDecoderTest, KeyBoundRefusesOnlyPushesThatChangeNothing) {
  std::mt19937 rng(43);
  long plain_pushes = 0;
  long bounded_pushes = 0;
  int full_lists = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    Fixture plain;
    Fixture bounded;
    // Has to be set before Make, which is when the model is asked for its bound.
    bounded.model.keep_key_bound = true;
    const int vertices = 2 + static_cast<int>(rng() % 8);
    for (int v = 1; v < vertices - 1; ++v) {
      if (rng() % 12 == 0) {
        const int8_t mark = static_cast<int8_t>(1 + rng() % 2);
        plain.separators.SetSeparator(v, mark);
        bounded.separators.SetSeparator(v, mark);
      }
    }
    for (int v = 1; v < vertices; ++v) AddRandomTokens(&rng, v, {&plain, &bounded});
    AddRandomKeys(&rng, {&plain, &bounded});
    // Small limits make the lists fill, and a bound has something to refuse only where a list is
    // full. The to-end lists get a tight limit in about a quarter of the rounds.
    const int max_states = 1 + static_cast<int>(rng() % 8);
    const int max_ends = rng() % 4 != 0 ? 64 : 1 + static_cast<int>(rng() % 4);
    proto::DecoderSetting setting =
        Setting(rng() % 4 == 0 ? std::vector<int>{4, 4} : std::vector<int>{4}, max_states);
    setting.set_decoder_int_22(static_cast<int>(rng() % 3));
    setting.set_state_decoder_flag_28(rng() % 5 == 0);
    setting.set_state_decoder_float_21(rng() % 2 == 0 ? 0.5f : 0.0f);
    setting.set_viterbi_float_37(rng() % 2 == 0 ? -0.25f : 0.0f);
    for (Fixture* f : {&plain, &bounded}) {
      f->to_end.SetMaxEdgesPerVertex(max_ends);
      f->Make(setting);
      // Counts only what Decode pushes. The model counts successful pushes, and the walk that
      // builds the bound is not counted at all.
      f->model.pushes = 0;
      f->Decode(0);
    }
    ExpectSameKept(&plain, &bounded);
    plain_pushes += plain.model.pushes;
    bounded_pushes += bounded.model.pushes;
    const StateLattice& states = plain.decoder->state_lattice();
    for (int v = 0; v < states.GetVertexCount(); ++v) {
      full_lists += states.GetEdgeCount(v) == max_states ? 1 : 0;
    }
  }
  // The bound refuses a good share of the pushes, over lists that filled.
  EXPECT_GT(full_lists, 400);
  printf("pushes %ld %ld lists %d\n", plain_pushes, bounded_pushes, full_lists);
  // The bound has to save more than a tenth of the pushes: for 20000 plain ones, fewer than 18000
  // may remain. The least count after it keeps that share from resting on a handful of pushes.
  EXPECT_LT(bounded_pushes, plain_pushes * 9 / 10);
  EXPECT_GT(plain_pushes, 10000);
}

// The key bound is built when the decoder gets its model, not on the first key.
TEST(StateDecoderTest, KeyBoundIsBuiltWithTheModelNotOnTheFirstKey) {
  Fixture f;
  f.model.keep_key_bound = true;
  f.model.Add({"a", "b"}, -1.0f, 0.0f);
  f.tokens.AddEdge(Token(0, 1, "b", -0.5f, 1));
  f.Make(Setting({4}));
  // No token has been decoded yet, so a count of 1 shows that Make caused the build. The same
  // count after Decode shows that it is not repeated.
  EXPECT_EQ(1, f.model.key_bound_builds);
  f.Decode(0);
  EXPECT_EQ(1, f.model.key_bound_builds);
}

// The bound keeps its token path table across walks. Vertices are typed one by one; now and then
// an earlier vertex is retyped (its edges and every later one replaced, walked again from there),
// or an earlier vertex gains a better edge while the walks go on above it. After every walk the
// bounded decoder keeps what the plain one keeps.
TEST(StateDecoderTest, KeyBoundKeptAcrossWalksFollowsTokenEdgeChanges) {
  std::mt19937 rng(44);
  int retyped = 0, gained = 0;
  // Of the plain and of the bounded decoder.
  long pushes[2] = {0, 0};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Fixture plain;
    Fixture bounded;
    bounded.model.keep_key_bound = true;
    AddRandomKeys(&rng, {&plain, &bounded});
    proto::DecoderSetting setting = Setting({4}, 1 + static_cast<int>(rng() % 6));
    setting.set_state_decoder_float_21(rng() % 2 == 0 ? 0.5f : 0.0f);
    const int max_ends = rng() % 3 != 0 ? 64 : 1 + static_cast<int>(rng() % 3);
    for (Fixture* f : {&plain, &bounded}) {
      f->to_end.SetMaxEdgesPerVertex(max_ends);
      f->Make(setting);
    }
    int last = 0;
    for (int step = 0; step < 14; ++step) {
      SCOPED_TRACE(step);
      int from = last + 1;
      // 0 types the next vertex, 1 retypes an earlier one, 2 and 3 let an earlier one gain an
      // edge. Until there are two vertices only typing happens.
      const uint32_t event = last > 1 ? rng() % 4 : 0;
      if (event != 0) {
        const int earlier = 1 + static_cast<int>(rng() % static_cast<uint32_t>(last));
        // A better token than before: paths through it gain.
        const TokenEdge e = Token(earlier - 1, earlier, BoundTexts()[rng() % 3], 0.0f, 1);
        if (event == 1) {
          from = earlier;
          // Must come before the new edge is added below, or the edge would be cut off again. With
          // last = 5 and earlier = 3, vertices 3 to 5 go, vertex 3 is filled anew, and the walk
          // restarts at 3.
          for (Fixture* f : {&plain, &bounded}) f->tokens.Truncate(from);
          ++retyped;
        } else {
          // Here `from` stays at last + 1. The states at the earlier vertex are not made again,
          // but walks from the new vertex pass back through the added edge, so a table kept from
          // before has to take it in.
          ++gained;
        }
        for (Fixture* f : {&plain, &bounded}) f->tokens.AddEdge(e);
      }
      AddRandomTokens(&rng, from, {&plain, &bounded});
      last = from;
      for (Fixture* f : {&plain, &bounded}) f->Decode(from);
      ExpectSameKept(&plain, &bounded);
    }
    // The counters run over all steps of a round and each round has new fixtures, so they are
    // added once per round.
    pushes[0] += plain.model.pushes;
    pushes[1] += bounded.model.pushes;
  }
  // Make sure that both kinds of change really happened often enough to test the kept table.
  EXPECT_GT(retyped, 300);
  EXPECT_GT(gained, 600);
  // The bound still refuses pushes when the table is kept.
  EXPECT_LT(pushes[1], pushes[0] * 9 / 10);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
