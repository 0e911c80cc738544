#include "research/handwriting/util/interval_set.h"

#include <algorithm>

namespace research_handwriting {

void IntervalSet::Add(const Interval& interval) {
  if (interval.first >= interval.second) return;
  // The run of intervals that overlap or touch the new one merges with it.
  auto first = std::lower_bound(intervals_.begin(), intervals_.end(), interval.first,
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

namespace {

// Appends the decimal text of `value` to `*p`, moving it past the digits.
void AppendDecimal(int value, char** p) {
  char digits[12];
  int n = 0;
  // In unsigned arithmetic, so the most negative int needs no special case.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *(*p)++ = '-';
  while (n > 0) *(*p)++ = digits[--n];
}

}  // namespace

std::string IntervalSet::ToString() const {
  // At most "[-2147483648, -2147483648) " per interval.
  std::string text(intervals_.size() * 28, '\0');
  char* const start = &text[0];
  char* p = start;
  for (const Interval& x : intervals_) {
    if (p != start) *p++ = ' ';
    *p++ = '[';
    AppendDecimal(x.first, &p);
    *p++ = ',';
    *p++ = ' ';
    AppendDecimal(x.second, &p);
    *p++ = ')';
  }
  text.resize(p - start);
  return text;
}

void IntervalSet::ToVector(std::vector<int>* out) const {
  out->clear();
  for (const Interval& x : intervals_) {
    for (int i = x.first; i < x.second; ++i) out->push_back(i);
  }
}

}  // namespace research_handwriting
