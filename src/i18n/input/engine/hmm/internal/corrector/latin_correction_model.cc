#include "i18n/input/engine/hmm/internal/corrector/latin_correction_model.h"

#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// The transposition's share of the edit penalty.
constexpr float kTranspositionPenaltyFactor = 0.6f;
// The high half of an edge_ref without a second edge.
constexpr uint32_t kNoSecondEdge = 1;

uint32_t EdgeRef(uint32_t high, int low_index) {
  return (high << 16) | static_cast<uint32_t>(low_index + 2);
}

std::string AsciiUpper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The vertex_to_column entry of x; -1 beyond the map.
int ColumnOf(const std::vector<int>& vertex_to_column, int x) {
  if (x < 0 || static_cast<size_t>(x) >= vertex_to_column.size()) return -1;
  return vertex_to_column[static_cast<size_t>(x)];
}

bool StartsWord(const InputEdge& edge, const SeparatorManager& separators) {
  return edge.start_vertex == 0 || separators.GetSeparator(edge.start_vertex) > 0;
}

// A one-edit candidate of column k at vertex v, with the input attributes of `main`.
CorrectionCandidate MakeCandidate(const InputEdge& main, int k, int v, const std::string& text,
                                  int source_column, float score, uint32_t edge_ref) {
  CorrectionCandidate candidate;
  candidate.source_column = static_cast<int16_t>(source_column);
  candidate.column = static_cast<int16_t>(k);
  candidate.score = score;
  candidate.vertex = v;
  candidate.edge_ref = edge_ref;
  candidate.input_type = main.input_type;
  candidate.language_id = main.language_id;
  candidate.category = main.category;
  candidate.text = text;
  candidate.edit_count = 1.0f;
  candidate.can_start = true;
  return candidate;
}

}  // namespace

LatinCorrectionModel::LatinCorrectionModel(const proto::CorrectionModelSetting& setting)
    : edit_penalty_(EditScore(setting)),
      capitalization_penalty_(CapitalizationPenalty(setting)),
      substitutions_enabled_(SubstitutionsEnabled(setting)),
      capitalization_enabled_(CapitalizationEnabled(setting)) {
  const std::string& characters = setting.characters();
  SplitUtf8Characters(characters.data(), static_cast<int>(characters.size()), &alphabet_);
}

LatinCorrectionModel::~LatinCorrectionModel() {}

CorrectionModelInterface* CreateLatinCorrectionModel(const proto::CorrectionModelSetting& setting) {
  return new LatinCorrectionModel(setting);
}

bool LatinCorrectionModel::FindBestInputEdge(const InputLattice& lattice, int vertex, int* index) {
  if (vertex <= 0 || vertex > lattice.GetLastVertex() || lattice.GetEdgeList(vertex) == nullptr) {
    return false;
  }
  const int count = lattice.GetEdgeCount(vertex);
  for (int i = 0; i < count; ++i) {
    const InputEdge& edge = lattice.GetEdge(vertex, i);
    if (edge.is_confident && edge.input_type == 0) {
      *index = i;
      return true;
    }
  }
  return false;
}

void LatinCorrectionModel::GenerateCandidates(
    const InputLattice& lattice, const SeparatorManager& separators,
    const std::vector<int>& vertex_to_column, int v,
    std::vector<std::vector<CorrectionCandidate>>* columns) {
  columns->emplace_back();
  const int k = static_cast<int>(columns->size()) - 1;
  vertex_texts_.clear();
  if (v < 0 || v >= lattice.GetVertexCount() || lattice.GetEdgeList(v) == nullptr) return;
  const int count = lattice.GetEdgeCount(v);
  const float p = edit_penalty_;
  int last = -1;
  for (int i = 0; i < count; ++i) {
    const InputEdge& e = lattice.GetEdge(v, i);
    vertex_texts_.insert(e.text);
    if (!e.is_confident || e.input_type != 0 || e.text.empty()) continue;
    const int s = e.start_vertex;
    std::vector<CorrectionCandidate>& column = columns->back();
    // Deletions: e was typed too many; an input ending at s stands instead.
    if (s >= 0 && s < lattice.GetVertexCount() && lattice.GetEdgeList(s) != nullptr) {
      const int before = lattice.GetEdgeCount(s);
      for (int j = 0; j < before; ++j) {
        const InputEdge& e2 = lattice.GetEdge(s, j);
        if (e2.input_type != 0) continue;
        column.push_back(MakeCandidate(e2, k, v, e2.text,
                                       ColumnOf(vertex_to_column, e2.start_vertex), e2.score + p,
                                       EdgeRef(j + 2, i)));
      }
    }
    // Transposition of e with the best input before it.
    int j = 0;
    if (FindBestInputEdge(lattice, s, &j)) {
      const InputEdge& e3 = lattice.GetEdge(s, j);
      if (e3.text != e.text) {
        column.push_back(
            MakeCandidate(e, k, v, e.text + e3.text, ColumnOf(vertex_to_column, e3.start_vertex),
                          e3.score + e.score + kTranspositionPenaltyFactor * p, EdgeRef(j + 2, i)));
      }
    }
    // Insertions: a character left out before e.
    for (const std::string& c : alphabet_) {
      column.push_back(MakeCandidate(e, k, v, c + e.text, ColumnOf(vertex_to_column, s),
                                     e.score + p, EdgeRef(kNoSecondEdge, i)));
    }
    last = i;
  }
  if (last == -1) return;
  if (substitutions_enabled_) {
    AddSubstitutions(lattice, separators, vertex_to_column, v, last, &columns->back(), k);
  }
  if (capitalization_enabled_) {
    AddCapitalizations(lattice, separators, vertex_to_column, v, last, &columns->back(), k);
  }
}

void LatinCorrectionModel::AddSubstitutions(const InputLattice& lattice,
                                            const SeparatorManager& separators,
                                            const std::vector<int>& vertex_to_column, int v, int i,
                                            std::vector<CorrectionCandidate>* column, int k) {
  const InputEdge& e = lattice.GetEdge(v, i);
  const int s = e.start_vertex;
  const float p = edit_penalty_;
  if (StartsWord(e, separators)) {
    for (const std::string& c : alphabet_) {
      if (vertex_texts_.count(c) != 0) continue;
      column->push_back(MakeCandidate(e, k, v, c, ColumnOf(vertex_to_column, s), e.score + p,
                                      EdgeRef(kNoSecondEdge, i)));
    }
    return;
  }
  int j = 0;
  if (!FindBestInputEdge(lattice, s, &j)) return;
  const InputEdge& ep = lattice.GetEdge(s, j);
  for (const std::string& c : alphabet_) {
    if (vertex_texts_.count(c) != 0) continue;
    column->push_back(MakeCandidate(e, k, v, ep.text + c,
                                    ColumnOf(vertex_to_column, ep.start_vertex),
                                    e.score + ep.score + p, EdgeRef(j + 2, i)));
  }
}

void LatinCorrectionModel::AddCapitalizations(const InputLattice& lattice,
                                              const SeparatorManager& separators,
                                              const std::vector<int>& vertex_to_column, int v,
                                              int i, std::vector<CorrectionCandidate>* column,
                                              int k) {
  const InputEdge& e = lattice.GetEdge(v, i);
  const int s = e.start_vertex;
  const float c = capitalization_penalty_;
  const std::string upper = AsciiUpper(e.text);
  const bool changed = upper != e.text;
  if (StartsWord(e, separators)) {
    if (e.text.size() == 1 && e.text[0] >= 'A' && e.text[0] <= 'Z') {
      const std::string lower(1, static_cast<char>(e.text[0] - 'A' + 'a'));
      column->push_back(MakeCandidate(e, k, v, lower, ColumnOf(vertex_to_column, s), e.score,
                                      EdgeRef(kNoSecondEdge, i)));
    }
    running_capitalization_.reset(new CorrectionCandidate(MakeCandidate(
        e, k, v, upper, ColumnOf(vertex_to_column, s), e.score + (changed ? c : 0.0f), 0)));
    running_capitalization_->edit_count = changed ? 1.0f : 0.0f;
    if (changed) column->push_back(*running_capitalization_);
    return;
  }
  // The running record continues only from the vertex it was last extended at: a record of
  // vertices that were truncated away is not used.
  CorrectionCandidate* running = running_capitalization_.get();
  if (running != nullptr && running->vertex == s) {
    running->column = static_cast<int16_t>(k);
    running->vertex = v;
    running->score += e.score;
    if (changed && running->edit_count == 0.0f) running->score += c;
    running->text += upper;
    if (changed) running->edit_count = 1.0f;
    if (running->edit_count != 0.0f) column->push_back(*running);
  }
  if (changed) {
    column->push_back(MakeCandidate(e, k, v, upper, ColumnOf(vertex_to_column, s), e.score + c,
                                    EdgeRef(kNoSecondEdge, i)));
  }
}

bool LatinCorrectionModel::GetInputEdges(const InputLattice& lattice,
                                         const SeparatorManager& separators,
                                         const CorrectionCandidate& candidate,
                                         std::vector<InputEdgeRef>* out) {
  out->clear();
  const uint32_t low = candidate.edge_ref & 0xffff;
  const uint32_t high = candidate.edge_ref >> 16;
  if (low != 0) {
    InputEdgeRef first;
    first.vertex = candidate.vertex;
    first.edge_index = static_cast<int32_t>(low) - 2;
    out->push_back(first);
    if (high != kNoSecondEdge && first.vertex >= 0 && first.vertex <= lattice.GetLastVertex() &&
        lattice.GetEdgeList(first.vertex) != nullptr && first.edge_index >= 0 &&
        first.edge_index < lattice.GetEdgeCount(first.vertex)) {
      InputEdgeRef second;
      second.vertex = lattice.GetEdge(first.vertex, first.edge_index).start_vertex;
      second.edge_index = static_cast<int32_t>(high) - 2;
      out->push_back(second);
    }
    return true;
  }
  if (candidate.edge_ref != 0) return true;
  // The chain of best edges back to the start of the word.
  int b = candidate.vertex;
  int n = 0;
  while (FindBestInputEdge(lattice, b, &n)) {
    out->push_back(InputEdgeRef{b, n});
    const int c = lattice.GetEdge(b, n).start_vertex;
    if (c == 0) break;
    b = c;
    if (separators.GetSeparator(b) > 0) break;
  }
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
