// IntervalSet: an ordered set of integers held as disjoint, non-touching half-open intervals.
// Lattice states and sub-inks are sets of substroke indices, found again by the canonical text
// form ToString, e.g. "[0, 3) [5, 6)" for {0, 1, 2, 5}.

#ifndef RESEARCH_HANDWRITING_UTIL_INTERVAL_SET_H_
#define RESEARCH_HANDWRITING_UTIL_INTERVAL_SET_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace research_handwriting {

class IntervalSet {
 public:
  typedef std::pair<int, int> Interval;  // [first, second)
  typedef std::vector<Interval>::const_iterator const_iterator;

  // Adds the integers interval.first .. interval.second - 1; an empty or reversed interval adds
  // nothing. Overlapping and touching intervals merge.
  void Add(const Interval& interval);
  // Removes every integer of `other`.
  void Difference(const IntervalSet& other);
  // "[b, e)" per interval, separated by single blanks; "" for the empty set.
  std::string ToString() const;
  // Replaces `out` by every integer of the set, ascending.
  void ToVector(std::vector<int>* out) const;

  size_t size() const { return intervals_.size(); }
  bool empty() const { return intervals_.empty(); }
  const_iterator begin() const { return intervals_.begin(); }
  const_iterator end() const { return intervals_.end(); }
  const Interval& front() const { return intervals_.front(); }
  const Interval& back() const { return intervals_.back(); }
  // The largest member; the set must not be empty.
  int last() const { return intervals_.back().second - 1; }

  bool operator==(const IntervalSet& other) const { return intervals_ == other.intervals_; }
  bool operator!=(const IntervalSet& other) const { return !(*this == other); }

 private:
  // Ascending, each non-empty, with a gap between neighbours.
  std::vector<Interval> intervals_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_UTIL_INTERVAL_SET_H_
