#include "i18n/input/engine/storage/memory_chunk.h"

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/input/engine/storage/mmap.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace {

using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

// A read-only wrapper that records its destruction, to see when a chunk lets go of a mapping.
class TrackedMap : public PointerWrapperMMap {
 public:
  TrackedMap(const void* data, uint32_t size, bool* deleted)
      : PointerWrapperMMap(data, size), deleted_(deleted) {
    *deleted_ = false;
  }
  ~TrackedMap() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

// A writable mapping over a caller's buffer.
class WritableMap : public MMapBase {
 public:
  WritableMap(char* data, uint32_t size) {
    mode_ = kReadWrite;
    data_ = data;
    size_ = size;
  }
};

TEST(MemoryChunkTest, EmptyChunksAndChunksOverNothing) {
  MemoryChunk empty;
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.rep(), nullptr);
  EXPECT_EQ(empty.mutable_data(), nullptr);

  // A null map still gives a Rep, without data.
  MemoryChunk over_null(static_cast<MMap*>(nullptr));
  ASSERT_NE(over_null.rep(), nullptr);
  EXPECT_EQ(over_null.data(), nullptr);
  EXPECT_EQ(over_null.size(), 0u);

  // A map of no bytes is deleted at once.
  char byte = 'x';
  bool deleted = false;
  MemoryChunk over_empty(new TrackedMap(&byte, 0, &deleted));
  EXPECT_TRUE(deleted);
  EXPECT_EQ(over_empty.size(), 0u);
  MemoryChunk over_null_data(new TrackedMap(nullptr, 5, &deleted));
  EXPECT_TRUE(deleted);
  EXPECT_EQ(over_null_data.data(), nullptr);
}

TEST(MemoryChunkTest, CopiesShareOneRep) {
  MemoryChunk a = ChunkFromString("hello");
  MemoryChunk b = a;
  MemoryChunk c;
  c = b;
  EXPECT_EQ(a.rep(), c.rep());
  EXPECT_EQ(a.data(), c.data());
  EXPECT_EQ(a.rep()->ref_count(), 3);
  MemoryChunk& same = c;
  c = same;  // Self-assignment changes nothing.
  EXPECT_EQ(a.rep()->ref_count(), 3);
  b.Reset();
  EXPECT_EQ(b.rep(), nullptr);
  EXPECT_EQ(a.rep()->ref_count(), 2);
}

TEST(MemoryChunkTest, MovesHandOverTheRepWithoutCounting) {
  MemoryChunk a = ChunkFromString("abc");
  const MemoryChunk::Rep* rep = a.rep();
  MemoryChunk b(std::move(a));
  // A moved-from chunk is empty.
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is checked
  EXPECT_EQ(a.rep(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.rep(), rep);
  EXPECT_EQ(rep->ref_count(), 1);
  MemoryChunk c = ChunkFromString("other");
  c = std::move(b);
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is checked
  EXPECT_EQ(b.rep(), nullptr);
  EXPECT_EQ(c.rep(), rep);
  EXPECT_EQ(rep->ref_count(), 1);
  EXPECT_EQ(ChunkToString(c), "abc");
  MemoryChunk& self = c;
  c = std::move(self);
  EXPECT_EQ(c.rep(), rep);
  EXPECT_EQ(ChunkToString(c), "abc");
}

TEST(MemoryChunkTest, SubChunkRanges) {
  const MemoryChunk chunk = ChunkFromString("0123456789");
  struct Case {
    uint32_t offset;
    uint32_t length;
    const char* expected;  // Null: empty result.
  } cases[] = {
      {0, 0, nullptr},
      {0, 10, "0123456789"},
      {6, 4, "6789"},
      {7, 4, nullptr},
      {10, 0, nullptr},
      {10, 1, nullptr},
      {UINT32_MAX - 1, 4, nullptr},
      {4, UINT32_MAX, nullptr},
      {UINT32_MAX, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
    const MemoryChunk sub = chunk.SubChunk(c.offset, c.length);
    MemoryChunk out = ChunkFromString("previous");
    const bool got = chunk.GetSubChunk(c.offset, c.length, &out);
    if (c.expected == nullptr) {
      EXPECT_EQ(sub.rep(), nullptr);
      EXPECT_FALSE(got);
      EXPECT_EQ(ChunkToString(out), "previous");
    } else {
      EXPECT_EQ(ChunkToString(sub), c.expected);
      EXPECT_EQ(sub.data(), chunk.data() + c.offset);  // A view, not a copy.
      EXPECT_TRUE(got);
      EXPECT_EQ(ChunkToString(out), c.expected);
      EXPECT_EQ(out.data(), chunk.data() + c.offset);
    }
  }
  EXPECT_EQ(MemoryChunk().SubChunk(0, 0).rep(), nullptr);
  EXPECT_FALSE(chunk.GetSubChunk(0, 1, nullptr));
  MemoryChunk out;
  EXPECT_FALSE(MemoryChunk().GetSubChunk(0, 0, &out));
}

TEST(MemoryChunkTest, SubChunkOutlivesItsSource) {
  MemoryChunk sub;
  {
    MemoryChunk chunk = ChunkFromString("abcdef");
    sub = chunk.SubChunk(2, 3);
    EXPECT_EQ(chunk.rep()->ref_count(), 2);
    // Both ways of making a view give it the capacity of its window.
    EXPECT_EQ(sub.rep()->capacity(), 3u);
  }
  EXPECT_EQ(ChunkToString(sub), "cde");
  // A view of a view keeps the whole chain alive.
  MemoryChunk inner = sub.SubChunk(1, 1);
  sub.Reset();
  EXPECT_EQ(ChunkToString(inner), "d");
}

TEST(MemoryChunkTest, GetSubChunkReusesAnUnsharedRep) {
  const MemoryChunk source = ChunkFromString("abcdefgh");
  MemoryChunk out = ChunkFromString("own heap buffer");
  const MemoryChunk::Rep* reused = out.rep();
  ASSERT_TRUE(source.GetSubChunk(1, 3, &out));
  EXPECT_EQ(out.rep(), reused);
  EXPECT_EQ(out.rep()->parent(), source.rep());
  EXPECT_EQ(out.rep()->capacity(), 3u);
  EXPECT_EQ(source.rep()->ref_count(), 2);
  // Moving the window within the same parent takes no further reference.
  ASSERT_TRUE(source.GetSubChunk(4, 4, &out));
  EXPECT_EQ(out.rep(), reused);
  EXPECT_EQ(ChunkToString(out), "efgh");
  EXPECT_EQ(source.rep()->ref_count(), 2);
  // Switching to another parent releases the first one.
  const MemoryChunk other = ChunkFromString("xyz");
  ASSERT_TRUE(other.GetSubChunk(0, 2, &out));
  EXPECT_EQ(out.rep(), reused);
  EXPECT_EQ(ChunkToString(out), "xy");
  EXPECT_EQ(source.rep()->ref_count(), 1);
  EXPECT_EQ(other.rep()->ref_count(), 2);

  // A shared out Rep is not reused; the other holder keeps its bytes.
  MemoryChunk shared = ChunkFromString("shared");
  MemoryChunk holder = shared;
  ASSERT_TRUE(source.GetSubChunk(0, 1, &shared));
  EXPECT_NE(shared.rep(), holder.rep());
  EXPECT_EQ(ChunkToString(holder), "shared");
  EXPECT_EQ(ChunkToString(shared), "a");
}

TEST(MemoryChunkTest, GetSubChunkIntoItself) {
  MemoryChunk chunk = ChunkFromString("abcdefgh");
  ASSERT_TRUE(chunk.GetSubChunk(2, 4, &chunk));
  EXPECT_EQ(ChunkToString(chunk), "cdef");
  ASSERT_TRUE(chunk.GetSubChunk(1, 2, &chunk));
  EXPECT_EQ(ChunkToString(chunk), "de");

  // Re-pointing an unshared view at a sibling view of the same parent.
  MemoryChunk base = ChunkFromString("0123456789");
  MemoryChunk view = base.SubChunk(2, 6);  // "234567"
  MemoryChunk out = base.SubChunk(0, 1);
  base.Reset();
  ASSERT_TRUE(view.GetSubChunk(1, 4, &out));
  EXPECT_EQ(out.rep()->parent(), view.rep());
  view.Reset();
  EXPECT_EQ(ChunkToString(out), "3456");
}

TEST(MemoryChunkTest, WritesNeverReachSharedBytes) {
  MemoryChunk source = ChunkFromString("abcdef");
  const char* source_bytes = source.data();

  MemoryChunk copy = source;
  char* written = copy.mutable_data();
  ASSERT_NE(written, nullptr);
  EXPECT_NE(written, source_bytes);
  written[0] = 'X';
  EXPECT_EQ(ChunkToString(source), "abcdef");
  EXPECT_EQ(ChunkToString(copy), "Xbcdef");
  EXPECT_EQ(source.rep()->ref_count(), 1);

  // A sub-chunk detaches into its own heap buffer and lets go of its parent.
  MemoryChunk view = source.SubChunk(2, 3);
  EXPECT_EQ(source.rep()->ref_count(), 2);
  view.mutable_data()[0] = 'Y';
  EXPECT_EQ(ChunkToString(view), "Yde");
  EXPECT_EQ(ChunkToString(source), "abcdef");
  EXPECT_EQ(view.rep()->parent(), nullptr);
  EXPECT_EQ(view.rep()->capacity(), 3u);
  EXPECT_EQ(source.rep()->ref_count(), 1);

  // An unshared heap chunk is written in place.
  EXPECT_EQ(source.mutable_data(), source_bytes);

  // ZeroFill and Resize through a shared Rep work on a copy as well.
  MemoryChunk zeroed = source;
  ASSERT_TRUE(zeroed.ZeroFill());
  EXPECT_EQ(ChunkToString(zeroed), std::string(6, '\0'));
  MemoryChunk resized = source;
  ASSERT_TRUE(resized.Resize(8));
  EXPECT_EQ(ChunkToString(resized), std::string("abcdef\0\0", 8));
  EXPECT_EQ(ChunkToString(source), "abcdef");
}

TEST(MemoryChunkTest, ReadOnlyMappingIsCopiedOnFirstWrite) {
  const char bytes[] = "mapped";
  bool deleted = false;
  MemoryChunk chunk(new TrackedMap(bytes, 6, &deleted));
  EXPECT_EQ(chunk.data(), bytes);
  char* written = chunk.mutable_data();
  ASSERT_NE(written, nullptr);
  EXPECT_NE(written, bytes);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(chunk.rep()->map(), nullptr);
  written[0] = 'M';
  EXPECT_EQ(ChunkToString(chunk), "Mapped");
  EXPECT_STREQ(bytes, "mapped");
}

TEST(MemoryChunkTest, WritableMappingIsWrittenInPlace) {
  char bytes[] = "mapped";
  MemoryChunk chunk(new WritableMap(bytes, 6));
  ASSERT_EQ(chunk.mutable_data(), bytes);
  chunk.mutable_data()[0] = 'M';
  EXPECT_STREQ(bytes, "Mapped");
  // Resizing moves the bytes off the mapping.
  ASSERT_TRUE(chunk.Resize(3));
  EXPECT_EQ(chunk.rep()->map(), nullptr);
  chunk.mutable_data()[1] = 'A';
  EXPECT_EQ(ChunkToString(chunk), "MAp");
  EXPECT_STREQ(bytes, "Mapped");
}

TEST(MemoryChunkTest, GrowToUsesPowerOfTwoCapacities) {
  MemoryChunk chunk;
  ASSERT_TRUE(chunk.GrowTo(5));
  EXPECT_EQ(chunk.rep()->capacity(), 8u);
  const char* first = chunk.data();
  chunk.mutable_data()[4] = 'e';
  ASSERT_TRUE(chunk.GrowTo(7));
  ASSERT_TRUE(chunk.GrowTo(8));
  EXPECT_EQ(chunk.data(), first);  // No reallocation within the capacity.
  EXPECT_EQ(chunk.size(), 8u);
  EXPECT_EQ(chunk.rep()->capacity(), 8u);
  EXPECT_EQ(ChunkToString(chunk), std::string("\0\0\0\0e\0\0\0", 8));
  ASSERT_TRUE(chunk.GrowTo(9));
  EXPECT_EQ(chunk.rep()->capacity(), 16u);
  EXPECT_EQ(chunk.size(), 9u);
  EXPECT_EQ(chunk.data()[4], 'e');

  // Shrinking within the capacity and growing back zero-fills the regrown bytes.
  chunk.mutable_data()[8] = 'i';
  ASSERT_TRUE(chunk.GrowTo(9));
  ASSERT_TRUE(chunk.GrowTo(5));
  ASSERT_TRUE(chunk.GrowTo(9));
  EXPECT_EQ(chunk.data()[8], '\0');
}

TEST(MemoryChunkTest, ResizeKeepsThePrefixWithExactCapacity) {
  MemoryChunk chunk = ChunkFromString("abcdef");
  ASSERT_TRUE(chunk.Resize(3));
  EXPECT_EQ(ChunkToString(chunk), "abc");
  EXPECT_EQ(chunk.rep()->capacity(), 3u);
  ASSERT_TRUE(chunk.Resize(5));
  EXPECT_EQ(ChunkToString(chunk), std::string("abc\0\0", 5));
  EXPECT_EQ(chunk.rep()->capacity(), 5u);
  const MemoryChunk::Rep* rep = chunk.rep();
  ASSERT_TRUE(chunk.Resize(0));
  EXPECT_EQ(chunk.rep(), rep);  // The Rep stays, empty.
  EXPECT_EQ(chunk.data(), nullptr);
  EXPECT_EQ(chunk.size(), 0u);
  EXPECT_EQ(chunk.rep()->capacity(), 0u);
  ASSERT_TRUE(chunk.Resize(2));
  EXPECT_EQ(ChunkToString(chunk), std::string(2, '\0'));

  // A view is resized into its own buffer.
  const MemoryChunk source = ChunkFromString("0123456789");
  MemoryChunk view = source.SubChunk(4, 3);
  ASSERT_TRUE(view.Resize(5));
  EXPECT_EQ(ChunkToString(view), std::string("456\0\0", 5));
  EXPECT_EQ(source.rep()->ref_count(), 1);
}

TEST(MemoryChunkTest, ReferenceCountsAreSafeAcrossThreads) {
  const MemoryChunk chunk = ChunkFromString("shared between threads");
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&chunk] {
      for (int i = 0; i < 20000; ++i) {
        MemoryChunk copy = chunk;
        MemoryChunk view = copy.SubChunk(i % 8, 4);
        copy.Reset();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(chunk.rep()->ref_count(), 1);
}

}  // namespace
}  // namespace engine
}  // namespace i18n_input
