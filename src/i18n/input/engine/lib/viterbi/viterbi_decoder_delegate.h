// What a Viterbi decoder asks of its user: the score of each junction between a path and the
// value that extends it, the column limits, and how paths are told apart by history.

#ifndef I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_DELEGATE_H_
#define I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_DELEGATE_H_

#include <cstdint>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/viterbi_column.h"

namespace i18n_input {
namespace engine {
namespace hmm {

template <typename T>
class ViterbiDecoderImpl;

// One junction: a kept path extended by a new value. Valid only during the delegate call.
template <typename T>
class ViterbiTransition {
 public:
  // The decoder's history length (the delegate's GetOrder when the decoder last read it).
  int history_length() const { return history_length_; }
  // The value being appended.
  const T& value() const { return *value_; }
  // The history key of the path being extended (key mode only).
  uint64_t source_key() const { return source_key_; }

  // Writes the values of the extended path, newest first (the new value, then the one it
  // follows, ...), stopping at the start of the path or after `max`; the count written.
  int GetRecentValues(int max, const T** out) const {
    if (max <= 0) return 0;
    out[0] = value_;
    int count = 1;
    int32_t vertex = back_vertex_;
    int32_t index = back_index_;
    while (count < max && vertex >= 0) {
      const ViterbiColumn::Entry& entry = (*columns_)[vertex].kept.elements()[index];
      if (entry.value == nullptr) break;
      out[count++] = static_cast<const T*>(entry.value);
      vertex = entry.back_vertex;
      index = entry.back_index;
    }
    return count;
  }

 private:
  friend class ViterbiDecoderImpl<T>;
  ViterbiTransition(int history_length, const T* value, uint64_t source_key,
                    const std::vector<ViterbiColumn>* columns, int32_t back_vertex,
                    int32_t back_index)
      : history_length_(history_length),
        value_(value),
        source_key_(source_key),
        columns_(columns),
        back_vertex_(back_vertex),
        back_index_(back_index) {}

  int history_length_;
  const T* value_;
  uint64_t source_key_;
  const std::vector<ViterbiColumn>* columns_;
  int32_t back_vertex_;
  int32_t back_index_;
};

template <typename T>
class ViterbiDecoderDelegate {
 public:
  virtual ~ViterbiDecoderDelegate() {}
  // The score the junction adds to the path. In key mode `new_key` is given and receives the
  // history key of the extended path; it holds the source key when the call starts.
  virtual float GetTransitionScore(const ViterbiTransition<T>& transition, uint64_t* new_key) = 0;
  // How many paths the main column of `vertex` keeps.
  virtual int GetMaxPathsAt(int vertex) = 0;
  virtual bool IsValidTransition(const ViterbiTransition<T>& transition) = 0;
  // The key of the empty path (key mode).
  virtual uint64_t GetInitialHistoryKey() = 0;
  // Paths are told apart by 64-bit history keys instead of by their last values.
  virtual bool UsesHistoryKey() = 0;
  // The history length: paths whose last GetOrder - 1 values agree compete with each other.
  virtual int GetOrder() = 0;
  // A completion ends a path in the completion column of its end vertex; it extends no further.
  virtual bool IsCompletionState(const T& value) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_DELEGATE_H_
