/*
 * Drives the prediction list over a lattice, separator marks and a best-path recorder filled by
 * typed input, while scripted doubles supply the Viterbi paths and, up to the last test, the
 * language and generation models. A typical test types text, marks word boundaries, adds paths,
 * lends the list its models, then calls Fill and compares the entries with scores worked out here.
 * That order matters, because Fill reads the borrowed objects when it is called and later changes
 * do not reach the entries. The last test swaps in a bigram reader and a dictionary-backed
 * generation model built from the system word list.
 */
#include "i18n/input/engine/hmm/internal/engine/prediction_candidate_list.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/input_decoder.h"
#include "i18n/input/engine/hmm/internal/engine/engine_lattice_testing.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_testing.h"
#include "i18n/input/engine/hmm/internal/storage/data/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_testing.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/lm/bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_testing.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/bigram_model_writer.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using engine_testing::ScriptedViterbi;
using engine_testing::TableProvider;

// These are separate from the class constants, so a changed weight in the class makes the expected
// scores disagree. As factors they are e^-2.3026 = 0.1 for the generation model and e^-0.10536 =
// 0.9 for the language model, which add up to 1.
constexpr float kLn10 = 2.3025851f;
constexpr float kMinusLn09 = 0.105360545f;

// Next words scripted by history (word ids); word id = index into `words`, 0 is unknown.
class ScriptedModel : public StubLanguageModelReader {
 public:
  explicit ScriptedModel(std::vector<std::string> words, int order = 3)
      : words_(std::move(words)), order_(order) {}
  // The scan starts at 1, so the text at index 0 comes back as unknown just like a text that is
  // not listed. If a text is listed twice, the lower id wins.
  int GetWordId(const std::string& word) const override {
    for (size_t i = 1; i < words_.size(); ++i) {
      if (words_[i] == word) return static_cast<int>(i);
    }
    return 0;
  }
  std::string GetWord(int id) const override {
    return id >= 0 && static_cast<size_t>(id) < words_.size() ? words_[id] : std::string();
  }
  int GetUnknownWordId() const override { return 0; }
  int GetOrder() const override { return order_; }
  bool SupportsNextWordsLookup() const override { return supports_; }
  void LookupNGramNextWordsContinuedBackoff(const int* ids, int n, int max_results, int* nresults,
                                            std::vector<int>* next, std::vector<float>* scores,
                                            std::vector<int>* orders) const override {
    // The history is recorded before the script is searched, so one without scripted words shows
    // up too. An empty `asked` therefore proves that no lookup was made.
    asked.push_back(std::vector<int>(ids, ids + n));
    // These two expectations hold for every lookup: a call with another limit than kMaxNextWords,
    // or with an orders array, fails the running test from inside the double.
    EXPECT_EQ(max_results, 20);
    EXPECT_EQ(orders, nullptr);
    next->clear();
    scores->clear();
    auto it = next_.find(std::vector<int>(ids, ids + n));
    if (it != next_.end()) {
      for (const auto& entry : it->second) {
        if (static_cast<int>(next->size()) == max_results) break;
        next->push_back(entry.first);
        scores->push_back(entry.second);
      }
    }
    *nresults = static_cast<int>(next->size());
  }
  void Script(const std::vector<std::string>& history,
              const std::vector<std::pair<std::string, float>>& next) {
    std::vector<int> ids;
    ids.reserve(history.size());
    for (const std::string& w : history) ids.push_back(GetWordId(w));
    // Calls for the same history add to each other, and the lookup returns the words in script
    // order, not by score. A next word missing from `words_` is stored under id 0.
    for (const auto& entry : next) next_[ids].emplace_back(GetWordId(entry.first), entry.second);
  }

  bool supports_ = true;
  mutable std::vector<std::vector<int>> asked;

 private:
  std::vector<std::string> words_;
  int order_;
  std::map<std::vector<int>, std::vector<std::pair<int, float>>> next_;
};

// Words with scores and flags. Exact iterator: the pushed text itself; merged iterator: every word
// beginning with it, in map order.
class MapGenerationModel : public GenerationModelInterface {
 public:
  class Iterator : public WordIterator {
   public:
    Iterator(const MapGenerationModel* model, bool prefix) : model_(model), prefix_(prefix) {}
    // Extends the pushed text as long as some word begins with it; a refused push leaves text and
    // matches as they were. Success does not mean there is a match: with only "abcd" held, pushing
    // "abc" into an exact iterator returns true but leaves it at its end.
    bool Push(const char* bytes, int length) override {
      const std::string next = pushed_ + std::string(bytes, static_cast<size_t>(length));
      // Words with a common beginning are adjacent in the sorted map, so the first key not below
      // `next` decides whether there is one at all, and the loop below can stop at the first key
      // that differs.
      auto it = model_->words.lower_bound(next);
      if (it == model_->words.end() || it->first.compare(0, next.size(), next) != 0) return false;
      pushed_ = next;
      matches_.clear();
      for (; it != model_->words.end() && it->first.compare(0, next.size(), next) == 0; ++it) {
        if (prefix_ || it->first == next) matches_.push_back(it);
      }
      index_ = 0;
      return true;
    }
    bool GetValueString(std::string* out) const override {
      if (IsEnd()) return false;
      if (out != nullptr) *out = matches_[index_]->first;
      return true;
    }
    bool GetEntry(GenerationEntry* out) const override {
      if (IsEnd()) return false;
      out->score = matches_[index_]->second.first;
      out->flags = matches_[index_]->second.second;
      return true;
    }
    bool IsEnd() const override { return index_ >= matches_.size(); }
    void Next() override { ++index_; }
    void Reset() override {
      pushed_.clear();
      matches_.clear();
      index_ = 0;
    }

   private:
    const MapGenerationModel* model_;
    const bool prefix_;
    std::string pushed_;
    std::vector<std::map<std::string, std::pair<float, uint32_t>>::const_iterator> matches_;
    size_t index_ = 0;
  };

  TokenIterator* CreateTokenIterator(int32_t) override { return nullptr; }
  // Returns a new object that the caller has to delete. `merged` selects the prefix behaviour
  // needed for completions; false gives the exact lookup.
  WordIterator* CreateWordIterator(bool merged) override {
    ++created;
    return new Iterator(this, merged);
  }
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions&) override { return nullptr; }
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions&) override { return nullptr; }
  bool GetKeyTokenIds(uint64_t, std::vector<uint32_t>*) override { return false; }
  bool GetValueString(uint64_t, std::string*) override { return false; }
  bool GetValueAttribute(uint64_t, int16_t*) override { return false; }

  std::map<std::string, std::pair<float, uint32_t>> words;
  int created = 0;
};

// The emoji dictionary: key -> (value, count) pairs; value data is the u32 count (or the given
// bytes).
std::unique_ptr<DictionaryInterface> EmojiDictionary(
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>&
        keys) {
  std::vector<dictionary_testing::Row> rows;
  for (const auto& key : keys) {
    for (const auto& value : key.second) {
      rows.push_back({key.first, value.first, std::string(1, '\0'), value.second});
    }
  }
  std::vector<DictionaryBuilderInterface::Entry> entries = dictionary_testing::EntriesOf(rows);
  DictionaryBuilderOptions options;
  hmm_testing::ScopedLogCapture quiet;
  std::unique_ptr<DictionaryInterface> built(StaticDictionaryBuilder().Build(options, &entries));
  // A function that returns a value cannot use ASSERT, so a failed build is reported here and the
  // null pointer still goes back to the caller.
  EXPECT_NE(built, nullptr);
  return built;
}

std::string Count(uint32_t n) {
  std::string out(4, '\0');
  // The lowest byte comes first: Count(9) is the byte 9 followed by three zero bytes. This is why
  // value data cut to one byte can still be read as a small count.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return out;
}

// Input of one type-2 edge per vertex, the separator marks, the recorders and the list.
struct Input {
  Input() {
    proto::DecoderSetting setting;
    setting.set_max_input_edges_per_vertex(8);
    setting.set_max_input_length(1000);
    decoder.ApplySetting(setting);
  }
  // One vertex per character, each edge scored `score`; `marks` at the vertices after them.
  void Type(const std::string& text, float score = -0.5f, int input_type = 2) {
    // Splits the text by bytes, not code points, so a character of several bytes has to go through
    // Add to stay on one edge.
    for (char c : text) Add({std::string(1, c)}, score, input_type);
  }
  // Adds one vertex and puts every text on its own edge into it, so two texts make an input that
  // is no longer a single chain.
  void Add(const std::vector<std::string>& texts, float score, int input_type) {
    std::vector<ScoredInput> inputs;
    for (const std::string& t : texts) {
      ScoredInput in;
      in.input_string = t;
      in.score = score;
      inputs.push_back(in);
    }
    decoder.Append(inputs, input_type);
    const int v = decoder.lattice().GetLastVertex();
    ScoredEdge edge;
    edge.start_vertex = static_cast<int16_t>(v - 1);
    edge.end_vertex = static_cast<int16_t>(v);
    // The recorder gets one edge per vertex, however many texts share it, so the best score up to
    // a vertex is the sum of the scores before it: three edges of -0.5 give -1.5 at vertex 3.
    edge.score = score;
    from_start.AddEdge(edge);
  }
  void Mark(int vertex) { separators.SetSeparator(vertex, 2); }
  // A state of a Viterbi path; kept alive by the input.
  const DecodingState* State(const std::string& word, int end, uint8_t flags = 0x10, int type = 0) {
    states.emplace_back(new DecodingState());
    DecodingState* s = states.back().get();
    // The size is taken after the state was added, so ids start at 1 and differ between states.
    // The provider's texts and types are looked up by this id. The states are held by pointer, so
    // addresses handed out earlier stay valid while the vector grows.
    s->entry_id = states.size();
    s->provider = &provider;
    s->flags = flags;
    s->end_vertex = static_cast<int16_t>(end);
    // An empty word is left out of the provider's table, which makes a state without a text.
    if (!word.empty()) provider.texts[s->entry_id] = word;
    if (type != 0) provider.types[s->entry_id] = type;
    return s;
  }

  InputDecoder decoder;
  SeparatorManager separators;
  ScriptedViterbi viterbi;
  TableProvider provider;
  LatticeBestPathFromStartRecorder from_start;
  std::vector<std::unique_ptr<DecodingState>> states;
};

struct Fixture {
  explicit Fixture(bool viterbi_histories) {
    proto::DecoderSetting setting;
    setting.set_prediction_candidate_flag_43(viterbi_histories);
    list.ApplySetting(setting);
  }
  Input in;
  MapGenerationModel model;
  // The list keeps pointers to the members above, so it must stay declared after them: members are
  // built in declaration order and destroyed in reverse.
  PredictionCandidateList list{&in.decoder.lattice(), &in.viterbi, &model, &in.separators,
                               &in.from_start};

  std::vector<std::pair<std::string, float>> Entries() const {
    std::vector<std::pair<std::string, float>> out;
    for (const PredictionCandidate& c : list.entries()) out.emplace_back(c.text, c.score);
    return out;
  }
};

// Expected score of a completion: the word's score, the best path score up to where its prefix
// starts, and ln(p / c), with p code points typed out of c in the whole word. For "abc" to "abcd"
// that is -1.0 + 0 + ln(3/4) = -1.288. The cast to double keeps 3 / 4 from becoming 0 in integer
// division.
float Completion(float d, float from_start, int p, int c) {
  return d + from_start + static_cast<float>(std::log(static_cast<double>(p) / c));
}

// ln(e^u + e^v) in long double.
float Mix(float d, float m) {
  // Equals ln(0.1 * e^d + 0.9 * e^m). For d = -1.5 and m = -1.0 that is ln(0.0223 + 0.3311) =
  // -1.040. The wide type keeps the reference exact enough where one term is vastly larger than
  // the other.
  const long double u = d - kLn10;
  const long double v = m - kMinusLn09;
  return static_cast<float>(std::log(std::exp(u) + std::exp(v)));
}

TEST(EnginePredictionTest, TheWorkedCases) {
  // Words of the generation model for "abc" and its suffixes, and next words after "abc".
  const std::map<std::string, std::pair<float, uint32_t>> words = {
      {"abc", {-0.5f, 0}},       {"abcd", {-1.0f, 0}}, {"abcdefgh", {-2.0f, 0}},
      {"abcdefghi", {-0.1f, 0}}, {"abce", {-0.2f, 1}}, {"bcx", {-3.0f, 0}},
      {"cat", {-4.0f, 0}},       {"x", {-1.5f, 0}},    {"y", {-2.5f, 1}},
  };
  const float fs3 = -1.5f;  // three edges of -0.5
  struct Case {
    const char* name;
    bool viterbi;
    bool mark_at_end;
    std::vector<std::pair<std::string, float>> want;
  } cases[] = {
      // Input history, no boundary at the end: the completions of abc (6 more code points and
      // the flagged word left out), no next words.
      {"input, open word",
       false,
       false,
       {{"d", Completion(-1.0f, 0.0f, 3, 4)}, {"defgh", Completion(-2.0f, 0.0f, 3, 8)}}},
      // A boundary at vertex 3: the next words after the one-word history abc, no completions.
      {"input, ended word", false, true, {{"x", Mix(-1.5f, -1.0f) + fs3}}},
      // Viterbi histories: every suffix after the boundary is completed (c -> cat, bc -> bcx,
      // abc), and the next words follow the path's history (score -2). "bcx" completes "bc" to
      // "x" below the next word x, which keeps its score.
      {"viterbi",
       true,
       false,
       {{"d", Completion(-1.0f, 0.0f, 3, 4)},
        {"defgh", Completion(-2.0f, 0.0f, 3, 8)},
        {"x", Mix(-1.5f, -1.0f) - 2.0f},
        {"at", Completion(-4.0f, -1.0f, 1, 3)}}},
  };
  // Guards the table's assumption about "x", which is reached twice: as a next word at -1.040 -
  // 2.0 = -3.040, and as the rest of "bcx" at -3.0 - 0.5 + ln(2/3) = -3.905. If the order flipped,
  // the wanted score of "x" would be wrong.
  EXPECT_GT(Mix(-1.5f, -1.0f) - 2.0f, Completion(-3.0f, -0.5f, 2, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.viterbi);
    f.model.words = words;
    f.in.Type("abc");
    if (c.mark_at_end) f.in.Mark(3);
    ScriptedModel lm({"<unk>", "abc", "x", "y", "zz", "the"});
    // Only "x" may survive. "y" has the better score but is flagged in the generation model, and
    // "zz" is not in that model at all.
    lm.Script({"abc"}, {{"x", -1.0f}, {"y", -0.5f}, {"zz", -0.1f}});
    // The path is added in the input-history cases as well. They must ignore it, which shows in
    // the score of "x": it carries the edge sum -1.5 there, not the path's -2.0.
    f.in.viterbi.AddBestPath(3, -2.0f, {f.in.State("abc", 3)});
    f.list.SetLanguageModel(&lm);
    ASSERT_TRUE(f.list.Fill());
    const std::vector<std::pair<std::string, float>>& want = c.want;
    const auto got = f.Entries();
    // A wrong count ends the test here, before the loop indexes `want` by positions of `got`.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, want[i].first) << i;
      EXPECT_NEAR(got[i].second, want[i].second, 1e-5) << i;
    }
    EXPECT_EQ(f.list.GetCandidateText(0), want[0].first);
    // The first index past the end and a negative index both have to give an empty text.
    EXPECT_EQ(f.list.GetCandidateText(static_cast<int>(want.size())), "");
    EXPECT_EQ(f.list.GetCandidateText(-1), "");
  }
}

TEST(EnginePredictionTest, ChainCheck) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> vertices;
    int input_type;
    bool want;
    int length;
  } cases[] = {
      {"no vertex after 0", {}, 2, true, 0},
      {"single type-2 edges", {{"a"}, {"\xc3\xa9"}}, 2, true, 3},
      {"type 1", {{"a"}, {"b"}}, 1, false, 0},
      {"two edges at a vertex", {{"a"}, {"b", "c"}}, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(true);
    // Both words would yield completions of "ab", namely "c" and "d" from the suffix "b", so an
    // empty list after a rejected input shows that Fill stopped early and not that nothing
    // matched.
    f.model.words = {{"abc", {-1.0f, 0}}, {"bd", {-1.0f, 0}}};
    for (size_t i = 0; i < c.vertices.size(); ++i) {
      // The first vertex is of type 2 in every case, so the type 1 case passes only if the check
      // looks beyond vertex 1.
      f.in.Add(c.vertices[i], -0.5f, i == 0 ? 2 : c.input_type);
    }
    // Starts at -1 so that the case without vertices can tell a written 0 from an untouched
    // variable. The length counts bytes: "a" and a two-byte letter give 3.
    int length = -1;
    EXPECT_EQ(f.list.IsSingleInputChain(&length), c.want);
    if (c.want) {
      EXPECT_EQ(length, c.length);
    }
    EXPECT_EQ(f.list.Fill(), c.want);
    if (!c.want) {
      EXPECT_EQ(f.list.GetCandidateCount(), 0);
    }
  }
}

TEST(EnginePredictionTest, CompletionLengthAndDuplicates) {
  Fixture f(true);
  // +5 code points (with a two-byte one) is offered, +6 is not.
  f.model.words = {{"ab\xc3\xa9xyzw", {-1.0f, 0}}, {"abcdefgh", {-1.0f, 0}}, {"abcd", {-3.0f, 0}}};
  f.in.Type("ab");
  ScriptedModel lm({"<unk>", "ab", "cd", "abcd"});
  // The same text as a next word and as a completion: the higher score stays.
  f.model.words["cd"] = {-0.1f, 0};
  lm.Script({"ab"}, {{"cd", -0.1f}});
  f.in.viterbi.AddBestPath(2, 0.0f, {f.in.State("ab", 2)});
  f.list.SetLanguageModel(&lm);
  ASSERT_TRUE(f.list.Fill());
  const auto got = f.Entries();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, "cd");
  EXPECT_NEAR(got[0].second, Mix(-0.1f, -0.1f), 1e-5);
  EXPECT_EQ(got[1].first, "\xc3\xa9xyzw");
  // The ratio is 2/7 by code points; counting bytes would make it 2/8 and miss the tolerance.
  EXPECT_NEAR(got[1].second, Completion(-1.0f, 0.0f, 2, 7), 1e-5);
}

TEST(EnginePredictionTest, ViterbiHistories) {
  Input in;
  in.Type("newyork");
  const int last = 7;
  // Kept: two history words (order 3), the third is not looked at.
  in.viterbi.AddBestPath(last, -1.0f,
                         {in.State("", 2, 0), in.State("new", 3), in.State("york", last)});
  // Discarded: a state without the history flag; a state without a text.
  in.viterbi.AddBestPath(last, -2.0f, {in.State("new", 3, 0), in.State("york", last)});
  // One unusable state within the words asked for drops the path as a whole; it is not shortened
  // to "york".
  in.viterbi.AddBestPath(last, -2.5f, {in.State("", 3), in.State("york", last)});
  // Skipped: an auto-completion end state; a path that ends elsewhere; no states.
  in.viterbi.AddBestPath(
      last, -3.0f, {in.State("york", last, 0x10, StateInfoProviderInterface::kCompletionState)});
  in.viterbi.AddBestPath(last, -3.5f, {in.State("york", 6)});
  in.viterbi.AddBestPath(last, -4.0f, {});
  // Kept whole: one state only.
  in.viterbi.AddBestPath(last, -5.0f, {in.State("ork", last)});
  MapGenerationModel model;
  // No setting is applied, so the list still has its initial mode, which uses the Viterbi
  // histories.
  PredictionCandidateList list(&in.decoder.lattice(), &in.viterbi, &model, &in.separators,
                               &in.from_start);
  const std::vector<WordHistory> histories = list.GetHistories(2);
  ASSERT_EQ(histories.size(), 2u);
  EXPECT_EQ(histories[0].words, (std::vector<std::string>{"new", "york"}));
  EXPECT_EQ(histories[0].score, -1.0f);
  EXPECT_EQ(histories[1].words, (std::vector<std::string>{"ork"}));
  EXPECT_EQ(histories[1].score, -5.0f);
  // An unknown history word gives no next words; the known one is asked.
  model.words = {{"city", {-1.0f, 0}}};
  ScriptedModel lm({"<unk>", "new", "york", "city"});
  lm.Script({"new", "york"}, {{"city", -0.5f}});
  list.SetLanguageModel(&lm);
  ASSERT_TRUE(list.Fill());
  // "new" and "york" have the ids 1 and 2. The second history, "ork", is not in the model, so it
  // must not reach the lookup.
  EXPECT_EQ(lm.asked, (std::vector<std::vector<int>>{{1, 2}}));
  ASSERT_EQ(list.GetCandidateCount(), 1);
  // The path score is added to the mixed score: ln(0.1 * e^-1.0 + 0.9 * e^-0.5) = -0.540, minus
  // 1.0 gives -1.540.
  EXPECT_NEAR(list.entries()[0].score, Mix(-1.0f, -0.5f) - 1.0f, 1e-5);
  // Without next-word lookup, or of order 1: nothing is asked.
  for (int variant = 0; variant < 2; ++variant) {
    // Variant 0 has order 3 but no lookup support; variant 1 has the support but order 1, which
    // leaves no room for a history word. Fill still succeeds in both, since a missing next-word
    // source is not an error.
    ScriptedModel other({"<unk>", "new", "york", "city"}, variant == 0 ? 3 : 1);
    other.supports_ = variant != 0;
    list.SetLanguageModel(&other);
    ASSERT_TRUE(list.Fill());
    EXPECT_TRUE(other.asked.empty());
  }
}

TEST(EnginePredictionTest, InputHistoryWordsInReadingOrder) {
  Input in;
  // Multi-code-point edge texts: "ne", "w", mark, "yö", "rk".
  in.Add({"ne"}, -1.0f, 2);
  in.Add({"w"}, -1.0f, 2);
  in.Mark(2);
  in.Add({"y\xc3\xb6"}, -1.0f, 2);
  in.Add({"rk"}, -1.0f, 2);
  MapGenerationModel model;
  PredictionCandidateList list(&in.decoder.lattice(), &in.viterbi, &model, &in.separators,
                               &in.from_start);
  proto::DecoderSetting setting;
  // A setting whose flag was never set reads as false, so applying it moves the list from its
  // initial Viterbi mode to the input history.
  list.ApplySetting(setting);
  EXPECT_FALSE(list.use_viterbi_histories());
  std::vector<WordHistory> histories = list.GetHistories(4);
  ASSERT_EQ(histories.size(), 1u);
  EXPECT_EQ(histories[0].words, (std::vector<std::string>{"new", "y\xc3\xb6rk"}));
  // The score covers the whole input, four edges of -1.0, and not only the edges of one word.
  EXPECT_EQ(histories[0].score, -4.0f);
  // With a smaller limit the oldest words go first, so the last word is what remains.
  histories = list.GetHistories(1);
  ASSERT_EQ(histories.size(), 1u);
  EXPECT_EQ(histories[0].words, (std::vector<std::string>{"y\xc3\xb6rk"}));
}

TEST(EnginePredictionTest, LogSumAroundTheCutOff) {
  // The differences put either term far above the other, just below and just above 88, plus the
  // case of equal terms. At 0 the result is -2.3026 + ln 2 - 0.25 = -1.859; at the outer values
  // the smaller term is too small to show in a float.
  for (float difference : {87.0f, -87.0f, 88.0f, -88.0f, 0.0f}) {
    SCOPED_TRACE(difference);
    Fixture f(true);
    f.in.Type("a");
    // u - v = difference, with d = 0.
    const float m = -kLn10 - difference + kMinusLn09;
    f.model.words = {{"w", {0.0f, 0}}};
    ScriptedModel lm({"<unk>", "a", "w"});
    lm.Script({"a"}, {{"w", m}});
    f.in.viterbi.AddBestPath(1, -0.25f, {f.in.State("a", 1)});
    f.list.SetLanguageModel(&lm);
    ASSERT_TRUE(f.list.Fill());
    ASSERT_EQ(f.list.GetCandidateCount(), 1);
    const long double u = 0.0f - kLn10;
    const long double v = m - kMinusLn09;
    const long double want = std::log(std::exp(u) + std::exp(v)) + (-0.25L);
    // For the negative differences the score is about 84 to 85, where neighbouring floats are
    // 7.6e-6 apart, so this tolerance allows a single rounding step.
    EXPECT_NEAR(f.list.entries()[0].score, static_cast<float>(want), 1e-5);
  }
}

TEST(EnginePredictionTest, TwentyEntriesWithTheEmojiSecond) {
  for (uint32_t emoji_count : {5u, 0u}) {
    SCOPED_TRACE(emoji_count);
    Fixture f(true);
    f.in.Type("a");
    for (int i = 0; i < 25; ++i) {
      // Makes "ab" to "az" with falling scores. Each is one letter completed to two, so ln(1/2) is
      // added to all alike and the list order is alphabetical.
      f.model.words[std::string("a") + static_cast<char>('b' + i)] = {-0.1f * i, 0};
    }
    f.in.viterbi.AddBestPath(1, 0.0f, {f.in.State("a", 1)});
    std::unique_ptr<DictionaryInterface> emoji =
        EmojiDictionary({{"a", {{"\xf0\x9f\x98\x80", Count(emoji_count)}, {"z", Count(0)}}}});
    f.list.SetEmojiDictionary(emoji.get());
    ASSERT_TRUE(f.list.Fill());
    ASSERT_EQ(f.list.GetCandidateCount(), 20);
    EXPECT_EQ(f.list.GetCandidateText(0), "b");
    if (emoji_count > 0) {
      EXPECT_EQ(f.list.GetCandidateText(1), "\xf0\x9f\x98\x80");
      // The emoji has a fixed score above the completions here, the best of which is ln(1/2) =
      // -0.693, yet it stands second: its place does not come from sorting.
      EXPECT_EQ(f.list.entries()[1].score, 1.0f);
      // The emoji takes one of the 20 places, so 19 completions fit and the last is "t". Without
      // it there are 20 and the last is "u".
      EXPECT_EQ(f.list.GetCandidateText(19), std::string(1, static_cast<char>('b' + 18)));
    } else {
      EXPECT_EQ(f.list.GetCandidateText(19), std::string(1, static_cast<char>('b' + 19)));
    }
    f.list.Clear();
    EXPECT_EQ(f.list.GetCandidateCount(), 0);
  }
}

TEST(EnginePredictionTest, EmojiKeys) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> keys;
    std::string want;  // empty: nothing inserted
  } cases[] = {
      // The longest key found wins over a later key with a higher count; the first of equal
      // counts wins.
      {"first key found",
       {{"newyork", {{"A", Count(3)}, {"B", Count(3)}, {"C", Count(1)}}},
        {"york", {{"D", Count(9)}}}},
       "A"},
      {"shorter key", {{"york", {{"D", Count(9)}}}}, "D"},
      // Value data shorter than 4 bytes reads its missing bytes as 0.
      {"short data", {{"newyork", {{"A", "\x02"}, {"B", "\x07"}}}}, "B"},
      // A found key whose counts are all 0 (or without value data) inserts nothing, and no later
      // key is tried.
      {"counts 0", {{"newyork", {{"A", Count(0)}, {"B", ""}}}, {"york", {{"D", Count(9)}}}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither a generation word nor a language model is given, so whatever Fill lists can only
    // come from the emoji dictionary.
    Fixture f(false);
    f.in.Type("new");
    f.in.Mark(3);
    f.in.Type("york");
    // The words are joined without a separator, and the oldest word is dropped first to form the
    // next key.
    EXPECT_EQ(f.list.BuildEmojiKeys(), (std::vector<std::string>{"newyork", "york"}));
    std::unique_ptr<DictionaryInterface> emoji = EmojiDictionary(c.keys);
    f.list.SetEmojiDictionary(emoji.get());
    ASSERT_TRUE(f.list.Fill());
    if (c.want.empty()) {
      EXPECT_EQ(f.list.GetCandidateCount(), 0);
    } else {
      ASSERT_EQ(f.list.GetCandidateCount(), 1);
      EXPECT_EQ(f.list.GetCandidateText(0), c.want);
    }
  }
}

// Real data: a bigram model from the test writer over wamerican words and a generation model
// over a static dictionary of them (every third word flagged exact-only).
TEST(EnginePredictionDataTest, NextWordsOfTheFromABigramModel) {
  std::vector<std::string> words = {"<s>", "</s>", "<unk>"};
  {
    std::ifstream in("/usr/share/dict/american-english");
    std::string word;
    std::set<std::string> seen;
    // The limit is three markers plus 2000 distinct words. Words with an apostrophe and repeated
    // lines are passed over without counting.
    while (std::getline(in, word) && words.size() < 2003) {
      if (word.empty() || word.find('\'') != std::string::npos || !seen.insert(word).second) {
        continue;
      }
      words.push_back(word);
    }
    if (std::find(words.begin(), words.end(), "the") == words.end()) words.push_back("the");
  }
  // Stops the test if the word file is absent or short: an unopened stream gives no lines, which
  // would leave just the markers and "the".
  ASSERT_GT(words.size(), 1000u);
  // A word-id table in mode 0: a word's id is its key id in the trie.
  std::vector<uint32_t> key_ids;
  const std::string table = bigram_writer::KeyIdTableImage(words, &key_ids);
  auto id_of = [&](size_t index) { return static_cast<int>(key_ids[index]); };
  const size_t the_index = std::find(words.begin(), words.end(), "the") - words.begin();
  const int the = id_of(the_index);
  // Successors of "the": every 7th word, with codes from the word's index.
  bigram_writer::BigramSpec spec;
  spec.lists.resize(words.size());
  spec.unigrams.assign(words.size(), 100);
  spec.backoffs.assign(words.size(), 10);
  // The lists are indexed by word id, not by position in `words`; the two numberings differ, so
  // id_of has to be applied to the position first.
  std::vector<std::pair<uint16_t, uint8_t>>& successors = spec.lists[static_cast<size_t>(the)];
  for (size_t w = 3; w < words.size(); w += 7) {
    successors.emplace_back(static_cast<uint16_t>(id_of(w)), static_cast<uint8_t>(w % 97));
  }
  // The successors were added by position in `words`, which is not id order, so they are put in
  // ascending id order before the image is written.
  std::sort(successors.begin(), successors.end());
  const std::string image = bigram_writer::BigramImage(table, spec);
  BigramModelReader lm;
  ASSERT_EQ(lm.LoadFromChunk(storage_testing::ChunkFromString(image)),
            static_cast<int>(image.size()));
  ASSERT_EQ(lm.GetWordId("the"), the);
  ASSERT_EQ(lm.GetWord(the), "the");

  // The dictionary: every word from index 3 on except every fifth; value data score code from
  // the index, flag byte 1 on every third.
  std::vector<dictionary_testing::Row> rows;
  std::map<std::string, std::pair<float, bool>> held;
  for (size_t w = 3; w < words.size(); ++w) {
    // Words left out here may still be successors of "the", which exercises the case of a next
    // word that the generation model does not hold.
    if (w % 5 == 0) continue;
    std::string data(8, '\0');
    // The first byte is the score code and the fifth the flag. The word at index 52 gets code 2,
    // so its score is -2 * 20 / 255 = -0.157, and no flag as 52 is not divisible by 3. `held`
    // keeps the decoded pair for the expectation below.
    data[0] = static_cast<char>(w % 50);
    data[4] = static_cast<char>(w % 3 == 0 ? 1 : 0);
    rows.push_back({words[w], words[w], std::string(1, '\0'), data});
    held[words[w]] = {-static_cast<float>(w % 50) * (20.0f / 255.0f), w % 3 == 0};
  }
  hmm_data_testing::HolderDataManager data;
  {
    hmm_testing::ScopedLogCapture quiet;
    std::vector<DictionaryBuilderInterface::Entry> entries = dictionary_testing::EntriesOf(rows);
    DictionaryBuilderOptions options;
    options.with_value_fingerprints = 1;
    data.Put("words", StaticDictionaryBuilder().Build(options, &entries));
  }
  SettingManager settings;
  proto::DictionaryDataSetting setting;
  auto* item = setting.add_item();
  item->set_kind(static_cast<proto::DictionaryKind>(1));
  item->set_data_id("words");
  // The model below is built with the same three values "s", "u" and 23, and the setting names the
  // dictionary by the id it was stored under. A mismatch in either would leave the model without
  // words.
  settings.Set("s", "u", 23, setting.SerializeAsString());
  GenerationModel model(&data, &settings, "s", "u", 23);
  model.RefreshData();

  Input in;
  in.Type("the");
  // The mark ends the word "the", so Fill looks for next words and adds no completions such as
  // longer words beginning with "the".
  in.Mark(3);
  PredictionCandidateList list(&in.decoder.lattice(), &in.viterbi, &model, &in.separators,
                               &in.from_start);
  proto::DecoderSetting decoder_setting;
  // The unset flag selects the input history. No Viterbi path was added here, so the other mode
  // would have no history to ask about.
  list.ApplySetting(decoder_setting);
  list.SetLanguageModel(&lm);
  ASSERT_TRUE(list.Fill());
  // The model's next words of "the" (the reader's own order), those the dictionary holds
  // unflagged, scored in double.
  std::vector<int> next;
  std::vector<float> scores;
  int count = 0;
  // Asks exactly what Fill should ask: one history word and at most 20 results. The limit applies
  // before the dictionary filter, so filtered words are not replaced by later ones and `want` may
  // be shorter than 20.
  lm.LookupNGramNextWordsContinuedBackoff(&the, 1, 20, &count, &next, &scores, nullptr);
  std::vector<std::pair<std::string, double>> want;
  WordScoreInterpolator interpolator;
  for (int i = 0; i < count; ++i) {
    const std::string word = lm.GetWord(next[i]);
    auto it = held.find(word);
    if (it == held.end() || it->second.second) continue;
    GenerationEntry entry;
    entry.main_score = it->second.first;
    // Turns the dictionary score into the final score the same way for the expectation, so the
    // test does not depend on the interpolation's own numbers.
    interpolator.Interpolate(&entry);
    const double u = static_cast<double>(entry.score) - 2.302585092994046;
    const double v = static_cast<double>(scores[i]) - 0.10536051565782628;
    // The -1.5 is the score of the input history, three typed edges of -0.5 each.
    want.emplace_back(word, std::log(std::exp(u) + std::exp(v)) - 1.5);
  }
  // Words with equal scores keep the reader's order, and the list is expected to do the same, as
  // the texts are compared position by position.
  std::stable_sort(want.begin(), want.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // Without this check, a filter that removed every next word would let the comparison pass on two
  // empty lists.
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(list.GetCandidateCount(), static_cast<int>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(list.GetCandidateText(static_cast<int>(i)), want[i].first) << i;
    EXPECT_NEAR(list.entries()[i].score, want[i].second, 1e-5) << i;
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
