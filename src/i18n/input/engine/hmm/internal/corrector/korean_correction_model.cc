/*
 * Offers the typed input of a vertex as candidates, followed by optional insertions of single
 * configured characters. The first column holds one candidate per usable input edge; if it is not
 * empty, a second column continues each of them with nothing or with one inserted character. Typed
 * candidates keep their vertex and edge index, from which GetInputEdges later names the consumed
 * edge, while insertions consume none.
 */
#include "i18n/input/engine/hmm/internal/corrector/korean_correction_model.h"

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// The languages whose inputs the model offers: any, and Korean.
constexpr int32_t kKoreanLanguage = 9;
// The edge_ref of a candidate that consumes no input edge.
constexpr uint32_t kNoEdge = 0xffffffffu;

// A column-B candidate: after column a, no input, no token start.
CorrectionCandidate Insertion(int a, const std::string& text, float score, float edit_count) {
  CorrectionCandidate candidate;
  candidate.source_column = static_cast<int16_t>(a);
  // Holds only because the caller appends the insertion column directly after column a.
  candidate.column = static_cast<int16_t>(a + 1);
  candidate.score = score;
  candidate.vertex = 0;
  candidate.edge_ref = kNoEdge;
  candidate.input_type = 0;
  candidate.language_id = kKoreanLanguage;
  candidate.category = -1;
  candidate.text = text;
  candidate.edit_count = edit_count;
  candidate.can_start = false;
  return candidate;
}

}  // namespace

KoreanCorrectionModel::KoreanCorrectionModel(const proto::CorrectionModelSetting& setting)
    : insertion_score_(EditScore(setting)) {
  const std::string& characters = setting.characters();
  // Splits by character and not by byte, so one insertion adds a whole character even when it
  // takes several bytes.
  SplitUtf8Characters(characters.data(), static_cast<int>(characters.size()), &characters_);
}

void KoreanCorrectionModel::GenerateCandidates(
    const InputLattice& lattice, const SeparatorManager& /*separators*/,
    const std::vector<int>& vertex_to_column, int vertex,
    std::vector<std::vector<CorrectionCandidate>>* columns) {
  columns->emplace_back();
  const int a = static_cast<int>(columns->size()) - 1;
  const int v = static_cast<int16_t>(vertex);
  if (v >= 0 && v < lattice.GetVertexCount() && lattice.GetEdgeList(v) != nullptr) {
    const int count = lattice.GetEdgeCount(v);
    for (int n = 0; n < count; ++n) {
      const InputEdge& edge = lattice.GetEdge(v, n);
      if (edge.input_type != 0 || edge.text.empty() ||
          (edge.language_id != kUnknownLanguageId && edge.language_id != kKoreanLanguage)) {
        continue;
      }
      CorrectionCandidate candidate;
      // Starts from the column mapped to the edge's start vertex, or -1 if the map has no entry
      // for it.
      candidate.source_column =
          edge.start_vertex >= 0 && static_cast<size_t>(edge.start_vertex) < vertex_to_column.size()
              ? static_cast<int16_t>(vertex_to_column[static_cast<size_t>(edge.start_vertex)])
              : static_cast<int16_t>(-1);
      candidate.column = static_cast<int16_t>(a);
      candidate.score = edge.score;
      candidate.vertex = vertex;
      candidate.edge_ref = static_cast<uint32_t>(n);
      candidate.input_type = 0;
      candidate.language_id = edge.language_id;
      candidate.category = edge.category;
      candidate.text = edge.text;
      // An edge that is not confident counts as one edit even though its text is unchanged.
      candidate.edit_count = edge.is_confident ? 0.0f : 1.0f;
      candidate.can_start = true;
      (*columns)[static_cast<size_t>(a)].push_back(candidate);
    }
  }
  // With nothing typed there is nothing to insert after, so the empty first column stands as the
  // vertex's own.
  if ((*columns)[static_cast<size_t>(a)].empty()) return;
  columns->emplace_back();
  // Taken after the append, which may move the outer vector's storage.
  std::vector<CorrectionCandidate>& b = columns->back();
  b.reserve(characters_.size() + 1);
  // The free empty entry lets a path reach the vertex's last column unchanged; without it each
  // path through here would have to insert a character. Three characters give four entries.
  b.push_back(Insertion(a, "", 0.0f, 0.0f));
  for (const std::string& c : characters_) b.push_back(Insertion(a, c, insertion_score_, 1.0f));
}

bool KoreanCorrectionModel::GetInputEdges(const InputLattice& /*lattice*/,
                                          const SeparatorManager& /*separators*/,
                                          const CorrectionCandidate& candidate,
                                          std::vector<InputEdgeRef>* out) {
  if (candidate.edge_ref == kNoEdge) return false;
  out->assign(1, InputEdgeRef{candidate.vertex, static_cast<int32_t>(candidate.edge_ref)});
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
