// CombinationGenerator: chooses one alternative per key position and returns the best
// combinations as at most 20 distinct keys. The primary row holds the word's own alternatives,
// the optional variant row (same length) their refinements. An N-best Viterbi search runs over
// several mixtures of the two rows: all primary, all variant, the first few positions variant
// and the rest primary, the first few primary and the rest variant. Their path lists are merged
// best first; the first path of a token sequence wins.
//
// The keys come out in token-sequence order: shorter first, then by token id (unsigned) from
// position 0 on. Language and text take no part: keys with equal ids are one key.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_COMBINATION_GENERATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_COMBINATION_GENERATOR_H_

#include <cstdint>
#include <set>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data/key_generator.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder_delegate.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class CombinationGenerator {
 public:
  typedef KeyGenerator::ExpandedValue Value;
  typedef KeyGenerator::Column Column;
  typedef KeyGenerator::ScoredKey ScoredKey;

  // Paths kept per position and keys returned at most.
  static constexpr int kMaxPaths = 20;

  // Scores a junction by the alternative's own score; no history, no keys, no pruning.
  class ViterbiDelegate : public ViterbiDecoderDelegate<Value> {
   public:
    float GetTransitionScore(const ViterbiTransition<Value>& transition,
                             uint64_t* new_key) override;
    int GetMaxPathsAt(int vertex) override;
    bool IsValidTransition(const ViterbiTransition<Value>& transition) override;
    uint64_t GetInitialHistoryKey() override;
    bool UsesHistoryKey() override;
    int GetOrder() override;
    bool IsCompletionState(const Value& value) override;
  };

  // The key set's order. Comparing two keys of equal length logs an ERROR line at each
  // examined position where either id is 0 (an invalid token); the comparison goes on.
  struct TokenSequenceLess {
    bool operator()(const ScoredKey& a, const ScoredKey& b) const;
  };

  // Both rows are borrowed and must outlive the generator. The variant row is used only when it
  // is as long as the primary row.
  CombinationGenerator(const std::vector<Column>& primary, const std::vector<Column>& variants,
                       int32_t variant_prefix_limit, int32_t primary_prefix_limit);
  CombinationGenerator(const CombinationGenerator&) = delete;
  CombinationGenerator& operator=(const CombinationGenerator&) = delete;

  // Replaces *out with the keys; nothing happens when the primary row is empty.
  void Generate(std::vector<ScoredKey>* out);

 private:
  typedef ViterbiDecoder<Value>::Path Path;
  struct PathList {
    std::vector<Path> paths;
    int32_t next = 0;
    // The order of the search that made the list: breaks ties between equal scores.
    int32_t order = 0;
  };

  // The best paths over |y| positions taking position m from x when m < x_prefix, else from y.
  // With `emit_first`, the best path is emitted at once.
  void Search(const std::vector<Column>& x, const std::vector<Column>& y, int32_t x_prefix,
              bool emit_first);
  void MergePending();
  void EmitPath(const Path& path);

  const std::vector<Column>& primary_;
  const std::vector<Column>& variants_;
  const int32_t variant_prefix_limit_;
  const int32_t primary_prefix_limit_;
  std::vector<PathList> pending_;
  int32_t searches_ = 0;
  std::set<ScoredKey, TokenSequenceLess> keys_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_COMBINATION_GENERATOR_H_
