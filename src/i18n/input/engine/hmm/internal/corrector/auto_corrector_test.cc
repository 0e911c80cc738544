/*
 * Checks the auto corrector's edges against results worked out by other means. A Fixture ties an
 * input lattice, separators and a token decoder with a corrector together; a test adds input
 * edges, sets the corrector's dictionary, decodes, then reads the corrected edges back as sorted
 * tuples. Random rounds are compared with a brute-force walk over the corrector's own columns, so
 * they test its search and not the model that filled them. The scripted model covers exact edit
 * rules, and the Latin test compares whole words with an edit distance. The scripted model's
 * script and repeat count are static, so a test using it must set both before decoding.
 */
#include "i18n/input/engine/hmm/internal/corrector/auto_corrector.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/corrector/korean_correction_model.h"
#include "i18n/input/engine/hmm/internal/corrector/latin_correction_model.h"
#include "i18n/input/engine/hmm/internal/decoder/bfs_iterator_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using bfs_testing::Word;
using bfs_testing::WordListDictionary;
using hmm_testing::ScopedLogCapture;
using token_decoder_testing::BuildLetterDictionary;
using token_decoder_testing::Input;
typedef std::vector<std::vector<CorrectionCandidate>> Columns;

// A model whose columns the test writes: per vertex, the columns to append (their `column`
// fields are set on the way). A candidate's edge_ref names (vertex << 16 | index) of one input
// edge, with `repeat` copies of it, or none for 0xffffffff.
class ScriptedCorrectionModel : public CorrectionModelInterface {
 public:
  // Static because the registry builds the model from a setting alone, which leaves a test no
  // instance to hand its columns to. The map is allocated once and never freed, so it stays valid
  // through program exit.
  static std::map<int, Columns>* script() {
    static std::map<int, Columns>* columns = new std::map<int, Columns>();
    return columns;
  }
  static int& repeat() {
    static int n = 1;
    return n;
  }
  void GenerateCandidates(const InputLattice&, const SeparatorManager&, const std::vector<int>&,
                          int vertex, Columns* columns) override {
    const auto it = script()->find(vertex);
    // A vertex without a script still gets one empty column, since the interface asks for at least
    // one new column per call and takes the last as the vertex's.
    if (it == script()->end()) {
      columns->emplace_back();
      return;
    }
    // Copies each scripted column before numbering it, so the script stays unchanged and serves
    // later decodes. The size is read before the push, so it is the index the column is about to
    // get.
    for (std::vector<CorrectionCandidate> column : it->second) {
      for (CorrectionCandidate& c : column) c.column = static_cast<int16_t>(columns->size());
      columns->push_back(column);
    }
  }
  bool GetInputEdges(const InputLattice&, const SeparatorManager&,
                     const CorrectionCandidate& candidate,
                     std::vector<InputEdgeRef>* out) override {
    if (candidate.edge_ref == 0xffffffffu) return false;
    InputEdgeRef ref;
    ref.vertex = static_cast<int32_t>(candidate.edge_ref >> 16);
    ref.edge_index = static_cast<int32_t>(candidate.edge_ref & 0xffff);
    // Repeating one reference lets a test choose the length of the input path without adding that
    // many edges to the lattice.
    out->assign(static_cast<size_t>(repeat()), ref);
    return true;
  }
};

// Ignores the setting; the columns come from the static script instead.
CorrectionModelInterface* NewScripted(const proto::CorrectionModelSetting&) {
  return new ScriptedCorrectionModel();
}
::Registerer<CorrectionModelInterface>::ClassRegistrar scripted_registrar("ScriptedCorrectionModel",
                                                                          __FILE__, &NewScripted);

// Leaves `column` at its default, because GenerateCandidates fills it in when the column is
// appended.
CorrectionCandidate Candidate(int source_column, const std::string& text, float edits, float score,
                              bool can_start, uint32_t edge_ref) {
  CorrectionCandidate c;
  c.source_column = static_cast<int16_t>(source_column);
  c.text = text;
  c.edit_count = edits;
  c.score = score;
  c.can_start = can_start;
  c.edge_ref = edge_ref;
  return c;
}

// A generated token (bit 23) of `text`.
Word MakeWord(const std::string& text, uint32_t index, float score, bool generated = true) {
  Word word;
  word.text = text;
  word.token.text = text;
  // The index goes in the low bits and the generated flag in bit 23, so index 3 gives 0x800003, or
  // plain 3 when not generated. Indexes must stay below 0x800000 or they would run into the flag.
  word.token.id = index | (generated ? 0x800000u : 0u);
  word.token.language = kUnknownLanguageId;
  word.score = score;
  return word;
}

// A token decoder (by class name) over its own input lattice, with a corrector.
struct Fixture {
  // Builds the decoder first and then applies the setting, which is the step that creates the
  // corrector. Input edges are added afterwards, before the test decodes.
  Fixture(const std::string& model, int max_edits, bool keep_min_edits,
          const proto::CorrectionModelSetting& model_setting = proto::CorrectionModelSetting(),
          const std::string& decoder_class = "TokenDecoder") {
    input.SetMaxEdgesPerVertex(16);
    setting.set_max_token_edges_per_vertex(100);
    proto::CorrectorSetting* corrector = setting.mutable_corrector_setting();
    corrector->set_class_name(model);
    *corrector->mutable_correction_model_setting() = model_setting;
    // These two fields carry the edit limit, which is inclusive, and the switch that keeps only
    // the edges with the fewest edits.
    corrector->set_corrector_int_2(max_edits);
    corrector->set_corrector_flag_3(keep_min_edits);
    decoder.reset(Registerer<TokenDecoderBase>::CreateByName(
        decoder_class, input, separators, nullptr, nullptr, proto::TokenDecoderSetting()));
    decoder->ApplySetting(setting);
  }
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
  // on.
  void Add(const InputEdge& edge) { ASSERT_TRUE(input.AddEdge(edge)); }

  // (start, end, token id, score, edits, secondary score of the path walked) of the corrected
  // edges, sorted.
  std::vector<std::tuple<int, int, uint32_t, float, int, float>> Corrected() const {
    std::vector<std::tuple<int, int, uint32_t, float, int, float>> out;
    const TokenLattice& lattice = decoder->token_lattice();
    for (int v = 0; v < lattice.GetVertexCount(); ++v) {
      for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
        const TokenEdge& e = lattice.GetEdge(v, i);
        if (!e.is_corrected) continue;
        // The sum shows which input edges the path iterator really visited, something the edge's
        // own score and vertices cannot tell when two input edges end at the same vertex.
        float secondary = 0.0f;
        for (auto it = decoder->CreatePathIterator(e); !it.IsEnd(); it.Next()) {
          secondary += it.Get().secondary_score;
        }
        out.emplace_back(e.start_vertex, e.end_vertex, e.token.id, e.score, e.edit_count,
                         secondary);
      }
    }
    // Sorting makes the comparison independent of the order in which the corrector added its
    // edges.
    std::sort(out.begin(), out.end());
    return out;
  }

  // The decoder reads edges added here after its construction, so the lattice and separators must
  // outlive it. Members are destroyed in reverse order, which is why the decoder is declared last.
  InputLattice input;
  SeparatorManager separators;
  proto::DecoderSetting setting;
  std::unique_ptr<TokenDecoderBase> decoder;
};

// ---- The oracle: every path of candidates through the corrector's columns.

struct OraclePath {
  // The source column of the path's first candidate. It is a column, not a vertex, and is mapped
  // to a vertex only when edges are built.
  int start_column;
  std::string text;
  float edits;
  // Candidate scores, oldest first.
  std::vector<float> scores;
};

// Whether some word begins with the text.
bool IsWordPrefix(const std::vector<Word>& words, const std::string& text) {
  for (const Word& word : words) {
    // compare() clamps the count to the word's length, so a word shorter than the text does not
    // match: "ab" is no match for "abb". An empty text matches each word.
    if (word.text.compare(0, text.size(), text) == 0) return true;
  }
  return false;
}

// The paths of states ending in column k. Edit counts never fall along a path, so paths over
// the limit or off every word can be left out on the way.
std::vector<OraclePath> PathsEndingIn(const AutoCorrector& corrector,
                                      const SeparatorManager& separators,
                                      const std::vector<Word>& words, int max_edits, int k,
                                      std::map<int, std::vector<OraclePath>>* memo) {
  auto found = memo->find(k);
  if (found != memo->end()) return found->second;
  std::vector<OraclePath> out;
  const std::vector<int>& column_to_vertex = corrector.column_to_vertex();
  for (const CorrectionCandidate& c : corrector.columns()[static_cast<size_t>(k)]) {
    const int source_vertex =
        c.source_column >= 0 && static_cast<size_t>(c.source_column) < column_to_vertex.size()
            ? column_to_vertex[static_cast<size_t>(c.source_column)]
            : -1;
    // A separator at the vertex where the candidate begins stops it from continuing an earlier
    // path, but a token may still start there.
    const bool extend = separators.GetSeparator(source_vertex) <= 0;
    // With extension barred, an empty candidate has nothing to add, since starting a path needs
    // text.
    if (!extend && c.text.empty()) continue;
    // The source must lie strictly before k, which is also what makes the recursion end.
    if (extend && c.source_column >= 0 && c.source_column < k) {
      for (OraclePath p :
           PathsEndingIn(corrector, separators, words, max_edits, c.source_column, memo)) {
        p.text += c.text;
        p.edits += c.edit_count;
        p.scores.push_back(c.score);
        out.push_back(p);
      }
    }
    if (c.can_start && !c.text.empty()) {
      out.push_back({c.source_column, c.text, c.edit_count, {c.score}});
    }
  }
  // The limit is inclusive: with max_edits 2 a path of 2 edits stays. Words that are not generated
  // count as prefixes here and are dropped only when edges are made.
  out.erase(std::remove_if(out.begin(), out.end(),
                           [&](const OraclePath& p) {
                             return p.edits > static_cast<float>(max_edits) ||
                                    !IsWordPrefix(words, p.text);
                           }),
            out.end());
  (*memo)[k] = out;
  return out;
}

// The best edge per (start, text) of every vertex: (start, end, id, score, edits).
std::set<std::tuple<int, int, uint32_t, float, int>> OracleEdges(const AutoCorrector& corrector,
                                                                 const SeparatorManager& separators,
                                                                 const std::vector<Word>& words,
                                                                 int max_edits, int last_vertex) {
  std::set<std::tuple<int, int, uint32_t, float, int>> out;
  std::map<int, std::vector<OraclePath>> memo;
  for (int d = 1; d <= last_vertex; ++d) {
    // A vertex may own several columns; this map gives the one at which its paths end.
    const int k = corrector.vertex_to_column()[static_cast<size_t>(d)];
    std::map<std::pair<int, std::string>, std::tuple<int, int, uint32_t, float, int>> best;
    for (const OraclePath& path :
         PathsEndingIn(corrector, separators, words, max_edits, k, &memo)) {
      const int edits = static_cast<int>(path.edits);
      const int start = path.start_column >= 0 && static_cast<size_t>(path.start_column) <
                                                      corrector.column_to_vertex().size()
                            ? corrector.column_to_vertex()[static_cast<size_t>(path.start_column)]
                            : -1;
      // A path without edits is no correction, and a start column that maps to no vertex cannot
      // give an edge.
      if (edits < 1 || edits > max_edits || start < 0) continue;
      // The corrector adds the scores newest first.
      float path_score = 0.0f;
      // Float addition depends on order and the scores are compared for exact equality, so summing
      // oldest first could differ in the last bit.
      for (auto s = path.scores.rbegin(); s != path.scores.rend(); ++s) path_score += *s;
      for (const Word& word : words) {
        if (word.text != path.text || (word.token.id & 0x800000u) == 0) continue;
        const auto edge = std::make_tuple(start, d, word.token.id, word.score + path_score, edits);
        auto slot = best.emplace(std::make_pair(start, word.text), edge);
        // Only a strictly higher score replaces the entry, so on a tie the first edge found stays.
        if (!slot.second && std::get<3>(edge) > std::get<3>(slot.first->second)) {
          slot.first->second = edge;
        }
      }
    }
    for (const auto& entry : best) out.insert(entry.second);
  }
  return out;
}

TEST(AutoCorrectorTest, EdgesEqualEveryCandidatePathEnumerated) {
  // The fixed seed lets a failing round, named by the trace, be run again with the same draws.
  std::mt19937 rng(40);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  int pruned = 0;
  for (int round = 0; round < 240; ++round) {
    SCOPED_TRACE(round);
    const bool latin = round % 2 == 0;
    const int max_edits = 1 + static_cast<int>(rng() % 2);
    proto::CorrectionModelSetting model_setting;
    model_setting.set_characters("ab");
    model_setting.set_model_float_1(-static_cast<float>(uniform(rng)));
    Fixture f(latin ? "LatinCorrectionModel" : "KoreanCorrectionModel", max_edits, false,
              model_setting);
    const int n = 2 + static_cast<int>(rng() % 4);
    for (int v = 1; v <= n; ++v) {
      const int edges = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < edges; ++i) {
        // Edges span one or two vertices, clamped at 0: for v = 3 the start is 2 or 1, for v = 1
        // it is 0 either way. Overlapping spans give several routes to one vertex.
        const int start = std::max(0, v - 1 - static_cast<int>(rng() % 2));
        f.Add(Input(start, v, rng() % 2 == 0 ? "a" : "b", -static_cast<float>(uniform(rng)), 0,
                    -static_cast<float>(uniform(rng)), rng() % 3 != 0));
      }
    }
    if (rng() % 4 == 0) f.separators.SetSeparator(1 + static_cast<int>(rng() % n), 1);
    std::vector<Word> words;
    std::set<std::string> texts;
    // Draws until eight distinct words exist. There are 2 + 4 + 8 + 16 = 30 texts of length 1 to 4
    // over two letters, so the loop can end. The counter also moves on for rejected duplicates,
    // leaving gaps in the ids but no repeats.
    for (uint32_t i = 1; words.size() < 8; ++i) {
      std::string text;
      const int length = 1 + static_cast<int>(rng() % 4);
      for (int j = 0; j < length; ++j) text += rng() % 2 == 0 ? "a" : "b";
      if (!texts.insert(text).second) continue;
      words.push_back(MakeWord(text, i, -static_cast<float>(uniform(rng)), rng() % 5 != 0));
    }
    WordListDictionary dictionary(nullptr, words);
    f.decoder->SetCorrectorTokenDictionary(&dictionary);
    f.decoder->Decode(0);
    const AutoCorrector& corrector = *f.decoder->corrector();
    std::set<std::tuple<int, int, uint32_t, float, int>> actual;
    // The secondary score is left out because the oracle does not follow input edges; the repeat
    // decode below compares it.
    for (const auto& e : f.Corrected()) {
      actual.emplace(std::get<0>(e), std::get<1>(e), std::get<2>(e), std::get<3>(e),
                     std::get<4>(e));
    }
    EXPECT_EQ(actual, OracleEdges(corrector, f.separators, words, max_edits, n));
    // The iterator made no state over the limit.
    const bfs_testing::WordListBFSIterator* iterator = dictionary.last_iterator();
    EXPECT_LE(iterator->highest_score(), static_cast<float>(max_edits));
    pruned += iterator->pruned();
    EXPECT_TRUE(corrector.columns().size() == corrector.column_to_vertex().size());

    // Truncating and decoding again repeats the edges, input paths included.
    const auto first = f.Corrected();
    f.decoder->Decode(1 + static_cast<int>(rng() % n));
    EXPECT_EQ(f.Corrected(), first);
  }
  // Guards against an empty check: at least one round must have made the iterator prune a state,
  // or the limit was never put to use.
  EXPECT_GT(pruned, 0);
}

TEST(AutoCorrectorTest, PrunerRefusesStatesOverTheLimit) {
  Fixture f("KoreanCorrectionModel", 2, false);
  AutoCorrector* corrector = f.decoder->corrector();
  ASSERT_NE(corrector, nullptr);
  // The limit itself is allowed: with a maximum of 2, a count of 2.0 stays and 2.5 is refused.
  EXPECT_FALSE(corrector->ShouldPrune(0, 3, 2.0f));
  EXPECT_TRUE(corrector->ShouldPrune(0, 3, 2.5f));
  // The iterator form asks the same.
  BFSPrunerInterface* pruner = corrector;
  EXPECT_TRUE(pruner->ShouldPrune(nullptr, 7, 9, 3.0f));
  EXPECT_FALSE(pruner->ShouldPrune(nullptr, 7, 9, 1.0f));
}

TEST(AutoCorrectorTest, CreatedOnlyWithAModelNameAndSetting) {
  Fixture f("LatinCorrectionModel", 1, false);
  EXPECT_NE(f.decoder->corrector(), nullptr);
  // Each case begins from a full copy of the fixture's setting, so exactly one thing is absent or
  // wrong at a time.
  proto::DecoderSetting setting = f.setting;
  setting.mutable_corrector_setting()->clear_correction_model_setting();
  f.decoder->ApplySetting(setting);
  EXPECT_EQ(f.decoder->corrector(), nullptr);
  setting = f.setting;
  setting.mutable_corrector_setting()->clear_class_name();
  f.decoder->ApplySetting(setting);
  EXPECT_EQ(f.decoder->corrector(), nullptr);
  // An unknown model: a corrector without model, which adds nothing.
  setting = f.setting;
  setting.mutable_corrector_setting()->set_class_name("NoSuchModel");
  ScopedLogCapture log;
  f.decoder->ApplySetting(setting);
  // Unlike the two cases above, a corrector does exist here, so has_model() is what tells that it
  // cannot correct. The ASSERT stops the test before a null pointer would be used.
  ASSERT_NE(f.decoder->corrector(), nullptr);
  EXPECT_FALSE(f.decoder->corrector()->has_model());
}

// Script: vertex 1 offers "a" (1 edit, a token start); vertex 2 offers "b" continuing it and
// "ab" standing alone (1 edit each).
void ScriptTwoVertices(float ab_alone_score) {
  std::map<int, Columns>& script = *ScriptedCorrectionModel::script();
  script.clear();
  // Source columns equal vertices here, since column 0 belongs to the start and each scripted
  // vertex adds one column. The path "a" + "b" therefore scores -1.0 - 0.5 = -1.5 with 2 edits.
  script[1] = {{Candidate(0, "a", 1.0f, -1.0f, true, (1u << 16) | 0)}};
  script[2] = {{Candidate(1, "b", 1.0f, -0.5f, false, (2u << 16) | 0),
                Candidate(0, "ab", 1.0f, ab_alone_score, true, (2u << 16) | 0)}};
}

TEST(AutoCorrectorTest, EditRulesOfTheScriptedModel) {
  ScriptedCorrectionModel::repeat() = 1;
  const std::vector<Word> words = {MakeWord("a", 1, 0.0f), MakeWord("ab", 2, 0.0f),
                                   MakeWord("b", 3, 0.0f, false)};
  struct Case {
    const char* name;
    int max_edits;
    bool keep_min_edits;
    float ab_alone_score;
    bool ignore_pruner;
    // (start, end, edits, score) of the corrected edges.
    std::vector<std::tuple<int, int, int, float>> edges;
  };
  // Both routes to "ab" start at vertex 0, so they compete for one edge. The limit, the pruner and
  // the fewest-edits switch each decide which route wins, while "a" at vertex 1 stays the same
  // unless no edits are allowed.
  const std::vector<Case> cases = {
      // "ab" twice from vertex 0 (2 edits -1.5, 1 edit -3.0): the better one only.
      {"equal start and text", 2, false, -3.0f, false, {{0, 1, 1, -1.0f}, {0, 2, 2, -1.5f}}},
      {"one edit at most", 1, false, -3.0f, false, {{0, 1, 1, -1.0f}, {0, 2, 1, -3.0f}}},
      // An iterator that makes the 2-edit state anyway: it still gives no edge.
      {"one edit at most, pruner ignored",
       1,
       false,
       -3.0f,
       true,
       {{0, 1, 1, -1.0f}, {0, 2, 1, -3.0f}}},
      // The 2-edit state comes first; the 1-edit one drops it.
      {"fewest edits kept", 2, true, -3.0f, false, {{0, 1, 1, -1.0f}, {0, 2, 1, -3.0f}}},
      {"no edits allowed", 0, false, -3.0f, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script has to be in place before Decode, which is when the model reads it.
    ScriptTwoVertices(c.ab_alone_score);
    Fixture f("ScriptedCorrectionModel", c.max_edits, c.keep_min_edits);
    f.Add(Input(0, 1, "x"));
    f.Add(Input(1, 2, "y"));
    WordListDictionary dictionary(nullptr, words, c.ignore_pruner);
    f.decoder->SetCorrectorTokenDictionary(&dictionary);
    f.decoder->Decode(0);
    std::vector<std::tuple<int, int, int, float>> got;
    for (const auto& e : f.Corrected()) {
      // Reorders the tuple to put edits before score, and drops the token id and secondary score,
      // which these cases do not examine.
      got.emplace_back(std::get<0>(e), std::get<1>(e), std::get<4>(e), std::get<3>(e));
    }
    EXPECT_EQ(got, c.edges);
  }
}

TEST(AutoCorrectorTest, EdgesNeedEditsAGeneratedTokenAndAStoredPath) {
  const std::vector<Word> words = {MakeWord("p", 1, 0.0f), MakeWord("q", 2, 0.0f, false),
                                   MakeWord("r", 3, 0.0f), MakeWord("s", 4, -1.0f),
                                   MakeWord("s", 5, -2.0f)};
  std::map<int, Columns>& script = *ScriptedCorrectionModel::script();
  script.clear();
  // p: no edit; q: not generated; r: from two starts; s: twice from one start.
  script[2] = {{Candidate(1, "p", 0.0f, 0.0f, true, (2u << 16) | 0),
                Candidate(1, "q", 1.0f, 0.0f, true, (2u << 16) | 0),
                Candidate(0, "r", 1.0f, -1.0f, true, (2u << 16) | 1),
                Candidate(1, "r", 1.0f, -2.0f, true, (2u << 16) | 0),
                Candidate(1, "s", 1.0f, 0.0f, true, (2u << 16) | 0)}};
  ScriptedCorrectionModel::repeat() = 1;
  Fixture f("ScriptedCorrectionModel", 1, false);
  // The order of adding matters: "y" becomes edge 0 of vertex 2 and "z" edge 1, the indexes named
  // by the script. Their distinct secondary scores, -0.5 and -4.0, show in the expected values
  // which edge was walked.
  f.Add(Input(0, 1, "x", 0.0f, 0, -0.25f));
  f.Add(Input(1, 2, "y", 0.0f, 0, -0.5f));
  f.Add(Input(0, 2, "z", 0.0f, 0, -4.0f));
  // No dictionary yet: nothing; then one.
  f.decoder->Decode(0);
  EXPECT_TRUE(f.Corrected().empty());
  WordListDictionary dictionary(nullptr, words);
  f.decoder->SetCorrectorTokenDictionary(&dictionary);
  f.decoder->Decode(0);
  const std::vector<std::tuple<int, int, uint32_t, float, int, float>> expected = {
      {0, 2, 0x800003u, -1.0f, 1, -4.0f},
      {1, 2, 0x800003u, -2.0f, 1, -0.5f},
      {1, 2, 0x800004u, -1.0f, 1, -0.5f}};
  EXPECT_EQ(f.Corrected(), expected);
  // Decoding vertex 0 or beyond the input changes nothing.
  AutoCorrector* corrector = f.decoder->corrector();
  // Vertex 0 has no input ending at it and vertex 3 lies past the last one, so neither call may
  // append a column.
  const size_t columns = corrector->columns().size();
  corrector->Decode(0);
  corrector->Decode(3);
  EXPECT_EQ(corrector->columns().size(), columns);
  EXPECT_EQ(f.Corrected(), expected);

  // A path of 256 input edges cannot be named by an edge: its state gives none; 255 can.
  ScriptedCorrectionModel::repeat() = 256;
  ScopedLogCapture log;
  f.decoder->Decode(0);
  EXPECT_TRUE(f.Corrected().empty());
  EXPECT_TRUE(log.Contains("cannot be stored; no edge made."));
  ScriptedCorrectionModel::repeat() = 255;
  f.decoder->Decode(0);
  // (The 255 copies of one edge are no walkable path: only the edges are counted.)
  const TokenLattice& lattice = f.decoder->token_lattice();
  // The same three edges as before: "r" from vertex 0, "r" from vertex 1 and "s" from vertex 1.
  ASSERT_EQ(lattice.GetEdgeCount(2), 3);
  EXPECT_EQ(lattice.GetEdge(2, 0).input_path_length, 255u);
  // The count is static and would otherwise carry over into later tests that use the scripted
  // model.
  ScriptedCorrectionModel::repeat() = 1;
}

TEST(AutoCorrectorTest, TypedTokensFromTheStartKeepMinEditsFromCorrecting) {
  // The typed letters are tokens of the direct dictionary (bit 23) that reach every vertex
  // with 0 edits: with keep_min_edits no correction is added, without it some are.
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  // Created outside the loop so that it outlives each fixture that is given a raw pointer to it.
  std::unique_ptr<TokenDictionaryInterface> direct = BuildLetterDictionary(alphabet);
  proto::CorrectionModelSetting latin;
  latin.set_characters(alphabet);
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    Fixture f("LatinCorrectionModel", 1, keep, latin);
    for (int i = 0; i < 3; ++i) f.Add(Input(i, i + 1, std::string(1, "teh"[i]), -0.1f));
    f.decoder->SetTokenDictionary(direct.get());
    f.decoder->SetCorrectorTokenDictionary(direct.get());
    f.decoder->Decode(0);
    EXPECT_EQ(f.Corrected().empty(), keep);
    // With the switch on there is one entry for each of the vertices 0 to 3; with it off the table
    // stays at a single entry.
    EXPECT_EQ(f.decoder->corrector()->min_edits().size(), keep ? 4u : 1u);
  }
}

TEST(AutoCorrectorTest, EditCountsAreCutByVertexOnTruncation) {
  // The Korean model makes two columns per vertex: cutting the table by column count would
  // keep the entry of a truncated vertex.
  Fixture f("KoreanCorrectionModel", 1, true);
  for (int i = 0; i < 3; ++i) f.Add(Input(i, i + 1, "k"));
  std::vector<Word> words = {MakeWord("k", 1, 0.0f)};
  WordListDictionary dictionary(nullptr, words);
  f.decoder->SetCorrectorTokenDictionary(&dictionary);
  f.decoder->Decode(0);
  EXPECT_EQ(f.decoder->corrector()->min_edits().size(), 4u);
  // One column for the start plus two for each of the three vertices: 1 + 3 * 2 = 7.
  EXPECT_EQ(f.decoder->corrector()->columns().size(), 7u);
  // Drops vertices 2 and 3, leaving vertices 0 and 1. That is 2 edit entries but 1 + 2 = 3
  // columns, so a cut at 3 entries would have kept vertex 2's.
  f.decoder->Truncate(2);
  EXPECT_EQ(f.decoder->corrector()->min_edits().size(), 2u);
  EXPECT_EQ(f.decoder->corrector()->columns().size(), 3u);
}

// ---- Latin corrections over a generating dictionary, against Damerau-Levenshtein.

// The optimal-string-alignment distance (adjacent transpositions count 1).
int Distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two letters swapped cost one edit on top of the prefixes before them: for "teh" and "the",
      // d[3][3] = d[1][1] + 1 = 1. Both indexes must exceed 1 or the lookups would run off the
      // front.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// Every string over the alphabet of length n - 1 to n + 1.
void AllStrings(const std::string& alphabet, size_t length, std::string* prefix,
                std::set<std::string>* out) {
  if (prefix->size() == length) {
    out->insert(*prefix);
    return;
  }
  for (char c : alphabet) {
    prefix->push_back(c);
    AllStrings(alphabet, length, prefix, out);
    prefix->pop_back();
  }
}

TEST(AutoCorrectorTest, LatinWordsAreTheOneEditNeighbours) {
  const std::string alphabet = "ehlot";
  std::unique_ptr<TokenDictionaryInterface> direct = BuildLetterDictionary(alphabet);
  proto::CorrectionModelSetting latin;
  latin.set_characters(alphabet);
  for (const std::string word : {"ht", "teh", "helo"}) {
    SCOPED_TRACE(word);
    Fixture f("LatinCorrectionModel", 1, false, latin);
    for (size_t i = 0; i < word.size(); ++i) {
      f.Add(Input(static_cast<int>(i), static_cast<int>(i + 1), word.substr(i, 1), -0.1f));
    }
    f.decoder->SetTokenDictionary(direct.get());
    f.decoder->SetCorrectorTokenDictionary(direct.get());
    f.decoder->Decode(0);
    // The typed prefix, one corrected edge, the typed rest.
    std::set<std::string> words;
    const TokenLattice& lattice = f.decoder->token_lattice();
    for (int v = 1; v < lattice.GetVertexCount(); ++v) {
      for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
        const TokenEdge& e = lattice.GetEdge(v, i);
        if (!e.is_corrected) continue;
        std::string text;
        ASSERT_TRUE(direct->GetTokenString(e.token, &text));
        // Puts the correction back into the typed word so that it can be compared as a whole: in
        // "teh", an edge from 1 to 3 with the text "he" gives "t" + "he" = "the".
        words.insert(word.substr(0, e.start_vertex) + text + word.substr(e.end_vertex));
      }
    }
    std::set<std::string> candidates, expected;
    for (size_t length = word.size() - 1; length <= word.size() + 1; ++length) {
      std::string prefix;
      AllStrings(alphabet, length, &prefix, &candidates);
    }
    for (const std::string& s : candidates) {
      // Exactly 1, which also leaves out the typed word itself at distance 0.
      if (Distance(word, s) != 1) continue;
      // Only the first letter deleted, or a letter appended: the model has no such edit.
      bool other_edit = false;
      // Starts at 1 because deleting the first letter is one of the two edits treated apart below.
      for (size_t i = 1; i < word.size(); ++i) {
        other_edit = other_edit || word.substr(0, i) + word.substr(i + 1) == s;
      }
      for (size_t i = 0; i < word.size(); ++i) {
        for (char c : alphabet) {
          other_edit = other_edit || word.substr(0, i) + c + word.substr(i) == s;
          other_edit = other_edit || word.substr(0, i) + c + word.substr(i + 1) == s;
        }
        if (i + 1 < word.size()) {
          std::string swapped = word;
          std::swap(swapped[i], swapped[i + 1]);
          other_edit = other_edit || swapped == s;
        }
      }
      const bool first_deleted = s == word.substr(1);
      const bool appended = s.size() == word.size() + 1 && s.compare(0, word.size(), word) == 0;
      // A string is left out only if no other edit yields it. For "helo", "helot" comes only from
      // appending and is skipped, while "heloo" also comes from inserting "o" before the last
      // letter and stays expected.
      if ((first_deleted || appended) && !other_edit) continue;
      expected.insert(s);
    }
    // Set equality checks both ways: no neighbour is missed and no other word is produced.
    EXPECT_EQ(words, expected);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
