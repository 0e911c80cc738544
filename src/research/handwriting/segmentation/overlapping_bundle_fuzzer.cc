// Builds an overlapping recognizer from the bytes as a bundle range (no language model or word
// list) and, when one builds, recognizes a short word with it.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "research/handwriting/segmentation/overlapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace research_handwriting;
  const int fd = memfd_create("bundle", 0);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  RecognizerSpec spec;
  std::unique_ptr<OverlappingRecognizer> recognizer(GetOverlappingRecognizerFromFileDescriptors(
      fd, 0, static_cast<int64_t>(size), -1, 0, 0, -1, 0, 0, "", &spec));
  close(fd);
  if (recognizer == nullptr) return 0;
  RecognitionRequest request;
  for (int s = 0; s < 3; ++s) {
    Stroke* stroke = request.mutable_ink()->add_strokes();
    for (int j = 0; j < 8; ++j) {
      stroke->add_x(static_cast<float>(30 * s + 3 * j));
      stroke->add_y(static_cast<float>((j * j + s) % 17));
      stroke->add_t(static_cast<float>(100 * s + 10 * j));
    }
  }
  RecognitionResponse response;
  recognizer->RecognizeImpl(request, &response);
  return 0;
}
