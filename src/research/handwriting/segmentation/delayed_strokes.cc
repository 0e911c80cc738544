/*
 * Regroups a substroke sequence by stroke: one pass collects each stroke's members and the
 * position of its smallest, then the strokes are sorted by that position.
 */
#include "research/handwriting/segmentation/delayed_strokes.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "base/port/logging.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {

void ApplySubstrokeTimeOrder(const Cuts& cuts, const std::vector<int>& input,
                             std::vector<int>* substrokes) {
  substrokes->clear();
  const size_t n = input.size();
  if (n == 0) return;
  // Per stroke: its substrokes, and the input position of the smallest of them.
  std::map<int, std::set<int>> members;
  std::map<int, size_t> position;
  for (size_t i = 0; i < n; ++i) {
    const int s = input[i];
    const int stroke = SegmentStartStroke(cuts, s);
    std::set<int>& set = members[stroke];
    set.insert(s);
    // A smaller member met later overwrites the position: with 0 and 1 in one stroke and 2 in
    // another, {1, 2, 0} becomes {2, 0, 1}.
    if (*set.begin() == s) position[stroke] = i;
  }
  std::vector<std::pair<size_t, int>> order;  // (position, stroke)
  order.reserve(position.size());
  for (const auto& entry : position) order.emplace_back(entry.second, entry.first);
  std::sort(order.begin(), order.end());
  for (const auto& entry : order) {
    const std::set<int>& set = members[entry.second];
    substrokes->insert(substrokes->end(), set.begin(), set.end());
  }
  // The sets drop repeats, so a duplicate index in the input is fatal here.
  CHECK(n == substrokes->size());
}

}  // namespace research_handwriting
