// DecodingPipeline: the input engine's decoding components and the order in which they are
// made, configured, truncated and run. It owns the input decoder with its separator marks, the
// token decoder (made by class name) with its two to-end recorders and the selected-token
// recorder, the state decoder with its from-start and to-end recorders, the Viterbi search over
// the word states with its n-gram delegate, and what reads the states back: the converted-state
// recorder, the token builder, the segment builder and the state compatible filter.
//
// A key goes through it as: Append the scored inputs to the input lattice, DecodeTokens from the
// new vertex, DecodeStates from where the tokens changed (which runs the Viterbi search from that
// vertex, and again from the earliest vertex the completion run updated). Truncate cuts every
// component back to one vertex. The state decoder may rewrite or drop states before the vertex
// it truncates, prunes or decodes at (the confident states are recomputed in place): around each
// such step the conversion is cut before the first converted state that the step changed, so no
// stale state is read through it.
//
// The data (token dictionaries, expanders, generation models) and the decoder setting are the
// owner's: borrowed, and they must outlive the pipeline. The setting is read where it is used,
// so the owner may replace its content in place. One thread at a time.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_DECODING_PIPELINE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_DECODING_PIPELINE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/converted_state_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/input_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/state_compatible_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_base.h"
#include "i18n/input/engine/hmm/internal/engine/ngram_viterbi_decoder_delegate.h"
#include "i18n/input/engine/hmm/internal/engine/segment.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_expander_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class DecodingPipeline {
 public:
  // What the components read, all borrowed.
  struct Data {
    // The token decoder's and the state decoder's dictionary, and the token builder's.
    TokenDictionaryManager* main_tokens = nullptr;
    // The corrector's dictionary.
    TokenDictionaryManager* corrector_tokens = nullptr;
    TokenExpanderManager* expanders = nullptr;
    // The state decoder's main and completion models.
    GenerationModelInterface* main_model = nullptr;
    GenerationModelInterface* prediction_model = nullptr;
  };

  // The components stay unmade until Create. `setting` is borrowed.
  explicit DecodingPipeline(const proto::DecoderSetting* setting);
  ~DecodingPipeline();
  DecodingPipeline(const DecodingPipeline&) = delete;
  DecodingPipeline& operator=(const DecodingPipeline&) = delete;

  // Makes the components anew over `data` (the ones made before are destroyed first), the token
  // decoder by the class name of the setting's token_decoder_setting. False, with one ERROR line
  // and no components, when no token decoder of that name is registered or it cannot be made.
  bool Create(const Data& data);
  // Destroys the components, in the reverse order of their making.
  void Destroy();
  bool created() const { return token_decoder_ != nullptr; }
  // The components take the setting, in order (the components must exist).
  void Configure();

  // Cuts every component back to `vertex` (clamped into 0..0x7fff, at least vertex 0 stays) and
  // empties the filter's cache; the vertex it cut at. The pending Viterbi vertex is the caller's
  // to lower.
  int Truncate(int vertex);
  // Drops inside `range` the states, and only when that succeeds the tokens, and only then the
  // input edges, that do not reach the range's end. A lattice that ends by the range's start
  // holds nothing to prune there and counts as pruned; one that ends inside the range is not
  // pruned, nor is anything below it. When states are dropped, the Viterbi search is cut at the
  // first vertex whose states are dropped and the pending Viterbi vertex lowered there. The input
  // decoder's bulk input is reset first.
  void PruneDisconnected(const VertexRange& range);

  // Rebuilds the tokens from `vertex` on; the vertex from which they changed.
  int DecodeTokens(int vertex);
  // Rebuilds the states from `vertex` on, then brings the Viterbi search up to date from it
  // (UpdateViterbi) and calls `after_viterbi` (when set); again from the earliest vertex whose
  // states the completion run updated, when there is one. That vertex, or
  // StateDecoder::kNoVertex.
  int DecodeStates(int vertex, const std::function<void()>& after_viterbi);
  // When the setting has a Viterbi limit: runs the Viterbi search from min(vertex, the pending
  // Viterbi vertex) (at least 1) to the last state vertex, and moves the pending vertex past it.
  void UpdateViterbi(int vertex);
  // Converted word states up to the end of the conversion, then the best word states of every
  // vertex from `from` to `to` as Viterbi paths, decoded up to `to`. Nothing when `to` < `from`
  // or the state lattice ends before `from`.
  void RunViterbi(int from, int to);
  // To `vertex` when it is below the pending Viterbi vertex.
  void LowerPendingViterbiVertex(int vertex);
  int pending_viterbi_vertex() const { return pending_viterbi_vertex_; }

  // The n-gram delegate's model (null for none); the Viterbi decoder takes its history settings
  // again.
  void SetLanguageModel(LanguageModelReaderBase* model);

  // Lattice ends: vertex count - 1, 0 when empty or not made.
  int LastInputVertex() const { return input_decoder_.lattice().GetLastVertex(); }
  int LastTokenVertex() const;
  int LastStateVertex() const;

  InputDecoder* input_decoder() { return &input_decoder_; }
  const InputDecoder& input_decoder() const { return input_decoder_; }
  SeparatorManager* separators() { return &separators_; }
  const SeparatorManager& separators() const { return separators_; }
  LatticeBestPathToEndRecorder* token_to_end() { return &token_to_end_; }
  LatticeBestPathFromStartRecorder* state_from_start() { return &state_from_start_; }
  LatticeBestPathToEndRecorder* state_to_end() { return &state_to_end_; }
  ViterbiDecoder<DecodingState>* viterbi() { return &viterbi_; }
  // Null until made.
  TokenDecoderBase* token_decoder() const { return token_decoder_.get(); }
  SelectedTokenRecorder* selected_token_recorder() const { return selected_token_recorder_.get(); }
  StateDecoder* state_decoder() const { return state_decoder_.get(); }
  ConvertedStateRecorder* converted_state_recorder() const {
    return converted_state_recorder_.get();
  }
  TokenBuilder* token_builder() const { return token_builder_.get(); }
  SegmentBuilder* segment_builder() const { return segment_builder_.get(); }
  StateCompatibleFilter* state_compatible_filter() const { return state_compatible_filter_.get(); }

 private:
  // A converted state as it was when recorded.
  struct ConvertedMark {
    const DecodingState* state;
    uint64_t entry_id;
    int start;
    int end;
  };
  std::vector<ConvertedMark> SnapshotConversion() const;
  // Keeps the conversion up to the start of the first marked state that is gone or changed.
  void DropChangedConversion(const std::vector<ConvertedMark>& marks);

  const proto::DecoderSetting* const setting_;
  InputDecoder input_decoder_;
  SeparatorManager separators_;
  LatticeBestPathToEndRecorder token_to_end_;
  LatticeBestPathToEndRecorder second_token_to_end_;
  std::unique_ptr<TokenDecoderBase> token_decoder_;
  std::unique_ptr<SelectedTokenRecorder> selected_token_recorder_;
  LatticeBestPathFromStartRecorder state_from_start_;
  LatticeBestPathToEndRecorder state_to_end_;
  NGramViterbiDecoderDelegate ngram_delegate_;
  ViterbiDecoder<DecodingState> viterbi_;
  std::unique_ptr<StateDecoder> state_decoder_;
  std::unique_ptr<ConvertedStateRecorder> converted_state_recorder_;
  std::unique_ptr<TokenBuilder> token_builder_;
  std::unique_ptr<SegmentBuilder> segment_builder_;
  std::unique_ptr<StateCompatibleFilter> state_compatible_filter_;
  int pending_viterbi_vertex_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_DECODING_PIPELINE_H_
