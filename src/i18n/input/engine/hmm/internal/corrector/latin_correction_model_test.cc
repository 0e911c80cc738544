#include "i18n/input/engine/hmm/internal/corrector/latin_correction_model.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using token_decoder_testing::Input;
typedef std::vector<std::vector<CorrectionCandidate>> Columns;

void Fill(const std::vector<InputEdge>& edges, InputLattice* lattice) {
  lattice->SetMaxEdgesPerVertex(16);
  for (const InputEdge& edge : edges) ASSERT_TRUE(lattice->AddEdge(edge));
}

// One confident input per letter of `word`, vertex i - 1 to i, scored -0.1 * i.
std::vector<InputEdge> Typed(const std::string& word) {
  std::vector<InputEdge> edges;
  for (size_t i = 0; i < word.size(); ++i) {
    edges.push_back(Input(static_cast<int>(i), static_cast<int>(i + 1), word.substr(i, 1),
                          -0.1f * static_cast<float>(i + 1)));
  }
  return edges;
}

proto::CorrectionModelSetting Setting(const std::string& alphabet, float penalty = 0.0f,
                                      bool capitalization = false, float cap_penalty = 0.0f) {
  proto::CorrectionModelSetting setting;
  setting.set_characters(alphabet);
  setting.set_model_float_1(penalty);
  setting.set_latin_flag_4(capitalization);
  setting.set_latin_float_5(cap_penalty);
  return setting;
}

// Runs every vertex from 1 to `last` (vertex i's column is i) and returns the column of `last`.
std::vector<CorrectionCandidate> ColumnAt(LatinCorrectionModel* model, const InputLattice& lattice,
                                          const SeparatorManager& separators, int last) {
  Columns columns(1);
  std::vector<int> vertex_to_column(1, 0);
  for (int v = 1; v <= last; ++v) {
    model->GenerateCandidates(lattice, separators, vertex_to_column, v, &columns);
    vertex_to_column.push_back(static_cast<int>(columns.size()) - 1);
  }
  return columns.back();
}

std::vector<std::string> Texts(const std::vector<CorrectionCandidate>& column) {
  std::vector<std::string> texts;
  texts.reserve(column.size());
  for (const CorrectionCandidate& c : column) texts.push_back(c.text);
  return texts;
}

TEST(LatinCorrectionModelTest, DefaultSettingGivesTranspositionsAndDeletions) {
  InputLattice lattice;
  std::vector<InputEdge> edges = Typed("ht");
  // A second input at vertex 1, and one of type 1 there that no deletion takes.
  edges.insert(edges.begin() + 1, Input(0, 1, "g", -2.0f));
  edges.insert(edges.begin() + 2, Input(0, 1, "j", -3.0f, 1));
  Fill(edges, &lattice);
  SeparatorManager separators;
  LatinCorrectionModel model((proto::CorrectionModelSetting()));
  // Vertex 1: vertex 0 has no edges, so neither deletions nor a transposition.
  EXPECT_TRUE(ColumnAt(&model, lattice, separators, 1).empty());
  const std::vector<CorrectionCandidate> column = ColumnAt(&model, lattice, separators, 2);
  EXPECT_EQ(Texts(column), (std::vector<std::string>{"h", "g", "th"}));
  const CorrectionCandidate& transposition = column[2];
  EXPECT_EQ(transposition.source_column, 0);
  EXPECT_FLOAT_EQ(transposition.score, -0.1f + -0.2f);
  EXPECT_EQ(transposition.edge_ref, (2u << 16) | 2u);
  std::vector<InputEdgeRef> refs;
  ASSERT_TRUE(model.GetInputEdges(lattice, separators, transposition, &refs));
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(std::make_pair(refs[0].vertex, refs[0].edge_index), std::make_pair(2, 0));
  EXPECT_EQ(std::make_pair(refs[1].vertex, refs[1].edge_index), std::make_pair(1, 0));
  for (const CorrectionCandidate& c : column) {
    EXPECT_EQ(c.column, 2);
    EXPECT_EQ(c.vertex, 2);
    EXPECT_EQ(c.edit_count, 1.0f);
    EXPECT_TRUE(c.can_start);
  }
  // Two equal letters: no transposition.
  InputLattice double_l;
  Fill(Typed("ll"), &double_l);
  EXPECT_EQ(Texts(ColumnAt(&model, double_l, separators, 2)), std::vector<std::string>{"l"});
}

TEST(LatinCorrectionModelTest, ScoresAndReferencesOfEveryKind) {
  // "teh" with alphabet "xe", P = 0.5; vertex 3 (e -> h).
  InputLattice lattice;
  Fill(Typed("teh"), &lattice);
  SeparatorManager separators;
  LatinCorrectionModel model(Setting("xe", 0.5f));
  const std::vector<CorrectionCandidate> column = ColumnAt(&model, lattice, separators, 3);
  const float e = -0.2f, h = -0.3f;
  // kind: text, source column, score, edge_ref (high, low).
  const std::vector<std::tuple<std::string, int, float, uint32_t, uint32_t>> expected = {
      {"e", 1, e + 0.5f, 2, 2},              // deletion of h
      {"he", 1, e + h + 0.6f * 0.5f, 2, 2},  // transposition
      {"xh", 2, h + 0.5f, 1, 2},             // insertions before h
      {"eh", 2, h + 0.5f, 1, 2},
      {"ex", 1, h + e + 0.5f, 2, 2},  // substitutions of h inside the word
      {"ee", 1, h + e + 0.5f, 2, 2},
  };
  ASSERT_EQ(column.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(column[i].text, std::get<0>(expected[i]));
    EXPECT_EQ(column[i].source_column, std::get<1>(expected[i]));
    EXPECT_FLOAT_EQ(column[i].score, std::get<2>(expected[i]));
    EXPECT_EQ(column[i].edge_ref, (std::get<3>(expected[i]) << 16) | std::get<4>(expected[i]));
  }
  // At the word start (vertex 1): insertions and substitutions by the alphabet.
  LatinCorrectionModel first(Setting("xe", 0.5f));
  EXPECT_EQ(Texts(ColumnAt(&first, lattice, separators, 1)),
            (std::vector<std::string>{"xt", "et", "x", "e"}));
}

TEST(LatinCorrectionModelTest, SubstitutionsSkipEveryTextAtTheVertex) {
  // Typed "x" with an alternative "a" (not confident) at the same vertex: "a" is never offered.
  InputLattice lattice;
  Fill({Input(0, 1, "x", -1.0f), Input(0, 1, "a", -2.0f, 0, 0.0f, false)}, &lattice);
  SeparatorManager separators;
  LatinCorrectionModel model(Setting("ab"));
  const std::vector<CorrectionCandidate> column = ColumnAt(&model, lattice, separators, 1);
  EXPECT_EQ(Texts(column), (std::vector<std::string>{"ax", "bx", "b"}));
  // A non-confident or typed-whole input alone gives nothing.
  InputLattice other;
  Fill({Input(0, 1, "x", -1.0f, 0, 0.0f, false), Input(0, 1, "y", -1.0f, 2)}, &other);
  EXPECT_TRUE(ColumnAt(&model, other, separators, 1).empty());
}

TEST(LatinCorrectionModelTest, Capitalization) {
  InputLattice lattice;
  Fill(Typed("abc"), &lattice);
  SeparatorManager separators;
  LatinCorrectionModel model(Setting("", 0.0f, true, 0.25f));
  Columns columns(1);
  std::vector<int> vertex_to_column(1, 0);
  std::vector<std::vector<std::pair<std::string, float>>> got;
  for (int v = 1; v <= 3; ++v) {
    model.GenerateCandidates(lattice, separators, vertex_to_column, v, &columns);
    vertex_to_column.push_back(static_cast<int>(columns.size()) - 1);
    std::vector<std::pair<std::string, float>> kinds;
    for (const CorrectionCandidate& c : columns.back()) {
      if (c.text.size() == 1 && c.text[0] >= 'A' && c.text[0] <= 'Z')
        kinds.emplace_back(c.text, c.score);
      if (c.text.size() > 1 && c.text[0] == 'A') kinds.emplace_back(c.text, c.score);
    }
    got.push_back(kinds);
  }
  const float a = -0.1f, b = -0.2f, c = -0.3f, cap = 0.25f;
  EXPECT_EQ(got[0], (std::vector<std::pair<std::string, float>>{{"A", a + cap}}));
  EXPECT_EQ(got[1],
            (std::vector<std::pair<std::string, float>>{{"AB", a + cap + b}, {"B", b + cap}}));
  EXPECT_EQ(got[2],
            (std::vector<std::pair<std::string, float>>{{"ABC", a + cap + b + c}, {"C", c + cap}}));
  // The word so far stands for the chain of best inputs back to the word start.
  const CorrectionCandidate* word = nullptr;
  for (const CorrectionCandidate& candidate : columns.back()) {
    if (candidate.text == "ABC") word = &candidate;
  }
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->edge_ref, 0u);
  EXPECT_EQ(word->source_column, 0);
  std::vector<InputEdgeRef> refs;
  ASSERT_TRUE(model.GetInputEdges(lattice, separators, *word, &refs));
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0].vertex, 3);
  EXPECT_EQ(refs[2].vertex, 1);

  // Truncated inside the word: vertex 3 comes again with "d". The record was last extended at
  // vertex 3, which is gone, so no "ABCD" (nor "ABD" from stale letters); "D" still comes.
  InputLattice retyped;
  Fill(Typed("abd"), &retyped);
  columns.resize(3);
  vertex_to_column.resize(3);
  model.GenerateCandidates(retyped, separators, vertex_to_column, 3, &columns);
  const std::vector<std::string> texts = Texts(columns.back());
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "ABCD"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "ABC"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "D"), 1);

  // A typed capital at a word start: its lower case, without penalty; no capitalised initial.
  InputLattice capital;
  Fill({Input(0, 1, "A", -1.0f)}, &capital);
  LatinCorrectionModel lower(Setting("", 0.0f, true, 0.25f));
  const std::vector<CorrectionCandidate> column = ColumnAt(&lower, capital, separators, 1);
  ASSERT_EQ(Texts(column), std::vector<std::string>{"a"});
  EXPECT_FLOAT_EQ(column[0].score, -1.0f);
}

TEST(LatinCorrectionModelTest, WordStartsAfterASeparator) {
  // "ab" then a separator at vertex 2 and "c": vertex 3 starts a word (substitutions stand
  // alone, the capital initial comes back).
  InputLattice lattice;
  Fill(Typed("abc"), &lattice);
  SeparatorManager separators;
  separators.SetSeparator(2, 1);
  LatinCorrectionModel model(Setting("x", 0.0f, true, 0.0f));
  const std::vector<std::string> texts = Texts(ColumnAt(&model, lattice, separators, 3));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "x"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "bx"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "C"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "ABC"), texts.end());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
