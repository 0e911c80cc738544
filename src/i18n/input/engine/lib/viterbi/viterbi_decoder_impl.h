// The state of a Viterbi decoder: two lists of columns, one per vertex, that collect the best
// paths ending at each vertex, recombined by history. Paths grow by AddPath, which extends every
// kept path of the start column by one value; a delegate scores each junction once per group of
// paths that share a history (or history key), which the sorts make adjacent.

#ifndef I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_IMPL_H_
#define I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_IMPL_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/viterbi_column.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder_delegate.h"

namespace i18n_input {
namespace engine {
namespace hmm {

struct ViterbiDecoderOptions {
  // Columns exist for vertices 0 .. max_vertex.
  int32_t max_vertex = 0;
  // How many paths of one history a column takes; 0 leaves the decoder without state.
  int32_t paths_per_group = 0;
  // Added to every junction score.
  float transition_offset = 0.0f;
  // Columns drop paths scoring more than this below their best; off unless above 0.
  float beam = 0.0f;
  // Beam pruning keeps at least paths_per_group paths.
  bool keep_minimum = false;
};

// One path ending at a vertex: its score and its values from the first to the last.
template <typename T>
struct ViterbiPath {
  float score = 0.0f;
  std::vector<const T*> values;
};

template <typename T>
class ViterbiDecoderImpl {
 public:
  // Vertex numbers and column limits are cut to this.
  static constexpr int32_t kMaxVertex = 0x7fff;

  ViterbiDecoderImpl(const ViterbiDecoderOptions& options, ViterbiDecoderDelegate<T>* delegate)
      : max_vertex_(Clamp(options.max_vertex)),
        paths_per_group_(Clamp(options.paths_per_group)),
        transition_offset_(options.transition_offset),
        beam_(options.beam),
        min_kept_(options.keep_minimum ? paths_per_group_ : 0),
        delegate_(delegate) {
    main_.resize(max_vertex_ + 1);
    completion_.resize(max_vertex_ + 1);
    main_[0].Init(1, 1);
    for (int32_t v = 1; v <= max_vertex_; ++v) {
      main_[v].Init(paths_per_group_, Clamp(delegate_->GetMaxPathsAt(v)));
      completion_[v].Init(paths_per_group_, paths_per_group_);
    }
    SeedStart(0);
    Refresh();
  }

  // Re-reads the history length and the key mode; a change of mode re-seeds column 0.
  void Refresh() {
    history_length_ = delegate_->GetOrder();
    const bool key_mode = delegate_->UsesHistoryKey();
    if (key_mode != key_mode_) {
      key_mode_ = key_mode;
      if (key_mode_) SeedStart(delegate_->GetInitialHistoryKey());
    }
  }

  void Truncate(int v) {
    const int first = std::max(1, v);
    for (int n = first; n <= highest_touched_; ++n) {
      main_[n].Clear();
      completion_[n].Clear();
    }
    const int kept = std::max(v - 1, 0);
    last_vertex_ = std::min(kept, last_vertex_);
    highest_touched_ = std::min(kept, highest_touched_);
  }

  void AddPath(int s, int e, const T* value) {
    if (s >= e || s < 0 || value == nullptr) {
      LOG(ERROR) << "Invalid vertex range: " << s << ", " << e;
      return;
    }
    if (e > max_vertex_) {
      LOG(WARNING) << "Ignore vertex range: " << s << ", " << e;
      return;
    }
    ViterbiColumn& source = main_[s];
    if (!source.finalized) {
      if (beam_ > 0.0f) source.PruneBelow(source.GetBestScore() - beam_, min_kept_);
      Sort(&source);
      highest_touched_ = std::max(highest_touched_, s);
    }
    const std::vector<ViterbiColumn::Entry>& entries = source.kept.elements();
    if (entries.empty()) return;
    ViterbiColumn& target = delegate_->IsCompletionState(*value) ? completion_[e] : main_[e];
    if (target.finalized) return;
    const uint32_t arrival = target.arrivals++;
    if (key_mode_) {
      ExtendByKey(s, value, arrival, &target);
    } else {
      ExtendByHistory(s, value, arrival, &target);
    }
    last_vertex_ = std::max(last_vertex_, e);
    highest_touched_ = std::max(highest_touched_, e);
  }

  void Decode(int v) {
    const int last = std::min(v, last_vertex_);
    for (int n = 1; n <= last; ++n) {
      ViterbiColumn& main = main_[n];
      bool main_pruned = false;
      float main_best = 0.0f;
      if (!main.finalized) {
        if (beam_ > 0.0f) {
          main_best = main.GetBestScore();
          main_pruned = !main.kept.elements().empty();
          main.PruneBelow(main_best - beam_, min_kept_);
        }
        Sort(&main);
      }
      ViterbiColumn& completion = completion_[n];
      if (!completion.finalized) {
        if (beam_ > 0.0f) {
          float threshold = completion.GetBestScore() - beam_;
          if (main_pruned) threshold = std::max(threshold, main_best - beam_);
          completion.PruneBelow(threshold, min_kept_);
        }
        Sort(&completion);
      }
    }
  }

  void GetBestPaths(int v, std::vector<ViterbiPath<T>>* out) {
    if (v <= 0 || v > last_vertex_) {
      out->clear();
      return;
    }
    const ViterbiColumn& main = main_[v];
    const ViterbiColumn& completion = completion_[v];
    const size_t n = static_cast<size_t>(paths_per_group_);
    size_t count = main.finalized ? std::min(n, main.kept.elements().size()) : 0;
    if (completion.finalized) count = std::min(n, count + completion.kept.elements().size());
    best_.clear();
    if (main.finalized) {
      for (const ViterbiColumn::Entry& entry : main.kept.elements()) best_.push_back({&entry, 0});
    }
    if (completion.finalized) {
      for (const ViterbiColumn::Entry& entry : completion.kept.elements()) {
        best_.push_back({&entry, 1});
      }
    }
    // Score descending; ties: main column first, then arrival.
    auto better = [](const Ranked& a, const Ranked& b) {
      if (a.entry->score != b.entry->score) return a.entry->score > b.entry->score;
      if (a.list != b.list) return a.list < b.list;
      if (a.entry->arrival != b.entry->arrival) return a.entry->arrival < b.entry->arrival;
      return a.entry->back_index < b.entry->back_index;
    };
    std::partial_sort(best_.begin(), best_.begin() + count, best_.end(), better);
    out->resize(count);
    for (size_t i = 0; i < count; ++i) {
      ViterbiPath<T>& path = (*out)[i];
      path.score = best_[i].entry->score;
      path.values.clear();
      for (const ViterbiColumn::Entry* entry = best_[i].entry; entry->value != nullptr;
           entry = &main_[entry->back_vertex].kept.elements()[entry->back_index]) {
        path.values.push_back(static_cast<const T*>(entry->value));
      }
      std::reverse(path.values.begin(), path.values.end());
    }
  }

  bool HasPaths(int v) const {
    if (v <= 0 || v > last_vertex_) return false;
    return !main_[v].kept.elements().empty() || !main_[v].candidates.empty() ||
           !completion_[v].kept.elements().empty() || !completion_[v].candidates.empty();
  }

  int last_vertex() const { return last_vertex_; }
  int history_length() const { return history_length_; }
  bool key_mode() const { return key_mode_; }
  const std::vector<ViterbiColumn>& main_columns() const { return main_; }
  const std::vector<ViterbiColumn>& completion_columns() const { return completion_; }

 private:
  struct Ranked {
    const ViterbiColumn::Entry* entry;
    int list;
  };

  static int32_t Clamp(int32_t value) { return std::min(std::max(value, 0), kMaxVertex); }

  // Column 0 holds only the start entry, with history key `key`.
  void SeedStart(uint64_t key) {
    ViterbiColumn& start = main_[0];
    start.Clear();
    start.PushPending(ViterbiColumn::Entry{-1, -1, 0.0f, 0, key, nullptr});
    Sort(&start);
  }

  void Sort(ViterbiColumn* column) {
    if (key_mode_) {
      column->SortByKey();
    } else {
      column->SortByHistory(history_length_ - 1, main_);
    }
  }

  ViterbiTransition<T> MakeTransition(const T* value, int s, int index, uint64_t key) const {
    return ViterbiTransition<T>(history_length_, value, key, &main_, s, index);
  }

  // Pushes the extension of source entry `index` of column s; the first push of a new history
  // group moves the previous group's candidates on to the kept list.
  void Push(int s, int index, float score, uint64_t key, const T* value, uint32_t arrival,
            bool flush, ViterbiColumn* target) {
    if (flush) target->FlushPending();
    target->PushPending(ViterbiColumn::Entry{s, index, score, arrival, key, value});
  }

  void ExtendByHistory(int s, const T* value, uint32_t arrival, ViterbiColumn* target) {
    const std::vector<ViterbiColumn::Entry>& entries = main_[s].kept.elements();
    // A new path's history is its value and the last H - 2 values of the path it extends; the
    // junction score depends on the last H - 1.
    const int group_depth = std::max(history_length_ - 2, 0);
    const int score_depth = std::max(history_length_ - 1, 0);
    int anchor = -1;
    bool valid = false;
    float junction = 0.0f;
    bool flush = true;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
      bool fresh = true;
      if (anchor >= 0) {
        const int common =
            ViterbiColumn::CommonHistory(entries[i], entries[anchor], score_depth, main_);
        if (common < group_depth) {
          flush = true;
        } else if (paths_per_group_ != 1 && common >= score_depth) {
          fresh = false;
        }
      }
      if (fresh) {
        anchor = i;
        const ViterbiTransition<T> transition = MakeTransition(value, s, i, 0);
        valid = delegate_->IsValidTransition(transition);
        if (valid) junction = delegate_->GetTransitionScore(transition, nullptr);
      }
      if (!valid) continue;
      Push(s, i, entries[i].score + junction + transition_offset_, 0, value, arrival, flush,
           target);
      flush = false;
    }
  }

  void ExtendByKey(int s, const T* value, uint32_t arrival, ViterbiColumn* target) {
    const std::vector<ViterbiColumn::Entry>& entries = main_[s].kept.elements();
    int anchor = -1;
    bool valid = false;
    float junction = 0.0f;
    uint64_t new_key = 0;
    bool pushed = false;
    uint64_t last_pushed = 0;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
      if (anchor < 0 || entries[i].state != entries[anchor].state || paths_per_group_ == 1) {
        anchor = i;
        const ViterbiTransition<T> transition = MakeTransition(value, s, i, entries[i].state);
        valid = delegate_->IsValidTransition(transition);
        if (valid) {
          new_key = entries[i].state;
          junction = delegate_->GetTransitionScore(transition, &new_key);
        }
      }
      if (!valid) continue;
      Push(s, i, entries[i].score + junction + transition_offset_, new_key, value, arrival,
           !pushed || new_key != last_pushed, target);
      pushed = true;
      last_pushed = new_key;
    }
  }

  const int32_t max_vertex_;
  const int32_t paths_per_group_;
  const float transition_offset_;
  const float beam_;
  const uint32_t min_kept_;
  ViterbiDecoderDelegate<T>* const delegate_;
  int history_length_ = 1;
  bool key_mode_ = false;
  std::vector<ViterbiColumn> main_;
  std::vector<ViterbiColumn> completion_;
  // The highest vertex that received a path.
  int last_vertex_ = 0;
  // The highest vertex whose columns hold anything or are finalised: Truncate clears up to it.
  int highest_touched_ = 0;
  // GetBestPaths' scratch list.
  std::vector<Ranked> best_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_IMPL_H_
