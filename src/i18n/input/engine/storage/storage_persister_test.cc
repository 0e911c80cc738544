#include "i18n/input/engine/storage/storage_persister.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace {

using storage_testing::ChunkToString;
using storage_testing::FileExists;
using storage_testing::ReadFileOrDie;
using storage_testing::ScopedTempDir;
using storage_testing::WriteFile;

class FileStoragePersisterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_.File("user_dictionary");
    WriteFile(path_, old_contents_);
  }

  // Files beside the target whose names start with its name and ".tmp".
  int Temporaries() const {
    int count = 0;
    if (DIR* dir = opendir(dir_.path().c_str())) {
      while (struct dirent* entry = readdir(dir)) {
        if (std::string(entry->d_name).rfind("user_dictionary.tmp", 0) == 0) ++count;
      }
      closedir(dir);
    }
    return count;
  }

  ScopedTempDir dir_;
  std::string path_;
  const std::string old_contents_ = "the previous dictionary";
};

TEST_F(FileStoragePersisterTest, CloseReplacesTheFile) {
  FileStoragePersister persister;
  ASSERT_TRUE(persister.Open(path_));
  ASSERT_TRUE(persister.Write("new ", 4));
  ASSERT_TRUE(persister.Write("", 0));
  ASSERT_TRUE(persister.Flush());
  // Nothing replaces the target before the save is finished.
  EXPECT_EQ(ReadFileOrDie(path_), old_contents_);
  ASSERT_TRUE(persister.Write("bytes", 5));
  ASSERT_TRUE(persister.Close());
  EXPECT_EQ(ReadFileOrDie(path_), "new bytes");
  EXPECT_EQ(Temporaries(), 0);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Closed: every operation answers false.
  EXPECT_FALSE(persister.Write("x", 1));
  EXPECT_FALSE(persister.Write("", 0));
  EXPECT_FALSE(persister.Flush());
  EXPECT_FALSE(persister.Close());
}

TEST_F(FileStoragePersisterTest, DestructionFinishesAnOpenSave) {
  {
    FileStoragePersister persister;
    ASSERT_TRUE(persister.Open(path_));
    ASSERT_TRUE(persister.Write("saved without Close", 19));
  }
  EXPECT_EQ(ReadFileOrDie(path_), "saved without Close");
  EXPECT_EQ(Temporaries(), 0);
}

TEST_F(FileStoragePersisterTest, AnEmptyAbandonedSaveKeepsTheFile) {
  {
    FileStoragePersister persister;
    ASSERT_TRUE(persister.Open(path_));
  }
  EXPECT_EQ(ReadFileOrDie(path_), old_contents_);
  EXPECT_EQ(Temporaries(), 0);
}

TEST_F(FileStoragePersisterTest, DiscardKeepsTheFileWhateverWasWritten) {
  {
    FileStoragePersister persister;
    ASSERT_TRUE(persister.Open(path_));
    ASSERT_TRUE(persister.Write("half a dictionary", 17));
    persister.Discard();
    EXPECT_EQ(Temporaries(), 0);
    // Nothing is open any more; a second discard does nothing.
    EXPECT_FALSE(persister.Write("x", 1));
    persister.Discard();
  }
  EXPECT_EQ(ReadFileOrDie(path_), old_contents_);
  EXPECT_EQ(Temporaries(), 0);
}

TEST_F(FileStoragePersisterTest, OpeningAgainFinishesTheFirstSave) {
  const std::string second = dir_.File("second");
  FileStoragePersister persister;
  ASSERT_TRUE(persister.Open(path_));
  ASSERT_TRUE(persister.Write("first", 5));
  ASSERT_TRUE(persister.Open(second));
  ASSERT_TRUE(persister.Write("second", 6));
  ASSERT_TRUE(persister.Close());
  EXPECT_EQ(ReadFileOrDie(path_), "first");
  EXPECT_EQ(ReadFileOrDie(second), "second");
}

// Saves of one path from several threads at once: every save succeeds, a reader never sees
// anything but one whole save, and no temporary file is left.
TEST_F(FileStoragePersisterTest, ConcurrentSavesOfOnePathEachLeaveAWholeFile) {
  constexpr int kThreads = 4;
  constexpr int kSaves = 25;
  std::vector<std::string> contents;
  contents.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    contents.push_back(std::string(40000 + 1000 * t, static_cast<char>('a' + t)));
  }
  std::atomic<int> failures{0};
  std::atomic<int> torn{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      const std::string now = ReadFileOrDie(path_);
      bool whole = now == old_contents_;
      for (const std::string& c : contents) whole = whole || now == c;
      if (!whole) torn.fetch_add(1);
    }
  });
  std::vector<std::thread> savers;
  savers.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    savers.emplace_back([&, t] {
      const std::string& bytes = contents[static_cast<size_t>(t)];
      for (int i = 0; i < kSaves; ++i) {
        FileStoragePersister persister;
        // In two halves, so that saves overlap between their writes.
        const uint32_t half = static_cast<uint32_t>(bytes.size() / 2);
        if (!persister.Open(path_) || !persister.Write(bytes.data(), half) || !persister.Flush() ||
            !persister.Write(bytes.data() + half, static_cast<uint32_t>(bytes.size()) - half) ||
            !persister.Close()) {
          failures.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& saver : savers) saver.join();
  done.store(true);
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  const std::string last = ReadFileOrDie(path_);
  bool whole = false;
  for (const std::string& c : contents) whole = whole || last == c;
  EXPECT_TRUE(whole);
  EXPECT_EQ(Temporaries(), 0);
}

// The temporary file is the save's own: one that is in the way (a file or a link of that
// name) is never opened or followed, and a thread that is saving a path cannot start a second
// save of it through another persister (it would wait for itself).
TEST_F(FileStoragePersisterTest, TemporariesAreExclusiveAndOneSaveAPathAThread) {
  const std::string victim = dir_.File("victim");
  WriteFile(victim, "kept");
  ASSERT_EQ(symlink(victim.c_str(), (path_ + ".tmp").c_str()), 0);
  FileStoragePersister first;
  ASSERT_TRUE(first.Open(path_));
  ASSERT_TRUE(first.Write("first", 5));
  FileStoragePersister second;
  EXPECT_FALSE(second.Open(path_));
  // Another spelling of the same file is the same file.
  EXPECT_FALSE(second.Open(dir_.path() + "/./user_dictionary"));
  ASSERT_TRUE(first.Close());
  EXPECT_EQ(ReadFileOrDie(path_), "first");
  EXPECT_EQ(ReadFileOrDie(victim), "kept");
  // Finished: the path can be saved again.
  ASSERT_TRUE(second.Open(path_));
  ASSERT_TRUE(second.Write("second", 6));
  ASSERT_TRUE(second.Close());
  EXPECT_EQ(ReadFileOrDie(path_), "second");
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the link placed by the test remains.
  EXPECT_EQ(Temporaries(), 1);
}

// Temporaries that killed saves left beside the target: a process that no longer runs left
// them, or this one did (whose save of the path is the one opening). Loading sweeps the
// first kind, the next save both; a live process's temporary and other names stay.
TEST_F(FileStoragePersisterTest, KilledSavesTemporariesAreRemoved) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string own = std::to_string(getpid());
  const std::string live = std::to_string(getppid());
  struct Case {
    std::string name;
    bool stale_at_load;
    bool stale_at_save;
  };
  const Case cases[] = {
      {"user_dictionary.tmp." + dead + ".0", true, true},
      {"user_dictionary.tmp." + dead + ".17", true, true},
      {"user_dictionary.tmp." + own + ".3", false, true},
      {"user_dictionary.tmp." + live + ".0", false, false},
      {"user_dictionary.tmp." + dead, false, false},
      {"user_dictionary.tmp." + dead + ".", false, false},
      {"user_dictionary.tmp." + dead + ".1x", false, false},
      {"user_dictionary.tmp.x" + dead + ".1", false, false},
      {"user_dictionary.tmp.99999999999999999999.1", false, false},
      {"user_dictionary.tmp", false, false},
      {"user_dictionary.bad", false, false},
      {"other.tmp." + dead + ".0", false, false},
  };
  const std::string victim = dir_.File("victim");
  WriteFile(victim, "kept");
  for (const Case& c : cases) WriteFile(dir_.File(c.name), "partial");
  // A stale name that is a link: the link goes, never its target.
  const std::string link = dir_.File("user_dictionary.tmp." + dead + ".5");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);

  EXPECT_EQ(RemoveStaleTemporaries(path_, /*own=*/false), 3);
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(dir_.File(c.name)), !c.stale_at_load) << c.name;
  }
  for (const Case& c : cases) WriteFile(dir_.File(c.name), "partial");
  FileStoragePersister persister;
  ASSERT_TRUE(persister.Open(path_));
  ASSERT_TRUE(persister.Write("new", 3));
  ASSERT_TRUE(persister.Close());
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(dir_.File(c.name)), !c.stale_at_save) << c.name;
  }
  EXPECT_EQ(ReadFileOrDie(victim), "kept");
  EXPECT_EQ(ReadFileOrDie(path_), "new");
}

// The saved file gets the mode asked for; the temporary is 0600 while it is written.
TEST_F(FileStoragePersisterTest, SavedFileGetsItsMode) {
  for (const mode_t mode : {0600, 0644, 0640}) {
    FileStoragePersister persister;
    ASSERT_TRUE(persister.Open(path_, mode));
    ASSERT_TRUE(persister.Write("x", 1));
    ASSERT_TRUE(persister.Flush());
    DIR* dir = opendir(dir_.path().c_str());
    ASSERT_NE(dir, nullptr);
    while (struct dirent* entry = readdir(dir)) {
      struct stat st;
      if (std::string(entry->d_name).rfind("user_dictionary.tmp", 0) != 0) continue;
      ASSERT_EQ(stat(dir_.File(entry->d_name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    closedir(dir);
    ASSERT_TRUE(persister.Close());
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode);
  }
}

TEST_F(FileStoragePersisterTest, WithoutAFileEverythingFails) {
  FileStoragePersister persister;
  EXPECT_FALSE(persister.Write("x", 1));
  EXPECT_FALSE(persister.Flush());
  EXPECT_FALSE(persister.Close());
  EXPECT_FALSE(persister.Open(""));
  EXPECT_FALSE(persister.Open(dir_.File("no/such/dir")));
  EXPECT_FALSE(persister.Write("x", 1));
}

// A path from the host reaches the log escaped: a line break in it forges no log line.
TEST_F(FileStoragePersisterTest, PathsReachTheLogEscaped) {
  hmm_testing::ScopedLogCapture log;
  FileStoragePersister persister;
  EXPECT_FALSE(persister.Open(dir_.File("no\nE/forged line")));
  ASSERT_EQ(log.entries().size(), 1u) << log.text();
  const std::string line = log.entries()[0].text;
  EXPECT_EQ(line.find('\n'), line.back() == '\n' ? line.size() - 1 : std::string::npos) << line;
  EXPECT_TRUE(log.Contains("Unable to open " + dir_.path() + "/no\\nE/forged line.tmp."))
      << log.text();
}

// Runs a save of `size` bytes in a child process whose file size limit is `limit` bytes, so the
// file writes really fail part way. Answers the child's exit code: 0 when every write and the
// close succeeded, 1 when a write failed, 2 when only the close failed.
int SaveUnderSizeLimit(const std::string& path, size_t size, rlim_t limit, bool call_close) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    int code = 0;
    {
      FileStoragePersister persister;
      if (!persister.Open(path)) _exit(3);
      const std::string block(1000, 'n');
      for (size_t written = 0; written < size && code == 0; written += block.size()) {
        if (!persister.Write(block.data(), block.size())) code = 1;
      }
      if (call_close && code == 0 && !persister.Close()) code = 2;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileStoragePersisterTest, ASaveThatFailsPartWayKeepsTheOldFile) {
  for (bool call_close : {true, false}) {
    SCOPED_TRACE(call_close ? "closed" : "destroyed");
    // Large enough to pass the stdio buffer, so the failure shows in Write.
    EXPECT_EQ(SaveUnderSizeLimit(path_, 1 << 20, 100000, call_close), 1);
    EXPECT_EQ(ReadFileOrDie(path_), old_contents_);
    EXPECT_EQ(Temporaries(), 0);
    // Smaller than the stdio buffer: the failure shows only when the bytes are flushed.
    const int code = SaveUnderSizeLimit(path_, 3000, 1500, call_close);
    EXPECT_EQ(code, call_close ? 2 : 0);
    EXPECT_EQ(ReadFileOrDie(path_), old_contents_);
    EXPECT_EQ(Temporaries(), 0);
  }
  // The same save without a limit goes through.
  EXPECT_EQ(SaveUnderSizeLimit(path_, 3000, RLIM_INFINITY, true), 0);
  EXPECT_EQ(ReadFileOrDie(path_), std::string(3000, 'n'));
}

TEST(MemoryChunkStoragePersisterTest, AppendsToItsTarget) {
  MemoryChunk target = storage_testing::ChunkFromString("old bytes");
  const MemoryChunk kept = target;
  MemoryChunkStoragePersister persister(&target);
  EXPECT_EQ(target.size(), 0u);
  EXPECT_EQ(ChunkToString(kept), "old bytes");
  ASSERT_TRUE(persister.Write("abc", 3));
  ASSERT_TRUE(persister.Write("", 0));
  ASSERT_TRUE(persister.Write("defgh", 5));
  EXPECT_EQ(ChunkToString(target), "abcdefgh");
  EXPECT_EQ(target.rep()->capacity(), 8u);
  ASSERT_TRUE(persister.Write("i", 1));
  EXPECT_EQ(target.rep()->capacity(), 16u);
  EXPECT_FALSE(persister.Write(nullptr, 1));
  EXPECT_TRUE(persister.Flush());
  EXPECT_TRUE(persister.Close());
  EXPECT_EQ(ChunkToString(target), "abcdefghi");
  EXPECT_FALSE(persister.Write("abc", 3));
  EXPECT_TRUE(persister.Write("", 0));
  EXPECT_FALSE(persister.Flush());
  EXPECT_FALSE(persister.Close());

  MemoryChunkStoragePersister no_target(nullptr);
  EXPECT_TRUE(no_target.Write(nullptr, 0));
  EXPECT_FALSE(no_target.Write("abc", 3));
  EXPECT_FALSE(no_target.Flush());
  EXPECT_FALSE(no_target.Close());
}

// A scratch directory goes with everything below it; a link in it is removed, not followed.
TEST(ScopedTempDirTest, RemovesNestedDirectoriesAndNotLinkTargets) {
  ScopedTempDir outside;
  storage_testing::WriteFile(outside.File("kept"), "kept");
  std::string path;
  {
    ScopedTempDir dir;
    path = dir.path();
    ASSERT_EQ(mkdir(dir.File("a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.File("a/b").c_str(), 0700), 0);
    storage_testing::WriteFile(dir.File("a/b/file"), "x");
    ASSERT_EQ(symlink(outside.path().c_str(), dir.File("a/link").c_str()), 0);
  }
  EXPECT_FALSE(storage_testing::FileExists(path));
  EXPECT_TRUE(storage_testing::FileExists(outside.File("kept")));
}

}  // namespace
}  // namespace engine
}  // namespace i18n_input
