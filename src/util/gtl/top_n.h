// A bounded best-N list. Entries are offered one at a time; the list keeps the N best seen so far
// in the first min(N, size) slots of its element vector, and never holds more than N + 1
// elements. Once it fills, the first N elements form a heap whose top is the worst of them, and
// the (N + 1)-th slot is a spare that holds an entry no better than that top.
//
// `Better(a, b)` is true when a ranks above b.

#ifndef UTIL_GTL_TOP_N_H_
#define UTIL_GTL_TOP_N_H_

#include <algorithm>
#include <cstddef>
#include <vector>

namespace gtl {

// Restores the heap property of elements[0, n) below index i, for a heap whose top is the worst
// element by `better`.
template <typename T, typename Better>
void SiftDownWorstHeap(std::vector<T>* elements, size_t n, size_t i, const Better& better) {
  std::vector<T>& e = *elements;
  while (true) {
    const size_t left = 2 * i + 1;
    if (left >= n) return;
    size_t worst = left;
    if (left + 1 < n && better(e[left], e[left + 1])) worst = left + 1;
    if (!better(e[i], e[worst])) return;
    std::swap(e[i], e[worst]);
    i = worst;
  }
}

// Arranges elements[0, n) as a heap whose top is the worst element by `better`.
template <typename T, typename Better>
void MakeWorstHeap(std::vector<T>* elements, size_t n, const Better& better) {
  for (size_t i = n / 2; i-- > 0;) SiftDownWorstHeap(elements, n, i, better);
}

// Offers `entry` to a bounded best-`limit` list held in `elements` with its heap flag `heap`: the
// push of TopN below, for callers that keep the vector and flag themselves.
template <typename T, typename Better>
void PushBounded(std::vector<T>* elements, bool* heap, size_t limit, const T& entry,
                 const Better& better) {
  if (limit == 0) return;
  std::vector<T>& e = *elements;
  if (e.size() < limit) {
    e.push_back(entry);
    if (*heap) {
      // Sift the new element up.
      size_t i = e.size() - 1;
      while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (!better(e[parent], e[i])) break;
        std::swap(e[parent], e[i]);
        i = parent;
      }
    }
    return;
  }
  if (e.size() == limit) {
    e.push_back(entry);
    if (!*heap) {
      // The worst of the N + 1 becomes the spare; the first N become the heap.
      size_t worst = 0;
      for (size_t i = 1; i < e.size(); ++i) {
        if (!better(e[i], e[worst])) worst = i;
      }
      std::swap(e[worst], e.back());
      MakeWorstHeap(&e, limit, better);
      *heap = true;
    } else if (better(e.back(), e[0])) {
      std::swap(e[0], e.back());
      SiftDownWorstHeap(&e, limit, 0, better);
    }
    return;
  }
  // Full. A user who rearranged the kept entries cleared the flag: they become a heap again
  // first. Then an entry no better than the heap top is dropped; a better one takes the top's
  // place, and the old top moves to the spare slot.
  if (!*heap) {
    MakeWorstHeap(&e, limit, better);
    *heap = true;
  }
  if (!better(entry, e[0])) return;
  e[limit] = e[0];
  e[0] = entry;
  SiftDownWorstHeap(&e, limit, 0, better);
}

template <typename T, typename Better>
class TopN {
 public:
  explicit TopN(size_t limit = 0, Better better = Better()) : limit_(limit), better_(better) {}

  void Push(const T& entry) { PushBounded(&elements_, &heap_, limit_, entry, better_); }

  // Empties the list, keeping its storage.
  void Clear() {
    elements_.clear();
    heap_ = false;
  }

  size_t limit() const { return limit_; }
  void set_limit(size_t limit) { limit_ = limit; }
  bool is_heap() const { return heap_; }
  void set_heap(bool heap) { heap_ = heap; }
  const std::vector<T>& elements() const { return elements_; }
  std::vector<T>* mutable_elements() { return &elements_; }
  const Better& better() const { return better_; }

 private:
  std::vector<T> elements_;
  bool heap_ = false;
  size_t limit_;
  Better better_;
};

}  // namespace gtl

#endif  // UTIL_GTL_TOP_N_H_
