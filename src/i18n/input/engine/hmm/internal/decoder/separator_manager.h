// The engine's separator marks: one signed byte per input vertex. The token decoders take a mark
// above 0 as a separator at that vertex; the state decoders take a mark above 1 as a word boundary.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SEPARATOR_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SEPARATOR_MANAGER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace i18n_input {
namespace engine {
namespace hmm {

class SeparatorManager {
 public:
  // The mark vertex 0 starts with: a word boundary.
  static constexpr int8_t kStartMark = 2;
  // Marks of this or more are word boundaries for the state decoders.
  static constexpr int8_t kWordBoundaryMark = 2;

  SeparatorManager() : marks_(1, kStartMark) {}

  // The mark of a vertex; 0 for a vertex outside the list.
  int8_t GetSeparator(int vertex) const {
    if (vertex < 0 || static_cast<size_t>(vertex) >= marks_.size()) return 0;
    return marks_[static_cast<size_t>(vertex)];
  }
  // Stores a mark, growing the list with 0 marks; a negative vertex is ignored.
  void SetSeparator(int vertex, int8_t mark) {
    if (vertex < 0) return;
    if (static_cast<size_t>(vertex) >= marks_.size()) marks_.resize(vertex + 1, 0);
    marks_[static_cast<size_t>(vertex)] = mark;
  }
  // Keeps the marks below `vertex`, never fewer than the mark of vertex 0.
  void Truncate(int vertex) {
    const size_t keep = vertex < 1 ? 1 : static_cast<size_t>(vertex);
    if (marks_.size() > keep) marks_.resize(keep);
  }
  int size() const { return static_cast<int>(marks_.size()); }

  // False for a vertex outside the list.
  bool IsWordBoundary(int vertex) const { return GetSeparator(vertex) >= kWordBoundaryMark; }
  // The last word boundary among the vertices 1 to vertex - 1; 0 for none.
  int LastWordBoundaryBefore(int vertex) const {
    for (int i = std::min(vertex - 1, size() - 1); i >= 1; --i) {
      if (IsWordBoundary(i)) return i;
    }
    return 0;
  }

 private:
  std::vector<int8_t> marks_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SEPARATOR_MANAGER_H_
