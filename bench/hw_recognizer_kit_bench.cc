// A trained handwriting kit on its dev set, beside zinnia (0.06, the tegaki-zinnia Simplified
// Chinese model) on the same inks in the same run:
//
//   KitRoad    the recognizer built from the kit's bundle and character language model by
//              descriptor (the road of initJNIFromFileInputStream), one whole-ink request per
//              ink (segmentation, edge recognition, labelling, decoding), as the demo drives it.
//   Zinnia     zinnia::Recognizer::classify of the single-character inks' points, 10 best.
//
// An iteration reads every single-character ink once (KitRoad also the words); the counters
// give top-1 and top-5 shares, inks without a result and milliseconds per character. The kit
// is the directory HMM_HW_KIT_DIR names (default build/demo-data/hw_kit, which scripts/demo
// trains): recognizer.bundle, char.lm and dev.inks (tools/hw_kit/make_dev_set.py).
// Compare within one run: --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zinnia.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/proto/service.pb.h"
#include "research/handwriting/segmentation/overlapping.h"
#include "tools/hw_kit/ink_text.h"

namespace {

using namespace research_handwriting;

// Zinnia's writing area: each character is scaled into this square.
constexpr int kArea = 300;

std::string KitDir() {
  const char* dir = std::getenv("HMM_HW_KIT_DIR");
  return dir != nullptr ? dir : HMM_DEFAULT_HW_KIT_DIR;
}

struct DevInk {
  std::string label;
  Ink ink;
  size_t chars;
};

size_t CodePoints(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xc0) != 0x80;
  return n;
}

const std::vector<DevInk>& DevSet() {
  static std::vector<DevInk>* inks = [] {
    auto* out = new std::vector<DevInk>;
    std::ifstream in(KitDir() + "/dev.inks");
    DevInk ink;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || !hw_kit::ParseInkLine(line, &ink.label, &ink.ink)) continue;
      ink.chars = CodePoints(ink.label);
      out->push_back(ink);
    }
    return out;
  }();
  return *inks;
}

OverlappingRecognizer* KitRecognizer() {
  static OverlappingRecognizer* recognizer = [] {
    const std::string dir = KitDir();
    const int bundle = open((dir + "/recognizer.bundle").c_str(), O_RDONLY | O_CLOEXEC);
    const int lm = open((dir + "/char.lm").c_str(), O_RDONLY | O_CLOEXEC);
    struct stat bundle_stat, lm_stat;
    if (bundle < 0 || lm < 0 || fstat(bundle, &bundle_stat) != 0 || fstat(lm, &lm_stat) != 0) {
      return static_cast<OverlappingRecognizer*>(nullptr);
    }
    RecognizerSpec spec;
    OverlappingRecognizer* built = GetOverlappingRecognizerFromFileDescriptors(
        bundle, 0, bundle_stat.st_size, lm, 0, lm_stat.st_size, -1, 0, 0, "", &spec);
    close(bundle);
    close(lm);
    return built;
  }();
  return recognizer;
}

struct Tally {
  double inks = 0, top1 = 0, top5 = 0, empty = 0, chars = 0, ms = 0;
  void Report(benchmark::State& state, const char* prefix) const {
    if (inks == 0) return;
    state.counters[std::string(prefix) + "top1"] = top1 / inks;
    state.counters[std::string(prefix) + "top5"] = top5 / inks;
    state.counters[std::string(prefix) + "empty"] = empty;
    state.counters[std::string(prefix) + "ms_per_char"] = ms / chars;
  }
};

void Count(const std::string& label, const std::vector<std::string>& results, Tally* tally) {
  tally->inks += 1;
  tally->empty += results.empty();
  for (size_t i = 0; i < results.size() && i < 5; ++i) {
    if (results[i] != label) continue;
    tally->top5 += 1;
    tally->top1 += i == 0;
  }
}

void BM_KitRoad(benchmark::State& state) {
  OverlappingRecognizer* recognizer = KitRecognizer();
  if (recognizer == nullptr) return state.SkipWithError("no trained kit: scripts/demo trains it");
  const std::vector<DevInk>& inks = DevSet();
  if (inks.empty()) return state.SkipWithError("no dev inks");
  Tally chars, words;
  for (auto _ : state) {
    chars = words = Tally();
    for (const DevInk& dev : inks) {
      {
        ScopedMutexLock lock(recognizer->edge_cache_mutex());
        recognizer->edge_cache()->Clear();
      }
      RecognitionRequest request;
      *request.mutable_ink() = dev.ink;
      request.mutable_ink()->set_language("zh");
      request.set_enable_external_segmentation(true);
      RecognitionResponse response;
      const auto start = std::chrono::steady_clock::now();
      recognizer->RecognizeImpl(request, &response);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      std::vector<std::string> results;
      for (const RecognitionResult& r : response.result()) results.push_back(r.label());
      Tally* tally = dev.chars == 1 ? &chars : &words;
      Count(dev.label, results, tally);
      tally->chars += static_cast<double>(dev.chars);
      tally->ms += ms;
    }
  }
  chars.Report(state, "char_");
  words.Report(state, "word_");
}
BENCHMARK(BM_KitRoad)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Zinnia(benchmark::State& state) {
  std::unique_ptr<zinnia::Recognizer> recognizer(zinnia::Recognizer::create());
  if (!recognizer->open(HMM_ZINNIA_MODEL)) return state.SkipWithError(recognizer->what());
  const std::vector<DevInk>& inks = DevSet();
  if (inks.empty()) return state.SkipWithError("no dev inks");
  Tally chars;
  std::unique_ptr<zinnia::Character> character(zinnia::Character::create());
  for (auto _ : state) {
    chars = Tally();
    for (const DevInk& dev : inks) {
      if (dev.chars != 1) continue;
      // Zinnia scales by the writing area: the character's own square box, as a pad the
      // size of one character gives it.
      const auto start = std::chrono::steady_clock::now();
      float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
      for (const Stroke& stroke : dev.ink.strokes()) {
        for (int i = 0; i < stroke.x_size(); ++i) {
          left = std::min(left, stroke.x(i));
          right = std::max(right, stroke.x(i));
          top = std::min(top, stroke.y(i));
          bottom = std::max(bottom, stroke.y(i));
        }
      }
      const float side = std::max(1.0f, std::max(right - left, bottom - top));
      const float x0 = left - (side - (right - left)) / 2, y0 = top - (side - (bottom - top)) / 2;
      character->clear();
      character->set_width(kArea);
      character->set_height(kArea);
      for (int s = 0; s < dev.ink.strokes_size(); ++s) {
        const Stroke& stroke = dev.ink.strokes(s);
        for (int i = 0; i < stroke.x_size(); ++i) {
          character->add(static_cast<size_t>(s),
                         static_cast<int>(std::lround((stroke.x(i) - x0) * kArea / side)),
                         static_cast<int>(std::lround((stroke.y(i) - y0) * kArea / side)));
        }
      }
      std::unique_ptr<zinnia::Result> result(recognizer->classify(*character, 10));
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      std::vector<std::string> results;
      for (size_t i = 0; result != nullptr && i < result->size(); ++i) {
        results.push_back(result->value(i));
      }
      Count(dev.label, results, &chars);
      chars.chars += 1;
      chars.ms += ms;
    }
  }
  chars.Report(state, "char_");
}
BENCHMARK(BM_Zinnia)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
