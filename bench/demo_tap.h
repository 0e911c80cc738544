// The demo's tap (java/demo/KeyboardDemo.java): a key, then up to three of its nearest QWERTY
// neighbours (left, right, the row above, the row below) at the spatial score -3.

#ifndef BENCH_DEMO_TAP_H_
#define BENCH_DEMO_TAP_H_

#include <algorithm>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/input_decoder.h"

namespace bench_taps {

inline std::vector<i18n_input::engine::hmm::ScoredInput> DemoTap(char key) {
  static const std::string kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  std::vector<i18n_input::engine::hmm::ScoredInput> inputs = {{std::string(1, key), 0.0f}};
  for (int r = 0; r < 3; ++r) {
    const size_t i = kRows[r].find(key);
    if (i == std::string::npos) continue;
    std::vector<char> near;
    if (i > 0) near.push_back(kRows[r][i - 1]);
    if (i + 1 < kRows[r].size()) near.push_back(kRows[r][i + 1]);
    if (r > 0) near.push_back(kRows[r - 1][std::min(i, kRows[r - 1].size() - 1)]);
    if (r < 2) near.push_back(kRows[r + 1][std::min(i, kRows[r + 1].size() - 1)]);
    for (size_t n = 0; n < near.size() && inputs.size() < 4; ++n) {
      inputs.push_back({std::string(1, near[n]), -3.0f});
    }
  }
  return inputs;
}

}  // namespace bench_taps

#endif  // BENCH_DEMO_TAP_H_
