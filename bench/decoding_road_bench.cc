// The decoding road (the engine's own DecodingPipeline, driven key by key without the
// composition and the engine's lists) per keystroke over the typing of road_bench_typing.h
// (10,000 wamerican words, 300 typed, 4 scored inputs per key), the corrector on; sub decoders
// {7, 4, 1} (depth-first dictionary) and {7, 2, 1} (breadth-first).
//
// BM_Road_* type the 300 words once per iteration and report, by position p (1..12), the mean,
// 99th percentile and maximum of a keystroke (mean_us_p, p99_us_p, max_us_p, n_p keystrokes),
// flat = mean at 12 / mean at 2, and us_per_key: the whole typing (resets included) per
// keystroke.
//
// BM_GenerationModelWork replays, on bare iterators of the same generation models, every call
// the {7, 4, 1} road made on its generation models and their token and word iterators while it
// typed the 300 words (the dictionary walk's pushes and pops, the completion prefix scans, the
// entries and values read), recorded once. Its us_per_key beside BM_Road_7_4_1's is the road's
// cost over the model's own work; mismatches counts replayed calls that answered otherwise than
// when recorded (0: the replay walked the same states).
//
// Compare within one run: --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "road_bench_typing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace road_testing {
namespace {

using road_bench::CpuMicros;
using road_bench::GetWords;
using road_bench::Inputs;
using road_bench::kPositions;
using road_bench::RoadWorld;

// ---- Recording the road's calls on its generation models.

struct Call {
  enum Op : uint8_t {
    kNewToken,
    kNewWord,
    kPush,
    kPop,
    kIsEnd,
    kEntry,
    kValue,
    kKeyIds,
    kNext,
    kReset,
    kRelease,
    kModelKeyIds,
    kModelValue,
    kModelAttribute,
  };
  Op op;
  bool result = false;  // the answer at recording
  int32_t target = 0;   // the iterator, or for kModel* the model
  int32_t arg = 0;      // a push's category; a creation's model * 16 + type or merged flag
  uint64_t entry = 0;   // a kModel* call's entry id
  std::string text;     // a push's bytes
};

class Recorder {
 public:
  int NewIterator() { return iterators_++; }
  void Add(Call call) { calls_.push_back(std::move(call)); }
  // Marks where the typing starts: the calls before it (Init's) are replayed untimed.
  void MarkTypingStart() { typing_start_ = calls_.size(); }
  const std::vector<Call>& calls() const { return calls_; }
  size_t typing_start() const { return typing_start_; }
  int iterators() const { return iterators_; }
  int bfs_iterators = 0;

 private:
  std::vector<Call> calls_;
  size_t typing_start_ = 0;
  int iterators_ = 0;
};

// Forwards to a real iterator (a TokenIterator or a WordIterator), recording every call.
template <class Iterator>
class Recording : public Iterator {
 public:
  Recording(Iterator* inner, Recorder* r, int id) : inner_(inner), r_(r), id_(id) {}
  ~Recording() override { inner_->Release(); }
  bool Pop() override { return Add(Call::kPop, inner_->Pop()); }
  bool IsEnd() const override { return Add(Call::kIsEnd, inner_->IsEnd()); }
  bool GetEntry(GenerationEntry* out) const override {
    return Add(Call::kEntry, inner_->GetEntry(out));
  }
  bool GetValueString(std::string* out) const override {
    return Add(Call::kValue, inner_->GetValueString(out));
  }
  bool GetKeyTokenIds(std::vector<uint32_t>* out) const override {
    return Add(Call::kKeyIds, inner_->GetKeyTokenIds(out));
  }
  void Next() override {
    inner_->Next();
    Add(Call::kNext, false);
  }
  void Reset() override {
    inner_->Reset();
    Add(Call::kReset, false);
  }
  void Release() override {
    Add(Call::kRelease, false);
    delete this;
  }

 protected:
  bool Add(Call::Op op, bool result, int32_t arg = 0, std::string text = std::string()) const {
    Call call;
    call.op = op;
    call.result = result;
    call.target = id_;
    call.arg = arg;
    call.text = std::move(text);
    r_->Add(std::move(call));
    return result;
  }
  Iterator* inner_;

 private:
  Recorder* r_;
  const int id_;
};

class RecordingTokenIterator : public Recording<GenerationModelInterface::TokenIterator> {
 public:
  using Recording::Recording;
  bool Push(int category, const char* token, int length) override {
    return Add(Call::kPush, inner_->Push(category, token, length), category,
               std::string(token, static_cast<size_t>(length)));
  }
};

class RecordingWordIterator : public Recording<GenerationModelInterface::WordIterator> {
 public:
  using Recording::Recording;
  bool Push(const char* bytes, int length) override {
    return Add(Call::kPush, inner_->Push(bytes, length), 0,
               std::string(bytes, static_cast<size_t>(length)));
  }
};

// Forwards everything to a real model, recording the iterators it makes and the entry reads.
class RecordingModel : public GenerationModelInterface {
 public:
  RecordingModel(GenerationModelInterface* inner, Recorder* r, int32_t model)
      : inner_(inner), r_(r), model_(model) {}
  TokenIterator* CreateTokenIterator(int32_t type) override {
    const int id = Made(Call::kNewToken, type);
    return new RecordingTokenIterator(inner_->CreateTokenIterator(type), r_, id);
  }
  WordIterator* CreateWordIterator(bool merged) override {
    const int id = Made(Call::kNewWord, merged ? 1 : 0);
    return new RecordingWordIterator(inner_->CreateWordIterator(merged), r_, id);
  }
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) override {
    ++r_->bfs_iterators;
    return inner_->CreateBFSKeyIterator(options);
  }
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& options) override {
    ++r_->bfs_iterators;
    return inner_->CreateBFSValueIterator(options);
  }
  bool GetKeyTokenIds(uint64_t entry_id, std::vector<uint32_t>* out) override {
    return Entry(Call::kModelKeyIds, entry_id, inner_->GetKeyTokenIds(entry_id, out));
  }
  bool GetValueString(uint64_t entry_id, std::string* out) override {
    return Entry(Call::kModelValue, entry_id, inner_->GetValueString(entry_id, out));
  }
  bool GetValueAttribute(uint64_t entry_id, int16_t* out) override {
    return Entry(Call::kModelAttribute, entry_id, inner_->GetValueAttribute(entry_id, out));
  }
  int32_t GetDictionaryCount() const override { return inner_->GetDictionaryCount(); }
  bool GetDataId(int32_t index, std::string* out) const override {
    return inner_->GetDataId(index, out);
  }
  int32_t GetDictionaryIndex(const std::string& data_id) const override {
    return inner_->GetDictionaryIndex(data_id);
  }

 private:
  int Made(Call::Op op, int32_t type) {
    Call call;
    call.op = op;
    call.target = r_->NewIterator();
    call.arg = model_ * 16 + type;
    r_->Add(call);
    return call.target;
  }
  bool Entry(Call::Op op, uint64_t entry_id, bool result) {
    Call call;
    call.op = op;
    call.result = result;
    call.target = model_;
    call.entry = entry_id;
    r_->Add(call);
    return result;
  }

  GenerationModelInterface* inner_;
  Recorder* r_;
  const int32_t model_;
};

// ---- The road.

struct Times {
  std::vector<double> at[kPositions + 1];
  double total = 0;
  int keystrokes = 0;
};

// Types the 300 words, each from an empty road; with `times`, each keystroke's time by position
// and the whole typing's.
void TypeAll(DecodingRoad* road, Times* times) {
  const double start = CpuMicros();
  for (const std::string& word : GetWords().typed) {
    road->Reset();
    const int keys = std::min<int>(kPositions, static_cast<int>(word.size()));
    for (int p = 1; p <= keys; ++p) {
      const std::vector<ScoredInput> inputs = Inputs(word[static_cast<size_t>(p - 1)]);
      const double t0 = CpuMicros();
      road->Append(inputs);
      if (times != nullptr) times->at[p].push_back(CpuMicros() - t0);
    }
  }
  if (times != nullptr) {
    times->total += CpuMicros() - start;
    times->keystrokes += GetWords().keystrokes;
  }
}

void Report(benchmark::State& state, Times* times) {
  double mean[kPositions + 1] = {};
  for (int p = 1; p <= kPositions; ++p) {
    std::vector<double>& v = times->at[p];
    if (v.empty()) continue;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    mean[p] = sum / static_cast<double>(v.size());
    const std::string s = std::to_string(p);
    state.counters["mean_us_" + s] = mean[p];
    state.counters["p99_us_" + s] = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    state.counters["max_us_" + s] = v.back();
    state.counters["n_" + s] = static_cast<double>(v.size());
  }
  if (mean[2] > 0) state.counters["flat"] = mean[kPositions] / mean[2];
  if (times->keystrokes > 0) state.counters["us_per_key"] = times->total / times->keystrokes;
}

void RunRoad(benchmark::State& state, const RoadSetting& setting) {
  RoadWorld world(setting);
  if (!world.road->Init()) std::abort();
  Times times;
  for (auto _ : state) TypeAll(world.road.get(), &times);
  Report(state, &times);
}

void BM_Road_7_4_1(benchmark::State& state) { RunRoad(state, RoadSetting()); }
BENCHMARK(BM_Road_7_4_1)->Unit(benchmark::kMillisecond);

void BM_Road_7_2_1(benchmark::State& state) {
  RoadSetting setting;
  setting.sub_decoders = {7, 2, 1};
  RunRoad(state, setting);
}
BENCHMARK(BM_Road_7_2_1)->Unit(benchmark::kMillisecond);

// ---- The generation model's own work, replayed.

// The {7, 4, 1} road's calls on its models, from Init through one typing of the 300 words.
struct Recorded {
  Recorded() : world(RoadSetting()) {
    main.reset(new RecordingModel(world.road->main_model(), &recorder, 0));
    prediction.reset(new RecordingModel(world.road->prediction_model(), &recorder, 1));
    if (!world.road->Init(main.get(), prediction.get())) std::abort();
    recorder.MarkTypingStart();
    TypeAll(world.road.get(), nullptr);
  }
  Recorder recorder;
  RoadWorld world;
  std::unique_ptr<RecordingModel> main;
  std::unique_ptr<RecordingModel> prediction;
};

// Replays calls [from, to) of the recording on bare iterators of the road's own models. The
// number of calls that answered otherwise than when recorded.
struct Replayer {
  explicit Replayer(const Recorded& r)
      : r_(r),
        models_{r.world.road->main_model(), r.world.road->prediction_model()},
        tokens_(static_cast<size_t>(r.recorder.iterators()), nullptr),
        words_(static_cast<size_t>(r.recorder.iterators()), nullptr) {}
  ~Replayer() {
    for (auto* t : tokens_) {
      if (t != nullptr) t->Release();
    }
    for (auto* w : words_) {
      if (w != nullptr) w->Release();
    }
  }

  int Run(size_t from, size_t to) {
    int mismatches = 0;
    const std::vector<Call>& calls = r_.recorder.calls();
    for (size_t i = from; i < to; ++i) {
      const Call& c = calls[i];
      const size_t at = static_cast<size_t>(c.target);
      bool answer = c.result;
      switch (c.op) {
        case Call::kNewToken:
          tokens_[at] = models_[c.arg / 16]->CreateTokenIterator(c.arg % 16);
          break;
        case Call::kNewWord:
          words_[at] = models_[c.arg / 16]->CreateWordIterator(c.arg % 16 != 0);
          break;
        case Call::kModelKeyIds:
          answer = models_[at]->GetKeyTokenIds(c.entry, &ids_);
          break;
        case Call::kModelValue:
          answer = models_[at]->GetValueString(c.entry, &value_);
          break;
        case Call::kModelAttribute:
          answer = models_[at]->GetValueAttribute(c.entry, &attribute_);
          break;
        default:
          answer = tokens_[at] != nullptr ? On(tokens_[at], c, &tokens_[at]) : OnWord(c);
          break;
      }
      mismatches += answer != c.result ? 1 : 0;
    }
    return mismatches;
  }

 private:
  template <class Iterator>
  bool Common(Iterator* it, const Call& c, Iterator** slot) {
    switch (c.op) {
      case Call::kPop:
        return it->Pop();
      case Call::kIsEnd:
        return it->IsEnd();
      case Call::kEntry:
        return it->GetEntry(&entry_);
      case Call::kValue:
        return it->GetValueString(&value_);
      case Call::kKeyIds:
        return it->GetKeyTokenIds(&ids_);
      case Call::kNext:
        it->Next();
        return false;
      case Call::kReset:
        it->Reset();
        return false;
      case Call::kRelease:
        it->Release();
        *slot = nullptr;
        return false;
      default:
        return c.result;
    }
  }
  bool On(GenerationModelInterface::TokenIterator* it, const Call& c,
          GenerationModelInterface::TokenIterator** slot) {
    if (c.op == Call::kPush) {
      return it->Push(c.arg, c.text.data(), static_cast<int>(c.text.size()));
    }
    return Common(it, c, slot);
  }
  bool OnWord(const Call& c) {
    GenerationModelInterface::WordIterator*& it = words_[static_cast<size_t>(c.target)];
    if (c.op == Call::kPush) return it->Push(c.text.data(), static_cast<int>(c.text.size()));
    return Common(it, c, &it);
  }

  const Recorded& r_;
  GenerationModelInterface* models_[2];
  std::vector<GenerationModelInterface::TokenIterator*> tokens_;
  std::vector<GenerationModelInterface::WordIterator*> words_;
  GenerationEntry entry_;
  std::string value_;
  std::vector<uint32_t> ids_;
  int16_t attribute_ = 0;
};

void BM_GenerationModelWork(benchmark::State& state) {
  static const Recorded* recorded = new Recorded;
  const Recorder& rec = recorded->recorder;
  double total = 0;
  int runs = 0;
  int mismatches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Replayer> replay(new Replayer(*recorded));
    mismatches += replay->Run(0, rec.typing_start());
    state.ResumeTiming();
    const double t0 = CpuMicros();
    mismatches += replay->Run(rec.typing_start(), rec.calls().size());
    total += CpuMicros() - t0;
    ++runs;
    state.PauseTiming();
    replay.reset();
    state.ResumeTiming();
  }
  state.counters["calls_per_key"] =
      static_cast<double>(rec.calls().size() - rec.typing_start()) / GetWords().keystrokes;
  state.counters["bfs_iterators"] = rec.bfs_iterators;
  state.counters["mismatches"] = mismatches;
  if (runs > 0) state.counters["us_per_key"] = total / runs / GetWords().keystrokes;
}
BENCHMARK(BM_GenerationModelWork)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace road_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
