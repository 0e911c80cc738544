// The output targets of every save: a file (FileStoragePersister) or a growing MemoryChunk
// (MemoryChunkStoragePersister). Writers append through Write and stop at its first false.

#ifndef I18N_INPUT_ENGINE_STORAGE_STORAGE_PERSISTER_H_
#define I18N_INPUT_ENGINE_STORAGE_STORAGE_PERSISTER_H_

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace i18n_input {
namespace engine {

class MemoryChunk;

// Creates a temporary file of its own beside `path`, "<path>.tmp.<pid>.<n>", exclusively (never an
// existing file or a link: O_EXCL, O_NOFOLLOW, O_CLOEXEC), mode 0600. Its descriptor, open for
// writing, with its name in *temp_path; -1 (one ERROR line) when none could be created.
int CreateTemporaryFile(const std::string& path, std::string* temp_path);

// Removes the temporaries "<path>.tmp.<pid>.<n>" that saves of `path` killed part way left
// behind: those of a process that no longer runs, and, when `own` is true, those of this
// process (only a caller that holds the path's save may say so). A temporary of another live
// process is kept. The number removed.
int RemoveStaleTemporaries(const std::string& path, bool own);

class StoragePersisterInterface {
 public:
  virtual ~StoragePersisterInterface() {}
  // Appends `length` bytes. A write of 0 bytes answers true while the persister is usable.
  virtual bool Write(const void* data, uint32_t length) = 0;
  virtual bool Flush() = 0;
  virtual bool Close() = 0;
};

// Saves to a file without ever leaving a half-written file in its place. Open writes to a
// temporary file of the save's own beside the target, "<path>.tmp.<pid>.<n>" (created with
// O_EXCL and O_NOFOLLOW, mode 0600); the target is replaced, by renaming the flushed and fsynced
// temporary file over it, only when the save is committed:
//   - by Close, unless some Write failed;
//   - by the destructor of a persister still open, unless some Write failed or nothing at all
//     was written (a save that wrote nothing never replaces a file).
// A save that is not committed removes its temporary file and leaves the old file as it was.
// Open first removes the temporaries that killed saves of the same path left behind.
// One save of a path runs at a time in the process: Open waits while another thread saves the
// same file (its directory resolved, so two spellings of one path count as one), so the file
// always holds one whole save; Open of a file that the calling thread is saving through another
// persister is refused.
class FileStoragePersister : public StoragePersisterInterface {
 public:
  FileStoragePersister();
  ~FileStoragePersister() override;
  FileStoragePersister(const FileStoragePersister&) = delete;
  FileStoragePersister& operator=(const FileStoragePersister&) = delete;

  // Closes any open save (its result is ignored), then starts a save to `path`, after any save
  // of it by another thread. The saved file gets `mode`. True when the temporary file was opened.
  bool Open(const std::string& path, mode_t mode = 0600);
  // False without an open file, or when not all bytes were written.
  bool Write(const void* data, uint32_t length) override;
  // False without an open file, or when the buffered bytes cannot be written.
  bool Flush() override;
  // Flushes; when that fails, answers false and keeps the file open. Otherwise finishes the save
  // (fsync, close, rename over the target) and forgets the file either way; true when the target
  // now holds the written bytes.
  bool Close() override;
  // Ends the open save without touching the target: the temporary file is removed. Without an
  // open save, nothing happens.
  void Discard();

 private:
  // Finishes the open save: commits it when `commit`, else discards the temporary file. Always
  // forgets the file; true when committed.
  bool Finish(bool commit);

  FILE* file_;
  std::string path_;
  std::string temp_path_;
  // What the process's one-save-a-path rule knows the open save's target by.
  std::string save_key_;
  bool write_failed_;
  uint64_t bytes_written_;
  mode_t mode_;
};

// Appends to a MemoryChunk that the caller owns, growing it with power-of-two capacities.
class MemoryChunkStoragePersister : public StoragePersisterInterface {
 public:
  // Empties the target (when not null).
  explicit MemoryChunkStoragePersister(MemoryChunk* target);
  ~MemoryChunkStoragePersister() override {}

  bool Write(const void* data, uint32_t length) override;
  // True while a target is set.
  bool Flush() override;
  // Forgets the target, which keeps the bytes written; false when no target is set.
  bool Close() override;

 private:
  MemoryChunk* target_;
};

}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_STORAGE_PERSISTER_H_
