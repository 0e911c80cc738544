// What the decoding road's benchmarks type and over which data: 10,000 lower-case words of
// Debian's wamerican list in the road's data kit (files made by the real builders in a real data
// manager and setting manager), 300 of them typed key by key (at most 12 keys), 4 scored inputs
// per key (the key and three keyboard neighbours). Times are thread CPU times: the machine is
// shared, so wall time would count preemption.

#ifndef BENCH_ROAD_BENCH_TYPING_H_
#define BENCH_ROAD_BENCH_TYPING_H_

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "i18n/input/engine/hmm/internal/decoder/road_data_kit_testing.h"
#include "i18n/input/engine/hmm/internal/engine/decoding_road_testing.h"

namespace road_bench {

using i18n_input::engine::hmm::ScoredInput;
namespace road_testing = i18n_input::engine::hmm::road_testing;

constexpr int kPositions = 12;

using bench_time::CpuMicros;

struct Words {
  std::vector<road_testing::KitWord> lexicon;
  std::vector<std::string> typed;
  // Keys typed in one pass over `typed`.
  int keystrokes = 0;
};

inline const Words& GetWords() {
  static const Words* words = [] {
    Words* w = new Words;
    std::ifstream in("/usr/share/dict/american-english");
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) {
      bool lower = !line.empty();
      for (char c : line) lower = lower && c >= 'a' && c <= 'z';
      if (lower) all.push_back(line);
    }
    const size_t step = all.size() > 10000 ? all.size() / 10000 : 1;
    for (size_t i = 0; i < all.size() && w->lexicon.size() < 10000; i += step) {
      w->lexicon.push_back({all[i], static_cast<uint8_t>(10 + (i * 7919) % 200)});
    }
    for (size_t i = 0; i < w->lexicon.size() && w->typed.size() < 300; i += 33) {
      w->typed.push_back(w->lexicon[i].text);
      w->keystrokes += std::min<int>(kPositions, static_cast<int>(w->typed.back().size()));
    }
    return w;
  }();
  return *words;
}

// The key and three neighbours on its qwerty row, scored below it.
inline std::vector<ScoredInput> Inputs(char key) {
  static const std::string kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  std::vector<ScoredInput> inputs = {{std::string(1, key), 0.0f}};
  for (const std::string& row : kRows) {
    const size_t at = row.find(key);
    if (at == std::string::npos) continue;
    const char neighbours[] = {at > 0 ? row[at - 1] : row[at + 2],
                               at + 1 < row.size() ? row[at + 1] : row[at - 2],
                               row[(at + 3) % row.size()]};
    float score = -1.0f;
    for (char n : neighbours) inputs.push_back({std::string(1, n), score -= 0.5f});
  }
  return inputs;
}

// The kit over the words and a road over it (not yet initialised); aborts when the kit fails.
struct RoadWorld {
  explicit RoadWorld(const road_testing::RoadSetting& setting) {
    std::string bytes, error;
    if (!road_testing::ProtocEncodeSettingScheme(
            HMM_PROTOC, HMM_SOURCE_DIR, road_testing::SettingSchemeText(setting), &bytes, &error) ||
        !kit.Build(GetWords().lexicon, bytes, road_testing::KeysInTypingOrder(setting), &error)) {
      fprintf(stderr, "road kit: %s\n", error.c_str());
      std::abort();
    }
    road.reset(new road_testing::DecodingRoad(kit.data_manager(), kit.setting_manager(),
                                              road_testing::kRoadSettingId,
                                              i18n_input::engine::hmm::kDefaultUserId));
  }
  road_testing::RoadDataKit kit;
  std::unique_ptr<road_testing::DecodingRoad> road;
};

}  // namespace road_bench

#endif  // BENCH_ROAD_BENCH_TYPING_H_
