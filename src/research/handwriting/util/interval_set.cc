#include "research/handwriting/util/interval_set.h"

#include <algorithm>

namespace research_handwriting {

void IntervalSet::Add(const Interval& interval) {
  if (interval.first >= interval.second) return;
  // The run of intervals that overlap or touch the new one merges with it.
  auto first = std::lower_bound(
      intervals_.begin(), intervals_.end(), interval.first,
      [](const Interval& x, int begin) { return x.second < begin; });
  auto last = first;
  Interval merged = interval;
  while (last != intervals_.end() && last->first <= interval.second) {
    merged.first = std::min(merged.first, last->first);
    merged.second = std::max(merged.second, last->second);
    ++last;
  }
  if (first == last) {
    intervals_.insert(first, merged);
    return;
  }
  *first = merged;
  intervals_.erase(first + 1, last);
}

void IntervalSet::Difference(const IntervalSet& other) {
  if (empty() || other.empty()) return;
  if (back().second <= other.front().first || other.back().second <= front().first) return;
  std::vector<Interval> result;
  auto cover = other.intervals_.begin();
  for (Interval piece : intervals_) {
    // Walk the covering intervals that end inside or after this piece.
    while (cover != other.intervals_.end() && cover->second <= piece.first) ++cover;
    auto c = cover;
    while (c != other.intervals_.end() && c->first < piece.second) {
      if (piece.first < c->first) result.emplace_back(piece.first, c->first);
      if (c->second >= piece.second) {
        piece.first = piece.second;
        break;
      }
      piece.first = c->second;
      ++c;
    }
    if (piece.first < piece.second) result.push_back(piece);
  }
  intervals_.swap(result);
}

std::string IntervalSet::ToString() const {
  std::string text;
  for (const Interval& x : intervals_) {
    if (!text.empty()) text += ' ';
    text += '[';
    text += std::to_string(x.first);
    text += ", ";
    text += std::to_string(x.second);
    text += ')';
  }
  return text;
}

void IntervalSet::ToVector(std::vector<int>* out) const {
  out->clear();
  for (const Interval& x : intervals_) {
    for (int i = x.first; i < x.second; ++i) out->push_back(i);
  }
}

}  // namespace research_handwriting
