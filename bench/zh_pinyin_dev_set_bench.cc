// Pinyin phrases typed key by key into the engine data kit's "zh_pinyin" engine beside librime
// (rime-data-pinyin-simp's pinyin_simp schema over the same Rime dictionary) in one run, on the
// dev set that tools/gen_pinyin_dev_set.py writes at build time: 1,000 phrases of 2 to 4
// characters drawn (seed 100) from the dictionary's words that occur in rime's essay (in
// simplified script), toneless pinyin without separators.
//
//   Pinyin/KitDevSet    every phrase into a reset engine, one input per key, FillCandidateList
//                       and five candidates read after every key.
//   Pinyin/RimeDevSet   librime: process_key per key, then get_context and its first page (up
//                       to five candidates) read.
//
// Counters after the last key: top1 (the share of phrases whose text is the first candidate other
// than the letters as typed), top1_raw (the first candidate), top5 (among the five read),
// letters_first (the share of phrases whose first candidate is the letters as typed: every
// phrase is a dictionary word, so a conversion of the whole input exists); and empty_keys (the
// share of keys after which the list is empty),
// keys; the time is the mean key (thread CPU time), so the iteration counts are fixed. The kit is
// the demo's (scripts/demo writes it into build/demo-data; HMM_KIT_DIR names another). Compare
// within one run: --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true, ratio of
// medians. HMM_PINYIN_DEV_SET names another set ("pinyin<TAB>phrase" lines).

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "demo_kit.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "kit/engine_data_kit.h"
#include "rime_session.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

constexpr int kRead = 5;

using bench_time::CpuMicros;

struct Phrase {
  std::string pinyin, text;
};

const std::vector<Phrase>& DevSet() {
  static const std::vector<Phrase>* phrases = [] {
    auto* out = new std::vector<Phrase>();
    const char* path = getenv("HMM_PINYIN_DEV_SET");
    std::ifstream in(path != nullptr ? path : HMM_PINYIN_DEV_SET);
    for (std::string line; std::getline(in, line);) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos || tab == 0) continue;
      out->push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return out;
  }();
  return *phrases;
}

struct Kit {
  Kit() {
    error = bench_kit::EnrollKit(&factory, {data_kit::kPinyinSettingId});
    if (!error.empty()) return;
    engine.reset(factory.CreateEngine(data_kit::kPinyinSettingId, kDefaultUserId));
    if (engine == nullptr || !engine->initialized()) error = "the kit's engine did not initialise";
  }
  HmmEngineFactory factory;
  std::unique_ptr<HmmEngine> engine;
  std::string error;
};

// What one pass over the dev set found.
struct Tally {
  int phrases = 0, top1 = 0, top1_raw = 0, top5 = 0, letters_first = 0;
  int64_t keys = 0, empty_keys = 0;
  double micros = 0;
  FILE* misses = nullptr;

  // One key's list: its first (up to) five texts, after `typed`. The first conversion is the
  // first candidate that is not the letters as typed.
  void Key(const std::vector<std::string>& texts, const std::string& typed, bool last,
           const std::string& want) {
    ++keys;
    if (texts.empty()) ++empty_keys;
    if (!last) return;
    ++phrases;
    size_t first = 0;
    while (first < texts.size() && texts[first] == typed) ++first;
    const bool hit = first < texts.size() && texts[first] == want;
    top1 += hit;
    top1_raw += !texts.empty() && texts[0] == want;
    letters_first += !texts.empty() && texts[0] == typed;
    top5 += std::find(texts.begin(), texts.end(), want) != texts.end();
    if (misses != nullptr && !hit) {
      std::string line = want + "\t" + typed;
      for (const std::string& t : texts) line += "\t" + t;
      fprintf(misses, "%s\n", line.c_str());
    }
  }

  void Report(benchmark::State& state) const {
    state.counters["top1"] = phrases == 0 ? 0 : static_cast<double>(top1) / phrases;
    state.counters["top1_raw"] = phrases == 0 ? 0 : static_cast<double>(top1_raw) / phrases;
    state.counters["top5"] = phrases == 0 ? 0 : static_cast<double>(top5) / phrases;
    state.counters["letters_first"] =
        phrases == 0 ? 0 : static_cast<double>(letters_first) / phrases;
    state.counters["empty_keys"] =
        keys == 0 ? 0 : static_cast<double>(empty_keys) / static_cast<double>(keys);
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["mean_us"] = keys == 0 ? 0 : micros / static_cast<double>(keys);
  }
};

// With HMM_PINYIN_MISSES=PREFIX, each phrase whose text is not first goes to PREFIX.<peer>.txt
// with the five candidates read ("phrase<TAB>candidate..." lines).
FILE* MissFile(const char* peer) {
  const char* prefix = getenv("HMM_PINYIN_MISSES");
  if (prefix == nullptr) return nullptr;
  return fopen((std::string(prefix) + "." + peer + ".txt").c_str(), "w");
}

// Types the dev set once per iteration: `reset` before each phrase, then for each key
// `type(key, &texts)`, which fills up to five candidates; only that call is timed.
template <typename Reset, typename Type>
void TypeDevSet(benchmark::State& state, const char* peer, Reset reset, Type type) {
  std::vector<std::string> texts;
  Tally tally;
  for (auto _ : state) {
    tally = Tally();
    tally.misses = MissFile(peer);
    for (const Phrase& phrase : DevSet()) {
      reset();
      for (size_t p = 0; p < phrase.pinyin.size(); ++p) {
        const double start = CpuMicros();
        texts.clear();
        type(phrase.pinyin[p], &texts);
        tally.micros += CpuMicros() - start;
        tally.Key(texts, phrase.pinyin.substr(0, p + 1), p + 1 == phrase.pinyin.size(),
                  phrase.text);
      }
    }
    state.SetIterationTime(tally.micros / static_cast<double>(tally.keys) / 1e6);
    if (tally.misses != nullptr) fclose(tally.misses);
    tally.misses = nullptr;
  }
  tally.Report(state);
}

void KitDevSet(benchmark::State& state) {
  static Kit* kit = new Kit();
  if (!kit->error.empty() || DevSet().empty()) {
    state.SkipWithError(kit->error.empty() ? "no dev set at " HMM_PINYIN_DEV_SET
                                           : kit->error.c_str());
    return;
  }
  HmmEngine* engine = kit->engine.get();
  TypeDevSet(
      state, "kit", [engine] { engine->Reset(); },
      [engine](char key, std::vector<std::string>* texts) {
        engine->Append({{std::string(1, key), 0.0f}}, 0);
        engine->FillCandidateList(VertexRange(0, 0x7fff));
        for (int i = 0; i < kRead && i < engine->GetCandidateCount(); ++i) {
          texts->push_back(engine->GetCandidateString(i));
        }
      });
}

void RimeDevSet(benchmark::State& state) {
  static bench_rime::Rime* rime = new bench_rime::Rime();
  if (!rime->ok || DevSet().empty()) {
    state.SkipWithError(!rime->ok ? "librime gave no candidates for nihao"
                                  : "no dev set at " HMM_PINYIN_DEV_SET);
    return;
  }
  RimeApi* api = rime->api;
  const RimeSessionId session = rime->session;
  TypeDevSet(
      state, "rime", [api, session] { api->clear_composition(session); },
      [api, session](char key, std::vector<std::string>* texts) {
        api->process_key(session, key, 0);
        RIME_STRUCT(RimeContext, context);
        if (api->get_context(session, &context)) {
          for (int i = 0; i < kRead && i < context.menu.num_candidates; ++i) {
            texts->push_back(context.menu.candidates[i].text);
          }
          api->free_context(&context);
        }
      });
}

BENCHMARK(KitDevSet)
    ->Name("Pinyin/KitDevSet")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(RimeDevSet)
    ->Name("Pinyin/RimeDevSet")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
