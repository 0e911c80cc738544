#include "i18n/input/engine/hmm/internal/decoder/confident_state_decoder.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using state_decoder_testing::MapGenerationModel;

constexpr uint32_t kLiteral = 0x1000000;
constexpr uint32_t kBit26 = 0x4000000;

TokenEdge Token(int start, int end, const std::string& text, float score = 0.0f,
                uint32_t id = kLiteral, bool confident = true) {
  return state_decoder_testing::MakeTokenEdge(start, end, text, score, id, confident);
}

// A model whose breadth-first iterators match nothing: only the best-path tables make states.
class NoMatchModel : public MapGenerationModel {
 public:
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) override {
    return empty_.CreateBFSKeyIterator(options);
  }
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& options) override {
    return empty_.CreateBFSKeyIterator(options);
  }

 private:
  MapGenerationModel empty_;
};

struct Fixture {
  explicit Fixture(MapGenerationModel* m) : model(m) {
    tokens.SetMaxEdgesPerVertex(100);
    states.SetMaxEdgesPerVertex(100);
  }
  void Make() {
    decoder.reset(new ConfidentStateDecoder(&tokens, model, &separators, nullptr, nullptr,
                                            &from_start, &to_end, nullptr, StateDecoderSettings(),
                                            &pool, &states, setting));
  }
  void DecodeAll() {
    for (int v = 0; v < tokens.GetVertexCount(); ++v) decoder->Decode(v);
  }
  // The confident state of the vertex, or null.
  const DecodingState* At(int v) const {
    const DecodingState* found = nullptr;
    for (int i = 0; i < states.GetEdgeCount(v); ++i) {
      if (states.GetEdge(v, i).GetStateType() == 7) {
        EXPECT_EQ(nullptr, found) << "two confident states at " << v;
        found = &states.GetEdge(v, i);
      }
    }
    return found;
  }
  std::string Text(const DecodingState& s) {
    std::string out = "<none>";
    if (!s.GetString(&out)) return "<fail>";
    return out;
  }
  // The token edges of the state's path, last first.
  std::vector<const TokenEdge*> Path(const DecodingState& s) const {
    std::vector<const TokenEdge*> out;
    int v = s.end_vertex;
    for (uint32_t k = 0; k < s.token_path_length(); ++k) {
      const TokenEdge& e = tokens.GetEdge(v, pool[s.end_vertex][s.token_path_offset() + k]);
      out.push_back(&e);
      v = e.start_vertex;
    }
    return out;
  }

  MapGenerationModel* model;
  TokenLattice tokens;
  SeparatorManager separators;
  LatticeBestPathFromStartRecorder from_start;
  LatticeBestPathToEndRecorder to_end;
  TokenPathPool pool;
  StateLattice states;
  proto::SubStateDecoderSetting setting;
  std::unique_ptr<ConfidentStateDecoder> decoder;
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Fallback states on random lattices against an enumeration of every chain of acceptable edges
// from vertex 0: the chain with the fewest initial-token marks, then the highest score, cut at
// the last boundary.
TEST(ConfidentStateDecoderTest, FallbackIsTheBestChainOfAcceptableEdges) {
  std::mt19937 rng(44);
  const std::vector<std::string> texts = {"a", "b", "c", "x"};  // "x" has no value
  for (int round = 0; round < 300; ++round) {
    NoMatchModel model;
    for (const char* t : {"a", "b", "c"}) model.Add({t}, -1.0f, 0.0f, Upper(t));
    // Whole-path keys run last typed first: "ab" is a typed after b.
    model.Add({"ab"}, -2.0f, 0.0f, "AB-word");
    model.Add({"ab"}, -1.0f, 0.0f, "AB-best");
    model.Add({"ca"}, -1.0f, 0.0f, "CA-word");
    Fixture f(&model);
    const int n = 2 + static_cast<int>(rng() % 5);
    for (int v = 1; v <= n; ++v) {
      const int edges = static_cast<int>(rng() % 4);
      for (int k = 0; k < edges; ++k) {
        const int start = v - 1 - static_cast<int>(rng() % std::min(v, 3));
        uint32_t id = (rng() % 3 == 0) ? 0u : kLiteral;
        if (rng() % 8 == 0) id |= kBit26;
        TokenEdge e = Token(start, v, texts[rng() % texts.size()],
                            -static_cast<float>(rng() % 16) * 0.25f, id, rng() % 5 != 0);
        if (rng() % 3 == 0) e.matched_token.id |= kInitialTokenBit;
        f.tokens.AddEdge(e);
      }
      if (v < n && rng() % 4 == 0) f.separators.SetSeparator(v, rng() % 2 == 0 ? 2 : 1);
    }
    if (f.tokens.GetVertexCount() < 2) continue;
    f.setting.set_confident_flag_15(rng() % 2 == 0);
    f.Make();
    f.DecodeAll();
    const int last = f.tokens.GetVertexCount() - 1;
    auto lower_of = [&](int v) {
      for (int i = std::min(v - 1, f.separators.size() - 1); i >= 1; --i) {
        if (f.separators.GetSeparator(i) > 1) return i;
      }
      return 0;
    };
    auto acceptable = [&](const TokenEdge& e) {
      return e.is_confident && (e.token.id & kBit26) == 0 && e.token.text != "x" &&
             e.start_vertex >= lower_of(e.end_vertex);
    };
    std::set<uint64_t> ids;
    for (int v = 1; v <= last; ++v) {
      // Every chain from 0 to v: (count, score) of the best.
      bool found = false;
      int best_count = 0;
      float best_score = 0.0f;
      std::vector<const TokenEdge*> chain;
      std::function<void(int)> back = [&](int w) {
        if (w == 0) {
          int count = 0;
          float score = 0.0f;
          for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            score += (*it)->score;
            count += ((*it)->matched_token.id & kInitialTokenBit) != 0 ? 1 : 0;
          }
          if (!found || count < best_count || (count == best_count && score > best_score)) {
            found = true;
            best_count = count;
            best_score = score;
          }
          return;
        }
        for (int i = 0; i < f.tokens.GetEdgeCount(w); ++i) {
          const TokenEdge& e = f.tokens.GetEdge(w, i);
          if (!acceptable(e)) continue;
          chain.push_back(&e);
          back(e.start_vertex);
          chain.pop_back();
        }
      };
      back(v);
      const DecodingState* s = f.At(v);
      ASSERT_EQ(found, s != nullptr) << "round " << round << " vertex " << v;
      if (s == nullptr) continue;
      EXPECT_EQ(best_score, s->path_score) << round << " " << v;
      EXPECT_EQ(best_score - 80.0f, s->total_score);
      EXPECT_EQ(-80.0f, s->entry_score);
      EXPECT_EQ(-1, f.decoder->GetDataSourceIndex(*s));
      EXPECT_TRUE(ids.insert(s->entry_id).second);
      const int lower = lower_of(v);
      EXPECT_EQ(lower, s->start_vertex);
      // The stored path: acceptable edges from v back to exactly the boundary.
      const std::vector<const TokenEdge*> path = f.Path(*s);
      ASSERT_FALSE(path.empty());
      bool literal = true;
      std::string key;
      std::string by_token;
      for (const TokenEdge* e : path) {
        EXPECT_TRUE(acceptable(*e));
        literal = literal && (e->token.id & kLiteral) != 0;
        key += e->token.text;  // the whole-path key runs last typed first
        by_token.insert(0, Upper(e->token.text));
      }
      EXPECT_EQ(lower, path.back()->start_vertex);
      EXPECT_EQ(DecodingState::kCompleteKeyFlag | (literal ? DecodingState::kWordStateFlag : 0),
                s->flags);
      // Whole-path value (the best-scored entry), else the tokens' values.
      const std::string want = key == "ab" ? "AB-best" : key == "ca" ? "CA-word" : by_token;
      EXPECT_EQ(want, f.Text(*s)) << round << " " << v;
    }
  }
}

// Breadth-first matching: the entry with the greatest weight + key score + own score among the
// paths that start exactly at the last boundary, the first on ties.
TEST(ConfidentStateDecoderTest, BreadthFirstWinnerStartsAtTheBoundary) {
  MapGenerationModel model;
  Fixture f(&model);
  f.tokens.AddEdge(Token(0, 1, "a", -1.0f));
  f.tokens.AddEdge(Token(1, 2, "b", -1.0f));
  f.tokens.AddEdge(Token(2, 3, "c", -0.5f, 0x10000000));
  f.tokens.AddEdge(Token(3, 4, "d", -0.5f, 0x10000000));
  f.separators.SetSeparator(2, 2);
  // Starts at 0, before the boundary: never used at 3.
  model.Add({"c", "b", "a"}, -0.1f, 0.0f, "ABC");
  model.Add({"c"}, -5.0f, 0.0f, "C");
  model.Add({"d", "c"}, -3.0f, 0.25f, "CD-low");
  model.Add({"d", "c"}, -2.0f, -0.5f, "CD-first");  // id 4: total -1 - 2.5
  model.Add({"d", "c"}, -2.25f, -0.25f, "CD-tie");  // the same total, later
  model.Add({"b", "a"}, -1.0f, 0.0f, "AB")->user_score = -3.0f;
  f.Make();
  f.DecodeAll();
  const DecodingState* s4 = f.At(4);
  ASSERT_NE(nullptr, s4);
  EXPECT_EQ(2, s4->start_vertex);
  EXPECT_EQ(2u, s4->token_path_length());
  EXPECT_EQ(4, f.decoder->GetDataSourceIndex(*s4));
  EXPECT_EQ(-1.0f - 2.5f, s4->total_score);
  EXPECT_EQ(-2.0f, s4->entry_score);
  EXPECT_EQ(-1.0f - 2.5f + 2.0f, s4->path_score);
  // Non-literal tokens: no word-state bit.
  EXPECT_EQ(DecodingState::kSingleSourceFlag | DecodingState::kCompleteKeyFlag |
                DecodingState::kEntryHeaderFlag,
            s4->flags);
  EXPECT_EQ(std::deque<int32_t>({2, 3}), f.decoder->boundaries());
  // Neither "cd" as one key nor "c"/"d" have values of their own.
  EXPECT_EQ("<fail>", f.Text(*s4));
  const DecodingState* s2 = f.At(2);
  ASSERT_NE(nullptr, s2);
  EXPECT_EQ(0, s2->start_vertex);
  EXPECT_EQ(DecodingState::kSingleSourceFlag | DecodingState::kSecondSourceScoreFlag |
                DecodingState::kWordStateFlag | DecodingState::kCompleteKeyFlag |
                DecodingState::kEntryHeaderFlag,
            s2->flags);
  EXPECT_EQ(-2.0f - 1.0f, s2->total_score);
  const DecodingState* s3 = f.At(3);
  ASSERT_NE(nullptr, s3);
  EXPECT_EQ(2, s3->start_vertex);
  EXPECT_EQ(2, f.decoder->GetDataSourceIndex(*s3));
  EXPECT_EQ("C", f.Text(*s3));
  // "a" alone matches no entry, and has no token value for the fallback.
  EXPECT_EQ(nullptr, f.At(1));
  // The column inputs: category from the token id, a root start only at the boundary.
  const auto& inputs = model.last_bfs->inputs;
  ASSERT_EQ(4u, inputs.size());
  EXPECT_TRUE(inputs[2].start_from_root);
  EXPECT_FALSE(inputs[3].start_from_root);
  EXPECT_EQ(0, inputs[3].tag);
  EXPECT_FALSE(inputs[1].start_from_root);
  // The recorders saw -80 per state, from the boundary.
  EXPECT_EQ(-80.0f, f.from_start.GetBestScore(2));
  EXPECT_EQ(-160.0f, f.from_start.GetBestScore(4));
}

// A model whose breadth-first key iterators also give the entries of longer keys that end with a
// path's key, as the real key iterator may stand on the word of another path.
class OtherKeysModel : public MapGenerationModel {
 public:
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) override {
    BFSIteratorOptions prefix = options;
    prefix.type = 1;
    return MapGenerationModel::CreateBFSKeyIterator(prefix);
  }
  // With a revision, the texts of one-token paths are kept from the decode's own key reads.
  bool GetContentRevision(uint64_t* out) const override {
    if (tells && out != nullptr) *out = 1;
    return tells;
  }
  bool tells = false;
};

// On random lattices and lexicons with many equal scores, the breadth-first state of every
// vertex against a scan of the column's rows in order: the first of the best totals among the
// entries of each path's own key, on paths from the last boundary. Every other round the iterator
// gives the rows in place; in every other pair of rounds the model tells its revision. The text of
// a one-token state is the value of the first best-scored entry of its key.
TEST(ConfidentStateDecoderTest, BreadthFirstWinnerIsTheFirstBestOfItsOwnKeyEntries) {
  std::mt19937 rng(12);
  const std::vector<std::string> texts = {"a", "b", "c"};
  int chosen = 0;
  int passed_over = 0;
  int texts_checked = 0;
  for (int round = 0; round < 300; ++round) {
    OtherKeysModel model;
    model.bfs_in_place = round % 2 == 1;
    model.tells = round % 4 >= 2;
    // The values of the one-token keys' entries, in the order they were added, by score.
    std::map<std::string, std::vector<std::pair<float, std::string>>> one_token;
    for (int i = 0; i < 30; ++i) {
      std::vector<std::string> key(1 + rng() % 3);
      for (std::string& t : key) t = texts[rng() % texts.size()];
      const float score = -static_cast<float>(rng() % 4);
      const std::string value = "v" + std::to_string(i);
      model.Add(key, score, -0.5f * static_cast<float>(rng() % 3), value);
      if (key.size() == 1) one_token[key[0]].emplace_back(score, value);
    }
    Fixture f(&model);
    const int n = 2 + static_cast<int>(rng() % 4);
    for (int v = 1; v <= n; ++v) {
      const int edges = 1 + static_cast<int>(rng() % 2);
      for (int k = 0; k < edges; ++k) {
        const int start = v - 1 - static_cast<int>(rng() % std::min(v, 2));
        f.tokens.AddEdge(
            Token(start, v, texts[rng() % texts.size()], -0.5f * static_cast<float>(rng() % 3)));
      }
      if (v < n && rng() % 4 == 0) f.separators.SetSeparator(v, 2);
    }
    // Without the best-path fallback, a vertex has a state only from the lexicon.
    f.setting.set_confident_flag_11(false);
    f.Make();
    const MapGenerationModel::ColumnIterator* decoders = model.last_bfs;
    f.DecodeAll();
    for (int v = 1; v < f.tokens.GetVertexCount(); ++v) {
      SCOPED_TRACE("round " + std::to_string(round) + " vertex " + std::to_string(v));
      int lower = 0;
      for (int i = v - 1; i >= 1; --i) {
        if (f.separators.GetSeparator(i) > 1) {
          lower = i;
          break;
        }
      }
      // The column as the decoder's iterator had it, from the inputs it was handed.
      std::unique_ptr<GenerationModelInterface::BFSIterator, ReleaseDeleter> column(
          model.CreateBFSKeyIterator(BFSIteratorOptions()));
      for (const BFSColumnInput& input : decoders->inputs) {
        if (input.target_column <= v) column->AddColumn(0, input);
      }
      column->SelectColumn(v);
      bool found = false;
      float best = 0.0f;
      GenerationEntry want;
      uint64_t want_state = 0;
      for (; !column->IsEnd(); column->Next()) {
        GenerationEntry e;
        ASSERT_TRUE(column->GetEntry(&e));
        std::vector<GenerationModelInterface::BFSIterator::PathElement> path;
        float weight;
        int start;
        ASSERT_TRUE(ReadBFSStatePath(*column, f.tokens, e.state_id, &path, &start, &weight));
        // The test iterator marks the entries of the path's own key as exact matches.
        if (start != lower) continue;
        if (e.exact_match == 0) {
          ++passed_over;
          continue;
        }
        const float total = weight + e.payload_score + e.score;
        if (!found || total > best) {
          found = true;
          best = total;
          want = e;
          want_state = e.state_id;
        }
      }
      const DecodingState* s = f.At(v);
      ASSERT_EQ(found, s != nullptr);
      if (!found) continue;
      ++chosen;
      EXPECT_EQ(best, s->total_score);
      EXPECT_EQ(want.score, s->entry_score);
      std::vector<GenerationModelInterface::BFSIterator::PathElement> path;
      ASSERT_TRUE(column->GetStatePath(want_state, &path));
      const std::vector<const TokenEdge*> got = f.Path(*s);
      ASSERT_EQ(path.size(), got.size());
      for (size_t k = 0; k < path.size(); ++k) {
        EXPECT_EQ(&f.tokens.GetEdge(path[k].first, path[k].second), got[k]);
      }
      if (got.size() != 1) continue;
      const auto& entries = one_token[got[0]->token.text];
      ASSERT_FALSE(entries.empty());
      auto best_entry = entries.begin();
      for (auto e = entries.begin(); e != entries.end(); ++e) {
        if (e->first > best_entry->first) best_entry = e;
      }
      EXPECT_EQ(best_entry->second, f.Text(*s));
      ++texts_checked;
    }
  }
  EXPECT_GT(chosen, 300);
  EXPECT_GT(passed_over, 300);
  EXPECT_GT(texts_checked, 100);
}

// A model that tells a content revision when asked to.
class RevisionModel : public MapGenerationModel {
 public:
  bool GetContentRevision(uint64_t* out) const override {
    if (tells) *out = revision;
    return tells;
  }
  bool tells = false;
  uint64_t revision = 1;
};

// A path's text is kept only while the model's content revision stands: from a model that
// cannot tell it is looked up every time; a new revision, a truncation to the start and a new
// model look it up again.
TEST(ConfidentStateDecoderTest, PathTextsAreKeptOnlyWhileTheModelsRevisionStands) {
  RevisionModel model;
  Fixture f(&model);
  f.tokens.AddEdge(Token(0, 1, "c", -1.0f, 0x10000000));
  model.Add({"c"}, -3.0f, 0.0f, "first");
  f.Make();
  f.DecodeAll();
  const DecodingState* s = f.At(1);
  ASSERT_NE(nullptr, s);
  float score = -2.0f;
  // Each step adds a better-scored word for the key, then asks for the text.
  struct Step {
    const char* what;
    std::function<void()> then;
    bool new_text;
  };
  const Step steps[] = {
      {"untold", [] {}, true},
      {"untold again", [] {}, true},
      {"told", [&] { model.tells = true; }, true},
      {"same revision", [] {}, false},
      {"new revision", [&] { ++model.revision; }, true},
      {"same revision again", [] {}, false},
      {"truncated to the start", [&] { f.decoder->Truncate(0); }, true},
      {"new model", [&] { f.decoder->SetGenerationModel(&model); }, true},
  };
  std::string shown = f.Text(*s);
  EXPECT_EQ("first", shown);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string word = std::string("w") + std::to_string(static_cast<int>(-score * 4));
    model.Add({"c"}, score, 0.0f, word);
    score += 0.25f;
    step.then();
    const std::string text = f.Text(*s);
    EXPECT_EQ(step.new_text ? word : shown, text);
    shown = text;
  }
}

// A state's text is kept by its end vertex and token path: a path over token edges made anew at
// a vertex decoded afresh reads the new edges, while the texts of paths before it stay.
TEST(ConfidentStateDecoderTest, StateTextsFollowTokenEdgesMadeAnew) {
  RevisionModel model;
  model.tells = true;
  model.Add({"a"}, -1.0f, 0.0f, "A");
  model.Add({"b"}, -1.0f, 0.0f, "B");
  model.Add({"c"}, -1.0f, 0.0f, "C");
  Fixture f(&model);
  f.tokens.AddEdge(Token(0, 1, "a", -1.0f));
  f.tokens.AddEdge(Token(1, 2, "b", -1.0f));
  f.separators.SetSeparator(1, 2);
  f.Make();
  f.DecodeAll();
  ASSERT_NE(nullptr, f.At(1));
  ASSERT_NE(nullptr, f.At(2));
  EXPECT_EQ("A", f.Text(*f.At(1)));
  EXPECT_EQ("B", f.Text(*f.At(2)));
  // The edge at vertex 2 is made anew with another token, at the same index.
  f.tokens.Truncate(2);
  f.states.Truncate(2);
  f.tokens.AddEdge(Token(1, 2, "c", -1.0f));
  f.decoder->Decode(2);
  ASSERT_NE(nullptr, f.At(2));
  EXPECT_EQ(0, f.pool[2][f.At(2)->token_path_offset()]);
  EXPECT_EQ("C", f.Text(*f.At(2)));
  EXPECT_EQ("A", f.Text(*f.At(1)));
}

TEST(ConfidentStateDecoderTest, ModelResetNeedsADecodeFromTheStart) {
  NoMatchModel model;
  model.Add({"a"}, -1.0f, 0.0f, "A");
  Fixture f(&model);
  for (int v = 1; v <= 3; ++v) f.tokens.AddEdge(Token(v - 1, v, "a", -1.0f));
  f.Make();
  {
    hmm_testing::ScopedLogCapture log;
    f.decoder->Decode(2);
    EXPECT_TRUE(log.Contains("Must decode from start vertex if generation model is reset, 2"));
    EXPECT_EQ(0, f.states.GetEdgeCount(2));
    EXPECT_TRUE(f.decoder->model_reset());
  }
  f.DecodeAll();
  EXPECT_FALSE(f.decoder->model_reset());
  ASSERT_NE(nullptr, f.At(3));
  EXPECT_EQ("AAA", f.Text(*f.At(3)));
  f.decoder->SetGenerationModel(&model);
  EXPECT_TRUE(f.decoder->model_reset());
}

// After a model change a decode may start past vertex 1 when no token ends before it, as when
// a syllable of two keys is the first token: the new iterator misses no column.
TEST(ConfidentStateDecoderTest, ModelResetAllowsADecodeWithNoEarlierToken) {
  NoMatchModel model;
  model.Add({"ab"}, -1.0f, 0.0f, "X");
  Fixture f(&model);
  f.tokens.AddEdge(Token(0, 2, "ab", -1.0f));
  f.Make();
  hmm_testing::ScopedLogCapture log;
  f.decoder->Decode(2);
  EXPECT_FALSE(log.Contains("Must decode from start vertex"));
  EXPECT_FALSE(f.decoder->model_reset());
  ASSERT_NE(nullptr, f.At(2));
  EXPECT_EQ("X", f.Text(*f.At(2)));
}

struct FilterCase {
  const char* name;
  std::function<void(Fixture*)> setup;
  bool has_state;
};

// Which edges count at a vertex.
TEST(ConfidentStateDecoderTest, EdgeFilters) {
  const std::vector<FilterCase> cases = {
      {"confident", [](Fixture*) {}, true},
      {"not confident",
       [](Fixture* f) { f->tokens.AddEdge(Token(0, 1, "a", 0.0f, kLiteral, false)); }, false},
      {"bit 26", [](Fixture* f) { f->tokens.AddEdge(Token(0, 1, "a", 0.0f, kLiteral | kBit26)); },
       false},
      {"other language",
       [](Fixture* f) {
         TokenEdge e = Token(0, 1, "a");
         e.token.language = 3;
         f->tokens.AddEdge(e);
         f->setting.add_bfs_int_set(5);
       },
       false},
      {"listed language",
       [](Fixture* f) {
         TokenEdge e = Token(0, 1, "a");
         e.token.language = 5;
         f->tokens.AddEdge(e);
         f->setting.add_bfs_int_set(5);
       },
       true},
      {"tables off",
       [](Fixture* f) {
         f->tokens.AddEdge(Token(0, 1, "a"));
         f->setting.set_confident_flag_11(false);
       },
       false},
  };
  for (const FilterCase& c : cases) {
    NoMatchModel model;
    model.Add({"a"}, -1.0f, 0.0f, "A");
    Fixture f(&model);
    if (std::string(c.name) == "confident") f.tokens.AddEdge(Token(0, 1, "a"));
    c.setup(&f);
    f.Make();
    f.DecodeAll();
    EXPECT_EQ(c.has_state, f.At(1) != nullptr) << c.name;
  }
}

TEST(ConfidentStateDecoderTest, WithoutBreadthFirstTheScanStopsAtTheFirstPassingEdge) {
  MapGenerationModel model;
  model.Add({"a"}, -1.0f, 0.0f, "A");
  model.Add({"b"}, -1.0f, 0.0f, "B");
  Fixture f(&model);
  f.tokens.AddEdge(Token(0, 1, "a", -5.0f, kLiteral, false));  // filtered out
  f.tokens.AddEdge(Token(0, 1, "a", -5.0f));
  f.tokens.AddEdge(Token(0, 1, "b", -1.0f));  // better, but never looked at
  f.setting.set_confident_flag_14(false);
  f.Make();
  f.DecodeAll();
  const DecodingState* s = f.At(1);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(-5.0f, s->path_score);
  EXPECT_EQ("A", f.Text(*s));
  EXPECT_TRUE(model.last_bfs->inputs.empty());
}

// A path mixing categories has no whole-path text. (The whole-path key of a then b is "ba":
// keys run last typed first.)
TEST(ConfidentStateDecoderTest, MixedCategoriesUseTokenValues) {
  NoMatchModel model;
  model.Add({"a"}, -1.0f, 0.0f, "A");
  model.Add({"b"}, -1.0f, 0.0f, "B");
  model.Add({"ba"}, -1.0f, 0.0f, "WORD");
  for (uint32_t second : {kLiteral, kLiteral | 0x10000000u}) {
    Fixture f(&model);
    f.tokens.AddEdge(Token(0, 1, "a"));
    f.tokens.AddEdge(Token(1, 2, "b", 0.0f, second));
    f.Make();
    f.DecodeAll();
    ASSERT_NE(nullptr, f.At(2));
    EXPECT_EQ(second == kLiteral ? "WORD" : "AB", f.Text(*f.At(2)));
  }
}

// Truncation re-matches the vertices after the last boundary in place: fresh ids, no new states.
TEST(ConfidentStateDecoderTest, TruncationRewritesInPlace) {
  NoMatchModel model;
  model.Add({"a"}, -1.0f, 0.0f, "A");
  model.Add({"b"}, -1.0f, 0.0f, "B");
  Fixture f(&model);
  f.tokens.AddEdge(Token(0, 1, "a", -1.0f, kLiteral, false));
  f.tokens.AddEdge(Token(0, 2, "b", -1.0f));
  f.tokens.AddEdge(Token(0, 3, "b", -1.0f));
  f.Make();
  f.DecodeAll();
  ASSERT_EQ(nullptr, f.At(1));
  ASSERT_NE(nullptr, f.At(2));
  const uint64_t old_id = f.At(2)->entry_id;
  const size_t pool_before = f.pool[2].size();
  // Vertex 1 could now have a state, but had none.
  f.tokens.AddEdge(Token(0, 1, "a", -1.0f));
  f.decoder->Truncate(3);
  EXPECT_EQ(nullptr, f.At(1));
  EXPECT_EQ(0, f.states.GetEdgeCount(1));
  ASSERT_EQ(1, f.states.GetEdgeCount(2));
  EXPECT_NE(old_id, f.At(2)->entry_id);
  EXPECT_EQ(pool_before + 1, f.pool[2].size());
  EXPECT_EQ("B", f.Text(*f.At(2)));
}

// A path of more than 255 edges makes no state.
TEST(ConfidentStateDecoderTest, OverlongPathMakesNoState) {
  NoMatchModel model;
  model.Add({"a"}, -1.0f, 0.0f, "A");
  Fixture f(&model);
  for (int v = 1; v <= 256; ++v) f.tokens.AddEdge(Token(v - 1, v, "a"));
  f.Make();
  hmm_testing::ScopedLogCapture log;
  f.DecodeAll();
  ASSERT_NE(nullptr, f.At(255));
  EXPECT_EQ(nullptr, f.At(256));
  EXPECT_TRUE(log.Contains("is longer than 255"));
}

// The state decoder makes this decoder for type 7; its state ranks first at its vertex.
TEST(ConfidentStateDecoderTest, MadeByTheStateDecoder) {
  NoMatchModel model;
  model.Add({"a"}, -1.0f, 0.0f, "A");
  model.Add({"b"}, -1.0f, 0.0f, "B");
  model.Add({"a", "b"}, -0.5f, 0.0f, "BA");
  TokenLattice tokens;
  tokens.SetMaxEdgesPerVertex(100);
  tokens.AddEdge(Token(0, 1, "b", -1.0f));
  tokens.AddEdge(Token(1, 2, "a", -1.0f));
  SeparatorManager separators;
  LatticeBestPathFromStartRecorder from_start;
  LatticeBestPathToEndRecorder to_end;
  StateDecoder decoder(&tokens, &model, nullptr, &separators, nullptr, nullptr, &from_start,
                       &to_end, nullptr);
  proto::DecoderSetting setting;
  setting.set_max_states_per_vertex(10);
  setting.add_sub_state_decoder_setting()->set_type(proto::DICTIONARY);
  setting.add_sub_state_decoder_setting()->set_type(proto::CONFIDENT);
  decoder.ApplySetting(setting);
  ASSERT_EQ(2u, decoder.sub_decoders().size());
  ASSERT_NE(nullptr, dynamic_cast<ConfidentStateDecoder*>(decoder.sub_decoders()[1].get()));
  decoder.Decode(0);
  const StateLattice& states = decoder.state_lattice();
  // The dictionary states "a" and "ba", and the confident state.
  ASSERT_EQ(3, states.GetEdgeCount(2));
  std::vector<DecodingState> sorted;
  sorted.reserve(3);
  for (int i = 0; i < 3; ++i) sorted.push_back(states.GetEdge(2, i));
  std::sort(sorted.begin(), sorted.end(), DecodingStateComparator());
  EXPECT_EQ(StateInfoProviderInterface::kConfidentState, sorted[0].GetStateType());
  EXPECT_NE(StateInfoProviderInterface::kConfidentState, sorted[1].GetStateType());
  EXPECT_LT(sorted[0].total_score, sorted[1].total_score);
  std::string text;
  ASSERT_TRUE(sorted[0].GetString(&text));
  EXPECT_EQ("BA", text);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
