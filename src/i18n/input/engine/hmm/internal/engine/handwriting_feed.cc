#include "i18n/input/engine/hmm/internal/engine/handwriting_feed.h"

#include <algorithm>
#include <string>

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

std::string LabelOf(const HandwritingEdge& edge) {
  if (edge.label == nullptr || edge.label_length <= 0) return std::string();
  return std::string(edge.label, static_cast<size_t>(edge.label_length));
}

// s + position as an engine vertex; -1 (which every engine operation refuses) when it leaves
// the vertex range.
int VertexOf(int s, int32_t position) {
  const int64_t v = static_cast<int64_t>(s) + position;
  return v < 0 || v > HmmEngineInterface::kLastVertex ? -1 : static_cast<int>(v);
}

bool AllKept(const HandwritingEdgeSource& source, int32_t position) {
  for (int32_t i = 0, n = source.NumEdges(position); i < n; ++i) {
    HandwritingEdge edge;
    if (!source.GetEdge(position, i, &edge) || !edge.kept) return false;
  }
  return true;
}

// Appends one value per input unit after s; false at the first unit without a matching edge.
bool MatchUnits(HmmEngineInterface* engine, const HandwritingEdgeSource& source, int s,
                std::vector<int>* out) {
  const int32_t positions = source.NumPositions();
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
        const int64_t q = static_cast<int64_t>(end) - s;
        // A unit beyond the lattice has no edge to match.
        if (q >= positions) return false;
        const std::string text = engine->GetInputUnitString(unit);
        bool taken = false;
        for (int32_t e = 0, n = source.NumEdges(static_cast<int32_t>(q)); e < n && !taken; ++e) {
          HandwritingEdge edge;
          if (!source.GetEdge(static_cast<int32_t>(q), e, &edge) || LabelOf(edge) != text) {
            continue;
          }
          if (edge.stroke_count <= 0 || edge.stroke_ids == nullptr) return false;
          if (!out->empty() && out->back() != edge.stroke_ids[0]) continue;
          out->push_back(edge.stroke_ids[edge.stroke_count - 1] + 1);
          taken = true;
        }
        if (!taken) return false;
      }
    }
  }
  return true;
}

}  // namespace

HandwritingFeedResult FeedHandwritingEdges(HmmEngineInterface* engine,
                                           const HandwritingEdgeSource& source,
                                           const HandwritingFeedOptions& options,
                                           std::vector<int>* segmentation) {
  HandwritingFeedResult result;
  int s = options.start_vertex;
  int32_t from = options.first_position;
  const int32_t n = source.NumPositions();
  if (options.reuse_kept_prefix || s == HmmEngineInterface::kLastVertex) {
    const VertexRange decoding = engine->GetDecodingRange();
    if (s == HmmEngineInterface::kLastVertex) s = decoding.second;
    if (options.reuse_kept_prefix) {
      const int64_t room = static_cast<int64_t>(decoding.second) - s + 1;
      const int32_t m = static_cast<int32_t>(std::min<int64_t>(room, n));
      // The unchanged prefix: positions whose edges were all fed before.
      int32_t kept = 0;
      for (int32_t p = 0; p < m && AllKept(source, p); ++p) kept = p;
      const int first_vertex = VertexOf(s, kept);
      if (first_vertex != 0) {
        engine->Delete(VertexRange(first_vertex, HmmEngineInterface::kLastVertex));
      } else {
        engine->Reset();
      }
      from = std::max(from, kept + 1);
    }
  }
  const int32_t to = std::min(options.end_position, n);
  if (from >= to) {
    result.range = VertexRange(s, engine->GetDecodingRange().second);
    return result;
  }

  if (options.suspend_decoding) engine->SuspendDecoding();
  for (int32_t p = from; p < to; ++p) {
    for (int32_t i = 0, count = source.NumEdges(p); i < count; ++i) {
      HandwritingEdge edge;
      if (!source.GetEdge(p, i, &edge)) continue;
      ScoredInput input;
      input.input_string = LabelOf(edge);
      input.score = -edge.score;
      const int answer = engine->AddInputEdge(VertexOf(s, edge.start), VertexOf(s, edge.end), input,
                                              options.input_type);
      if (answer != static_cast<int64_t>(s) + edge.end && options.on_unexpected_answer) {
        options.on_unexpected_answer(p, edge, answer);
      }
      if (answer == -1 && options.stop_at_refused_edge) {
        if (options.suspend_decoding) engine->ResumeDecoding();
        result.range = VertexRange(-1, -1);
        return result;
      }
    }
  }
  if (options.suspend_decoding) engine->ResumeDecoding();

  if (segmentation != nullptr) {
    segmentation->clear();
    if (!MatchUnits(engine, source, s, segmentation)) {
      segmentation->clear();
      result.segmentation_failed = true;
    }
  }
  result.range = VertexRange(s, engine->GetDecodingRange().second);
  return result;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
