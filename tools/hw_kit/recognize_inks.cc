// Reads inks through a trained kit as a keyboard would: the recognizer built from descriptor
// ranges of the bundle and character language model files (the road of the recognizer
// natives' initJNIFromFileInputStream), then one whole-ink request per ink.
//
//   hw_recognize_inks BUNDLE CHAR_LM INKS [RESULTS]
//
// Prints per ink a line "LABEL<TAB>R1 R2 ... R10" (the first ten results, "-" for none), then
// a summary line "inks N top1 A top5 B empty E ms_per_char M top10 C" where A, B and C count
// the inks whose label is the first result or among the first five or ten, and M is the mean
// wall-clock milliseconds of a request divided by the label's characters. Exits 1 when the
// recognizer cannot be built.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/proto/service.pb.h"
#include "research/handwriting/segmentation/overlapping.h"
#include "tools/hw_kit/ink_text.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "hw_recognize_inks: %s\n", message.c_str());
  return 1;
}

int64_t FileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

size_t CodePoints(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xc0) != 0x80;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    return Fail("usage: hw_recognize_inks BUNDLE CHAR_LM INKS [RESULTS]");
  }
  const int bundle_fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  const int lm_fd = open(argv[2], O_RDONLY | O_CLOEXEC);
  if (bundle_fd < 0 || lm_fd < 0) return Fail("cannot open the bundle or the language model");
  research_handwriting::RecognizerSpec spec;
  std::unique_ptr<research_handwriting::OverlappingRecognizer> recognizer(
      research_handwriting::GetOverlappingRecognizerFromFileDescriptors(
          bundle_fd, 0, FileSize(bundle_fd), lm_fd, 0, FileSize(lm_fd), -1, 0, 0, "", &spec));
  if (recognizer == nullptr) return Fail("the recognizer was not built");
  std::ifstream inks(argv[3]);
  if (!inks) return Fail(std::string("cannot read ") + argv[3]);
  FILE* results = argc == 5 ? std::fopen(argv[4], "w") : stdout;
  if (results == nullptr) return Fail(std::string("cannot write ") + argv[4]);
  int count = 0, top1 = 0, top5 = 0, top10 = 0, empty = 0;
  double ms_per_char = 0;
  std::string label;
  for (std::string line; std::getline(inks, line);) {
    if (line.empty()) continue;
    research_handwriting::RecognitionRequest request;
    if (!hw_kit::ParseInkLine(line, &label, request.mutable_ink())) {
      return Fail("ink " + std::to_string(count + 1) + " does not parse");
    }
    request.mutable_ink()->set_language("zh");
    request.set_enable_external_segmentation(true);
    research_handwriting::RecognitionResponse response;
    const auto start = std::chrono::steady_clock::now();
    recognizer->RecognizeImpl(request, &response);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ms_per_char += ms / static_cast<double>(std::max<size_t>(1, CodePoints(label)));
    ++count;
    empty += response.result_size() == 0;
    std::string shown;
    for (int i = 0; i < 10; ++i) {
      const std::string r = i < response.result_size() ? response.result(i).label() : "-";
      shown += (i ? " " : "") + r;
      if (i < response.result_size() && r == label) {
        top10 += 1;
        top5 += i < 5;
        top1 += i == 0;
      }
    }
    std::fprintf(results, "%s\t%s\n", label.c_str(), shown.c_str());
  }
  if (results != stdout) std::fclose(results);
  std::printf("inks %d top1 %d top5 %d empty %d ms_per_char %.3f top10 %d\n", count, top1, top5,
              empty, count ? ms_per_char / count : 0.0, top10);
  close(bundle_fd);
  close(lm_fd);
  return 0;
}
