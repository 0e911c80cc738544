// The breadth-first dictionary state decoder: at every vertex it hands each acceptable token edge
// ending there to a breadth-first iterator of the generation model as a column input, lets the
// iterator advance its dictionary states by one column, and turns the column's entries into
// states. Complete keys become dictionary states; in prefix mode partial keys become completion
// states, of which only the best survive. It prunes by a beam per source iterator, an optional
// path pruner and an optional confident-token prefix arbiter.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_DICTIONARY_STATE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_DICTIONARY_STATE_DECODER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder.h"
#include "i18n/input/engine/hmm/internal/storage/trie/bfs_prefix_arbiter_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/bfs_pruner_interface.h"
#include "util/gtl/top_n.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class BFSDictionaryStateDecoder : public EntryStateDecoderBase, public BFSPrunerInterface {
 public:
  // What is known of the token path of one breadth-first state.
  struct PathSummary {
    // The last token edge first.
    std::vector<GenerationModelInterface::BFSIterator::PathElement> reversed_path;
    int start_vertex = 0;
    float weight = 0.0f;
    bool initial = false;
    bool corrected = false;
    bool uncertain = false;
    int edit_total = 0;
    int input_unit_total = 0;
    bool pruned = false;
  };

  class PathBasedStatePruner {
   public:
    virtual ~PathBasedStatePruner() {}
    virtual bool ShouldPrune(const PathSummary& summary) const = 0;
  };

  // Prunes at 1 edit over one input unit, 3 over five or more, 2 otherwise.
  class LatinPathBasedStatePruner : public PathBasedStatePruner {
   public:
    bool ShouldPrune(const PathSummary& summary) const override;
  };

  // Admits completions at the last vertex when enough of their tokens are confident. The counter
  // holds the confident tokens in its high 16 bits and all tokens in its low 16.
  class ConfidentTokenRatioBasedArbiter : public BFSPrefixArbiterInterface {
   public:
    ConfidentTokenRatioBasedArbiter(float ratio, const BFSDictionaryStateDecoder* decoder)
        : ratio_(ratio), decoder_(decoder) {}
    // Reads only the column and the counter.
    bool AllowPrefix(int32_t start_column, int32_t column, uint32_t state_id,
                     int32_t counter) override;
    int32_t Extend(int32_t counter, const BFSColumnInput& input) override;
    int32_t Start(const BFSColumnInput& input) override;

   private:
    int32_t Amount(const BFSColumnInput& input) const;

    const float ratio_;
    const BFSDictionaryStateDecoder* const decoder_;
  };

  // `completion_limit` is twice CompletionLimit (negative: completions go straight to the lattice).
  BFSDictionaryStateDecoder(const DictionaryStateDecoder::Context& context,
                            GenerationModelInterface* model, int completion_limit,
                            const proto::SubStateDecoderSetting& setting);
  ~BFSDictionaryStateDecoder() override;

  // 2 for a complete key, 4 for a completion.
  int GetStateType(const DecodingState& state) override;

  void Decode(int vertex) override;
  void GetEarliestUpdatedVertex(int from, int* out) override;
  void Truncate(int vertex) override;
  // Replaces the iterator (and forgets every per-iterator score).
  void SetGenerationModel(GenerationModelInterface* model) override;

  using BFSPrunerInterface::ShouldPrune;
  bool ShouldPrune(const TrieInterface::BFSIterator* iterator, int32_t start_column,
                   int32_t target_column, float score) override {
    return ShouldPruneForIterator(iterator, start_column, target_column, score);
  }
  // Beam pruning per asking source iterator: true when the state would lie more than the beam
  // below the column's best; otherwise the score is recorded.
  bool ShouldPruneForIterator(const void* iterator, int32_t start_column, int32_t column,
                              float cost);

  const BFSIteratorOptions& options() const { return options_; }
  bool has_iterator() const { return iterator_ != nullptr; }
  const PathBasedStatePruner* pruner() const { return pruner_.get(); }
  ConfidentTokenRatioBasedArbiter* prefix_arbiter() const { return arbiter_.get(); }

 private:
  void AddColumnInputs(int vertex);
  void CollectStates(int vertex);
  bool UpdatePathInfo(uint64_t key, PathSummary* summary);
  void MakeState(const PathSummary& summary, const GenerationEntry& entry, int offset, int vertex,
                 float from_start);
  bool IsBoundary(int vertex) const;

  const DictionaryStateDecoder::Context context_;
  const int completion_limit_;
  const float completion_offset_;
  BFSIteratorOptions options_;
  const int iterator_kind_;
  const bool accept_uncertain_;
  GenerationBFSIteratorPtr iterator_;
  const std::set<int32_t> languages_;
  const int extension_mode_;
  std::unique_ptr<ConfidentTokenRatioBasedArbiter> arbiter_;
  std::unique_ptr<PathBasedStatePruner> pruner_;
  // By the address of the asking source iterator; ordered so nothing depends on hashing.
  std::map<const void*, std::unique_ptr<LatticeBestPathFromStartRecorder>> recorders_;
  gtl::TopN<DecodingState, DecodingStateComparator> completions_;
  PathSummary summary_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_DICTIONARY_STATE_DECODER_H_
