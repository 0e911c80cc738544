// Loads arbitrary bytes as each of the three LOUDS n-gram models and, when one loads, scores
// word chains drawn from the input's first bytes with every scoring entry.

#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_reader.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace {

using namespace i18n_input::engine;
using namespace i18n_input::engine::hmm;

template <class Reader>
void Exercise(const MemoryChunk& chunk, const uint8_t* data, size_t size) {
  Reader reader;
  if (reader.LoadFromChunk(chunk) == 0) return;
  const int vocabulary = reader.GetVocabularySize();
  int words[16];
  const int n = static_cast<int>(size < 16 ? size : 16);
  // The remainder is at most vocabulary + 2, so ids run from -1 to vocabulary + 1: with 5 words, 0
  // to 4 are inside the vocabulary and -1, 5 and 6 outside.
  for (int i = 0; i < n; ++i) words[i] = static_cast<int>(data[i] % (vocabulary + 3)) - 1;
  uint64_t history = reader.GetSentenceStartHistory();
  // Writing each score to a volatile keeps the compiler from dropping the calls.
  volatile float sink = 0;
  // The same variable is the old and the new history, so each step continues from the one before.
  for (int i = 0; i < n; ++i)
    sink = sink + reader.HistoryWordCost(&history, words[i], &history, nullptr);
  for (int i = 1; i <= n; ++i) sink = sink + reader.NGramCost(words, i, nullptr, nullptr);
  sink = sink + reader.SentenceCost(words, n, true, true);
  // A load that returned nonzero consumed input, so n is at least 1 and words[0] is set.
  reader.GetWord(words[0]);
  reader.GetWordId("a");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemoryChunk chunk = i18n_input::engine::storage_testing::ChunkFromString(
      std::string(reinterpret_cast<const char*>(data), size));
  Exercise<Louds8NgramModelReader>(chunk, data, size);
  Exercise<Louds16NgramModelReader>(chunk, data, size);
  Exercise<CompactLoudsNgramModelReader>(chunk, data, size);
  return 0;
}
