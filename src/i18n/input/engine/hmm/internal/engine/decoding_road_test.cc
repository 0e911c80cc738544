#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/road_data_kit_testing.h"
#include "i18n/input/engine/hmm/internal/engine/decoding_road_testing.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace road_testing {
namespace {

// A state as the tests compare it.
struct Seen {
  int type;
  int start;
  int end;
  std::string text;
  uint8_t flags;
};

std::vector<Seen> StatesAt(const StateLattice& lattice, int vertex) {
  std::vector<Seen> out;
  if (vertex >= lattice.GetVertexCount()) return out;
  for (int i = 0; i < lattice.GetEdgeCount(vertex); ++i) {
    const DecodingState& s = lattice.GetEdge(vertex, i);
    std::string text;
    s.GetString(&text);
    out.push_back({s.GetStateType(), s.start_vertex, s.end_vertex, text, s.flags});
  }
  return out;
}

const std::vector<KitWord>& Lexicon() {
  static const std::vector<KitWord> words = {{"the", 10}, {"then", 20}, {"there", 30}, {"they", 40},
                                             {"he", 15},  {"hen", 50},  {"tea", 60}};
  return words;
}

std::string Encode(const RoadSetting& setting) {
  std::string bytes, error;
  EXPECT_TRUE(ProtocEncodeSettingScheme(HMM_PROTOC, HMM_SOURCE_DIR, SettingSchemeText(setting),
                                        &bytes, &error))
      << error;
  return bytes;
}

// A kit over the lexicon and a road over it.
struct Road {
  explicit Road(const RoadSetting& setting = RoadSetting(),
                const std::vector<KitWord>& words = Lexicon()) {
    std::string error;
    built = kit.Build(words, Encode(setting), KeysInTypingOrder(setting), &error);
    EXPECT_TRUE(built) << error;
    road.reset(new DecodingRoad(kit.data_manager(), kit.setting_manager(), kRoadSettingId,
                                kDefaultUserId));
    initialized = built && road->Init();
  }
  RoadDataKit kit;
  std::unique_ptr<DecodingRoad> road;
  bool built = false;
  bool initialized = false;
};

TEST(DecodingRoadKitTest, FilesLoadThroughTheDataManager) {
  for (bool typing_order : {false, true}) {
    SCOPED_TRACE(typing_order);
    RoadSetting setting;
    if (typing_order) setting.sub_decoders = {7, 2, 1};
    Road r(setting);
    ASSERT_TRUE(r.built);
    DataManager* data = r.kit.data_manager();
    RefHolder<TokenDictionaryInterface>* letters = data->GetTokenDictionary(kLettersId);
    RefHolder<TokenDictionaryInterface>* corrector = data->GetTokenDictionary(kCorrectorLettersId);
    RefHolder<DictionaryInterface>* lexicon = data->GetDictionary(kLexiconId);
    ASSERT_NE(letters, nullptr);
    ASSERT_NE(corrector, nullptr);
    ASSERT_NE(lexicon, nullptr);
    EXPECT_NE(dynamic_cast<DirectTokenDictionary*>(letters->object), nullptr);
    EXPECT_NE(dynamic_cast<DirectTokenDictionary*>(corrector->object), nullptr);
    EXPECT_EQ(lexicon->object->GetEntryCount(), static_cast<int32_t>(Lexicon().size()));
    // Every character is a token of both, generated from its text (bit 23), never a literal
    // character (bit 24), its text the character itself.
    for (char c : std::string(kRoadCharacters)) {
      for (RefHolder<TokenDictionaryInterface>* holder : {letters, corrector}) {
        std::unique_ptr<TokenDictionaryIterator, void (*)(TokenDictionaryIterator*)> it(
            holder->object->CreateIterator(), [](TokenDictionaryIterator* i) { i->Release(); });
        ASSERT_TRUE(it->PushSource(0, kUnknownLanguageId, &c, 1)) << c;
        TokenValue token;
        ASSERT_TRUE(it->GetToken(&token)) << c;
        EXPECT_EQ(token.id & 0x1000000u, 0u) << c;
        EXPECT_NE(token.id & 0x800000u, 0u) << c;
        EXPECT_EQ(token.text, std::string(1, c));
      }
    }
    letters->Release();
    corrector->Release();
    lexicon->Release();
    // The accessor's key of a word typed letter by letter: its letters, last typed first, or in
    // typing order for the breadth-first decoder.
    for (size_t i = 0; i < Lexicon().size(); ++i) {
      const std::string& word = Lexicon()[i].text;
      EXPECT_EQ(r.kit.keys()[i], typing_order ? word : std::string(word.rbegin(), word.rend()));
    }
    // The scheme's settings are stored by type.
    for (int type : {20, 22, 23, 28, 30, 32}) {
      EXPECT_TRUE(r.kit.setting_manager()->Has(kRoadSettingId, kDefaultUserId, type)) << type;
    }
  }
}

// The road's two dictionary decoders: depth first (type 4) and breadth first (type 2, exact).
std::vector<RoadSetting> DictionaryRoads() {
  RoadSetting depth_first;
  RoadSetting breadth_first;
  breadth_first.sub_decoders = {7, 2, 1};
  return {depth_first, breadth_first};
}

TEST(DecodingRoadTest, TypedWordGivesDictionaryAndConfidentStates) {
  for (const RoadSetting& setting : DictionaryRoads()) {
    SCOPED_TRACE(setting.sub_decoders[1]);
    Road r(setting);
    ASSERT_TRUE(r.initialized);
    EXPECT_EQ(r.road->Type("the"), 3);
    const StateLattice& lattice = r.road->state_lattice();
    // One confident state at every vertex 1-3, spelling what was typed, first at its vertex.
    const std::string typed = "the";
    for (int v = 1; v <= 3; ++v) {
      SCOPED_TRACE(v);
      const std::vector<Seen> states = StatesAt(lattice, v);
      ASSERT_FALSE(states.empty());
      int confident = 0;
      for (const Seen& s : states) confident += s.type == 7 ? 1 : 0;
      EXPECT_EQ(confident, 1);
      EXPECT_EQ(states[0].type, 7);
      EXPECT_EQ(states[0].start, 0);
      EXPECT_EQ(states[0].text, typed.substr(0, static_cast<size_t>(v)));
    }
    // The dictionary state "the" from 0 to 3 as typed, and at most "he" from 1 besides (the
    // breadth-first decoder starts words at vertex 0 only); corrected readings of other words
    // may join them.
    std::multiset<std::pair<int, std::string>> typed_words;
    for (const Seen& s : StatesAt(lattice, 3)) {
      if (s.type != 2) continue;
      EXPECT_EQ(s.end, 3);
      if ((s.flags & DecodingState::kCorrectedFlag) == 0) typed_words.insert({s.start, s.text});
    }
    EXPECT_EQ(typed_words.count({0, "the"}), 1u);
    typed_words.erase({0, "the"});
    EXPECT_LE(typed_words.count({1, "he"}), 1u);
    typed_words.erase({1, "he"});
    EXPECT_TRUE(typed_words.empty());
  }
}

// A mistyped word gives the lexicon word as a corrected dictionary state (flag bit 5) over the
// whole input, from either dictionary decoder; without the corrector it is not found. The
// correction model's candidates of two characters (a transposition, an insertion, a substitution
// after the first key) become single tokens of two characters, which the depth-first decoder
// must spell last typed first as it spells the whole key.
TEST(DecodingRoadTest, OneEditGivesACorrectedWord) {
  struct Case {
    const char* typed;
    const char* word;
  };
  const Case cases[] = {{"teh", "the"},    {"thw", "the"},  {"tgen", "then"}, {"yhey", "they"},
                        {"hwn", "hen"},    {"thre", "the"}, {"rhe", "the"},   {"yea", "tea"},
                        {"thenr", "then"}, {"tha", "tea"},  {"ta", "tea"},    {"tehn", nullptr}};
  for (const Case& c : cases) {
    for (const RoadSetting& road : DictionaryRoads()) {
      SCOPED_TRACE(std::string(c.typed) + " sub decoder " + std::to_string(road.sub_decoders[1]));
      const int end = static_cast<int>(std::string(c.typed).size());
      for (bool corrector : {true, false}) {
        RoadSetting setting = road;
        if (!corrector) setting.correction_model.clear();
        Road r(setting);
        ASSERT_TRUE(r.initialized);
        EXPECT_EQ(r.road->Type(c.typed), end);
        int corrected = 0, typed = 0;
        for (const Seen& s : StatesAt(r.road->state_lattice(), end)) {
          if (s.type != 2 || s.start != 0) continue;
          if (c.word == nullptr || s.text != c.word) continue;
          ++((s.flags & DecodingState::kCorrectedFlag) != 0 ? corrected : typed);
        }
        EXPECT_EQ(typed, 0);
        EXPECT_EQ(corrected > 0, corrector && c.word != nullptr) << corrected;
      }
    }
  }
}

// A key typed once too often at the end of a word (the same key again, or another) is corrected
// as it is earlier in the word: the word over the whole input heads the candidate list's
// dictionary words, ahead of the literal's shorter readings.
TEST(DecodingRoadTest, ExtraKeyAtTheEndIsCorrectedInTheCandidateList) {
  struct Case {
    const char* typed;
    const char* word;
  };
  const Case cases[] = {{"thee", "the"},   {"thenn", "then"}, {"theyy", "they"},
                        {"thenr", "then"}, {"heen", "hen"},   {"teaa", "tea"}};
  for (const Case& c : cases) {
    for (const RoadSetting& setting : DictionaryRoads()) {
      SCOPED_TRACE(std::string(c.typed) + " sub decoder " +
                   std::to_string(setting.sub_decoders[1]));
      Road r(setting);
      ASSERT_TRUE(r.initialized);
      const int end = static_cast<int>(std::string(c.typed).size());
      ASSERT_EQ(r.road->Type(c.typed), end);
      ASSERT_TRUE(r.road->Fill(VertexRange(0, end)));
      CandidateList* list = r.road->candidate_list();
      int found = -1;
      for (int i = 0; i < list->GetCount() && found < 0; ++i) {
        if (list->GetText(i) == c.word) found = i;
      }
      ASSERT_GE(found, 0);
      EXPECT_EQ(list->GetCandidate(found)->GetEndVertex(), end);
      EXPECT_LE(found, 3);
    }
  }
}

// The confident state of a typed path reads the lexicon word of that path's own key, or else
// what was typed; never the word whose key is the path read backwards.
TEST(DecodingRoadTest, ConfidentStateIsThePathsOwnWord) {
  struct Case {
    const char* typed;
    const char* confident;
  };
  const Case cases[] = {
      {"dog", "dog"}, {"god", "god"}, {"now", "now"}, {"won", "won"}, {"do", "do"}};
  Road r(RoadSetting(), {{"dog", 10}, {"now", 20}, {"od", 30}});
  ASSERT_TRUE(r.initialized);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    r.road->Reset();
    const int end = r.road->Type(c.typed);
    const std::vector<Seen> states = StatesAt(r.road->state_lattice(), end);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states[0].type, 7);
    EXPECT_EQ(states[0].text, c.confident);
  }
}

TEST(DecodingRoadTest, PrefixGivesCompletionsInScoreOrder) {
  for (const RoadSetting& setting : DictionaryRoads()) {
    SCOPED_TRACE(setting.sub_decoders[1]);
    Road r(setting);
    ASSERT_TRUE(r.initialized);
    EXPECT_EQ(r.road->Type("th"), 2);
    EXPECT_EQ(r.road->earliest_updated(), 2);
    std::vector<std::pair<float, std::string>> completions;
    const StateLattice& lattice = r.road->state_lattice();
    for (int i = 0; i < lattice.GetEdgeCount(2); ++i) {
      const DecodingState& s = lattice.GetEdge(2, i);
      if (s.GetStateType() != 4) continue;
      std::string text;
      ASSERT_TRUE(s.GetString(&text));
      EXPECT_EQ(s.start_vertex, 0);
      completions.push_back({s.total_score, text});
    }
    std::stable_sort(completions.begin(), completions.end(),
                     [](const std::pair<float, std::string>& a,
                        const std::pair<float, std::string>& b) { return a.first > b.first; });
    std::vector<std::string> texts;
    texts.reserve(completions.size());
    for (const auto& c : completions) texts.push_back(c.second);
    EXPECT_EQ(texts, (std::vector<std::string>{"the", "then", "there", "they"}));
  }
}

// Every state of the lattice, with its scores, in stored order (empty columns at the end say
// nothing about what was decoded).
using Column = std::vector<std::tuple<int, int, int, uint8_t, std::string, float, float>>;
std::vector<Column> Columns(const StateLattice& lattice) {
  std::vector<Column> out(static_cast<size_t>(lattice.GetVertexCount()));
  for (int v = 0; v < lattice.GetVertexCount(); ++v) {
    for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
      const DecodingState& s = lattice.GetEdge(v, i);
      std::string text;
      s.GetString(&text);
      out[static_cast<size_t>(v)].emplace_back(s.GetStateType(), s.start_vertex, s.end_vertex,
                                               s.flags, text, s.total_score, s.path_score);
    }
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The Viterbi paths ending at the lattice's last vertex: each its score and its states as (end
// vertex, place in that vertex's column).
using Path = std::pair<float, std::vector<std::pair<int, int>>>;
std::vector<Path> BestPaths(ViterbiDecoder<DecodingState>* viterbi, const StateLattice& lattice) {
  std::vector<ViterbiPath<DecodingState>> paths;
  viterbi->GetBestPaths(lattice.GetLastVertex(), &paths);
  std::vector<Path> out;
  for (const ViterbiPath<DecodingState>& p : paths) {
    out.push_back({p.score, {}});
    for (const DecodingState* state : p.values) {
      const int end = state->end_vertex;
      int place = 0;
      while (place < lattice.GetEdgeCount(end) && &lattice.GetEdge(end, place) != state) ++place;
      out.back().second.emplace_back(end, place);
    }
  }
  return out;
}

// The road runs the engine's own decoding: after every key and every deleted key the road's
// states and Viterbi paths are the engine's over the same kit.
TEST(DecodingRoadTest, StatesAndPathsEqualTheEnginesKeyByKey) {
  for (const RoadSetting& setting : DictionaryRoads()) {
    SCOPED_TRACE(setting.sub_decoders[1]);
    Road r(setting);
    ASSERT_TRUE(r.initialized);
    HmmEngine engine(kRoadSettingId, kDefaultUserId, r.kit.data_manager(), r.kit.setting_manager());
    engine.RefreshData();
    ASSERT_TRUE(engine.initialized());
    int paths = 0;
    // '<' deletes the last key.
    for (const char* typing : {"thenr", "teh<<hey", "tha<<<then", "hw<en"}) {
      r.road->Reset();
      engine.Reset();
      int keys = 0;
      for (const char* c = typing; *c != '\0'; ++c) {
        SCOPED_TRACE(std::string(typing) + " key " + std::to_string(++keys));
        if (*c == '<') {
          const int last = engine.GetDecodingRange().second;
          ASSERT_TRUE(engine.Delete(VertexRange(last - 1, HmmEngineInterface::kLastVertex)));
          r.road->Truncate(last);
        } else {
          const std::vector<ScoredInput> key = {{std::string(1, *c), 0.0f}};
          ASSERT_EQ(r.road->Append(key), engine.Append(key, 0));
        }
        const StateLattice& states = engine.state_decoder()->state_lattice();
        ASSERT_EQ(Columns(r.road->state_lattice()), Columns(states));
        const std::vector<Path> best = BestPaths(engine.viterbi(), states);
        ASSERT_EQ(BestPaths(r.road->pipeline()->viterbi(), r.road->state_lattice()), best);
        paths += static_cast<int>(best.size());
      }
    }
    EXPECT_GT(paths, 0);
  }
}

TEST(DecodingRoadTest, UnknownTokenDecoderLogsOneErrorAndMakesNothing) {
  RoadSetting setting;
  setting.token_decoder = "NoSuchTokenDecoder";
  hmm_testing::ScopedLogCapture log;
  Road r(setting);
  EXPECT_TRUE(r.built);
  EXPECT_FALSE(r.initialized);
  EXPECT_EQ(r.road->token_decoder(), nullptr);
  EXPECT_EQ(r.road->Append({{"t", 0.0f}}), -1);
  int errors = 0;
  for (const hmm_testing::LogEntry& e : log.entries()) {
    if (e.priority == 6 && e.text.find("NoSuchTokenDecoder") != std::string::npos) ++errors;
  }
  EXPECT_EQ(errors, 1);
}

// ---- 2,000 strings typed key by key over a wamerican lexicon.

// Lower-case wamerican words of a-z and "'": every seventh is in the lexicon (level by position),
// and the rest of the list is what no non-word may be.
struct WordLists {
  std::vector<KitWord> lexicon;
  std::set<std::string> lexicon_set;
  std::set<std::string> all;
};

const WordLists& Wamerican() {
  static const WordLists* lists = [] {
    WordLists* w = new WordLists;
    std::ifstream in("/usr/share/dict/american-english");
    // An empty list would let the tests over it pass on no words.
    if (!in) {
      std::fprintf(stderr, "Cannot read /usr/share/dict/american-english (Debian's wamerican)\n");
      std::abort();
    }
    const std::string characters = kRoadCharacters;
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line.size() > 12 ||
          line.find_first_not_of(characters) != std::string::npos) {
        continue;
      }
      w->all.insert(line);
      if (n++ % 7 != 0) continue;
      w->lexicon.push_back({line, static_cast<uint8_t>(10 + (n * 37) % 200)});
      w->lexicon_set.insert(line);
    }
    return w;
  }();
  return *lists;
}

// 1,000 lexicon words and 1,000 strings that are no wamerican word, in a fixed order.
std::vector<std::string> TypedStrings() {
  const WordLists& w = Wamerican();
  std::vector<std::string> out;
  std::mt19937 rng(45);
  const size_t step = w.lexicon.size() / 1000;
  for (size_t i = 0; i < w.lexicon.size() && out.size() < 1000; i += step) {
    out.push_back(w.lexicon[i].text);
  }
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  while (out.size() < 2000) {
    std::string s(2 + rng() % 8, 'a');
    for (char& c : s) c = letters[rng() % letters.size()];
    if (w.all.count(s) == 0) out.push_back(s);
  }
  return out;
}

// The (start, text) of the dictionary states ending at each vertex, typed or corrected.
std::vector<std::set<std::pair<int, std::string>>> DictionaryStates(DecodingRoad* road) {
  const StateLattice& lattice = road->state_lattice();
  std::vector<std::set<std::pair<int, std::string>>> out(
      static_cast<size_t>(std::max(lattice.GetVertexCount(), 1)));
  for (int v = 0; v < lattice.GetVertexCount(); ++v) {
    for (const Seen& s : StatesAt(lattice, v)) {
      if (s.type == 2) out[static_cast<size_t>(v)].insert({s.start, s.text});
    }
  }
  return out;
}

// Without the corrector: with it, a rare typed word may give way to better corrected readings
// within the kept states of its vertex.
TEST(DecodingRoadTest, TypedStringIsADictionaryStateExactlyWhenItIsAWord) {
  ASSERT_GT(Wamerican().lexicon.size(), 1000u);
  RoadSetting setting;
  setting.correction_model.clear();
  Road r(setting, Wamerican().lexicon);
  ASSERT_TRUE(r.initialized);
  int words = 0;
  for (const std::string& typed : TypedStrings()) {
    r.road->Reset();
    const int end = r.road->Type(typed);
    ASSERT_EQ(end, static_cast<int>(typed.size())) << typed;
    bool found = false;
    for (const Seen& s : StatesAt(r.road->state_lattice(), end)) {
      found = found || (s.type == 2 && s.start == 0 && s.end == end && s.text == typed &&
                        (s.flags & DecodingState::kCorrectedFlag) == 0);
    }
    const bool word = Wamerican().lexicon_set.count(typed) != 0;
    words += word ? 1 : 0;
    EXPECT_EQ(found, word) << typed;
  }
  EXPECT_EQ(words, 1000);
}

TEST(DecodingRoadTest, DepthFirstAndBreadthFirstDictionaryStatesAgree) {
  RoadSetting depth_first;
  depth_first.correction_model.clear();
  depth_first.sub_decoders = {4};
  depth_first.use_viterbi_histories = true;
  RoadSetting breadth_first = depth_first;
  breadth_first.sub_decoders = {2};
  Road d(depth_first, Wamerican().lexicon);
  Road b(breadth_first, Wamerican().lexicon);
  ASSERT_TRUE(d.initialized);
  ASSERT_TRUE(b.initialized);
  size_t states = 0;
  for (const std::string& typed : TypedStrings()) {
    d.road->Reset();
    b.road->Reset();
    ASSERT_EQ(d.road->Type(typed), static_cast<int>(typed.size()));
    ASSERT_EQ(b.road->Type(typed), static_cast<int>(typed.size()));
    const auto from_d = DictionaryStates(d.road.get());
    const auto from_b = DictionaryStates(b.road.get());
    ASSERT_EQ(from_d, from_b) << typed;
    for (const auto& at : from_d) states += at.size();
  }
  // Every typed word at least.
  EXPECT_GE(states, 1000u);
}

}  // namespace
}  // namespace road_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
