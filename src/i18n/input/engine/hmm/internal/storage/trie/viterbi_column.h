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
    // The entry this one extends: its column and its index in that column's sorted kept list;
    // -1, -1 in the start entry.
    int32_t back_vertex;
    int32_t back_index;
    float score;
    // Which AddPath call into this column made the entry: entries of one call share their value.
    uint32_t arrival;
    // The history key (0 unless the decoder works with keys).
    uint64_t state;
    // The decoder's value that ends the path; null in the start entry.
    const void* value;
  };

  // Higher scores rank first.
  struct HigherScore {
    bool operator()(const Entry& a, const Entry& b) const { return a.score > b.score; }
  };

  ViterbiColumn();
  ~ViterbiColumn();

  // Empties both lists, frees their storage and sets the limits. Storage grows with use (at most
  // limit + 1 entries a list) and is kept by Clear, so a column that was filled once fills again
  // without allocating.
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
  // Offers an entry to the candidates, which keep the best `candidate_limit` of what they are
  // offered (the TopN rule).
  void PushPending(const Entry& entry) {
    gtl::PushBounded(&candidates, &candidates_heap, candidate_limit, entry, HigherScore());
  }

  // Both sorts flush the candidates first, drop the kept list's spare slot, order the kept
  // entries and mark the column finalised. Entries of equal rank stay in arrival order (AddPath
  // call, then back index), so the order never depends on addresses.
  //
  // By key ascending (unsigned), then score descending.
  void SortByKey();
  // Entries whose last `history_length` values agree become adjacent: chains are compared value
  // by value from the entries' own values backwards through `columns` (the columns the back
  // pointers index); a value is told by its column and arrival, the start of a path comes before
  // any value, and chains that reach the start together agree. Equal histories: score
  // descending.
  void SortByHistory(int history_length, const std::vector<ViterbiColumn>& columns);

  // The number of leading values (at most `max_depth`) in which the paths ending at `a` and `b`,
  // two entries of one column, agree; `max_depth` when they reach the start together before.
  static int CommonHistory(const Entry& a, const Entry& b, int max_depth,
                           const std::vector<ViterbiColumn>& columns);

  // Set by the decoder once it has sorted the column.
  bool finalized = false;
  // Pending entries, of which the first `candidate_limit` count.
  std::vector<Entry> candidates;
  bool candidates_heap = false;
  uint32_t candidate_limit = 0;
  // The best entries.
  gtl::TopN<Entry, HigherScore> kept;
  // AddPath calls into the column since it was cleared.
  uint32_t arrivals = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_VITERBI_COLUMN_H_
