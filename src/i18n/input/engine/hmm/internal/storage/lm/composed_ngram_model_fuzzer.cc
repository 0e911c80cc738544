// Loads arbitrary bytes as a composed n-gram model, which reads every other reader kind from its
// regions, and scores and looks up next words on what loads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/lm/array_bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/class_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/composed_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_reader.h"
#include "i18n/input/engine/storage/storage_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace i18n_input::engine;
  const MemoryChunk chunk =
      storage_testing::ChunkFromString(std::string(reinterpret_cast<const char*>(data), size));
  hmm::ComposedNGramModelReader reader;
  if (reader.LoadFromChunk(chunk) == 0) return 0;
  int words[4];
  for (int i = 0; i < 4; ++i) {
    words[i] = i < static_cast<int>(size) ? static_cast<int>(data[i]) * 7 - 3 : i;
  }
  volatile float sink = 0;
  int found = 0;
  for (int n = 1; n <= 4; ++n) sink = sink + reader.NGramCost(words, n, nullptr, &found);
  std::vector<int> next;
  std::vector<float> costs;
  std::vector<int> orders;
  int count = 0;
  reader.LookupNGramNextWordsContinuedBackoff(words, 2, 3, &count, &next, &costs, &orders);
  reader.GetWord(words[0]);
  reader.GetWordId("a");
  return 0;
}
