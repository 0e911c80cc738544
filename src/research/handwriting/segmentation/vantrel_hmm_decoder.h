// Decodes a labelled segmentation lattice through the text input engine: the lattice becomes a
// single-character lattice, the pre-context and then the handwriting are fed to the engine as
// input edges, and the engine's candidates that cover the whole input come back in its order,
// scored minus their index.
//
//   VantrelHmmDecoder decoder;
//   if (!decoder.Init(spec, &engine)) ...;  // engine borrowed; or Init(spec): one of its own
//   std::vector<std::pair<std::string, double>> results;
//   decoder.Decode(&lattice, pre_context, &results);
//
// With insert_word_markers the engine sees words quoted as "{word}", "}{" between words; the
// word-end marker is taken off the candidates again. One thread at a time.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_VANTREL_HMM_DECODER_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_VANTREL_HMM_DECODER_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "research/handwriting/proto/recognizer_spec.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {
class HmmEngineInterface;
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

namespace research_handwriting {

class SegmentationLattice;
class SingleCharLatticeConverter;

class VantrelHmmDecoder {
 public:
  using HmmEngineInterface = i18n_input::engine::hmm::HmmEngineInterface;
  // An end vertex that stands for the engine's last vertex.
  static constexpr int kMaxVertexIndex = 32767;
  // Word markers of insert_word_markers.
  static const char kWordStartQuote[];
  static const char kWordEndQuote[];
  static const char kWordBoundaryQuote[];

  VantrelHmmDecoder();
  ~VantrelHmmDecoder();
  VantrelHmmDecoder(const VantrelHmmDecoder&) = delete;
  VantrelHmmDecoder& operator=(const VantrelHmmDecoder&) = delete;

  // Decodes through `engine`, borrowed: its owner keeps it alive until the next Init or the
  // decoder's end, and destroys it. The RecognizerSpec's engine_setting must be absent. A null
  // `engine` is Init(spec). A refusal logs the reason at ERROR, returns false and keeps the
  // previous RecognizerSpec and engine.
  bool Init(const RecognizerSpec& spec, HmmEngineInterface* engine);
  // Builds an engine of its own (destroyed with the decoder or by the next Init) from the
  // RecognizerSpec's engine_setting with this library's own input engine; a non-zero
  // native_engine_pointer is refused, never taken as an address.
  bool Init(const RecognizerSpec& spec);

  // Numbers `lattice`, feeds it after `pre_context` and appends (candidate text, -index) for
  // every candidate that reaches the last vertex. Without an engine, fatal.
  void Decode(SegmentationLattice* lattice, const std::string& pre_context,
              std::vector<std::pair<std::string, double>>* results);

  bool initialized() const { return hmm_engine_ != nullptr; }

 private:
  // A new engine from the section's engine setting; null (logged) when the setting is
  // incomplete or the engine cannot be built.
  static std::unique_ptr<HmmEngineInterface> CreateEngine(const VantrelHmmEngine& section);
  // The end position of the pre-context's characters in `converter`, which must be a chain of
  // single edges from position 1; false when they are not there.
  bool FindPrevContext(const std::string& pre_context, const SingleCharLatticeConverter& converter,
                       int* end) const;
  // Feeds the edges ending at positions [from, to) after the engine's last vertex; whether the
  // engine's input grew.
  bool AddInputEdges(const SingleCharLatticeConverter& converter, int from, int to);
  // Converts the engine's best path over (start, end); a failure resets the engine.
  bool SelectRange(int start, int end);
  // One edge `text` after the engine's last vertex.
  bool AppendSimpleEdge(const std::string& text);
  // The candidates that end at the last vertex; false when the engine gives no list.
  bool FillResults(std::vector<std::pair<std::string, double>>* results);

  RecognizerSpec spec_;
  double default_weight_ = 0.0;
  double scale_ = 1.0;
  // The engine decoded through: a borrowed one, or own_engine_.
  HmmEngineInterface* hmm_engine_ = nullptr;
  // The engine Init built; null when the engine is borrowed.
  std::unique_ptr<HmmEngineInterface> own_engine_;
  // insert_word_markers, use_plain_input_type.
  bool quote_words_ = false;
  bool plain_input_ = false;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_VANTREL_HMM_DECODER_H_
