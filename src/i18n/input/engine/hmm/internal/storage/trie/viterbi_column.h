// The per-vertex column of the Viterbi decoders: collects candidate path entries, keeps the best
// of them in a bounded best-N list, prunes that list against a beam and reports its best score.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_VITERBI_COLUMN_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_VITERBI_COLUMN_H_

#include <cstdint>
#include <vector>

#include "util/gtl/top_n.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class ViterbiColumn {
 public:
  struct Entry {
    int32_t back_vertex;
    int32_t back_index;
    float score;
    uint64_t state;
  };

  // Higher scores rank first.
  struct HigherScore {
    bool operator()(const Entry& a, const Entry& b) const { return a.score > b.score; }
  };

  ViterbiColumn();
  ~ViterbiColumn();

  // Empties both lists and frees their storage, then reserves room for limit + 1 entries in each.
  void Init(uint32_t candidate_limit, uint32_t kept_limit);
  // Empties both lists, keeping their storage, and clears the flags.
  void Clear();
  // Offers the first min(candidate limit, number of candidates) candidates, in order, to the
  // kept list, and empties the candidates.
  void FlushPending();
  // The best kept score, after FlushPending.
  float GetBestScore();
  // Removes kept entries scored below `threshold`, worst first, while more than `min_count`
  // remain.
  void PruneBelow(float threshold, uint32_t min_count);

  // Set by the decoder once it has sorted the column.
  bool finalized = false;
  // Pending entries, of which the first `candidate_limit` count.
  std::vector<Entry> candidates;
  bool candidates_heap = false;
  uint32_t candidate_limit = 0;
  // The best entries.
  gtl::TopN<Entry, HigherScore> kept;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_VITERBI_COLUMN_H_
