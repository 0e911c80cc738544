// Per-keystroke cost of the engine over the engine data kit (the demo's: scripts/demo writes it
// into build/demo-data; HMM_KIT_DIR names another), beside its peers in one run:
//
//   English/KitKey      300 lower-case wamerican words (2 to 16 letters, a fixed shuffle) typed
//                       key by key into the kit's "en" engine, each key with its nearest QWERTY
//                       neighbours (the demo's taps), then FillCandidateList(0, 0x7fff) and five
//                       candidates read. Time: the mean key; counters: mean_us, p99_us, max_us,
//                       key_<p>_us (mean at position p, 1..16), flat = key 12 / key 2,
//                       heap_kb = heap growth over the passes after the first (mallinfo2)
//                       and heap_keys, the keys typed in them.
//   English/KitWord     the same typing; time: the whole word (its keys and the reset).
//   English/AspellWord  aspell's suggest (aspell-en, aspell_speller_suggest) of each same word,
//                       the list walked to its end; time: one word.
//   Pinyin/KitKey       500 words of rime's pinyin dictionary (2 to 4 characters, the full
//                       spellings joined) typed key by key into the kit's "zh_pinyin" engine, one
//                       input per key, candidates filled and five read; 29 passes, so heap_kb
//                       covers about 100,000 keys. Counters as English/KitKey's.
//   Pinyin/RimeKey      librime over rime-data-pinyin-simp (its prebuilt tables): the same
//                       strings, process_key per key then get_context with its first page read.
//   English/Refresh,    a data refresh and the first key after it: a new factory enrols the kit
//   Pinyin/Refresh      and makes the engine (every data file loaded anew), then the first key
//                       of the next word is typed as above. Time: the first key; counters:
//                       first_key_us, refresh_ms (enrolment and the engine's data refresh) and
//                       to_list_ms (from the refresh's start to the first list read), means of
//                       the iterations; process_first_key_us, the first iteration's key, when
//                       it is the first key the process types (the case runs alone or first),
//                       so that it pays what a process pays once on its first key, which the
//                       later iterations do not see (HMM_KEYSTROKE_REFRESHES=N sets the
//                       iterations; 1 under callgrind gives that key alone).
//   Lists               with HMM_KEYSTROKE_LISTS=FILE only: writes both typings' candidate lists
//                       after every key (all of each list: text, type, score) into FILE, so that a
//                       change can be checked to keep them (compare the files of two builds).
//
// An iteration types every word once (English: one pass, pinyin and the peers: several); its
// time is the mean key or word of the pass, so the iteration counts are fixed
// (HMM_KEYSTROKE_PASSES=N sets the KitKey cases' passes, for a short run under callgrind). Times
// are thread CPU times (the machine is shared). Compare within one run:
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true, ratio of medians.

#include <aspell.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "demo_kit.h"
#include "demo_tap.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "kit/engine_data_kit.h"
#include "rime_session.h"
#include "wamerican_words.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

constexpr int kPositions = 16;
// Typed words (English) and strings (pinyin).
constexpr size_t kEnglishWords = 300;
constexpr size_t kPinyinWords = 500;

using bench_time::CpuMicros;

// The iterations `variable` names (HMM_KEYSTROKE_PASSES=N: N passes of the KitKey cases, a short
// run under callgrind; HMM_KEYSTROKE_REFRESHES=N: N refreshes), or `fixed`.
int Iterations(const char* variable, int fixed) {
  const char* value = getenv(variable);
  const int n = value != nullptr ? atoi(value) : 0;
  return n > 0 ? n : fixed;
}

// True on the first call only: every typing asks it before its first key, so that a refresh can
// tell whether its key is the first the process types.
bool FirstKeyOfProcess() {
  static bool typed = false;
  const bool first = !typed;
  typed = true;
  return first;
}

std::vector<std::string> EnglishWords() {
  std::vector<std::string> all = bench_words::LowerCaseWamerican(2, 16);
  std::mt19937 random(101);
  std::shuffle(all.begin(), all.end(), random);
  if (all.size() > kEnglishWords) all.resize(kEnglishWords);
  return all;
}

// Full spellings of every n-th (kPinyinWords of them) dictionary word of 2 to 4 characters.
std::vector<std::string> PinyinStrings() {
  std::vector<std::string> candidates;
  std::ifstream in("/usr/share/rime-data/pinyin_simp.dict.yaml");
  bool body = false;
  for (std::string line; std::getline(in, line);) {
    if (!body) {
      body = line == "...";
      continue;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || line[0] == '#') continue;
    const size_t tab2 = line.find('\t', tab + 1);
    const std::string text = line.substr(0, tab);
    const std::string syllables =
        line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1);
    int characters = 0;
    for (unsigned char c : text) characters += (c & 0xc0) != 0x80;
    if (characters < 2 || characters > 4) continue;
    std::string joined;
    for (char c : syllables) {
      if (c >= 'a' && c <= 'z') joined += c;
    }
    candidates.push_back(joined);
  }
  std::vector<std::string> out;
  const size_t step = std::max<size_t>(1, candidates.size() / kPinyinWords);
  for (size_t i = 0; i < candidates.size() && out.size() < kPinyinWords; i += step) {
    out.push_back(candidates[i]);
  }
  return out;
}

// The demo's tap, or the key alone.
std::vector<ScoredInput> Tap(char key, bool neighbours) {
  if (neighbours) return bench_taps::DemoTap(key);
  return {{std::string(1, key), 0.0f}};
}

struct Kit {
  Kit() {
    error =
        bench_kit::EnrollKit(&factory, {data_kit::kEnglishSettingId, data_kit::kPinyinSettingId});
    if (!error.empty()) return;
    english.reset(factory.CreateEngine(data_kit::kEnglishSettingId, kDefaultUserId));
    pinyin.reset(factory.CreateEngine(data_kit::kPinyinSettingId, kDefaultUserId));
    if (english == nullptr || !english->initialized() || pinyin == nullptr ||
        !pinyin->initialized()) {
      error = "the kit's engines did not initialise";
    }
  }
  HmmEngineFactory factory;
  std::unique_ptr<HmmEngine> english;
  std::unique_ptr<HmmEngine> pinyin;
  std::string error;
};

Kit& GetKit() {
  static Kit* kit = new Kit();
  return *kit;
}

const std::vector<std::string>& English() {
  static const std::vector<std::string>* words = new std::vector<std::string>(EnglishWords());
  return *words;
}

const std::vector<std::string>& Pinyin() {
  static const std::vector<std::string>* words = new std::vector<std::string>(PinyinStrings());
  return *words;
}

// One pass: every word typed key by key; the keys' and the words' times.
struct Pass {
  std::vector<double> keys;
  std::vector<double> words;
  double by_position[kPositions] = {};
  int at_position[kPositions] = {};
};

Pass TypeAll(HmmEngine* engine, const std::vector<std::string>& words, bool neighbours) {
  Pass pass;
  std::vector<std::vector<ScoredInput>> taps(256);
  for (int c = 'a'; c <= 'z'; ++c) taps[c] = Tap(static_cast<char>(c), neighbours);
  FirstKeyOfProcess();
  for (const std::string& word : words) {
    const double word_start = CpuMicros();
    engine->Reset();
    for (size_t p = 0; p < word.size(); ++p) {
      const double start = CpuMicros();
      engine->Append(taps[static_cast<unsigned char>(word[p])], 0);
      engine->FillCandidateList(VertexRange(0, 0x7fff));
      for (int i = 0; i < 5 && i < engine->GetCandidateCount(); ++i) {
        benchmark::DoNotOptimize(engine->GetCandidateString(i));
      }
      const double micros = CpuMicros() - start;
      pass.keys.push_back(micros);
      if (p < static_cast<size_t>(kPositions)) {
        pass.by_position[p] += micros;
        ++pass.at_position[p];
      }
    }
    pass.words.push_back(CpuMicros() - word_start);
  }
  return pass;
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  const size_t at = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
  return v[at];
}

void ReportKeys(benchmark::State& state, const Pass& pass, bool positions) {
  state.counters["mean_us"] = Mean(pass.keys);
  state.counters["p99_us"] = Quantile(pass.keys, 0.99);
  state.counters["max_us"] = *std::max_element(pass.keys.begin(), pass.keys.end());
  state.counters["word_us"] = Mean(pass.words);
  if (!positions) return;
  for (int p = 0; p < kPositions; ++p) {
    if (pass.at_position[p] == 0) continue;
    state.counters["key_" + std::to_string(p + 1) + "_us"] =
        pass.by_position[p] / pass.at_position[p];
  }
  if (pass.at_position[1] > 0 && pass.at_position[11] > 0) {
    state.counters["flat"] =
        (pass.by_position[11] / pass.at_position[11]) / (pass.by_position[1] / pass.at_position[1]);
  }
}

size_t HeapBytes() { return mallinfo2().uordblks; }

// Types the words once per iteration; the time is the pass's mean key. heap_kb: the heap's
// growth from the end of the first pass to the end of the last.
void KitKeys(benchmark::State& state, HmmEngine* engine, const std::vector<std::string>& words,
             bool neighbours, bool positions) {
  Pass last;
  size_t heap = 0;
  int64_t keys = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    Pass pass = TypeAll(engine, words, neighbours);
    if (passes++ == 0) {
      heap = HeapBytes();
    } else {
      keys += static_cast<int64_t>(pass.keys.size());
    }
    state.SetIterationTime(Mean(pass.keys) / 1e6);
    last = std::move(pass);
  }
  ReportKeys(state, last, positions);
  if (passes > 1) {
    state.counters["heap_kb"] =
        (static_cast<double>(HeapBytes()) - static_cast<double>(heap)) / 1024.0;
    state.counters["heap_keys"] = static_cast<double>(keys);
  }
}

void EnglishKitKey(benchmark::State& state) {
  Kit& kit = GetKit();
  if (!kit.error.empty()) {
    state.SkipWithError(kit.error.c_str());
    return;
  }
  KitKeys(state, kit.english.get(), English(), true, true);
}

void EnglishKitWord(benchmark::State& state) {
  Kit& kit = GetKit();
  if (!kit.error.empty()) {
    state.SkipWithError(kit.error.c_str());
    return;
  }
  for (auto _ : state) {
    Pass pass = TypeAll(kit.english.get(), English(), true);
    state.SetIterationTime(Mean(pass.words) / 1e6);
  }
}

struct Aspell {
  Aspell() {
    AspellConfig* config = new_aspell_config();
    aspell_config_replace(config, "lang", "en_US");
    aspell_config_replace(config, "encoding", "utf-8");
    AspellCanHaveError* made = new_aspell_speller(config);
    delete_aspell_config(config);
    if (aspell_error_number(made) != 0) {
      error = aspell_error_message(made);
      delete_aspell_can_have_error(made);
      return;
    }
    speller = to_aspell_speller(made);
  }
  AspellSpeller* speller = nullptr;
  std::string error;
};

void EnglishAspellWord(benchmark::State& state) {
  static Aspell* aspell = new Aspell();
  if (aspell->speller == nullptr) {
    state.SkipWithError(aspell->error.c_str());
    return;
  }
  const std::vector<std::string>& words = English();
  for (auto _ : state) {
    const double start = CpuMicros();
    for (const std::string& word : words) {
      const AspellWordList* list =
          aspell_speller_suggest(aspell->speller, word.data(), static_cast<int>(word.size()));
      AspellStringEnumeration* it = aspell_word_list_elements(list);
      while (const char* s = aspell_string_enumeration_next(it)) benchmark::DoNotOptimize(s);
      delete_aspell_string_enumeration(it);
    }
    state.SetIterationTime((CpuMicros() - start) / static_cast<double>(words.size()) / 1e6);
  }
}

void PinyinKitKey(benchmark::State& state) {
  Kit& kit = GetKit();
  if (!kit.error.empty()) {
    state.SkipWithError(kit.error.c_str());
    return;
  }
  KitKeys(state, kit.pinyin.get(), Pinyin(), false, true);
}

using bench_rime::Rime;

void PinyinRimeKey(benchmark::State& state) {
  static Rime* rime = new Rime();
  if (!rime->ok) {
    state.SkipWithError("librime gave no candidates for nihao");
    return;
  }
  RimeApi* api = rime->api;
  Pass last;
  for (auto _ : state) {
    Pass pass;
    for (const std::string& word : Pinyin()) {
      const double word_start = CpuMicros();
      api->clear_composition(rime->session);
      for (char c : word) {
        const double start = CpuMicros();
        api->process_key(rime->session, c, 0);
        RIME_STRUCT(RimeContext, context);
        if (api->get_context(rime->session, &context)) {
          for (int i = 0; i < context.menu.num_candidates; ++i) {
            benchmark::DoNotOptimize(context.menu.candidates[i].text);
          }
          api->free_context(&context);
        }
        pass.keys.push_back(CpuMicros() - start);
      }
      pass.words.push_back(CpuMicros() - word_start);
    }
    state.SetIterationTime(Mean(pass.keys) / 1e6);
    last = std::move(pass);
  }
  ReportKeys(state, last, false);
}

// Per iteration: a fresh factory and engine over the kit, then the first key of the next word.
void Refresh(benchmark::State& state, const std::string& setting_id,
             const std::vector<std::string>& words, bool neighbours) {
  double first_key = 0;
  double refresh = 0;
  double process_first_key = -1;
  size_t next = 0;
  for (auto _ : state) {
    const double start = CpuMicros();
    HmmEngineFactory factory;
    const std::string error = bench_kit::EnrollKit(&factory, {setting_id});
    std::unique_ptr<HmmEngine> engine(
        error.empty() ? factory.CreateEngine(setting_id, kDefaultUserId) : nullptr);
    if (engine == nullptr || !engine->initialized()) {
      state.SkipWithError(error.empty() ? "the kit's engine did not initialise" : error.c_str());
      return;
    }
    const double refreshed = CpuMicros();
    const std::string& word = words[next++ % words.size()];
    const std::vector<ScoredInput> tap = Tap(word[0], neighbours);
    const bool process_first = FirstKeyOfProcess();
    const double key_start = CpuMicros();
    engine->Append(tap, 0);
    engine->FillCandidateList(VertexRange(0, 0x7fff));
    for (int i = 0; i < 5 && i < engine->GetCandidateCount(); ++i) {
      benchmark::DoNotOptimize(engine->GetCandidateString(i));
    }
    const double end = CpuMicros();
    if (process_first) process_first_key = end - key_start;
    first_key += end - key_start;
    refresh += refreshed - start;
    state.SetIterationTime((end - key_start) / 1e6);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_key_us"] = first_key / n;
  state.counters["refresh_ms"] = refresh / n / 1e3;
  state.counters["to_list_ms"] = (refresh + first_key) / n / 1e3;
  if (process_first_key >= 0) state.counters["process_first_key_us"] = process_first_key;
}

void EnglishRefresh(benchmark::State& state) {
  Refresh(state, data_kit::kEnglishSettingId, English(), true);
}

void PinyinRefresh(benchmark::State& state) {
  Refresh(state, data_kit::kPinyinSettingId, Pinyin(), false);
}

void WriteLists(HmmEngine* engine, const std::vector<std::string>& words, bool neighbours,
                FILE* out) {
  FirstKeyOfProcess();
  for (const std::string& word : words) {
    engine->Reset();
    for (size_t p = 0; p < word.size(); ++p) {
      engine->Append(Tap(word[p], neighbours), 0);
      engine->FillCandidateList(VertexRange(0, 0x7fff));
      fprintf(out, "%s", word.substr(0, p + 1).c_str());
      for (int i = 0; i < engine->GetCandidateCount(); ++i) {
        fprintf(out, "\t%s/%d/%a", engine->GetCandidateString(i).c_str(),
                engine->GetCandidateType(i), static_cast<double>(engine->GetCandidateScore(i)));
      }
      fprintf(out, "\n");
    }
  }
}

void Lists(benchmark::State& state) {
  Kit& kit = GetKit();
  const char* path = getenv("HMM_KEYSTROKE_LISTS");
  if (path == nullptr || !kit.error.empty()) {
    state.SkipWithError(path == nullptr ? "HMM_KEYSTROKE_LISTS is not set" : kit.error.c_str());
    return;
  }
  FILE* out = fopen(path, "w");
  if (out == nullptr) {
    state.SkipWithError("cannot write HMM_KEYSTROKE_LISTS");
    return;
  }
  for (auto _ : state) {
    WriteLists(kit.english.get(), English(), true, out);
    WriteLists(kit.pinyin.get(), Pinyin(), false, out);
  }
  fclose(out);
}

BENCHMARK(EnglishKitKey)
    ->Name("English/KitKey")
    ->Iterations(Iterations("HMM_KEYSTROKE_PASSES", 2))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(EnglishKitWord)
    ->Name("English/KitWord")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(EnglishAspellWord)
    ->Name("English/AspellWord")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// About 100,000 keys after the first pass: the heap's growth over them.
BENCHMARK(PinyinKitKey)
    ->Name("Pinyin/KitKey")
    ->Iterations(Iterations("HMM_KEYSTROKE_PASSES", 29))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(PinyinRimeKey)
    ->Name("Pinyin/RimeKey")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(EnglishRefresh)
    ->Name("English/Refresh")
    ->Iterations(Iterations("HMM_KEYSTROKE_REFRESHES", 10))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(PinyinRefresh)
    ->Name("Pinyin/Refresh")
    ->Iterations(Iterations("HMM_KEYSTROKE_REFRESHES", 10))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Lists)->Iterations(1);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
