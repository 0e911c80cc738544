/*
 * Checks the chunk readers and writers against byte strings built by hand. Small builders spell
 * out the little-endian fields without using the writers, so an encoding mistake cannot cancel
 * itself out between a write and a read. Writers run either into a memory chunk whose bytes are
 * compared, or into a persister that counts calls and can fail at a chosen one. Readers are
 * wrapped in one common signature, so a single loop can try them on every truncated length. The
 * other tests cover limits, shared memory, varints and file mapping.
 */
#include "i18n/input/engine/storage/chunk_io.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace {

using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;
using storage_testing::ScopedTempDir;
using storage_testing::WriteFile;

// Takes ints so that values from 0x80 up can be listed without a cast at each call; the cast keeps
// the low 8 bits. Zero bytes are kept, since nothing here stops at a terminator.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Builds the bytes by shifting, so the result does not depend on the host's byte order: 16 becomes
// 10 00 00 00 in hex.
std::string U32(uint32_t v) {
  return Bytes({static_cast<int>(v & 0xff), static_cast<int>((v >> 8) & 0xff),
                static_cast<int>((v >> 16) & 0xff), static_cast<int>(v >> 24)});
}

// The low word comes first, and the first cast drops the high one: 2^32 + 3 gives the words 3 and
// 1.
std::string U64(uint64_t v) {
  return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32));
}

// Records every write, including empty ones; fails the write numbered `fail_at` (0-based) and
// every write after it.
class RecordingPersister : public StoragePersisterInterface {
 public:
  // The default of -1 turns failures off, because the check in Write needs a value of 0 or more.
  explicit RecordingPersister(int fail_at = -1) : fail_at_(fail_at) {}
  bool Write(const void* data, uint32_t length) override {
    // Counted before the failure check, so a refused write counts too. With fail_at 0 the first
    // call makes calls_ 1, which is above 0, and is refused.
    ++calls_;
    if (fail_at_ >= 0 && calls_ > fail_at_) return false;
    lengths_.push_back(length);
    bytes_.append(static_cast<const char*>(data), length);
    return true;
  }
  bool Flush() override { return true; }
  bool Close() override { return true; }

  int calls() const { return calls_; }
  const std::string& bytes() const { return bytes_; }
  const std::vector<uint32_t>& lengths() const { return lengths_; }

 private:
  int fail_at_;
  int calls_ = 0;
  std::string bytes_;
  std::vector<uint32_t> lengths_;
};

// A remainder of 1 at alignment 8 needs 7 zeros, as for 17 or 2^32 + 1. Alignments 0 and 1 must
// give 0 without a division.
TEST(ChunkIoTest, Padding) {
  struct Case {
    uint64_t n;
    uint32_t alignment;
    uint32_t padding;
  } cases[] = {{8, 8, 0}, {1, 8, 7},  {4, 8, 4},
               {0, 8, 0}, {17, 8, 7}, {5, 4, 3},
               {5, 1, 0}, {5, 0, 0},  {(1ull << 32) + 1, 8, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(PaddingSize(c.n, c.alignment), c.padding) << c.n << " " << c.alignment;
  }
}

// The writers' bytes, against hand-written expectations.
TEST(ChunkIoTest, WritersEmitTheLayout) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  const std::string name = "FixedPhraseTable";
  // The padding covers the count and the name together: 4 + 16 = 20, rounded up to 24, so four
  // zeros follow. The 16 name bytes alone would need none.
  ASSERT_TRUE(WriteAlignedLengthPrefixedString(name.data(), name.size(), 8, &persister));
  ASSERT_TRUE(WriteAlignedLengthPrefixedString("", 0, 8, &persister));
  ASSERT_TRUE(WriteAlignedBytes("abc", 3, 8, &persister));
  ASSERT_TRUE(WriteAlignedSizedChunk(ChunkFromString("0123456789"), 8, &persister));
  // An empty chunk leaves only its 8-byte zero count, as a payload of 0 bytes needs no padding.
  ASSERT_TRUE(WriteAlignedSizedChunk(MemoryChunk(), 8, &persister));
  ASSERT_TRUE(WriteAlignedChunk(ChunkFromString("12345678"), 8, &persister));
  ASSERT_TRUE(WriteAlignedBytes("xy", 2, 4, &persister));
  // Zero runs are built with an explicit count, because a string literal converted to std::string
  // would end at its first zero byte.
  const std::string expected = U32(16) + name + std::string(4, '\0') +          // 24
                               U32(0) + std::string(4, '\0') +                  // 8
                               "abc" + std::string(5, '\0') +                   // 8
                               U64(10) + "0123456789" + std::string(6, '\0') +  // 24
                               U64(0) +                                         // 8
                               "12345678" +                                     // 8
                               "xy" + std::string(2, '\0');                     // 4
  EXPECT_EQ(ChunkToString(out), expected);
}

TEST(ChunkIoTest, WritersMakeEmptyPaddingWritesAndStopAtTheFirstFailure) {
  RecordingPersister recorder;
  ASSERT_TRUE(WriteAlignedBytes("12345678", 8, 8, &recorder));
  // Eight bytes at alignment 8 need no padding, yet an empty second write is expected. The number
  // of writes therefore does not depend on the data's length.
  EXPECT_EQ(recorder.lengths(), (std::vector<uint32_t>{8, 0}));

  // The expected counts include empty writes. Bytes take 2 (data, padding), a string 3 (length,
  // data, padding), and a sized chunk 4 (count, its empty padding, data, padding).
  struct Case {
    const char* what;
    std::function<bool(StoragePersisterInterface*)> write;
    int writes;  // Write calls of a successful run.
  } cases[] = {
      {"bytes", [](StoragePersisterInterface* p) { return WriteAlignedBytes("abc", 3, 8, p); }, 2},
      {"string",
       [](StoragePersisterInterface* p) { return WriteAlignedLengthPrefixedString("ab", 2, 8, p); },
       3},
      {"sized chunk",
       [](StoragePersisterInterface* p) {
         return WriteAlignedSizedChunk(ChunkFromString("abc"), 8, p);
       },
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingPersister ok;
    EXPECT_TRUE(c.write(&ok));
    EXPECT_EQ(ok.calls(), c.writes);
    // Fails each write in turn. A writer that stops at once has made fail_at accepted calls plus
    // the refused one.
    for (int fail_at = 0; fail_at < c.writes; ++fail_at) {
      RecordingPersister failing(fail_at);
      EXPECT_FALSE(c.write(&failing));
      EXPECT_EQ(failing.calls(), fail_at + 1) << "writes went on after a failure";
    }
  }
  EXPECT_FALSE(WriteAlignedBytes("abc", 3, 8, nullptr));
}

TEST(ChunkIoTest, WriteBytesAt) {
  char buffer[8] = {};
  uint32_t offset = 2;
  EXPECT_TRUE(WriteBytesAt("abcd", 4, sizeof(buffer), &offset, buffer));
  EXPECT_EQ(offset, 6u);
  EXPECT_EQ(std::string(buffer, 8), std::string("\0\0abcd\0\0", 8));
  // At offset 6 only 2 of the 8 bytes are left, so 3 are refused and the offset stays. The 2-byte
  // write after it fits exactly.
  EXPECT_FALSE(WriteBytesAt("xyz", 3, sizeof(buffer), &offset, buffer));
  EXPECT_EQ(offset, 6u);
  EXPECT_TRUE(WriteBytesAt("xy", 2, sizeof(buffer), &offset, buffer));
  EXPECT_EQ(offset, 8u);
  // An offset past the capacity must fail even for 0 bytes. In unsigned arithmetic 8 - 9 wraps to
  // a huge remainder, so subtracting without checking the offset first would accept it.
  offset = 9;
  EXPECT_FALSE(WriteBytesAt("", 0, sizeof(buffer), &offset, buffer));
}

// One read helper over a buffer; answers whether it read and what it produced.
struct Reader {
  const char* name;
  // Takes the source, the in-out offset and the output as a string. Lengths and alignments are
  // fixed inside each wrapper, and the name is the key that pairs it with its test case.
  std::function<bool(const MemoryChunk&, uint32_t*, std::string*)> read;
};

// The string readers get the caller's string directly, so a failed read that changed it would
// show. The other wrappers read into a local first and assign the string only on success.
std::vector<Reader> AllReaders() {
  return {
      {"ReadBytes(3)",
       [](const MemoryChunk& c, uint32_t* off, std::string* out) {
         char buf[3];
         if (!ReadBytes(c.data(), c.size(), 3, off, buf)) return false;
         // The length is explicit because the buffer has no terminator.
         out->assign(buf, 3);
         return true;
       }},
      {"ReadAlignedBytes(3, 8)",
       [](const MemoryChunk& c, uint32_t* off, std::string* out) {
         char buf[3];
         if (!ReadAlignedBytes(c.data(), c.size(), 3, 8, off, buf)) return false;
         out->assign(buf, 3);
         return true;
       }},
      {"ReadLengthPrefixedString",
       [](const MemoryChunk& c, uint32_t* off, std::string* out) {
         return ReadLengthPrefixedString(c.data(), c.size(), off, out);
       }},
      {"ReadAlignedLengthPrefixedString",
       [](const MemoryChunk& c, uint32_t* off, std::string* out) {
         return ReadAlignedLengthPrefixedString(c.data(), c.size(), 8, off, out);
       }},
      {"ReadAlignedTypeName",
       [](const MemoryChunk& c, uint32_t* off, std::string* out) {
         return ReadAlignedTypeName(c.data(), c.size(), 8, off, out);
       }},
      {"ReadSubChunk(3)",
       [](const MemoryChunk& c, uint32_t* off, std::string* out) {
         MemoryChunk sub;
         if (!ReadSubChunk(c, 3, off, &sub)) return false;
         *out = ChunkToString(sub);
         return true;
       }},
      {"ReadAlignedSubChunk(3, 8)",
       [](const MemoryChunk& c, uint32_t* off, std::string* out) {
         MemoryChunk sub;
         if (!ReadAlignedSubChunk(c, 3, 8, off, &sub)) return false;
         *out = ChunkToString(sub);
         return true;
       }},
      {"ReadAlignedSizedChunk",
       [](const MemoryChunk& c, uint32_t* off, std::string* out) {
         MemoryChunk sub;
         if (!ReadAlignedSizedChunk(c, 8, off, &sub)) return false;
         *out = ChunkToString(sub);
         return true;
       }},
  };
}

// Every reader over its encoded field preceded by 8 bytes of other data: reads at offset 8 of
// every truncation of the buffer succeed exactly when the unpadded field (or, for a type name,
// the padded one) fits, and a success always reads the full value and advances by the padded
// size.
TEST(ChunkIoTest, ReadersRefuseEveryTruncation) {
  struct Case {
    const char* reader;
    std::string field;  // Encoded, with its padding.
    // Usually excludes the padding: a 5-byte string needs 4 + 5 = 9 bytes of its 16-byte field,
    // and a sized chunk 8 + 3 = 11. The type name reader needs all 16.
    uint32_t needed;    // Bytes the read needs.
    std::string value;
  } cases[] = {
      {"ReadBytes(3)", "abc", 3, "abc"},
      {"ReadAlignedBytes(3, 8)", "abc" + std::string(5, '\0'), 3, "abc"},
      {"ReadLengthPrefixedString", U32(5) + "hello", 9, "hello"},
      {"ReadAlignedLengthPrefixedString", U32(5) + "hello" + std::string(7, '\0'), 9, "hello"},
      {"ReadAlignedTypeName", U32(5) + "MyTyp" + std::string(7, '\0'), 16, "MyTyp"},
      {"ReadSubChunk(3)", "xyz", 3, "xyz"},
      {"ReadAlignedSubChunk(3, 8)", "xyz" + std::string(5, '\0'), 3, "xyz"},
      {"ReadAlignedSizedChunk", U64(3) + "xyz" + std::string(5, '\0'), 11, "xyz"},
  };
  for (const Reader& reader : AllReaders()) {
    const Case* c = nullptr;
    for (const Case& candidate : cases) {
      if (reader.name == std::string(candidate.reader)) c = &candidate;
    }
    // Stops the test if a reader has no case of the same name, before the pointer is used.
    ASSERT_NE(c, nullptr) << reader.name;
    SCOPED_TRACE(reader.name);
    // The filler is non-zero, so a reader that ignored the offset would return wrong bytes or see
    // an enormous count.
    const std::string full = std::string(8, '\x77') + c->field;
    for (uint32_t length = 0; length <= full.size(); ++length) {
      SCOPED_TRACE(testing::Message() << "buffer of " << length << " bytes");
      const MemoryChunk chunk = ChunkFromString(full.substr(0, length));
      uint32_t offset = 8;
      std::string value = "untouched";
      const bool ok = reader.read(chunk, &offset, &value);
      // Lengths below 8 put the offset past the end. For ReadAlignedBytes(3, 8), lengths 11 to 16
      // succeed, although all but the last lack some padding.
      EXPECT_EQ(ok, length >= 8 + c->needed);
      if (ok) {
        EXPECT_EQ(value, c->value);
        // Holds with the padding cut off as well: from an 11-byte buffer the aligned 3-byte read
        // still moves the offset to 16.
        EXPECT_EQ(offset, full.size());
      } else {
        EXPECT_EQ(offset, 8u);
        EXPECT_EQ(value, "untouched");
      }
    }
    // A read at an offset beyond the size fails, whatever it reads.
    const MemoryChunk chunk = ChunkFromString(full);
    uint32_t offset = static_cast<uint32_t>(full.size()) + 1;
    std::string value;
    EXPECT_FALSE(reader.read(chunk, &offset, &value));
    // Adding a length to this offset in 32 bits would wrap to a small number and could pass a
    // bounds check.
    offset = UINT32_MAX;
    EXPECT_FALSE(reader.read(chunk, &offset, &value));
  }
}

TEST(ChunkIoTest, LengthPrefixedStringLimits) {
  const std::string rest = U32(3) + "abc";
  std::string value;
  uint32_t offset = 0;
  EXPECT_TRUE(ReadLengthPrefixedString(rest.data(), rest.size(), &offset, &value));
  EXPECT_EQ(value, "abc");
  EXPECT_EQ(offset, 7u);
  const std::string one_more = U32(4) + "abc";
  offset = 0;
  EXPECT_FALSE(ReadLengthPrefixedString(one_more.data(), one_more.size(), &offset, &value));
  // In 32 bits 4 + UINT32_MAX wraps to 3, which is less than the 7 bytes present, so a check on
  // the plain sum would accept this count.
  const std::string huge = U32(UINT32_MAX) + "abc";
  EXPECT_FALSE(ReadLengthPrefixedString(huge.data(), huge.size(), &offset, &value));
  // Covers both refused reads above, and the next read relies on the offset still being 0.
  EXPECT_EQ(offset, 0u);
  // An empty string is the count alone, padded.
  const std::string empty = U32(0) + std::string(4, '\0');
  EXPECT_TRUE(ReadAlignedLengthPrefixedString(empty.data(), empty.size(), 8, &offset, &value));
  EXPECT_EQ(value, "");
  EXPECT_EQ(offset, 8u);
}

TEST(ChunkIoTest, TypeNameLimits) {
  // The caller chooses the padding, so a field can be left without the zeros its length calls for.
  auto name_field = [](const std::string& name, uint32_t padding) {
    return U32(static_cast<uint32_t>(name.size())) + name + std::string(padding, '\0');
  };
  const std::string n128(128, 'N');
  // With its prefix this takes 133 bytes, and 3 zeros complete it to 136. The field is whole, so
  // only the 128-byte limit can refuse it.
  const std::string n129(129, 'N');
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t offset;
    bool ok;
    uint32_t next_offset;
  } cases[] = {
      {"128 bytes", name_field(n128, 4), 0, true, 136},
      {"129 bytes", name_field(n129, 3), 0, false, 0},
      {"padded end at the end of the data", "12345678" + name_field("abcd", 0), 8, true, 16},
      {"one more byte of name", "12345678" + name_field("abcde", 0), 8, false, 8},
      {"empty name", name_field("", 4), 0, true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t offset = c.offset;
    std::string value = "before";
    EXPECT_EQ(ReadAlignedTypeName(c.bytes.data(), c.bytes.size(), 8, &offset, &value), c.ok);
    EXPECT_EQ(offset, c.next_offset);
    // A refusal for length or missing bytes leaves the string alone, unlike the bad-byte case
    // below.
    if (!c.ok) {
      EXPECT_EQ(value, "before");
    }
  }
  // A byte of 0x80 or above fails and clears the string.
  for (int bad : {0x80, 0xff}) {
    // The field is exactly 4 + 4 = 8 bytes, so it needs no padding and the high byte is the only
    // reason to fail.
    const std::string bytes = name_field(std::string("ab") + static_cast<char>(bad) + "d", 0);
    uint32_t offset = 0;
    std::string value = "before";
    EXPECT_FALSE(ReadAlignedTypeName(bytes.data(), bytes.size(), 8, &offset, &value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(offset, 0u);
  }
}

TEST(ChunkIoTest, SizedChunkRoundTripAndCounts) {
  for (const std::string& payload :
       {std::string(), std::string("a"), std::string(8, 'b'), std::string(13, 'c')}) {
    SCOPED_TRACE(payload.size());
    MemoryChunk out;
    MemoryChunkStoragePersister persister(&out);
    ASSERT_TRUE(WriteAlignedSizedChunk(ChunkFromString(payload), 8, &persister));
    EXPECT_EQ(out.size(), 8 + payload.size() + PaddingSize(payload.size(), 8));
    uint32_t offset = 0;
    // Starts non-empty, so reading an empty payload must replace the old contents.
    MemoryChunk read = ChunkFromString("previous");
    ASSERT_TRUE(ReadAlignedSizedChunk(out, 8, &offset, &read));
    EXPECT_EQ(ChunkToString(read), payload);
    EXPECT_EQ(offset, out.size());
    if (!payload.empty()) {
      EXPECT_EQ(read.data(), out.data() + 8);  // A view.
    }
  }
  // A count whose high word is set is refused, not truncated.
  const MemoryChunk bad = ChunkFromString(U64((1ull << 32) + 3) + "xyz");
  uint32_t offset = 0;
  MemoryChunk read;
  // Cut to 32 bits the count would be 3, and the three bytes present would satisfy it; only the
  // high word makes this fail.
  EXPECT_FALSE(ReadAlignedSizedChunk(bad, 8, &offset, &read));
  EXPECT_EQ(offset, 0u);
}

TEST(ChunkIoTest, SubChunkReadsShareMemoryAndMayTargetTheSource) {
  MemoryChunk chunk = ChunkFromString("0123456789abcdef");
  uint32_t offset = 0;
  MemoryChunk out;
  ASSERT_TRUE(ReadAlignedSubChunk(chunk, 0, 8, &offset, &out));
  // A zero-length read yields a chunk with no memory behind it, rather than an empty view that
  // shares the source.
  EXPECT_EQ(out.rep(), nullptr);
  EXPECT_EQ(offset, 0u);
  ASSERT_TRUE(ReadAlignedSubChunk(chunk, 5, 8, &offset, &out));
  EXPECT_EQ(out.data(), chunk.data());
  EXPECT_EQ(offset, 8u);
  // Source and target are the same object, so the reader must be done with the source before it
  // replaces it. The previous read took 5 bytes but moved the offset to 8, hence "89ab".
  ASSERT_TRUE(ReadSubChunk(chunk, 4, &offset, &chunk));
  EXPECT_EQ(ChunkToString(chunk), "89ab");
}

TEST(ChunkIoTest, Varints) {
  // Each byte adds 7 bits, lowest group first: 96 01 is 22 + 128 = 150, and ac 02 is 44 + 256 =
  // 300. A fifth byte starts at bit 28, so 0f completes the 32 ones of -1 and 08 sets only the
  // sign bit.
  struct Case {
    std::string bytes;
    bool ok;
    std::vector<int32_t> values;
  } cases[] = {
      {Bytes({0x96, 0x01}), true, {150}},
      {Bytes({0x96}), false, {}},
      {Bytes({0xff, 0xff, 0xff, 0xff, 0x80}), false, {}},
      {Bytes({0xff, 0xff, 0xff, 0xff, 0x0f}), true, {-1}},
      {Bytes({0x80, 0x80, 0x80, 0x80, 0x08}), true, {INT32_MIN}},
      {Bytes({0x00, 0x7f, 0x80, 0x01, 0xac, 0x02}), true, {0, 127, 128, 300}},
      {Bytes({0x05, 0xac}), false, {5}},
      {"", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    // The old element must disappear in every case, including the malformed ones.
    std::vector<int32_t> values = {42};
    EXPECT_EQ(DecodeVarint32Array(c.bytes, &values), c.ok);
    EXPECT_EQ(values, c.values);
    // Without an output vector the call still reports whether the string is well formed.
    EXPECT_EQ(DecodeVarint32Array(c.bytes, nullptr), c.ok);
  }
  const std::string bytes = Bytes({0x01, 0xac, 0x02});
  uint32_t offset = 1;
  int32_t value = 0;
  ASSERT_TRUE(ReadVarint32(bytes, &offset, &value));
  EXPECT_EQ(value, 300);
  EXPECT_EQ(offset, 3u);
  // The offset now equals the string's size, so there is no byte to start from, and the offset and
  // value must stay as they were.
  EXPECT_FALSE(ReadVarint32(bytes, &offset, &value));
  EXPECT_EQ(offset, 3u);
  EXPECT_EQ(value, 300);
}

TEST(ChunkIoTest, LoadMemoryChunkFromFile) {
  ScopedTempDir dir;
  const std::string path = dir.File("file");
  WriteFile(path, "contents");
  // Keeps known contents through both failed loads, to show that neither a missing nor an empty
  // file touches the output.
  MemoryChunk chunk = ChunkFromString("previous");
  EXPECT_FALSE(LoadMemoryChunkFromFile(dir.File("missing"), &chunk));
  WriteFile(dir.File("empty"), "");
  EXPECT_FALSE(LoadMemoryChunkFromFile(dir.File("empty"), &chunk));
  EXPECT_EQ(ChunkToString(chunk), "previous");
  ASSERT_TRUE(LoadMemoryChunkFromFile(path, &chunk));
  EXPECT_EQ(ChunkToString(chunk), "contents");
  // The chunk must be backed by a mapping, not by a heap copy of the file.
  EXPECT_NE(chunk.rep()->map(), nullptr);
  EXPECT_FALSE(LoadMemoryChunkFromFile(path, nullptr));
}

}  // namespace
}  // namespace engine
}  // namespace i18n_input
