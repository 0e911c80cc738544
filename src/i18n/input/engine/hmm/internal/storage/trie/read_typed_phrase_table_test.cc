/*
 * Runs ReadTypedPhraseTable over one small hand-built table placed 5 bytes into a chunk, varying
 * the type name, alignment, offset and trailing bytes. Each case states the offset expected
 * afterwards, or 0 when the read must be refused. The loop also checks that nothing is logged, and
 * for loaded tables that a phrase points into the chunk itself.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/read_typed_phrase_table.h"

#include <cstring>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_testing.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/phrase_table.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using da_trie_testing::ChunkOf;

// Gives the four bytes in the machine's own byte order.
std::string Word(uint32_t word) { return std::string(reinterpret_cast<const char*>(&word), 4); }

TEST(ReadTypedPhraseTableTest, LoadsAtTheOffsetAndAdvancesByThePaddedSize) {
  // 5 bytes before the table, whose own form (two 3-byte records, padded) takes 16 bytes.
  const std::string table = Word(2) + Word(3) + "abcdef" + std::string(2, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    std::string type_name;
    uint32_t alignment;
    uint32_t offset;
    uint32_t end;  // 0: refused
  };
  const std::string prefix(5, 'x');
  // The table takes 16 bytes, so from offset 5 it ends at 21. With alignment 32 the end is 5 + 32
  // = 37, which needs 16 bytes after the table; 15 leave the chunk at 36 bytes and the read is
  // refused.
  const Case cases[] = {
      {"alignment 8", prefix + table, "FixedPhraseTable", 8, 5, 21},
      {"alignment 1", prefix + table + "tail", "FixedPhraseTable", 1, 5, 21},
      {"rounded up to 32", prefix + table + std::string(16, '\0'), "FixedPhraseTable", 32, 5, 37},
      {"rounding passes the end", prefix + table + std::string(15, '\0'), "FixedPhraseTable", 32, 5,
       0},
      {"unknown type", prefix + table, "FixedPhraseTabl", 8, 5, 0},
      {"offset past the end", prefix + table, "FixedPhraseTable", 8, 22, 0},
      {"offset at the end", prefix + table, "FixedPhraseTable", 8, 21, 0},
      {"records cut short", prefix + table.substr(0, 12), "FixedPhraseTable", 1, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MemoryChunk chunk = ChunkOf(c.bytes);
    uint32_t offset = c.offset;
    hmm_testing::ScopedLogCapture log;
    std::unique_ptr<PhraseTableInterface> loaded(
        ReadTypedPhraseTable(chunk, c.type_name, c.alignment, &offset));
    EXPECT_TRUE(log.entries().empty());
    if (c.end == 0) {
      EXPECT_EQ(nullptr, loaded);
      // A refused read must leave the caller's offset where it was.
      EXPECT_EQ(c.offset, offset);
      continue;
    }
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(c.end, offset);
    EXPECT_EQ(2u, loaded->GetPhraseCount());
    const char* data = nullptr;
    uint32_t length = 0;
    // Id 3 is the second record's byte position among the records, not its index: the table holds
    // just 2 phrases.
    ASSERT_TRUE(loaded->GetPhrase(3, &data, &length));
    EXPECT_EQ("def", std::string(data, length));
    // The table views the chunk's bytes instead of copying them.
    EXPECT_EQ(chunk.data() + 5 + 8 + 3, data);
  }
  EXPECT_EQ(nullptr, ReadTypedPhraseTable(ChunkOf(table), "FixedPhraseTable", 8, nullptr));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
