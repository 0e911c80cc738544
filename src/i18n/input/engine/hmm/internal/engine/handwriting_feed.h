// Feeds a handwriting lattice into an engine as input edges. The engine reads the lattice through
// HandwritingEdgeSource, which the handwriting side implements over its own lattice, so the
// engine depends on nothing of handwriting.
//
// The source's positions are numbered 0 .. NumPositions() - 1 and its edges are grouped by the
// position where they end; position p is engine vertex s + p, where s is the feed's start
// vertex. Two ways of feeding use this one feeder:
//
//   // The host's incremental lattice: input after the unchanged prefix replaced, decoded once.
//   HandwritingFeedResult fed = FeedHandwritingEdges(engine, source, {}, &segmentation);
//
//   // Positions [from, to) after the engine's input, decoded edge by edge, refusals reported.
//   HandwritingFeedOptions options;
//   options.start_vertex = last_vertex - from + 1;
//   options.first_position = from;
//   options.end_position = to;
//   options.reuse_kept_prefix = options.suspend_decoding = options.stop_at_refused_edge = false;
//   FeedHandwritingEdges(engine, source, options, nullptr);

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HANDWRITING_FEED_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HANDWRITING_FEED_H_

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The input type of handwriting edges.
constexpr int kHandwritingInputType = 2;

// One edge of a handwriting lattice, as the engine reads it. The pointers belong to the source
// and stay valid while the source is unchanged.
struct HandwritingEdge {
  // Positions.
  int32_t start = 0;
  int32_t end = 0;
  // Cost (lower is better); the input edge's score is its negation.
  float score = 0.0f;
  // The edge was fed before, by an earlier feed of the same lattice.
  bool kept = false;
  // The ink strokes the edge covers, ascending; may be none.
  const int32_t* stroke_ids = nullptr;
  int32_t stroke_count = 0;
  // The label's UTF-8 bytes (not terminated); null or a length of 0 or less: no text.
  const char* label = nullptr;
  int32_t label_length = 0;
};

// A read-only handwriting lattice.
class HandwritingEdgeSource {
 public:
  virtual ~HandwritingEdgeSource() = default;
  virtual int32_t NumPositions() const = 0;
  // The number of edges that end at `position`, for a position in [0, NumPositions()).
  virtual int32_t NumEdges(int32_t position) const = 0;
  // Edge `index` of those ending at `position` into `edge`; false (the edge is passed over) when
  // the source has no such edge.
  virtual bool GetEdge(int32_t position, int32_t index, HandwritingEdge* edge) const = 0;
};

struct HandwritingFeedOptions {
  // The vertex of position 0; kLastVertex stands for the engine's last vertex.
  int start_vertex = HmmEngineInterface::kLastVertex;
  // The positions written: [first_position, end_position), within the source's positions.
  int32_t first_position = 1;
  int32_t end_position = std::numeric_limits<int32_t>::max();
  int input_type = kHandwritingInputType;
  // The engine keeps its input up to the end of the source's leading run of positions (from 0,
  // and not beyond the engine's last vertex) whose edges are all kept; its input after that
  // goes (the engine is reset when that is vertex 0) and only the positions after the run are
  // written.
  bool reuse_kept_prefix = true;
  // Decoding is suspended while the edges go in, so that the engine decodes once at the end;
  // otherwise each edge is decoded as it comes.
  bool suspend_decoding = true;
  // The first refused edge (an answer of -1) ends the feed with (-1, -1); otherwise the feed goes
  // on with the next edge.
  bool stop_at_refused_edge = true;
  // When given, told at once of every edge that the engine did not answer with the edge's end
  // vertex (-1: refused).
  std::function<void(int32_t position, const HandwritingEdge& edge, int answer)>
      on_unexpected_answer;
};

struct HandwritingFeedResult {
  // (s, the engine's last vertex afterwards), or (-1, -1) when a refused edge stopped the feed.
  VertexRange range;
  // A segmentation was asked for and positions were written, but some input unit has no
  // matching edge: the segmentation is empty.
  bool segmentation_failed = false;
};

// Writes the source's edges at the positions the options select as input edges: vertices s +
// start and s + end (-1, which every engine refuses, where that leaves 0 .. kLastVertex), the
// label as text, the negated cost as score. Reads the decoding range first only to resolve
// kLastVertex or the kept prefix. Nothing is written, and the segmentation is left alone, when
// no position is selected. When `segmentation` is given and positions were written (and the
// feed was not stopped), it receives one value per input unit of the composition after s, in
// the order of segments, tokens and units: one past the last stroke of the edge at the unit's
// end position whose label is the unit's text and whose first stroke continues the previous
// value. The source is only read, and only during the call.
HandwritingFeedResult FeedHandwritingEdges(HmmEngineInterface* engine,
                                           const HandwritingEdgeSource& source,
                                           const HandwritingFeedOptions& options,
                                           std::vector<int>* segmentation);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_HANDWRITING_FEED_H_
