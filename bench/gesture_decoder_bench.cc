// The gesture decoder with its default parameters over all of wamerican (an in-memory lexicon
// with prefix scores) and an add-one unigram/bigram model counted over wordnet's glosses:
// full decodes of 6-, 8- and 10-letter words, growing prefixes (the cost of one more point at
// points 10, 30 and 60), a word typed tap by tap beside its gesture, the touch path update and
// the lexicon expansion alone. Before the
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

#include "inputmethod/keyboard/decoder/internal/codepoint-node.h"
#include "inputmethod/keyboard/decoder/internal/decoder-session.h"
#include "inputmethod/keyboard/decoder/internal/decoder.h"
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"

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
    lexicon.reset(new testing::TestLexicon(scored, true, true));
    decoder.reset(new Decoder(DecoderParams(), {lexicon.get()}, {&model}));
    layout = testing::QwertyLayout();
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
  std::unique_ptr<testing::TestLexicon> lexicon;
  std::unique_ptr<Decoder> decoder;
  KeyboardLayout layout;
};

World& TheWorld() {
  static World* const world = new World();
  return *world;
}

std::unique_ptr<DecoderSessionInterface> NewSession() {
  return std::unique_ptr<DecoderSessionInterface>(
      TheWorld().decoder->CreateSession(TheWorld().layout));
}

void BM_FullDecode(benchmark::State& state) {
  const std::vector<std::string> words = TheWorld().WordsOfLength(state.range(0));
  std::vector<TouchData> traces;
  for (size_t i = 0; i < 20 && i < words.size(); ++i) {
    traces.push_back(testing::MakeTrace(TheWorld().layout, words[i * 37 % words.size()],
                                        testing::TraceOptions()));
  }
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = NewSession();
    state.ResumeTiming();
    std::vector<DecoderResult> results;
    session->SetInput(traces[i++ % traces.size()], "", "");
    session->Decode(&results, nullptr);
    benchmark::DoNotOptimize(results.data());
  }
}
BENCHMARK(BM_FullDecode)->Arg(6)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

// One more point of a growing gesture at point `range(0)`: SetInput of the prefix and Decode.
void BM_GrowingPrefixPoint(benchmark::State& state) {
  const int at = static_cast<int>(state.range(0));
  testing::TraceOptions options;
  options.step = 0.3f;
  const TouchData trace = testing::MakeTrace(TheWorld().layout, "mathematically", options);
  const std::vector<TouchData> prefixes = testing::GrowingPrefixes(trace);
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
BENCHMARK(BM_GrowingPrefixPoint)->Arg(10)->Arg(30)->Arg(60)->Iterations(60)->Unit(benchmark::kMicrosecond);

// Tap input: the k-th tap of "strawberry", each tap a SetInput and Decode of the taps so far.
const char kTapWord[] = "strawberry";

void BM_TapSequence(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const TouchData all = testing::MakeTaps(TheWorld().layout, kTapWord, 0.2f, 5);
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
      testing::MakeTrace(TheWorld().layout, kTapWord, testing::TraceOptions());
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
  const TouchData trace =
      testing::MakeTrace(TheWorld().layout, "mathematically", testing::TraceOptions());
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
    testing::TraceOptions options;
    options.noise = 0.3f;
    options.seed = i + 1;
    const TouchData trace = testing::MakeTrace(world.layout, lower[i], options);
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
      for (const TouchData& prefix : testing::GrowingPrefixes(trace)) {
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
  std::printf("accuracy over %d words (noise 0.3 key widths): top-1 %.1f%%, top-3 %.1f%%, "
              "top-1 up to case and apostrophes %.1f%%\n",
              count, 100.0 * top1 / count, 100.0 * top3 / count, 100.0 * top1_folded / count);
  std::printf("growing prefixes: top word changed in %d of %d decodes\n", changed,
              prefix_decodes);
}

}  // namespace

int main(int argc, char** argv) {
  ReportAccuracy();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
