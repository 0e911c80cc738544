// One keystroke's candidate fill beside that keystroke's decoding. 10,000 lower-case words of
// Debian's wamerican list; 300 of them typed key by key (at most 12 keys), 4 scored inputs per key
// (the key and three keyboard neighbours). Per key the measured decoding is the real input decoder
// and token decoder over a letter token dictionary; the states of the new vertex are then placed
// as a dictionary state decoder with completions would leave them (every word with the typed
// prefix, up to 64, exact words type 2, longer ones type 4, by word score), and Fill (0, last)
// runs with the message-default setting. The state decoding itself is not measured (no
// generation model is built here), so fill / decoding over-states the fill's share. Times are
// thread CPU times.
//
// Counters by position p (1..12): decode_us_p, fill_us_p (mean per keystroke), ratio_p (fill /
// decode), candidates_p and allocations_p (mean per fill).

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/decoder/candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/input_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The counting operator new above hands out malloc'ed blocks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace i18n_input {
namespace engine {
namespace hmm {

// Places states with token paths, as the state decoders do.
class StateDecoderTestPeer {
 public:
  static TokenPathPool* pool(StateDecoder* decoder) { return &decoder->pool_; }
};

namespace {

// Thread CPU time in microseconds: the machine is shared, so wall time would count preemption.
double CpuMicros() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

constexpr int kPositions = 12;
constexpr int kStatesPerVertex = 64;

struct Words {
  std::vector<std::string> lexicon;
  std::vector<float> scores;
  std::vector<std::string> typed;
};

const Words& GetWords() {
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
      w->lexicon.push_back(all[i]);
      w->scores.push_back(-static_cast<float>((i * 7919) % 1000) / 100.0f);
    }
    for (size_t i = 0; i < w->lexicon.size() && w->typed.size() < 300; i += 33) {
      w->typed.push_back(w->lexicon[i]);
    }
    return w;
  }();
  return *words;
}

// The key and three neighbours on a qwerty row.
std::vector<ScoredInput> Inputs(char key) {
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

class WordProvider : public StateInfoProviderInterface {
 public:
  bool GetString(const DecodingState& state, std::string* out) override {
    *out = GetWords().lexicon[state.entry_id >> 8];
    return true;
  }
  bool GetEntryData(const DecodingState&, int16_t*) override { return false; }
  int GetDataSourceIndex(const DecodingState&) override { return 0; }
  int GetStateType(const DecodingState& state) override { return (state.entry_id & 1) ? 4 : 2; }
};

struct Totals {
  double decode_us[kPositions + 1] = {};
  double fill_us[kPositions + 1] = {};
  double candidates[kPositions + 1] = {};
  double allocations[kPositions + 1] = {};
  int count[kPositions + 1] = {};
};

void TypeWord(const std::string& word, const TokenDictionaryInterface* letters,
              WordProvider* provider, Totals* totals) {
  proto::DecoderSetting setting;
  setting.set_max_input_edges_per_vertex(8);
  setting.set_max_token_edges_per_vertex(16);
  setting.set_max_states_per_vertex(kStatesPerVertex);
  setting.set_max_input_length(64);
  InputDecoder input;
  input.ApplySetting(setting);
  SeparatorManager separators;
  TokenDecoder tokens(input.lattice(), separators, nullptr, nullptr, proto::TokenDecoderSetting());
  tokens.ApplySetting(setting);
  tokens.SetTokenDictionary(letters);
  SelectedTokenRecorder selections(&tokens.token_lattice());
  StateDecoder states(&tokens.token_lattice(), nullptr, nullptr, &separators, nullptr,
                      &selections, nullptr, nullptr, nullptr);
  states.ApplySetting(setting);
  ConvertedStateRecorder converted(&states.state_lattice());
  converted.SetMaxStatesPerVertex(kStatesPerVertex);
  StateCompatibleFilter filter(&converted);
  TokenBuilder builder(&input.lattice(), &tokens.token_lattice(), &tokens, &states, &selections,
                       nullptr);
  states.set_token_builder(&builder);
  SegmentBuilder segments(&converted, &builder);
  LatticeBestPathToEndRecorder to_end;
  to_end.SetMaxEdgesPerVertex(kStatesPerVertex);
  CandidateList list(&states.state_lattice(), &to_end, &filter, nullptr, &builder, &segments);
  list.ApplySetting(proto::DecoderSetting());
  const Words& words = GetWords();
  TokenStringProvider strings(&tokens);
  std::vector<int16_t> path;  // token-edge indices, latest first
  const int keys = std::min<int>(kPositions, static_cast<int>(word.size()));
  for (int p = 1; p <= keys; ++p) {
    const double t0 = CpuMicros();
    input.Append(Inputs(word[static_cast<size_t>(p - 1)]), 1);
    tokens.Decode(p);
    const double t1 = CpuMicros();
    // The typed letter's token edge into p.
    const TokenLattice& token_lattice = tokens.token_lattice();
    int16_t index = -1;
    for (int i = 0; i < token_lattice.GetEdgeCount(p) && index < 0; ++i) {
      const TokenEdge& edge = token_lattice.GetEdge(p, i);
      if (edge.start_vertex == p - 1 &&
          strings.GetInputString(edge) == std::string(1, word[static_cast<size_t>(p - 1)])) {
        index = static_cast<int16_t>(i);
      }
    }
    if (index < 0) return;
    path.insert(path.begin(), index);
    const std::string prefix = word.substr(0, static_cast<size_t>(p));
    int placed = 0;
    for (size_t w = 0; w < words.lexicon.size() && placed < kStatesPerVertex; ++w) {
      const std::string& text = words.lexicon[w];
      if (text.compare(0, prefix.size(), prefix) != 0) continue;
      DecodingState s;
      s.entry_id = (w << 8) | (text.size() > prefix.size() ? 1 : 0);
      s.provider = provider;
      s.start_vertex = 0;
      s.end_vertex = static_cast<int16_t>(p);
      s.total_score = words.scores[w];
      s.path_score = words.scores[w];
      const int offset = StoreTokenPath(path, p, StateDecoderTestPeer::pool(&states));
      s.set_token_path(static_cast<uint32_t>(offset), static_cast<uint32_t>(path.size()));
      states.mutable_state_lattice()->AddEdge(s);
      ++placed;
    }
    const long allocations = g_allocations.load(std::memory_order_relaxed);
    const double t2 = CpuMicros();
    list.Fill({0, p});
    const double t3 = CpuMicros();
    totals->decode_us[p] += t1 - t0;
    totals->fill_us[p] += t3 - t2;
    totals->candidates[p] += list.GetCount();
    totals->allocations[p] += static_cast<double>(g_allocations.load() - allocations);
    ++totals->count[p];
  }
}

std::unique_ptr<TokenDictionaryInterface> Letters() {
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (char c = 'a'; c <= 'z'; ++c) {
    TokenDictionaryBuilderInterface::Entry entry;
    entry.text = std::string(1, c);
    entry.index = static_cast<uint32_t>(c - 'a' + 1);
    entries.push_back(entry);
  }
  return std::unique_ptr<TokenDictionaryInterface>(
      TokenDictionaryBuilder().Build(TokenDictionaryBuilderInterface::Options(), &entries));
}

void BM_FillBesideDecoding(benchmark::State& state) {
  const std::unique_ptr<TokenDictionaryInterface> letters = Letters();
  WordProvider provider;
  Totals totals;
  for (auto _ : state) {
    for (const std::string& word : GetWords().typed) TypeWord(word, letters.get(), &provider, &totals);
  }
  for (int p = 1; p <= kPositions; ++p) {
    if (totals.count[p] == 0) continue;
    const double n = totals.count[p];
    const std::string s = std::to_string(p);
    state.counters["decode_us_" + s] = totals.decode_us[p] / n;
    state.counters["fill_us_" + s] = totals.fill_us[p] / n;
    state.counters["ratio_" + s] = totals.fill_us[p] / totals.decode_us[p];
    state.counters["candidates_" + s] = totals.candidates[p] / n;
    state.counters["allocations_" + s] = totals.allocations[p] / n;
  }
}
BENCHMARK(BM_FillBesideDecoding)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
