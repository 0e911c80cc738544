// The bytes an object's Save writes, for tests that compare, reload or corrupt saved images.

#ifndef I18N_INPUT_ENGINE_STORAGE_SAVED_TESTING_H_
#define I18N_INPUT_ENGINE_STORAGE_SAVED_TESTING_H_

#include <string>

#include "gtest/gtest.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace storage_testing {

// What `object.Save(extra..., &persister)` writes to a heap chunk, or "" when Save fails.
template <typename T, typename... Extra>
std::string Saved(T& object, const Extra&... extra) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  return object.Save(extra..., &persister) ? ChunkToString(chunk) : std::string();
}

// The same bytes where the save must succeed: a failed Save fails the test (and what it wrote
// before failing is returned).
template <typename T, typename... Extra>
std::string ExpectSaved(T& object, const Extra&... extra) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  EXPECT_TRUE(object.Save(extra..., &persister));
  return ChunkToString(chunk);
}

}  // namespace storage_testing
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_SAVED_TESTING_H_
