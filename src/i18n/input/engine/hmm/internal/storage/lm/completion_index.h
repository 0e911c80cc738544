// CompletionIndex: the completable words of a generation model in byte order, each with the score
// of its entry, and over every aligned run of words the best score and the shortest word. A
// search lists the words under a prefix best first by a word's score plus a score of its length
// that never grows with the length, visiting only the runs whose bound can still win: the best
// few of thousands of words cost a few hundred steps.
//
// The index is immutable once built; its owner rebuilds it when the words or their scores change.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_COMPLETION_INDEX_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_COMPLETION_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace i18n_input {
namespace engine {
namespace hmm {

class CompletionIndex {
 public:
  // Collects words with their scores; a word added again keeps its first score.
  class Builder {
   public:
    void Add(const std::string& word, float score);
    // Null when a score is not finite (a bound over it would not hold) or a word is too long
    // for 32-bit offsets.
    std::shared_ptr<const CompletionIndex> Build();

   private:
    std::string bytes_;
    struct Added {
      uint32_t offset;
      uint32_t length;
      float score;
    };
    std::vector<Added> added_;
  };

  // The words longer than a prefix that begin with it, best first: by length_score(bytes of the
  // word) + the word's score, descending (float arithmetic, the sum rounded once), then by word
  // bytes ascending. length_score must not grow with the length, or the order does not hold.
  class Search {
   public:
    Search(const CompletionIndex* index, const char* prefix, size_t length,
           std::function<float(uint32_t)> length_score);
    // The next word (its index) and its total; false when none is left.
    bool Next(uint32_t* word, float* total);

   private:
    struct Item {
      float bound;
      uint32_t first;
      uint32_t node;
      uint32_t span;
    };
    Item MakeItem(uint32_t node, uint32_t first, uint32_t span) const;
    void Push(uint32_t node, uint32_t first, uint32_t span);

    const CompletionIndex* index_;
    std::function<float(uint32_t)> length_score_;
    std::vector<Item> heap_;
  };

  size_t size() const { return offsets_.size() - 1; }
  std::string word(uint32_t index) const {
    return std::string(bytes_.data() + offsets_[index], offsets_[index + 1] - offsets_[index]);
  }
  uint32_t word_length(uint32_t index) const { return offsets_[index + 1] - offsets_[index]; }
  float score(uint32_t index) const { return nodes_[leaves_ + index].best; }
  // The bytes the index holds.
  size_t memory_bytes() const;

 private:
  CompletionIndex() = default;
  // The first index whose word is not below `prefix`, and the first after the words that begin
  // with it.
  void Range(const char* prefix, size_t length, uint32_t* begin, uint32_t* end) const;
  bool StartsWith(uint32_t index, const char* prefix, size_t length) const;

  std::string bytes_;
  // Word i is bytes_[offsets_[i], offsets_[i + 1]).
  std::vector<uint32_t> offsets_ = {0};
  // Where the words of each first byte begin; entry 256 is the end.
  uint32_t first_byte_start_[257] = {};
  // A complete binary tree over leaves_ leaf slots: node v has children 2v and 2v + 1; leaf slot
  // i is node leaves_ + i, word i's score and length (an empty slot: -inf and UINT32_MAX). An
  // inner node holds the best score and the shortest length under it. One read per node.
  struct Node {
    float best;
    uint32_t shortest;
  };
  uint32_t leaves_ = 1;
  std::vector<Node> nodes_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LM_COMPLETION_INDEX_H_
