/*
 * Drives the mapping factories against real files, a directory, a socket, a FIFO and raw
 * descriptors made in a temporary directory, and compares status, cause and mapped bytes with what
 * the kernel gives. The first fixture covers whole files by path; the one derived from it adds a
 * three-page patterned file and a read-only descriptor for byte ranges. Successful maps mostly go
 * into a MemoryChunk, so the tests also show when chunk writes reach the file, stay private or go
 * to a copy. Later tests truncate or replace a mapped file, and count resident pages to show that
 * loading copies nothing.
 */
#include "i18n/input/engine/storage/mmap.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/fifo_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace {

using storage_testing::ChunkToString;
using storage_testing::FileExists;
using storage_testing::ReadFileOrDie;
using storage_testing::ScopedTempDir;
using storage_testing::WriteFile;

// Preset to a value no factory writes.
constexpr int32_t kUntouched = 17;

// The cause of a failure as the data layer logs it: the text, then the system's text of the
// errno when there is one.
std::string CauseText(const char* text, int error_number) {
  // Zero means that no system call failed, so the text stands alone; CauseText("open", ENOENT)
  // instead gives "open: " followed by the system's words for ENOENT.
  if (error_number == 0) return text;
  return std::string(text) + ": " + std::strerror(error_number);
}

// Gives each test its own temporary directory, and a helper that reduces a FileMMap::Create call
// to its status and a mapped flag.
class MMapTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  // The status written by FileMMap::Create, and whether it gave a map.
  int32_t CreateStatus(const std::string& path, int32_t mode, bool create, uint32_t size,
                       bool* mapped, Status* cause) {
    // Starts at 17 so that an outcome which forgets to write its status shows up as 17 instead of
    // passing for a real one.
    int32_t status = kUntouched;
    // The map is destroyed on return, so one case leaves no mapping behind for the next; the flag
    // and the status are what outlive the call.
    std::unique_ptr<FileMMap> map(FileMMap::Create(path, mode, create, size, &status, cause));
    *mapped = map != nullptr;
    return status;
  }

  ScopedTempDir dir_;
};

// Table of whole-file outcomes. Each row pins the status together with the cause, since several
// failures share a status: an empty file and a directory both give kMMapStatFailed and differ in
// their cause text.
TEST_F(MMapTest, FileStatusesFromRealFailures) {
  const std::string existing = dir_.File("existing");
  WriteFile(existing, "payload");
  const std::string empty = dir_.File("empty");
  WriteFile(empty, "");
  // A Unix socket exists, but open() refuses it.
  const std::string socket_path = dir_.File("socket");
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_NE(sock, -1);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // sun_path is a small fixed array. Strictly less leaves room for the terminating NUL that strcpy
  // writes, so a long temporary path stops the test here.
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  strcpy(address.sun_path, socket_path.c_str());
  // Binding is what makes the socket appear in the file system; socket() alone leaves nothing for
  // open() to find.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // A directory opens and has a size, but cannot be mapped.
  struct stat dir_stat;
  ASSERT_EQ(stat(dir_.path().c_str(), &dir_stat), 0);
  // A directory of size 0 could be refused for being empty; a positive size leaves its type as the
  // ground for refusal.
  ASSERT_GT(dir_stat.st_size, 0);

  struct Case {
    const char* what;
    std::string path;
    int32_t mode;
    bool create;
    // Initial size, used when a file has to be created. The existing seven-byte file is opened
    // with 99 here and must still report kMMapOpened.
    uint32_t size;
    int32_t status;
    bool mapped;
    // The cause: its code, text and errno (the kernel's answer to the failed call).
    Status::Code code;
    const char* cause;
    // 0 where the factory itself refuses the arguments or the file, as with an empty path, an
    // initial size of 0 or an unknown mode.
    int error_number;
  } cases[] = {
      {"existing file", existing, kReadOnly, false, 0, kMMapOpened, true, Status::kOk, "ok", 0},
      {"existing file, create asked", existing, kReadWrite, true, 99, kMMapOpened, true,
       Status::kOk, "ok", 0},
      {"empty path", "", kReadOnly, true, 10, kMMapEmptyPath, false, Status::kInvalidArgument,
       "empty path", 0},
      {"missing file", dir_.File("missing"), kReadOnly, false, 0, kMMapFileMissing, false,
       Status::kNotFound, "access", ENOENT},
      {"creation of size 0", dir_.File("missing"), kReadOnly, true, 0, kMMapZeroInitialSize, false,
       Status::kInvalidArgument, "creation with an initial size of 0", 0},
      {"creation in a missing directory", dir_.File("no/such"), kReadOnly, true, 10,
       kMMapCreateFailed, false, Status::kNotFound, "open", ENOENT},
      {"empty file", empty, kReadOnly, false, 0, kMMapStatFailed, false, Status::kInvalidData,
       "empty file", 0},
      {"directory", dir_.path(), kReadOnly, false, 0, kMMapStatFailed, false, Status::kInvalidData,
       "not a regular file", 0},
      {"directory mapped read-write", dir_.path(), kReadWrite, false, 0, kMMapOpenFailed, false,
       Status::kSystemError, "open", EISDIR},
      {"socket", socket_path, kReadOnly, false, 0, kMMapOpenFailed, false, Status::kSystemError,
       "open", ENXIO},
      {"unknown mode", existing, 3, false, 0, kMMapMapFailed, false, Status::kInvalidArgument,
       "mapping mode 3 is not one of MMapMode", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool mapped = false;
    // Fresh in each round, so a cause left by an earlier failure cannot satisfy a later row; the
    // successful rows expect it to read "ok".
    Status cause;
    EXPECT_EQ(CreateStatus(c.path, c.mode, c.create, c.size, &mapped, &cause), c.status);
    EXPECT_EQ(mapped, c.mapped);
    EXPECT_EQ(cause.code(), c.code);
    EXPECT_EQ(cause.error_number(), c.error_number);
    EXPECT_EQ(cause.ToString(), CauseText(c.cause, c.error_number));
  }
  // Two rows name this path, one without creation and one with an initial size of 0. Neither may
  // leave a file behind.
  EXPECT_FALSE(FileExists(dir_.File("missing")));
  close(sock);

  // A null status pointer is allowed everywhere.
  std::unique_ptr<FileMMap> map(FileMMap::Create(existing, kReadOnly, false, 0, nullptr));
  EXPECT_NE(map, nullptr);
  EXPECT_EQ(FileMMap::Create(dir_.File("missing"), kReadOnly, false, 0, nullptr), nullptr);
}

// A FIFO in place of a data file: opened without waiting for a writer, and refused as no
// regular file, in every mode.
TEST_F(MMapTest, RefusesAFifoWithoutWaitingForAWriter) {
  // The newline in the name tests the log: written raw, it would start what looks like a second
  // line, "E forged". The expected message holds a backslash and an n instead.
  hmm_testing::ScopedFifo fifo(dir_.File("fifo\nE forged"));
  ASSERT_TRUE(fifo.made());
  for (int32_t mode : {kReadOnly, kReadWrite, kCopyOnWrite}) {
    SCOPED_TRACE(mode);
    // Made anew for each mode, so the count of one entry below applies to that mode's refusal
    // alone.
    hmm_testing::ScopedLogCapture log;
    // Preset to the opposite of the expected result, so the check below also proves that
    // CreateStatus ran and wrote it.
    bool mapped = true;
    int32_t status = kUntouched;
    Status cause;
    EXPECT_TRUE(fifo.RunsWithoutAPeer(
        [&] { status = CreateStatus(fifo.path(), mode, false, 0, &mapped, &cause); }));
    EXPECT_EQ(status, kMMapStatFailed);
    EXPECT_FALSE(mapped);
    EXPECT_EQ(cause.ToString(), "not a regular file");
    EXPECT_EQ(log.entries().size(), 1u) << log.text();
    EXPECT_TRUE(log.Contains("Not a regular file, not mapped: " + dir_.path() + "/fifo\\nE forged"))
        << log.text();
  }
}

TEST_F(MMapTest, CreatesAMissingFileOfZeroBytes) {
  const std::string path = dir_.File("created");
  int32_t status = kUntouched;
  MemoryChunk chunk(FileMMap::Create(path, kReadWrite, true, 10, &status));
  EXPECT_EQ(status, kMMapCreated);
  EXPECT_EQ(ChunkToString(chunk), std::string(10, '\0'));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions to
  // compare.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 10);
}

// Writes one byte through a chunk in each mode and checks three things: whether the pointer moved,
// what the chunk reads back, and what the file holds.
TEST_F(MMapTest, WritesFollowTheMode) {
  const std::string path = dir_.File("data");
  struct Case {
    int32_t mode;
    // Whether mutable_data() returns the mapping's own address. False for kReadOnly, where the
    // write goes to a heap copy at another address.
    bool in_place;
    const char* file_after;
  } cases[] = {
      {kReadOnly, false, "abcdef"},
      {kReadWrite, true, "Xbcdef"},
      {kCopyOnWrite, true, "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    // Written again in each round, because the kReadWrite round leaves "Xbcdef" in the file and
    // the kCopyOnWrite round expects "abcdef".
    WriteFile(path, "abcdef");
    FileMMap* map = FileMMap::Create(path, c.mode, false, 0, nullptr);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetMode(), c.mode);
    MemoryChunk chunk(map);
    // Taken before mutable_data(), which may switch the chunk to a copy; afterwards the mapping's
    // address could no longer be compared.
    const char* mapped = chunk.data();
    char* written = chunk.mutable_data();
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written == mapped, c.in_place);
    written[0] = 'X';
    // The chunk shows its own write in all three modes, even in the two where the file keeps its
    // old bytes.
    EXPECT_EQ(ChunkToString(chunk), "Xbcdef");
    // read() of the file sees a shared writable mapping's change at once.
    EXPECT_EQ(ReadFileOrDie(path), c.file_after);
  }
}

TEST_F(MMapTest, RefusesFilesOf4GiBOrMore) {
  const std::string path = dir_.File("huge");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_NE(fd, -1);
  // 1 << 32 is 4294967296, one more than a uint32_t size can hold, so this is the smallest file
  // that must be refused. The 64-bit operand is needed because the shift would overflow an int.
  ASSERT_EQ(ftruncate(fd, int64_t{1} << 32), 0);  // Sparse: takes no disk space.
  close(fd);
  hmm_testing::ScopedLogCapture log;
  int32_t status = kUntouched;
  Status cause;
  EXPECT_EQ(FileMMap::Create(path, kReadOnly, false, 0, &status, &cause), nullptr);
  EXPECT_EQ(status, kMMapStatFailed);
  EXPECT_TRUE(log.Contains("File too large to map")) << log.text();
  EXPECT_EQ(cause.ToString(), "file of 4294967296 bytes, more than a mapping holds");
}

// Adds a file of three pages and a descriptor for it. The range tests map through that descriptor,
// which the fixture opens and closes itself.
class DescriptorMMapTest : public MMapTest {
 protected:
  void SetUp() override {
    MMapTest::SetUp();
    page_ = static_cast<uint32_t>(sysconf(_SC_PAGE_SIZE));
    // Three pages; every byte tells its own offset.
    contents_.resize(3 * page_);
    // i * 7 alone repeats every 256 bytes, so the pages would look alike and a map of the wrong
    // page would pass. The i / 251 term shifts them: with 4096-byte pages, byte 0 is 0 and byte
    // 4096 is 16.
    for (size_t i = 0; i < contents_.size(); ++i) contents_[i] = static_cast<char>(i * 7 + i / 251);
    path_ = dir_.File("descriptor");
    WriteFile(path_, contents_);
    // Read-only on purpose: the failure table relies on a kReadWrite mapping of this descriptor
    // being refused with EACCES.
    fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_NE(fd_, -1);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the descriptor may still be -1.
    if (fd_ != -1) close(fd_);
  }

  uint32_t page_ = 0;
  std::string contents_;
  std::string path_;
  int fd_ = -1;
};

TEST_F(DescriptorMMapTest, MapsRangesAtAnyOffset) {
  const uint32_t size = static_cast<uint32_t>(contents_.size());
  // The ranges cover the whole file, an unaligned start, two bytes on either side of a page
  // boundary, the last byte, an aligned page, and an unaligned start that runs to the end.
  struct Range {
    uint32_t offset;
    uint32_t length;
  } ranges[] = {
      {0, size}, {page_ + 5, 100}, {page_ - 1, 2}, {size - 1, 1}, {2 * page_, page_}, {3, size - 3},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(testing::Message() << "offset " << r.offset << " length " << r.length);
    int32_t status = kUntouched;
    FileMMapByFileDescriptor* map = FileMMapByFileDescriptor::Create(
        fd_, static_cast<int32_t>(r.offset), static_cast<int32_t>(r.length), kReadOnly, &status);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(status, kMMapOpened);
    // With 4096-byte pages, offset 4101 must give an address that is 5 past a page boundary. mmap
    // takes page-aligned offsets, so the mapping has to start earlier than the range.
    EXPECT_EQ(map->GetSize(), r.length);
    // The data pointer lies offset mod page bytes into a page-aligned mapping.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(map->GetData()) % page_, r.offset % page_);
    MemoryChunk chunk(map);
    EXPECT_EQ(ChunkToString(chunk), contents_.substr(r.offset, r.length));
  }
  // The caller's descriptor stays open.
  EXPECT_NE(fcntl(fd_, F_GETFD), -1);
}

TEST_F(DescriptorMMapTest, StatusesFromRealFailures) {
  const int32_t size = static_cast<int32_t>(contents_.size());
  // A file mapping needs a descriptor open for reading, so this one passes fstat and is refused by
  // mmap with EACCES.
  const int write_only = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_NE(write_only, -1);
  // The rows go from argument checks to fstat, the range check and mmap. Offset 1 with the full
  // length ends at size + 1, one byte too far. The empty range at 0 lies inside the file, so it
  // gets as far as mmap, which rejects length 0 with EINVAL.
  struct Case {
    const char* what;
    int fd;
    int32_t offset;
    int32_t length;
    int32_t mode;
    int32_t status;
    Status::Code code;
    const char* cause;
    int error_number;
  } cases[] = {
      {"negative offset", fd_, -1, 10, kReadOnly, kMMapNegativeOffset, Status::kInvalidArgument,
       "negative offset -1", 0},
      {"negative length", fd_, 0, -1, kReadOnly, kMMapNegativeLength, Status::kInvalidArgument,
       "negative length -1", 0},
      {"range one byte past the end", fd_, 1, size, kReadOnly, kMMapStatFailed,
       Status::kInvalidData, "range past the end of the file", 0},
      {"offset past the end", fd_, size + 1, 0, kReadOnly, kMMapStatFailed, Status::kInvalidData,
       "range past the end of the file", 0},
      {"closed descriptor", -1, 0, 10, kReadOnly, kMMapStatFailed, Status::kSystemError, "fstat",
       EBADF},
      {"write-only descriptor", write_only, 0, 10, kReadOnly, kMMapMapFailed, Status::kSystemError,
       "mmap", EACCES},
      {"read-only descriptor mapped read-write", fd_, 0, 10, kReadWrite, kMMapMapFailed,
       Status::kSystemError, "mmap", EACCES},
      {"empty range", fd_, 0, 0, kReadOnly, kMMapMapFailed, Status::kSystemError, "mmap", EINVAL},
      {"unknown mode", fd_, 0, 10, 3, kMMapMapFailed, Status::kInvalidArgument,
       "mapping mode 3 is not one of MMapMode", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hmm_testing::ScopedLogCapture log;
    int32_t status = kUntouched;
    Status cause;
    EXPECT_EQ(FileMMapByFileDescriptor::Create(c.fd, c.offset, c.length, c.mode, &status, &cause),
              nullptr);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(cause.code(), c.code);
    EXPECT_EQ(cause.error_number(), c.error_number);
    EXPECT_EQ(cause.ToString(), CauseText(c.cause, c.error_number));
    // Two kinds of failure share this status. The range rows must log their refusal; the row with
    // descriptor -1 fails in fstat and is left out of the log check.
    if (c.status == kMMapStatFailed && c.fd != -1) {
      EXPECT_TRUE(log.Contains("lies past the end of the file")) << log.text();
    }
  }
  close(write_only);
}

TEST_F(DescriptorMMapTest, ReadWriteRangeReachesTheFile) {
  const int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_NE(fd, -1);
  {
    // The inner block ends the chunk's life before the descriptor is closed, as the mapping
    // expects its caller to keep it open.
    MemoryChunk chunk(FileMMapByFileDescriptor::Create(fd, static_cast<int32_t>(page_ + 3), 4,
                                                       kReadWrite, nullptr));
    // Must hold before the memcpy, which writes four bytes through the chunk's pointer.
    ASSERT_EQ(chunk.size(), 4u);
    memcpy(chunk.mutable_data(), "WXYZ", 4);
  }
  close(fd);
  // Comparing the whole file also catches a write that lands at the wrong offset, for example at
  // the page start instead of 3 bytes in.
  std::string expected = contents_;
  expected.replace(page_ + 3, 4, "WXYZ");
  EXPECT_EQ(ReadFileOrDie(path_), expected);
}

TEST_F(DescriptorMMapTest, RemapsAndUnmaps) {
  // Construction records the range and maps nothing, hence the null data pointer; Map does the
  // work.
  FileMMapByFileDescriptor map(fd_, 10, 20);
  EXPECT_EQ(map.GetData(), nullptr);
  int32_t status = kUntouched;
  ASSERT_TRUE(map.Map(kReadOnly, &status));
  EXPECT_EQ(status, kUntouched);  // Map itself reports only failures.
  EXPECT_EQ(std::string(static_cast<char*>(map.GetData()), map.GetSize()),
            contents_.substr(10, 20));
  // Maps again without an Unmap in between; the object must take on the new mode.
  ASSERT_TRUE(map.Map(kCopyOnWrite, nullptr));
  EXPECT_EQ(map.GetMode(), kCopyOnWrite);
  map.Unmap();
  EXPECT_EQ(map.GetData(), nullptr);
  EXPECT_EQ(map.GetSize(), 0u);
}

// Resident set size in pages, from /proc/self/statm.
long ResidentPages() {
  std::string statm = ReadFileOrDie("/proc/self/statm");
  long total = 0, resident = 0;
  // The first two fields of statm are the total and the resident size, both in pages. If nothing
  // parses, the result stays 0.
  sscanf(statm.c_str(), "%ld %ld", &total, &resident);
  return resident;
}

// A mapping knows when its file was truncated in place (its lost bytes would fault when read);
// a replacement by rename leaves the mapped file whole.
TEST_F(DescriptorMMapTest, MappingsTellWhetherTheirFileStillHoldsTheirBytes) {
  const uint32_t size = static_cast<uint32_t>(contents_.size());
  std::unique_ptr<FileMMap> whole(FileMMap::Create(path_, kReadOnly, false, 0, nullptr));
  // Covers page + 1 up to, but not including, 2 * page + 1, so its last byte is the first byte of
  // the third page. The truncations below depend on that.
  std::unique_ptr<FileMMapByFileDescriptor> range(FileMMapByFileDescriptor::Create(
      fd_, static_cast<int32_t>(page_ + 1), static_cast<int32_t>(page_), kReadOnly, nullptr));
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(range, nullptr);
  EXPECT_TRUE(whole->FileHoldsMappedBytes());
  EXPECT_TRUE(range->FileHoldsMappedBytes());
  // Replaced by rename: the mapped file itself is untouched.
  const std::string replacement = dir_.File("replacement");
  WriteFile(replacement, "short");
  // The path now names another, shorter file. The mappings must judge by their open descriptors,
  // because a look at the path would report lost bytes.
  ASSERT_EQ(rename(replacement.c_str(), path_.c_str()), 0);
  EXPECT_TRUE(whole->FileHoldsMappedBytes());
  EXPECT_TRUE(range->FileHoldsMappedBytes());
  // Truncated in place (through the descriptor, which still names the mapped file).
  const int writable = open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_WRONLY);
  ASSERT_NE(writable, -1);
  // With 4096-byte pages the file shrinks from 12288 to 8193 bytes. The whole mapping has lost its
  // tail, while the range ends exactly at 8193 and is still complete.
  ASSERT_EQ(ftruncate(writable, 2 * page_ + 1), 0);
  EXPECT_FALSE(whole->FileHoldsMappedBytes());
  EXPECT_TRUE(range->FileHoldsMappedBytes());
  // One byte less, 8192, takes the last byte of the range, which pins the comparison to the exact
  // end.
  ASSERT_EQ(ftruncate(writable, 2 * page_), 0);
  EXPECT_FALSE(range->FileHoldsMappedBytes());
  close(writable);
  // Memory that no file backs.
  PointerWrapperMMap memory(contents_.data(), size);
  EXPECT_TRUE(memory.FileHoldsMappedBytes());
}

TEST_F(MMapTest, LoadingAndSubChunkingCopyNothing) {
  const std::string path = dir_.File("big");
  // 64 MiB, or 16384 pages of 4096 bytes: large enough for a copy of even one half to stand out
  // from the noise.
  constexpr uint32_t kSize = 64u << 20;
  std::string block(1 << 20, '\x5a');
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_NE(fd, -1);
    for (uint32_t written = 0; written < kSize; written += block.size()) {
      ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    }
    close(fd);
  }
  const long page = sysconf(_SC_PAGE_SIZE);
  MemoryChunk chunk;
  // Run the same code once on a small file first, so that its own first-use faults (code,
  // allocator, sanitizer shadow) are not counted.
  WriteFile(dir_.File("small"), "small");
  ASSERT_TRUE(LoadMemoryChunkFromFile(dir_.File("small"), &chunk));
  MemoryChunk warm[2] = {chunk.SubChunk(0, 1), chunk.SubChunk(1, 1)};
  // A discarded call, so that the memory the measurement itself touches first is already resident
  // when the baseline is read.
  ResidentPages();
  const long before = ResidentPages();
  ASSERT_TRUE(LoadMemoryChunkFromFile(path, &chunk));
  ASSERT_EQ(chunk.size(), kSize);
  MemoryChunk halves[2] = {chunk.SubChunk(0, kSize / 2), chunk.SubChunk(kSize / 2, kSize / 2)};
  // The halves and this copy stay alive past the measurement, so any bytes they had duplicated
  // would be counted.
  MemoryChunk copy = halves[1];
  const long after_load = ResidentPages();
  // Allows 32 pages of noise, 128 KiB with 4096-byte pages, against 8192 pages for a copied half.
  EXPECT_LE(after_load - before, 32) << "pages of " << page << " bytes";

  // Reading the bytes does bring them in: the measurement sees the mapping.
  uint64_t sum = 0;
  // One byte read per page is enough to bring in the whole page.
  for (uint32_t i = 0; i < kSize; i += static_cast<uint32_t>(page)) sum += chunk.data()[i];
  // With 4096-byte pages this is 90 * 16384 = 1474560, which shows that the reads reached the
  // file's real contents.
  EXPECT_EQ(sum, 0x5aull * (kSize / page));
  // A tenth is left as tolerance: at least 14745 of 16384 pages must have become resident.
  EXPECT_GE(ResidentPages() - before, static_cast<long>(kSize / page) * 9 / 10);
}

}  // namespace
}  // namespace engine
}  // namespace i18n_input
