// The gesture decoder with its default parameters over all of wamerican (an in-memory lexicon
// with prefix scores) and an add-one unigram/bigram model counted over wordnet's glosses:
// full decodes of 6-, 8- and 10-letter words, growing prefixes (the cost of one more point at
// points 10, 30 and 60), a word typed tap by tap beside its gesture, the touch path update and
// the lexicon expansion alone. The same counts as a LOUDS bigram model from the test writer,
// scored through the engine's language-model wrapper: TermsLogProb of one and two terms on cache
// hits beside bare NGramCost of the same ids, and the 10-letter full decode with the wrapper as
// the model beside the in-memory row. The gesture decoder manager's decode of 10-letter traces
// over the engine data kit of wamerican beside the bare session on the same wrappers. Before the
// timings it prints top-1/top-3 accuracy over 500 noisy words and how often growing prefixes
// change the top word.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "i18n/input/engine/gesture/internal/gesture_data_testing.h"
#include "i18n/input/engine/gesture/internal/gesture_decoder_manager.h"
#include "i18n/input/engine/gesture/internal/language_model_wrapper.h"
#include "i18n/input/engine/gesture/internal/lexicon_wrapper.h"
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_reader.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "inputmethod/keyboard/decoder/internal/codepoint-node.h"
#include "inputmethod/keyboard/decoder/internal/decoder-session.h"
#include "inputmethod/keyboard/decoder/internal/decoder.h"
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"
#include "kit/writers/louds_ngram_model_writer.h"

namespace {

using namespace keyboard::decoder;  // NOLINT

class BigramModel : public LanguageModelInterface {
 public:
  BigramModel() {
    const char* const files[] = {"data.noun", "data.verb", "data.adj", "data.adv"};
    for (const char* file : files) {
      std::ifstream in(std::string("/usr/share/wordnet/") + file);
      std::string line;
      while (std::getline(in, line)) {
        const size_t bar = line.find(" | ");
        if (line.empty() || line[0] == ' ' || bar == std::string::npos) continue;
        std::string previous = "<s>";
        std::string word;
        for (size_t i = bar + 3; i <= line.size(); ++i) {
          const char c = i < line.size() ? line[i] : ' ';
          if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'') {
            word.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
          } else if (!word.empty()) {
            ++unigrams_[word];
            ++bigrams_[previous + " " + word];
            ++total_;
            previous = word;
            word.clear();
          }
        }
      }
    }
  }
  LanguageModelScorerInterface* CreateScorer(const std::string&, const std::string&) override {
    return new Scorer(this);
  }
  // The same counts as a bigram model image: add-one unigrams; seen bigrams with their add-one
  // probability; back-off of a history to the unigram, scaled so that an unseen bigram scores
  // near its add-one value.
  std::string LoudsImage() const {
    namespace lt = i18n_input::engine::hmm::louds_writer;
    lt::ModelSpec spec;
    spec.order = 2;
    spec.vocabulary = {"<s>", "</s>", "<unk>"};
    std::vector<std::string> words;
    for (const auto& u : unigrams_) words.push_back(u.first);
    std::sort(words.begin(), words.end());
    std::unordered_map<std::string, int> id_of = {{"<s>", 0}, {"</s>", 1}, {"<unk>", 2}};
    for (const std::string& w : words) {
      id_of[w] = static_cast<int>(spec.vocabulary.size());
      spec.vocabulary.push_back(w);
    }
    const double v = static_cast<double>(unigrams_.size());
    for (size_t id = 0; id < spec.vocabulary.size(); ++id) {
      const auto u = unigrams_.find(spec.vocabulary[id]);
      const double count = u == unigrams_.end() ? 0 : u->second;
      lt::NGram g;
      g.words.push_back(static_cast<int>(id));
      g.score_code = lt::QuantizeScore(std::log((count + 1) / (total_ + v)));
      g.backoff_code = lt::QuantizeScore(std::log(std::min(1.0, (total_ + v) / (count + v))));
      spec.ngrams.push_back(g);
    }
    for (const auto& b : bigrams_) {
      const size_t space = b.first.find(' ');
      const std::string first = b.first.substr(0, space);
      const auto u = unigrams_.find(first);
      const double previous = u == unigrams_.end() ? 0 : u->second;
      lt::NGram g;
      g.words.push_back(id_of.at(first));
      g.words.push_back(id_of.at(b.first.substr(space + 1)));
      g.score_code = lt::QuantizeScore(std::log((b.second + 1) / (previous + v)));
      spec.ngrams.push_back(g);
    }
    return lt::WriteModel(spec, lt::Labels::k32);
  }
  float LogProb(const std::vector<std::string>& terms) const {
    const std::string& last = terms.back();
    const auto uni = unigrams_.find(last);
    const double unigram_count = uni == unigrams_.end() ? 0 : uni->second;
    if (terms.size() == 1) {
      return static_cast<float>(std::log((unigram_count + 1) / (total_ + unigrams_.size())));
    }
    const auto prev = unigrams_.find(terms[terms.size() - 2]);
    const auto bi = bigrams_.find(terms[terms.size() - 2] + " " + last);
    const double bigram_count = bi == bigrams_.end() ? 0 : bi->second;
    const double previous_count = prev == unigrams_.end() ? 0 : prev->second;
    return static_cast<float>(std::log((bigram_count + 1) / (previous_count + unigrams_.size())));
  }

 private:
  class Scorer : public LanguageModelScorerInterface {
   public:
    explicit Scorer(const BigramModel* model) : model_(model) {}
    float DecodedTermsLogProb(const std::vector<std::string>&) override { return -INFINITY; }
    float TermsLogProb(const std::vector<std::string>& terms) override {
      return terms.empty() ? -INFINITY : model_->LogProb(terms);
    }

   private:
    const BigramModel* model_;
  };

  std::unordered_map<std::string, int> unigrams_;
  std::unordered_map<std::string, int> bigrams_;
  double total_ = 0;
};

struct World {
  World() {
    std::ifstream in("/usr/share/dict/american-english");
    std::string word;
    std::vector<std::pair<std::string, float>> scored;
    while (std::getline(in, word)) {
      if (word.empty()) continue;
      words.push_back(word);
      std::vector<std::string> terms{word};
      std::string lower = word;
      for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? c + 32 : c;
      scored.emplace_back(word, model.LogProb({lower}));
    }
    lexicon.reset(new decoder_testing::TestLexicon(scored, true, true));
    decoder.reset(new Decoder(DecoderParams(), {lexicon.get()}, {&model}));
    layout = decoder_testing::QwertyLayout();
    // The engine's side: the LOUDS image of the same counts behind the wrapper.
    namespace hmm = i18n_input::engine::hmm;
    louds = new hmm::CompactLoudsNgramModelReader();
    image = i18n_input::engine::storage_testing::ChunkFromString(model.LoudsImage());
    if (louds->LoadFromChunk(image) <= 0) std::abort();
    wrapper.reset(new i18n_input::engine::gesture::LanguageModelWrapper(
        hmm::MakeRefPtr<hmm::LanguageModelReaderBase>(louds), nullptr));
    engine_decoder.reset(new Decoder(DecoderParams(), {lexicon.get()}, {wrapper.get()}));
  }
  std::vector<std::string> WordsOfLength(size_t length) const {
    std::vector<std::string> out;
    for (const std::string& w : words) {
      bool plain = w.size() == length;
      for (char c : w) plain = plain && c >= 'a' && c <= 'z';
      if (plain) out.push_back(w);
    }
    return out;
  }
  BigramModel model;
  std::vector<std::string> words;
  std::unique_ptr<decoder_testing::TestLexicon> lexicon;
  std::unique_ptr<Decoder> decoder;
  KeyboardLayout layout;
  i18n_input::engine::MemoryChunk image;
  i18n_input::engine::hmm::LanguageModelReaderBase* louds = nullptr;  // owned by the wrapper
  std::unique_ptr<i18n_input::engine::gesture::LanguageModelWrapper> wrapper;
  std::unique_ptr<Decoder> engine_decoder;
};

World& TheWorld() {
  static World* const world = new World();
  return *world;
}

std::unique_ptr<DecoderSessionInterface> NewSession(bool engine_model = false) {
  World& world = TheWorld();
  Decoder* decoder = engine_model ? world.engine_decoder.get() : world.decoder.get();
  return std::unique_ptr<DecoderSessionInterface>(decoder->CreateSession(world.layout));
}

void FullDecode(benchmark::State& state, bool engine_model) {
  const std::vector<std::string> words = TheWorld().WordsOfLength(state.range(0));
  std::vector<TouchData> traces;
  for (size_t i = 0; i < 20 && i < words.size(); ++i) {
    traces.push_back(decoder_testing::MakeTrace(TheWorld().layout, words[i * 37 % words.size()],
                                                decoder_testing::TraceOptions()));
  }
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = NewSession(engine_model);
    state.ResumeTiming();
    std::vector<DecoderResult> results;
    session->SetInput(traces[i++ % traces.size()], "", "");
    session->Decode(&results, nullptr);
    benchmark::DoNotOptimize(results.data());
  }
}
void BM_FullDecode(benchmark::State& state) { FullDecode(state, false); }
BENCHMARK(BM_FullDecode)->Arg(6)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);
// The same decodes with the LOUDS model behind the engine's wrapper (its cache shared across
// decodes, as a sub-decoder's is).
void BM_FullDecodeEngineModel(benchmark::State& state) { FullDecode(state, true); }
BENCHMARK(BM_FullDecodeEngineModel)->Arg(10)->Unit(benchmark::kMillisecond);

// Term sequences of one or two frequent words, all in the wrapper's cache.
std::vector<std::vector<std::string>> CachedTermSequences(int length) {
  static const char* const kWords[] = {"the",  "of",  "a",  "or",   "to", "in",   "and",  "is",
                                       "used", "for", "by", "with", "as", "that", "from", "an"};
  std::vector<std::vector<std::string>> sequences;
  for (int i = 0; i < 64; ++i) {
    std::vector<std::string> terms;
    terms.reserve(length);
    for (int k = 0; k < length; ++k) terms.push_back(kWords[(i * 7 + k * 5 + i / 16) % 16]);
    sequences.push_back(terms);
  }
  return sequences;
}

void BM_WrapperTermsLogProb(benchmark::State& state) {
  const auto sequences = CachedTermSequences(static_cast<int>(state.range(0)));
  std::unique_ptr<LanguageModelScorerInterface> scorer(TheWorld().wrapper->CreateScorer("", ""));
  for (const auto& terms : sequences) scorer->TermsLogProb(terms);  // fills the cache
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scorer->TermsLogProb(sequences[i++ % sequences.size()]));
  }
}
BENCHMARK(BM_WrapperTermsLogProb)->Arg(1)->Arg(2);

// The bare model query of the same ids.
void BM_BareNGramCost(benchmark::State& state) {
  const auto sequences = CachedTermSequences(static_cast<int>(state.range(0)));
  const i18n_input::engine::hmm::LanguageModelReaderBase& model = *TheWorld().louds;
  std::vector<std::vector<int>> ids;
  for (const auto& terms : sequences) {
    ids.emplace_back();
    for (const std::string& term : terms) ids.back().push_back(model.GetWordId(term));
  }
  size_t i = 0;
  for (auto _ : state) {
    const std::vector<int>& words = ids[i++ % ids.size()];
    benchmark::DoNotOptimize(
        model.NGramCost(words.data(), static_cast<int>(words.size()), nullptr, nullptr));
  }
}
BENCHMARK(BM_BareNGramCost)->Arg(1)->Arg(2);

// One more point of a growing gesture at point `range(0)`: SetInput of the prefix and Decode.
void BM_GrowingPrefixPoint(benchmark::State& state) {
  const int at = static_cast<int>(state.range(0));
  decoder_testing::TraceOptions options;
  options.step = 0.3f;
  const TouchData trace = decoder_testing::MakeTrace(TheWorld().layout, "mathematically", options);
  const std::vector<TouchData> prefixes = decoder_testing::GrowingPrefixes(trace);
  for (auto _ : state) {
    // A fresh session each time: its caches hold only what this gesture's earlier points left.
    state.PauseTiming();
    auto session = NewSession();
    std::vector<DecoderResult> results;
    for (int p = 0; p + 2 < at; ++p) {
      session->SetInput(prefixes[p], "", "");
      session->Decode(&results, nullptr);
    }
    results.clear();
    state.ResumeTiming();
    session->SetInput(prefixes[at - 2], "", "");
    session->Decode(&results, nullptr);
    benchmark::DoNotOptimize(results.data());
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
}
// Each iteration replays the earlier points untimed, so the count is fixed.
BENCHMARK(BM_GrowingPrefixPoint)
    ->Arg(10)
    ->Arg(30)
    ->Arg(60)
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);

// Tap input: the k-th tap of "strawberry", each tap a SetInput and Decode of the taps so far.
const char kTapWord[] = "strawberry";

void BM_TapSequence(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const TouchData all = decoder_testing::MakeTaps(TheWorld().layout, kTapWord, 0.2f, 5);
  std::vector<TouchData> prefixes;
  for (int n = 1; n <= 10; ++n) {
    TouchData prefix = all;
    while (prefix.points_size() > 2 * n) prefix.mutable_points()->RemoveLast();
    prefixes.push_back(prefix);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto session = NewSession();
    std::vector<DecoderResult> results;
    for (int p = 0; p + 1 < k; ++p) {
      session->SetInput(prefixes[p], "", "");
      session->Decode(&results, nullptr);
    }
    results.clear();
    state.ResumeTiming();
    session->SetInput(prefixes[k - 1], "", "");
    session->Decode(&results, nullptr);
    benchmark::DoNotOptimize(results.data());
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TapSequence)->Arg(2)->Arg(6)->Arg(10)->Iterations(100)->Unit(benchmark::kMicrosecond);

// The gesture decode of the same word, beside the taps.
void BM_GestureOfTapWord(benchmark::State& state) {
  const TouchData trace =
      decoder_testing::MakeTrace(TheWorld().layout, kTapWord, decoder_testing::TraceOptions());
  for (auto _ : state) {
    state.PauseTiming();
    auto session = NewSession();
    state.ResumeTiming();
    std::vector<DecoderResult> results;
    session->SetInput(trace, "", "");
    session->Decode(&results, nullptr);
    benchmark::DoNotOptimize(results.data());
  }
}
BENCHMARK(BM_GestureOfTapWord)->Unit(benchmark::kMillisecond);

void BM_TouchPathUpdate(benchmark::State& state) {
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(TheWorld().layout);
  const TouchData trace = decoder_testing::MakeTrace(TheWorld().layout, "mathematically",
                                                     decoder_testing::TraceOptions());
  DecoderParams params;
  for (auto _ : state) {
    TouchPath path(trace, 0, 25.0f);
    path.Update(*keyboard, params);
    benchmark::DoNotOptimize(path.num_points());
  }
}
BENCHMARK(BM_TouchPathUpdate)->Unit(benchmark::kMicrosecond);

void BM_ExpandChildren(benchmark::State& state) {
  std::vector<CodepointNode> children;
  const CodepointNode root = CodepointNode::Root(TheWorld().lexicon.get());
  for (auto _ : state) {
    children.clear();
    ExpandChildren(root, &children);
    benchmark::DoNotOptimize(children.data());
  }
}
BENCHMARK(BM_ExpandChildren);

// The gesture decoder manager over the engine data kit of all of wamerican's plain words (a
// single-trie lexicon, a Louds16 model with its word-id table) beside the bare session over the
// same two wrappers. Every timed decode makes its session: the manager's after a layout change.
struct KitWorld {
  KitWorld() : kit(gesture_testing::KitWords(1)) {
    kit.EnrollAll(&data);
    gesture_testing::StoreConfig(&settings, gesture_testing::KitConfig());
    manager.reset(new i18n_input::engine::gesture::GestureDecoderManager(
        &data, &settings, gesture_testing::kSettingId, "u"));
    layout = decoder_testing::QwertyLayout();
    manager->SetKeyboardLayout(26, layout);
    namespace hmm = i18n_input::engine::hmm;
    lexicon.reset(new i18n_input::engine::gesture::LexiconWrapper<hmm::DictionaryInterface>(
        hmm::RefPtr<hmm::DictionaryInterface>(data.GetDictionary("lexicon"))));
    model.reset(new i18n_input::engine::gesture::LanguageModelWrapper(
        hmm::RefPtr<hmm::LanguageModelReaderBase>(data.GetLanguageModel("lm")),
        hmm::RefPtr<hmm::WordIDTable>(data.GetWordIdTable("wit"))));
    decoder.reset(new Decoder(DecoderParams(), {lexicon.get()}, {model.get()}));
    std::vector<std::string> ten;
    for (const std::string& w : kit.words) {
      if (w.size() == 10) ten.push_back(w);
    }
    for (size_t i = 0; i < 20; ++i) {
      traces.push_back(decoder_testing::MakeTrace(layout, ten[i * 37 % ten.size()],
                                                  decoder_testing::TraceOptions()));
    }
  }
  gesture_testing::Kit kit;
  i18n_input::engine::hmm::DataManager data;
  i18n_input::engine::hmm::SettingManager settings;
  std::unique_ptr<i18n_input::engine::gesture::GestureDecoderManager> manager;
  KeyboardLayout layout;
  std::unique_ptr<LexiconInterface> lexicon;
  std::unique_ptr<LanguageModelInterface> model;
  std::unique_ptr<Decoder> decoder;
  std::vector<TouchData> traces;
};

KitWorld& TheKitWorld() {
  static KitWorld* const world = new KitWorld();
  return *world;
}

void BM_ManagerDecode10(benchmark::State& state) {
  KitWorld& world = TheKitWorld();
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.manager->SetKeyboardLayout(26, world.layout);
    std::vector<i18n_input::engine::gesture::SourceTokenSequence> records;
    state.ResumeTiming();
    world.manager->Decode(world.traces[i++ % world.traces.size()], &records);
    benchmark::DoNotOptimize(records.data());
  }
}
BENCHMARK(BM_ManagerDecode10)->Unit(benchmark::kMillisecond);

void BM_BareSessionDecode10(benchmark::State& state) {
  KitWorld& world = TheKitWorld();
  size_t i = 0;
  for (auto _ : state) {
    std::unique_ptr<DecoderSessionInterface> session(world.decoder->CreateSession(world.layout));
    std::vector<DecoderResult> results;
    session->SetInput(world.traces[i++ % world.traces.size()], "", "");
    session->Decode(&results, nullptr);
    benchmark::DoNotOptimize(results.data());
  }
}
BENCHMARK(BM_BareSessionDecode10)->Unit(benchmark::kMillisecond);

void ReportAccuracy() {
  World& world = TheWorld();
  std::vector<std::string> lower;
  for (const std::string& w : world.words) {
    bool plain = w.size() >= 2;
    for (char c : w) plain = plain && c >= 'a' && c <= 'z';
    if (plain) lower.push_back(w);
  }
  std::mt19937 random(11);
  std::shuffle(lower.begin(), lower.end(), random);
  auto session = NewSession();
  int top1 = 0, top3 = 0, top1_folded = 0, changed = 0, prefix_decodes = 0;
  // The lexicon also holds capitalised and possessive forms, which a gesture cannot tell apart.
  const auto fold = [](const std::string& word) {
    std::string folded;
    for (char c : word) {
      if (c != '\'') folded.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return folded;
  };
  const int count = 500;
  for (int i = 0; i < count; ++i) {
    decoder_testing::TraceOptions options;
    options.noise = 0.3f;
    options.seed = i + 1;
    const TouchData trace = decoder_testing::MakeTrace(world.layout, lower[i], options);
    std::vector<DecoderResult> results;
    session->SetInput(trace, "", "");
    session->Decode(&results, nullptr);
    top1_folded += !results.empty() && fold(results[0].word) == lower[i];
    for (size_t r = 0; r < results.size() && r < 3; ++r) {
      if (results[r].word == lower[i]) {
        top1 += r == 0;
        ++top3;
      }
    }
    if (i < 50) {
      std::string top;
      for (const TouchData& prefix : decoder_testing::GrowingPrefixes(trace)) {
        std::vector<DecoderResult> partial;
        session->SetInput(prefix, "", "");
        session->Decode(&partial, nullptr);
        const std::string now = partial.empty() ? "" : partial[0].word;
        changed += !top.empty() && now != top;
        ++prefix_decodes;
        top = now;
      }
    }
  }
  std::printf(
      "accuracy over %d words (noise 0.3 key widths): top-1 %.1f%%, top-3 %.1f%%, "
      "top-1 up to case and apostrophes %.1f%%\n",
      count, 100.0 * top1 / count, 100.0 * top3 / count, 100.0 * top1_folded / count);
  std::printf("growing prefixes: top word changed in %d of %d decodes\n", changed, prefix_decodes);
}

}  // namespace

int main(int argc, char** argv) {
  ReportAccuracy();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
