// WordScoreInterpolator::Interpolate beside the exact mixture computed with libm (std::exp and
// std::log in float, the same three weighted terms), in one run. Every iteration scores 4096
// precomputed entries with inputs in [-60, 0] and about one input in eight missing.
//
// GenerationModel token iterator pushes beside the same pushes on its three source iterators:
// two static dictionaries (all wamerican words, every second one) and a third listed as the
// user dictionary (every seventh), keyed by the lowercase letters. Per position the model reads
// every merged record and its word; the sources read each entry's id, payload, value data,
// attribute and value string.
// Run: build/release/bench/generation_model_bench --benchmark_repetitions=9
//        --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data/data_manager_testing.h"
#include "i18n/input/engine/hmm/internal/storage/data/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/lm/word_score_interpolator.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"

namespace {

using i18n_input::engine::hmm::GenerationEntry;
using i18n_input::engine::hmm::WordScoreInterpolator;

constexpr int kEntries = 4096;

// The generator has a fixed seed, so every call returns the same entries and both scoring
// benchmarks work on identical input.
std::vector<GenerationEntry> MakeEntries() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> score(-60.0f, 0.0f);
  std::vector<GenerationEntry> entries(kEntries);
  // A present score takes further draws from the same generator after the one-in-eight test, so
  // changing either step shifts all the values that follow.
  auto pick = [&]() { return rng() % 8 == 0 ? GenerationEntry::kNoScore : score(rng); };
  for (GenerationEntry& e : entries) {
    e.main_score = pick();
    e.secondary_score = pick();
    e.user_score = pick();
  }
  return entries;
}

// Both scoring benchmarks get their interpolator here, so the exact mixture reads its weights from
// an object set up just like the one that Interpolate runs on.
WordScoreInterpolator MakeInterpolator() {
  WordScoreInterpolator w;
  w.SetTotalCount(15000);
  return w;
}

void BM_Interpolate(benchmark::State& state) {
  std::vector<GenerationEntry> entries = MakeEntries();
  const WordScoreInterpolator w = MakeInterpolator();
  for (auto _ : state) {
    for (GenerationEntry& e : entries) w.Interpolate(&e);
    // Handing out the pointer and then clobbering memory makes the compiler treat the written
    // scores as observed; without the pair it could drop the stores, and the work behind them.
    benchmark::DoNotOptimize(entries.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_ExactLogSumExp(benchmark::State& state) {
  std::vector<GenerationEntry> entries = MakeEntries();
  const WordScoreInterpolator w = MakeInterpolator();
  const float missing = GenerationEntry::kNoScore;
  for (auto _ : state) {
    for (GenerationEntry& e : entries) {
      // A missing score is replaced by a floor of -23 before its weight is added, so the term
      // stays finite and still takes part in the sum.
      const float m = e.main_score == missing ? -23.0f : e.main_score;
      const float s = e.secondary_score == missing ? -23.0f : e.secondary_score;
      // The source weight belongs to the second branch only: a present user score is raised by it,
      // while a missing one stays at exactly -23.
      const float u = e.user_score == missing ? -23.0f : e.user_score + w.source_weight();
      const float x1 = m + w.log_main_weight(), x2 = s + w.log_secondary_weight(),
                  x3 = u + w.log_user_weight();
      // The largest term is factored out, so its own exponential is 1 and the sum stays between 1
      // and 3, never reaching log(0). With terms -10, -10 and -60, top is -10, the sum is about 2
      // and the score is about -10 + 0.693 = -9.307.
      const float top = std::max(x1, std::max(x2, x3));
      e.score = top + std::log(std::exp(x1 - top) + std::exp(x2 - top) + std::exp(x3 - top));
    }
    benchmark::DoNotOptimize(entries.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

namespace hmm = i18n_input::engine::hmm;
using i18n_input::engine::MemoryChunk;

// Parallel vectors: keys[i] is the lowercase form of words[i], so both must grow together.
struct Lexicon {
  std::vector<std::string> keys;
  std::vector<std::string> words;
};

// Reads the word list once, on the first call, and keeps it for the life of the process. If the
// file can't be opened, both vectors stay empty.
const Lexicon& Words() {
  static const Lexicon* lexicon = [] {
    auto* out = new Lexicon;
    std::ifstream in("/usr/share/dict/american-english");
    std::string word;
    while (std::getline(in, word)) {
      std::string key;
      bool ascii = true;
      for (char c : word) {
        // The cast matters because isalpha and tolower are undefined for negative values, which
        // bytes of accented letters have where char is signed.
        if (!std::isalpha(static_cast<unsigned char>(c))) ascii = false;
        key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      }
      // One non-letter drops the whole word, so "Aaron's" is skipped. Words that differ only in
      // case both stay and share a key: "Polish" and "polish" both go under "polish".
      if (!ascii || key.empty()) continue;
      out->keys.push_back(key);
      out->words.push_back(word);
    }
    return out;
  }();
  return *lexicon;
}

// Takes the words at indexes 0, step, 2 * step and so on. With steps 1, 2 and 7, a word whose
// index is a multiple of 14 lands in all three dictionaries.
hmm::DictionaryInterface* BuildEvery(int step) {
  const Lexicon& lexicon = Words();
  std::vector<hmm::DictionaryBuilderInterface::Entry> entries;
  std::vector<std::string> data;
  data.reserve(lexicon.words.size());
  for (size_t i = 0; i < lexicon.words.size(); i += step) {
    hmm::DictionaryBuilderInterface::Entry entry;
    // Key and value are raw pointers into the lexicon's strings, valid because Words() never frees
    // or changes them after loading.
    entry.key = lexicon.keys[i].data();
    entry.key_length = static_cast<int32_t>(lexicon.keys[i].size());
    entry.value = lexicon.words[i].data();
    entry.value_length = static_cast<int32_t>(lexicon.words[i].size());
    MemoryChunk payload;
    payload.Resize(1);
    // The payload byte repeats every 200 words: index 450 gives 50.
    payload.mutable_data()[0] = static_cast<char>(i % 200);
    entry.payload = payload;
    MemoryChunk value_data;
    value_data.Resize(8);
    // Byte b is the low eight bits of (i >> b) + b; for i = 5 the bytes are 5, 3, 3, 3, 4, 5, 6,
    // 7.
    for (int b = 0; b < 8; ++b) value_data.mutable_data()[b] = static_cast<char>((i >> b) + b);
    entry.value_data = value_data;
    entries.push_back(entry);
  }
  hmm::DictionaryBuilderOptions options;
  options.with_value_fingerprints = 1;
  return hmm::StaticDictionaryBuilder().Build(options, &entries);
}

// Every 97th key, pushed letter by letter.
std::vector<std::string> SampleKeys() {
  std::vector<std::string> out;
  const Lexicon& lexicon = Words();
  // Each sampled key is in "main1". As 97 is odd and not a multiple of 7, every second sample's
  // word is also in "main2" and every seventh in "user".
  for (size_t i = 0; i < lexicon.keys.size(); i += 97) out.push_back(lexicon.keys[i]);
  return out;
}

struct ModelFixture {
  ModelFixture() {
    data.Put("main1", BuildEvery(1));
    data.Put("main2", BuildEvery(2));
    data.Put("user", BuildEvery(7));
    hmm::proto::DictionaryDataSetting setting;
    // The ids must match the names passed to data.Put above.
    const std::pair<int, const char*> items[] = {{1, "main1"}, {1, "main2"}, {2, "user"}};
    for (const auto& item : items) {
      auto* added = setting.add_item();
      added->set_kind(static_cast<hmm::proto::DictionaryKind>(item.first));
      added->set_data_id(item.second);
    }
    settings.Set("s", "u", 22, setting.SerializeAsString());
    // The model is given the same "s", "u", 22 under which the setting was just stored, and is
    // refreshed only after the dictionaries and the setting are in place.
    model.reset(new hmm::GenerationModel(&data, &settings, "s", "u", 22));
    model->RefreshData();
  }
  hmm_data_testing::HolderDataManager data;
  hmm::SettingManager settings;
  // Declared last so that it is destroyed before the data and settings whose addresses it was
  // given.
  std::unique_ptr<hmm::GenerationModel> model;
};

// Built on first use and shared by both push benchmarks, which call it before their timed loops,
// so building the dictionaries is not measured.
ModelFixture& Fixture() {
  static ModelFixture* fixture = new ModelFixture;
  return *fixture;
}

void BM_ModelTokenPush(benchmark::State& state) {
  ModelFixture& f = Fixture();
  const std::vector<std::string> keys = SampleKeys();
  hmm::GenerationTokenIteratorPtr it(f.model->CreateTokenIterator(0));
  GenerationEntry entry;
  std::string value;
  int64_t records = 0;
  for (auto _ : state) {
    for (const std::string& key : keys) {
      // One iterator serves all keys, so the letters of the previous key must be cleared first.
      it->Reset();
      for (char c : key) {
        // A failed push abandons the rest of this key; otherwise the records at this position are
        // drained before the next letter.
        if (!it->Push(0, &c, 1)) break;
        for (; !it->IsEnd(); it->Next()) {
          it->GetEntry(&entry);
          it->GetValueString(&value);
          ++records;
        }
      }
    }
    benchmark::DoNotOptimize(entry);
  }
  // The count runs over all iterations, so dividing gives the records read in one pass over the
  // sampled keys.
  state.counters["records"] = static_cast<double>(records) / state.iterations();
}

void BM_SourceIteratorPush(benchmark::State& state) {
  ModelFixture& f = Fixture();
  const std::vector<std::string> keys = SampleKeys();
  // The holders keep the dictionaries alive under their iterators (declared first, they go last).
  std::vector<hmm::RefPtr<hmm::DictionaryInterface>> holders;
  std::vector<hmm::DictionaryIteratorPtr> sources;
  for (const char* id : {"main1", "main2", "user"}) {
    holders.emplace_back(f.data.GetDictionary(id));
    sources.emplace_back(holders.back()->object->CreateKeyIterator(0));
  }
  MemoryChunk payload;
  MemoryChunk value_data;
  hmm::EntryId id;
  int16_t attribute = 0;
  std::string value;
  int64_t entries = 0;
  for (auto _ : state) {
    for (const std::string& key : keys) {
      // Each source walks the whole key before the next one starts, so a failed push ends the key
      // for that source alone.
      for (const hmm::DictionaryIteratorPtr& source : sources) {
        source->Reset();
        for (char c : key) {
          if (!source->Push(&c, 1)) break;
          for (; !source->IsEnd(); source->Next()) {
            source->GetEntryId(&id);
            source->GetPayload(&payload);
            source->GetValueData(&value_data);
            source->GetValueAttribute(&attribute);
            source->GetValueString(&value);
            ++entries;
          }
        }
      }
    }
    benchmark::DoNotOptimize(attribute);
  }
  // Counts entries per pass summed over the three sources, to set beside the model's merged
  // "records".
  state.counters["entries"] = static_cast<double>(entries) / state.iterations();
}

BENCHMARK(BM_Interpolate);
BENCHMARK(BM_ExactLogSumExp);
BENCHMARK(BM_ModelTokenPush);
BENCHMARK(BM_SourceIteratorPush);

}  // namespace
