#include "i18n/input/engine/hmm/android/jni/handwriting_helper.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using research_handwriting::LatticeInterface;
using research_handwriting::LatticeInterfaceEdge;

std::string LabelOf(const LatticeInterfaceEdge& edge) {
  if (edge.label == nullptr || edge.label_length <= 0) return std::string();
  return std::string(edge.label, static_cast<size_t>(edge.label_length));
}

// s + position as an engine vertex; -1 (which every engine operation refuses) when it leaves
// the vertex range.
int VertexOf(int s, int32_t position) {
  const int64_t v = static_cast<int64_t>(s) + position;
  return v < 0 || v > HmmEngineInterface::kLastVertex ? -1 : static_cast<int>(v);
}

bool AllKept(const LatticeInterface& lattice, int position) {
  for (int32_t i = 0, n = lattice.NumEdges(position); i < n; ++i) {
    const LatticeInterfaceEdge* edge = lattice.GetEdge(position, i);
    if (edge == nullptr || !edge->kept) return false;
  }
  return true;
}

// Appends one value per input unit after s; false at the first unit without a matching edge.
bool MatchUnits(HmmEngineInterface* engine, const LatticeInterface& lattice, int s,
                std::vector<int>* out) {
  const int positions = lattice.NumPositions();
  for (int i = 0, segments = engine->GetSegmentCount(); i < segments; ++i) {
    const Segment* segment = engine->GetSegment(i);
    if (engine->GetSegmentRange(segment).second <= s) continue;
    for (int j = 0, tokens = engine->GetSegmentTokenCount(segment); j < tokens; ++j) {
      const SegmentToken* token = engine->GetSegmentToken(segment, j);
      if (engine->GetTokenRange(token).second <= s) continue;
      for (int k = 0, units = engine->GetTokenInputUnitCount(token); k < units; ++k) {
        const InputUnit* unit = engine->GetTokenInputUnit(token, k);
        const int end = engine->GetInputUnitRange(unit).second;
        if (end <= s) continue;
        const int q = end - s;
        // A unit beyond the lattice has no edge to match.
        if (q >= positions) return false;
        const std::string text = engine->GetInputUnitString(unit);
        bool taken = false;
        for (int32_t e = 0, n = lattice.NumEdges(q); e < n && !taken; ++e) {
          const LatticeInterfaceEdge* edge = lattice.GetEdge(q, e);
          if (edge == nullptr || LabelOf(*edge) != text) continue;
          if (edge->stroke_ids.empty()) return false;
          if (!out->empty() && out->back() != edge->stroke_ids.front()) continue;
          out->push_back(edge->stroke_ids.back() + 1);
          taken = true;
        }
        if (!taken) return false;
      }
    }
  }
  return true;
}

}  // namespace

VertexRange FeedHandwritingLattice(HmmEngineInterface* engine, const LatticeInterface& lattice,
                                   int start_vertex, int /*end_vertex*/,
                                   std::vector<int>* segmentation) {
  const VertexRange decoding = engine->GetDecodingRange();
  const int s = start_vertex == HmmEngineInterface::kLastVertex ? decoding.second : start_vertex;
  const int n = lattice.NumPositions();
  const int64_t room = static_cast<int64_t>(decoding.second) - s + 1;
  const int m = static_cast<int>(std::min<int64_t>(room, n));
  // The unchanged prefix: positions whose edges were all fed before.
  int kept = 0;
  for (int p = 0; p < m && AllKept(lattice, p); ++p) kept = p;
  const int first_vertex = VertexOf(s, kept);
  if (first_vertex != 0) {
    engine->Delete(VertexRange(first_vertex, HmmEngineInterface::kLastVertex));
  } else {
    engine->Reset();
  }
  if (n - 1 <= kept) return VertexRange(s, engine->GetDecodingRange().second);

  engine->SuspendDecoding();
  for (int p = kept + 1; p < n; ++p) {
    for (int32_t i = 0, count = lattice.NumEdges(p); i < count; ++i) {
      const LatticeInterfaceEdge* edge = lattice.GetEdge(p, i);
      if (edge == nullptr) continue;
      ScoredInput input;
      input.input_string = LabelOf(*edge);
      input.score = -edge->score;
      if (engine->AddInputEdge(VertexOf(s, edge->start), VertexOf(s, edge->end), input,
                               kHandwritingInputType) == -1) {
        engine->ResumeDecoding();
        return VertexRange(-1, -1);
      }
    }
  }
  engine->ResumeDecoding();

  if (segmentation != nullptr) {
    segmentation->clear();
    if (!MatchUnits(engine, lattice, s, segmentation)) {
      LOG(ERROR) << "Can't found meaningful stroke segmentation";
      segmentation->clear();
    }
  }
  return VertexRange(s, engine->GetDecodingRange().second);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
