// Fills the engine's segment tokens from the lattices: from the token edges of a state's token
// path, or, for a range without a token edge, from the first path of input edges that spans it.
// Also gives the input string of a token edge.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/lattice_path_matcher.h"
#include "i18n/input/engine/hmm/internal/decoder/segment_token.h"
#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_base.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Accepts the backward paths of input edges that exactly span a range.
template <typename Edge>
class PathRangeArbiter : public LatticeTraverseArbiter<Edge, void*> {
 public:
  explicit PathRangeArbiter(const VertexRange& range) : start_(range.first), end_(range.second) {}

  bool GetMatch(void** out) override {
    if (pushed_.empty() || pushed_.back()->start_vertex != start_ ||
        pushed_.front()->end_vertex != end_) {
      return false;
    }
    if (out != nullptr) *out = nullptr;
    return true;
  }
  bool Push(const Edge& edge) override {
    if (edge.start_vertex < start_) return false;
    if (pushed_.empty() ? edge.end_vertex != end_
                        : edge.end_vertex != pushed_.back()->start_vertex) {
      return false;
    }
    pushed_.push_back(&edge);
    return true;
  }
  bool Pop() override {
    if (pushed_.empty()) return false;
    pushed_.pop_back();
    return true;
  }
  void Reset() override { pushed_.clear(); }

 private:
  const int32_t start_;
  const int32_t end_;
  std::vector<const Edge*> pushed_;
};

// Keeps the first path the matcher reports and stops the walk there.
template <typename Lattice>
class FirstMatchedPathSaver : public LatticePathMatcher<Lattice, void*>::Delegate {
 public:
  using Matcher = LatticePathMatcher<Lattice, void*>;

  void OnEnd() override {}
  bool OnMatch(void*, const Matcher& matcher) override {
    path_ = matcher.path();
    return false;
  }
  const typename Matcher::Path& path() const { return path_; }

 private:
  typename Matcher::Path path_;
};

class TokenBuilder {
 public:
  // None is owned; the dictionary is not read.
  TokenBuilder(const InputLattice* input_lattice, const TokenLattice* token_lattice,
               const TokenDecoderBase* token_decoder, const StateDecoder* state_decoder,
               const SelectedTokenRecorder* selections, const TokenDictionaryInterface* dictionary)
      : input_lattice_(input_lattice),
        token_lattice_(token_lattice),
        token_decoder_(token_decoder),
        state_decoder_(state_decoder),
        selections_(selections),
        dictionary_(dictionary) {}
  virtual ~TokenBuilder() {}

  // One token per token edge of the state's path, in input order.
  virtual void AppendStateTokens(const DecodingState& state, std::vector<SegmentToken>* out);
  // Fills the token from the edge; the edge's is_confident.
  virtual bool BuildFromTokenEdge(const TokenEdge& edge, SegmentToken* token);
  // Fills the token from the first input path spanning the range (none: no input units).
  virtual void BuildForRange(const VertexRange& range, SegmentToken* token);

  // Whether the last token edge of the state's path starts at `vertex` with a clear flag.
  bool IsTokenBoundary(int vertex, const DecodingState& state) const;
  // IsTokenBoundary of the last state when it covers `vertex`; false otherwise.
  bool IsTokenBoundaryInLastState(int vertex, const std::vector<const DecodingState*>& path) const;

 private:
  const InputLattice* const input_lattice_;
  const TokenLattice* const token_lattice_;
  const TokenDecoderBase* const token_decoder_;
  const StateDecoder* const state_decoder_;
  const SelectedTokenRecorder* const selections_;
  const TokenDictionaryInterface* const dictionary_;
};

class TokenStringProviderInterface {
 public:
  virtual ~TokenStringProviderInterface() {}
  // The texts of the edge's input edges, in input order.
  virtual std::string GetInputString(const TokenEdge& edge) = 0;
};

class TokenStringProvider : public TokenStringProviderInterface {
 public:
  explicit TokenStringProvider(const TokenDecoderBase* token_decoder)
      : token_decoder_(token_decoder) {}
  std::string GetInputString(const TokenEdge& edge) override;

 private:
  const TokenDecoderBase* const token_decoder_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_BUILDER_H_
