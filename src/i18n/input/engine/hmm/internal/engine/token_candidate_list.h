// The token candidates of a vertex range: the distinct token strings of the token edges that start
// at the range start, best first, each with the target tokens of every edge that yields it.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_TOKEN_CANDIDATE_LIST_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_TOKEN_CANDIDATE_LIST_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_base.h"
#include "i18n/input/engine/hmm/internal/decoder/token_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The first key of the token candidates' order.
class TokenCandidateStrategyScoreProvider {
 public:
  virtual ~TokenCandidateStrategyScoreProvider() {}
  virtual float GetScore(const TokenEdge& edge) = 0;
};

// One token string and the edges that yield it. The range and the target tokens are copies, so an
// entry stays readable after the token lattice changed.
struct TokenCandidate {
  std::string text;
  // Of the first edge; every edge of the entry has it.
  VertexRange range{0, 0};
  std::vector<TokenValue> targets;
};

class TokenCandidateList {
 public:
  // None is owned; the recorder and the score provider may be null.
  TokenCandidateList(const TokenLattice* token_lattice, const TokenDecoderBase* token_decoder,
                     TokenStringProviderInterface* strings, LatticeBestPathToEndRecorder* to_end,
                     TokenCandidateStrategyScoreProvider* scores);

  // Source languages whose edges are left out when their input ends with input type 1.
  void SetExcludedLanguages(const std::vector<int32_t>& languages) { excluded_ = languages; }

  // Refills the list; whether it has an entry. False, with the list unchanged, for a range that
  // ends beyond the token lattice or is not a range.
  bool Fill(const VertexRange& range);
  void Clear() { entries_.clear(); }

  int GetCount() const { return static_cast<int>(entries_.size()); }
  // Empty outside the list.
  std::string GetTokenCandidateString(int index) const;
  // False outside the list. Either output may be null; the list receives pointers to the entry's
  // target tokens, valid until the next fill.
  bool GetTokenCandidate(int index, VertexRange* range,
                         std::vector<const TokenValue*>* targets) const;
  const std::vector<TokenCandidate>& entries() const { return entries_; }

  // Whether the last input edge of the edge's input path with a non-empty text has input type 1.
  bool EndsWithTypeOneInput(const TokenEdge& edge) const;

 private:
  std::vector<TokenCandidate> entries_;
  const TokenLattice* const token_lattice_;
  const TokenDecoderBase* const token_decoder_;
  TokenStringProviderInterface* const strings_;
  LatticeBestPathToEndRecorder* const to_end_;
  TokenCandidateStrategyScoreProvider* const scores_;
  std::vector<int32_t> excluded_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_TOKEN_CANDIDATE_LIST_H_
