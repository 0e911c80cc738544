// Loads arbitrary bytes as a word-id table in both header forms and looks up words and ids.

#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::WordIDTable;

// A refused load ends the run for this header form. After a load the results of the lookups are
// ignored, since only a crash or a sanitizer report counts.
void Exercise(const MemoryChunk& chunk, bool with_class_ids) {
  WordIDTable table(with_class_ids);
  if (table.Load(chunk) == 0) return;
  std::string word;
  // Starts below 0 to cover negative ids; each word found is looked up again by its text.
  for (int id = -2; id < 64; ++id) {
    if (table.GetWord(id, &word)) table.GetWordId(word.data(), static_cast<int>(word.size()));
  }
  // With 6 header words this loop does not run; with class ids it covers words 6 and 7.
  for (int i = 6; i < table.header_word_count(); ++i) table.GetWord(table.header_word(i), &word);
  const std::string texts[] = {"", "a", "!!!CLSTR_-0-0", "!!!CLSTR_-0-2147483647"};
  for (const std::string& text : texts) table.GetWordId(text.data(), static_cast<int>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemoryChunk chunk = i18n_input::engine::storage_testing::ChunkFromString(
      std::string(reinterpret_cast<const char*>(data), size));
  // The same bytes are read in both forms.
  Exercise(chunk, false);
  Exercise(chunk, true);
  return 0;
}
