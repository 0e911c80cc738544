#include "i18n/input/engine/hmm/internal/corrector/korean_correction_model.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using token_decoder_testing::Input;
typedef std::vector<std::vector<CorrectionCandidate>> Columns;

Columns Generate(const std::vector<InputEdge>& edges, const std::string& characters, int vertex,
                 const std::vector<int>& vertex_to_column = {0, 1}) {
  InputLattice lattice;
  lattice.SetMaxEdgesPerVertex(16);
  for (const InputEdge& edge : edges) EXPECT_TRUE(lattice.AddEdge(edge));
  proto::CorrectionModelSetting setting;
  setting.set_characters(characters);
  setting.set_model_float_1(-1.5f);
  KoreanCorrectionModel model(setting);
  Columns columns(2);
  model.GenerateCandidates(lattice, SeparatorManager(), vertex_to_column, vertex, &columns);
  return columns;
}

TEST(KoreanCorrectionModelTest, Columns) {
  const std::string han = "\xED\x95\x9C";  // one Hangul syllable
  struct Case {
    const char* name;
    std::vector<InputEdge> edges;
    std::string characters;
    // Column A's texts and edit counts; column B's texts (none: no column B).
    std::vector<std::string> a_texts;
    std::vector<float> a_edits;
    std::vector<std::string> b_texts;
    bool has_b;
  };
  const std::vector<Case> cases = {
      {"type 1 or other languages only",
       {Input(1, 2, "x", -1.0f, 1), Input(1, 2, "y", -1.0f, 0, 0.0f, true, 3)},
       "ab",
       {},
       {},
       {},
       false},
      {"one confident, two others, in edge order",
       {Input(1, 2, han, -1.0f, 0, 0.0f, false, 9), Input(1, 2, "k", -0.5f),
        Input(0, 2, "m", -2.0f, 0, 0.0f, false)},
       "abc",
       {han, "k", "m"},
       {1.0f, 0.0f, 1.0f},
       {"", "a", "b", "c"},
       true},
      {"no insertable characters", {Input(1, 2, "k", -0.5f)}, "", {"k"}, {0.0f}, {""}, true},
      {"an empty text does not qualify", {Input(1, 2, "", -0.5f)}, "a", {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Columns columns = Generate(c.edges, c.characters, 2);
    ASSERT_EQ(columns.size(), c.has_b ? 4u : 3u);
    const std::vector<CorrectionCandidate>& a = columns[2];
    ASSERT_EQ(a.size(), c.a_texts.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, c.a_texts[i]);
      EXPECT_EQ(a[i].edit_count, c.a_edits[i]);
      EXPECT_EQ(a[i].column, 2);
      EXPECT_EQ(a[i].vertex, 2);
      EXPECT_EQ(a[i].edge_ref, i);
      EXPECT_TRUE(a[i].can_start);
      EXPECT_EQ(a[i].score, c.edges[i].score);
      EXPECT_EQ(a[i].language_id, c.edges[i].language_id);
    }
    if (!c.has_b) continue;
    const std::vector<CorrectionCandidate>& b = columns[3];
    ASSERT_EQ(b.size(), c.b_texts.size());
    for (size_t i = 0; i < b.size(); ++i) {
      EXPECT_EQ(b[i].text, c.b_texts[i]);
      EXPECT_EQ(b[i].source_column, 2);
      EXPECT_EQ(b[i].column, 3);
      EXPECT_EQ(b[i].score, i == 0 ? 0.0f : -1.5f);
      EXPECT_EQ(b[i].edit_count, i == 0 ? 0.0f : 1.0f);
      EXPECT_EQ(b[i].language_id, 9);
      EXPECT_EQ(b[i].category, -1);
      EXPECT_FALSE(b[i].can_start);
    }
  }
  // Source columns: the start vertex's column, -1 beyond the map.
  const Columns columns = Generate({Input(1, 2, "k"), Input(0, 2, "m")}, "", 2, {0});
  EXPECT_EQ(columns[2][0].source_column, -1);
  EXPECT_EQ(columns[2][1].source_column, 0);
  // A vertex beyond the lattice: one empty column.
  EXPECT_EQ(Generate({Input(1, 2, "k")}, "a", 5).size(), 3u);
}

TEST(KoreanCorrectionModelTest, InputEdges) {
  const Columns columns = Generate({Input(1, 2, "k"), Input(1, 2, "q")}, "a", 2);
  KoreanCorrectionModel model((proto::CorrectionModelSetting()));
  InputLattice lattice;
  std::vector<InputEdgeRef> out(3);
  out[0].vertex = 77;
  EXPECT_FALSE(model.GetInputEdges(lattice, SeparatorManager(), columns[3][1], &out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].vertex, 77);
  EXPECT_TRUE(model.GetInputEdges(lattice, SeparatorManager(), columns[2][1], &out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].vertex, 2);
  EXPECT_EQ(out[0].edge_index, 1);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
