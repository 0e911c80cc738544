/*
 * Tests the enrolment records and the manager that turns them into shared objects, through its
 * public calls and with data built in memory or in temporary directories. Helpers make the bytes
 * of each kind of object; a test enrols them, calls a typed getter and checks the holder, its
 * reference count and stale flag, the logged lines or the process's descriptor count. A holder
 * from a getter carries one reference for the caller, so the tests release what they get before
 * they check final counts. The counter of live test objects is shared by the whole process, so it
 * is compared with a value read earlier in the same test.
 */
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_test_doubles.h"
#include "i18n/input/engine/hmm/internal/storage/data/twiddler.h"
#include "i18n/input/engine/hmm/internal/storage/lm/bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/token/simple_mapping_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"
#include "i18n/input/engine/hmm/proto/data.pb.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/bigram_model_writer.h"
#include "kit/writers/louds_ngram_model_writer.h"
#include "kit/writers/single_trie_static_dictionary_writer.h"
#include "testing/fifo_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using hmm_data_testing::DoubleBytes;
using hmm_data_testing::kLongTokenDictionaryAlias;
using hmm_data_testing::live_objects;
using hmm_data_testing::StaticDictionaryBytes;
using hmm_data_testing::TypedBlob;
using hmm_testing::ScopedLogCapture;
using storage_testing::ChunkFromString;
using storage_testing::ScopedTempDir;
using storage_testing::WriteFile;

// The alias that a blob's name header must carry to be loaded as the test's own token dictionary;
// any other name is looked up as another class or refused as unknown.
const char kTokenDictionaryName[] = "DataTestTokenDictionary";

// Open descriptors of this process.
int CountOpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (struct dirent* entry = readdir(dir)) {
    // Entries are named by descriptor number, so only "." and ".." begin with a dot. With
    // descriptors 0, 1 and 2 open the loop counts 4, as the one opendir holds is listed too, and
    // the result is 3.
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the directory's own descriptor
}

// A composed model of a bare bigram model of one word and no sub-models.
std::string ComposedModelBytes() {
  namespace bt = i18n_input::engine::hmm::bigram_writer;
  bt::BigramSpec spec;
  spec.lists.resize(1);
  spec.unigrams = spec.backoffs = {1};
  // Two layers: the word table goes into a bigram image and that into the composed image, whose
  // empty braces are the list of sub-models.
  return bt::ComposedImage(bt::BigramImage(bt::TableImage({0, 0, 0, 0, -1, -1}), spec), {});
}

// A LOUDS model of one word.
std::string LoudsModelBytes() {
  namespace lt = i18n_input::engine::hmm::louds_writer;
  lt::ModelSpec spec;
  spec.order = 1;
  spec.vocabulary = {"a"};
  // The vocabulary has one word, so 0 is the only index the three special words can take.
  spec.sentence_start = spec.sentence_end = spec.unknown = 0;
  spec.ngrams.resize(1);
  spec.ngrams[0].words = {0};
  // The label width decides the reader's name: with k16 the loaded model reports
  // "Louds16NgramModel", which GettersByDataType expects.
  return lt::WriteModel(spec, lt::Labels::k16);
}

// Such a record has no path and no descriptor, so it is valid with any bytes, even none; bad bytes
// show only when a getter loads them. In the log its source reads "/-1": the empty path, a slash
// and the descriptor -1.
DataEnrollmentInfo ChunkRecord(int32_t type, const std::string& bytes) {
  return DataEnrollmentInfo(type, ChunkFromString(bytes));
}

TEST(DataEnrollmentInfoTest, Constructors) {
  const DataEnrollmentInfo empty;
  EXPECT_EQ(empty.data_type, 0);
  // Mode 2 marks a record without a path. A path record must have another mode, which is why the
  // path constructor sets 0.
  EXPECT_EQ(empty.path_mode, 2);
  EXPECT_EQ(empty.fd, -1);
  EXPECT_EQ(empty.capacity, 0);
  const DataEnrollmentInfo path(1, "/x");
  EXPECT_EQ(path.path_mode, 0);
  EXPECT_EQ(path.fd, -1);
  // The descriptor 7 need not be open here: the constructor only stores the number, and
  // duplicating it is left to the manager.
  const DataEnrollmentInfo range(4, 7, 16, 32);
  EXPECT_EQ(range.path_mode, 2);
  EXPECT_TRUE(range.file_path.empty());
  EXPECT_EQ(range.offset, 16);
  EXPECT_EQ(range.length, 32);
  const MemoryChunk chunk = ChunkFromString("abc");
  const DataEnrollmentInfo shared(5, chunk);
  // Equal addresses show that the record shares the bytes of the chunk and does not copy them.
  EXPECT_EQ(shared.memory_chunk.data(), chunk.data());
  EXPECT_EQ(shared.fd, -1);
}

TEST(DataEnrollmentInfoTest, Validity) {
  struct Case {
    const char* path;
    int32_t path_mode;
    int32_t fd;
    int32_t offset;
    int32_t length;
    bool valid;
  };
  // Mode 5 passes because only modes 1 and 2 are refused for a path. A path together with
  // descriptor 3 fails, and so does descriptor 3 with length 0 or offset -1, while length 1 at
  // offset 0 is the shortest valid range. Without a path only -1 means "no descriptor", so -2
  // fails.
  const Case cases[] = {
      {"/a", 0, -1, 0, 0, true}, {"/a", 1, -1, 0, 0, false}, {"/a", 2, -1, 0, 0, false},
      {"/a", 5, -1, 0, 0, true}, {"/a", 0, 3, 0, 0, false},  {"", 2, 3, 0, 0, false},
      {"", 2, 3, -1, 5, false},  {"", 2, 3, 0, 1, true},     {"", 2, -1, 0, 0, true},
      {"", 2, -2, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Starts from the empty record and sets the fields one by one, since no constructor gives
    // mixtures such as a path with a descriptor.
    DataEnrollmentInfo info;
    info.data_type = 1;
    info.file_path = c.path;
    info.path_mode = c.path_mode;
    info.fd = c.fd;
    info.offset = c.offset;
    info.length = c.length;
    EXPECT_EQ(info.IsValid(), c.valid)
        << c.path << " " << c.path_mode << " " << c.fd << " " << c.offset << " " << c.length;
  }
}

TEST(DataManagerTest, RefusesTypeZeroUnknownTypesAndInvalidRecords) {
  DataManager manager;
  ScopedLogCapture log;
  // Type 0 means no data; 7, 32 and -1 are types the manager creates nothing for. The records are
  // otherwise valid, so the type alone causes the refusal.
  EXPECT_FALSE(manager.EnrollData("a", ChunkRecord(0, "")));
  EXPECT_FALSE(manager.EnrollData("a", ChunkRecord(7, "")));
  EXPECT_FALSE(manager.EnrollData("a", ChunkRecord(32, "")));
  EXPECT_FALSE(manager.EnrollData("a", ChunkRecord(-1, "")));
  DataEnrollmentInfo bad_mode(1, "/no/such");
  bad_mode.path_mode = 1;
  EXPECT_FALSE(manager.EnrollData("a", bad_mode));
  EXPECT_FALSE(manager.IsEnrolled("a"));
  EXPECT_EQ(manager.GetEnrollment("a"), nullptr);
  // A refused enrolment logs nothing; the caller learns of it from the result alone.
  EXPECT_EQ(log.text(), "");
  // A refused unknown type leaves the previous record untouched.
  ASSERT_TRUE(manager.EnrollData("a", ChunkRecord(4, "old")));
  // The type has to be checked before the old record and its cached objects are dropped, or this
  // failed call would lose the data enrolled under the id.
  EXPECT_FALSE(manager.EnrollData("a", ChunkRecord(9, "new")));
  const DataEnrollmentInfo* record = manager.GetEnrollment("a");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->data_type, 4);
  EXPECT_TRUE(manager.WithdrawData("a"));
  // The second call finds no record, which is both a false result and a logged line.
  EXPECT_FALSE(manager.WithdrawData("a"));
  EXPECT_TRUE(log.Contains("Failed to find the data id: a"));
}

// Descriptors of every kind: the enrolment keeps only its own duplicate, nothing crashes, and
// the process's descriptor count comes back after withdrawal.
TEST(DataManagerTest, DescriptorTable) {
  ScopedTempDir dir;
  const std::string blob = TypedBlob(kTokenDictionaryName, DoubleBytes(8, 3));
  // The 16 zero bytes in front make the blob load only when the record's offset is honoured;
  // reading from the start of the file would meet no valid name.
  WriteFile(dir.File("data"), std::string(16, '\0') + blob);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Fills the pipe with a good blob, so the failed load is due to the kind of descriptor and not
  // to missing bytes. Both ends stay open until the end of the test.
  ASSERT_EQ(write(pipe_fds[1], blob.data(), blob.size()), static_cast<ssize_t>(blob.size()));
  const int directory = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int write_only = open(dir.File("data").c_str(), O_WRONLY | O_CLOEXEC);
  const int readable = open(dir.File("data").c_str(), O_RDONLY | O_CLOEXEC);
  const int closed = open(dir.File("data").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  ASSERT_GE(write_only, 0);
  ASSERT_GE(readable, 0);
  ASSERT_GE(closed, 0);
  // Leaves a number that names no open descriptor when the enrolment tries to duplicate it.
  close(closed);
  const int32_t size = static_cast<int32_t>(blob.size());
  struct Case {
    const char* name;
    int fd;
    int32_t offset;
    int32_t length;
    bool enrolls;
    bool loads;
  };
  // An enrolment fails where the record is invalid or the descriptor cannot be duplicated;
  // everything else about the file shows at the load. In the 2^31 case 0x7FFFFFF0 + 0x20 is
  // 0x80000010, past the largest int32_t, so the end of the range has to be computed in a wider
  // type. The range past the end is too long by a single byte.
  const Case cases[] = {
      {"readable", readable, 16, size, true, true},
      {"closed", closed, 0, size, false, false},
      {"pipe", pipe_fds[0], 0, size, true, false},
      {"directory", directory, 0, size, true, false},
      {"write-only", write_only, 16, size, true, false},
      {"range past the end", readable, 16, size + 1, true, false},
      {"offset + length over 2^31", readable, 0x7FFFFFF0, 0x20, true, false},
      {"length 0", readable, 16, 0, false, false},
      {"offset -1", readable, -1, size, false, false},
  };
  ScopedLogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = CountOpenDescriptors();
    {
      DataManager manager;
      EXPECT_EQ(manager.EnrollData("d", DataEnrollmentInfo(4, c.fd, c.offset, c.length)),
                c.enrolls);
      EXPECT_EQ(manager.IsEnrolled("d"), c.enrolls);
      // The one extra descriptor is the manager's duplicate; the caller's own was already in
      // `before`.
      EXPECT_EQ(CountOpenDescriptors(), before + (c.enrolls ? 1 : 0));
      RefHolder<TokenDictionaryInterface>* holder = manager.GetTokenDictionary("d");
      EXPECT_EQ(holder != nullptr, c.loads);
      if (holder != nullptr) {
        EXPECT_EQ(holder->object->GetTokenCategory(), 3);
        // Released before the manager goes, so that no mapping or object outlives the case.
        holder->Release();
      }
      if (c.enrolls) {
        // Re-enrolment closes the first duplicate; withdrawal the second.
        EXPECT_TRUE(manager.EnrollData("d", DataEnrollmentInfo(4, c.fd, c.offset, c.length)));
        // One more than before, not two: enrolling the id again has to close the duplicate of the
        // record it replaces.
        EXPECT_EQ(CountOpenDescriptors(), before + 1);
        EXPECT_TRUE(manager.WithdrawData("d"));
        EXPECT_EQ(CountOpenDescriptors(), before);
        // Left enrolled on purpose: the manager's destructor at the end of this block then has a
        // duplicate to close, which the count after the block checks.
        EXPECT_TRUE(manager.EnrollData("d", DataEnrollmentInfo(4, c.fd, c.offset, c.length)));
      }
    }
    EXPECT_EQ(CountOpenDescriptors(), before);
  }
  // The originals are still the test's to close, as enrolment does not take them over.
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  close(directory);
  close(write_only);
  close(readable);
}

TEST(DataManagerTest, EnrolmentKeepsItsOwnDescriptor) {
  ScopedTempDir dir;
  const std::string blob = TypedBlob(kTokenDictionaryName, DoubleBytes(8, 5));
  WriteFile(dir.File("data"), blob);
  const int fd = open(dir.File("data").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  DataManager manager;
  ASSERT_TRUE(manager.EnrollData("d", DataEnrollmentInfo(4, fd, 0, blob.size())));
  // Closed before anything is read, so the load below can succeed only through the manager's
  // duplicate.
  close(fd);
  const DataEnrollmentInfo* record = manager.GetEnrollment("d");
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->fd, fd);
  // A plain dup() clears the close-on-exec flag, and the descriptor would then leak into programs
  // the process starts; the duplicate has to be made with the flag set.
  EXPECT_EQ(fcntl(record->fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // The 5 comes from DoubleBytes(8, 5), so the bytes were read through the duplicate.
  EXPECT_EQ(manager.GetTokenCategory("d"), 5);
}

TEST(DataManagerTest, CacheSharesOneHolderPerId) {
  DataManager manager;
  ASSERT_TRUE(
      manager.EnrollData("t", ChunkRecord(4, TypedBlob(kTokenDictionaryName, DoubleBytes(8, 2)))));
  // Read after the enrolment and before the first getter call, so the one object more seen below
  // is the one that the getters create and share.
  const int alive = live_objects.load();
  RefHolder<TokenDictionaryInterface>* first = manager.GetTokenDictionary("t");
  RefHolder<TokenDictionaryInterface>* second = manager.GetTokenDictionary("t");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // One reference for the cache and one for each of the two getter calls.
  EXPECT_EQ(first->ref_count.load(), 3);
  EXPECT_EQ(live_objects.load(), alive + 1);
  first->Release();
  second->Release();
  // Both callers are gone, but the cache's own reference keeps the object for later calls.
  EXPECT_EQ(live_objects.load(), alive + 1);

  // Withdrawal marks the holder stale; the object lives until released on another thread.
  RefHolder<TokenDictionaryInterface>* held = manager.GetTokenDictionary("t");
  EXPECT_EQ(held->stale.load(), 0);
  ASSERT_TRUE(manager.WithdrawData("t"));
  // Stale is only a mark for the user of the holder: the object still answers, as the next check
  // shows, because the caller's reference keeps it alive.
  EXPECT_EQ(held->stale.load(), 1);
  EXPECT_EQ(held->object->GetTokenCategory(), 2);
  EXPECT_EQ(live_objects.load(), alive + 1);
  // This is the last reference, so the object is destroyed on the other thread. The join makes
  // that happen before the counter is read.
  std::thread([held] { held->Release(); }).join();
  EXPECT_EQ(live_objects.load(), alive);

  // After re-enrolment the getter makes a new object from the new data.
  ASSERT_TRUE(
      manager.EnrollData("t", ChunkRecord(4, TypedBlob(kTokenDictionaryName, DoubleBytes(8, 6)))));
  RefHolder<TokenDictionaryInterface>* fresh = manager.GetTokenDictionary("t");
  ASSERT_NE(fresh, nullptr);
  // The category changes from 2 to 6, so the object was made from the new bytes and not taken from
  // the old cache entry.
  EXPECT_EQ(fresh->object->GetTokenCategory(), 6);
  fresh->Release();
}

// A typed blob of a real simple-mapping dictionary ("a" and "b"), which reads its tables in
// place, then `padding` zero bytes.
std::string MappedLettersFile(size_t padding) {
  std::vector<TokenDictionaryBuilderInterface::Entry> entries(2);
  entries[0].text = "a";
  entries[0].index = 1;
  entries[1].text = "b";
  entries[1].index = 2;
  TokenDictionaryBuilderInterface::Options options;
  options.category = 3;
  std::unique_ptr<TokenDictionaryInterface> dict(
      SimpleMappingTokenDictionaryBuilder().Build(options, &entries));
  MemoryChunk bytes;
  MemoryChunkStoragePersister persister(&bytes);
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function has
  // to return a string. The null test comes first so that a failed build does not lead to a call
  // on null.
  EXPECT_TRUE(dict != nullptr && dict->Save(&persister));
  return TypedBlob("SimpleMappingTokenDictionary", storage_testing::ChunkToString(bytes)) +
         std::string(padding, '\0');
}

// A data file truncated in place while its objects map it: the next getter refuses the cached
// objects (one ERROR line) and reads the file again as it is now. One replaced by rename keeps
// them: the mapped file is whole.
TEST(DataManagerTest, AFileTruncatedInPlaceWhileMappedIsReadAgain) {
  ScopedTempDir dir;
  const std::string path = dir.File("letters");
  // The 12288 bytes of padding are mapped with the record but lie behind the dictionary's data.
  // Cutting them off shortens the mapped file while the old object can still read all it needs.
  const std::string contents = MappedLettersFile(3 * 4096);
  const size_t blob_size = contents.size() - 3 * 4096;
  for (bool by_descriptor : {false, true}) {
    SCOPED_TRACE(by_descriptor ? "descriptor" : "path");
    // Each round starts from a whole file at the path, whatever the round before left there.
    WriteFile(path, contents);
    DataManager manager;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_NE(fd, -1);
    // The descriptor's range covers the padding too, so once the padding is cut off the same
    // record reaches past the end of its file.
    ASSERT_TRUE(manager.EnrollData(
        "t", by_descriptor ? DataEnrollmentInfo(4, fd, 0, static_cast<int32_t>(contents.size()))
                           : DataEnrollmentInfo(4, path)));
    close(fd);
    RefHolder<TokenDictionaryInterface>* first = manager.GetTokenDictionary("t");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->object->GetTokenCategory(), 3);
    // The pointer stays valid for the comparisons below, because the cache still holds a reference
    // to it.
    first->Release();
    {
      ScopedLogCapture log;
      RefHolder<TokenDictionaryInterface>* again = manager.GetTokenDictionary("t");
      EXPECT_EQ(again, first);
      again->Release();
      EXPECT_EQ(log.text(), "");
    }
    // Replaced by rename: the mapped file is untouched (a link keeps its name), the objects stay.
    const std::string mapped = path + ".mapped";
    // The rename below takes the path away from the mapped file. This second name keeps the file
    // within reach, so that truncate() can shorten that very file and not its replacement.
    ASSERT_EQ(link(path.c_str(), mapped.c_str()), 0);
    WriteFile(path + ".new", contents);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    RefHolder<TokenDictionaryInterface>* kept = manager.GetTokenDictionary("t");
    // The manager looks at the file it has mapped, not at what the path now names, so a
    // replacement by rename does not reload anything.
    EXPECT_EQ(kept, first);
    kept->Release();
    // The mapped file loses bytes in place (the dictionary's own bytes stay).
    ASSERT_EQ(truncate(mapped.c_str(), static_cast<off_t>(blob_size)), 0);
    // The next getter call drops the cache's reference. Without this one the old holder would be
    // gone and reading its stale flag would touch freed memory. It also keeps its address from
    // being used again, so the comparison of `fresh` with `first` means something.
    first->AddRef();
    ScopedLogCapture log;
    RefHolder<TokenDictionaryInterface>* fresh = manager.GetTokenDictionary("t");
    EXPECT_NE(fresh, first);
    EXPECT_EQ(first->stale.load(), 1);
    EXPECT_TRUE(log.Contains("was truncated in place while mapped"));
    if (by_descriptor) {
      // The record's range now passes the end of its file: refused.
      EXPECT_EQ(fresh, nullptr);
    } else {
      // Read again from the file now at the path.
      ASSERT_NE(fresh, nullptr);
      EXPECT_EQ(fresh->object->GetTokenCategory(), 3);
      // The only line is the one about the truncation; the second load, from the whole file at the
      // path, succeeds without a word.
      EXPECT_EQ(log.entries().size(), 1u);
      fresh->Release();
    }
    // The old objects still read their bytes, which the file kept.
    EXPECT_EQ(first->object->GetTokenCategory(), 3);
    // The last reference to the old object, which ends its use of the shortened file.
    first->Release();
    // Frees the name for the next round, where link() would otherwise fail because it exists.
    unlink(mapped.c_str());
  }
}

// The token getters read any data type, so an enrolment drops the id's holders in every cache.
TEST(DataManagerTest, ReEnrolmentUnderAnotherTypeMarksEveryCachedHolder) {
  DataManager manager;
  const std::string blob = TypedBlob(kTokenDictionaryName, DoubleBytes(8, 1));
  ASSERT_TRUE(manager.EnrollData("x", ChunkRecord(4, blob)));
  // The reference is kept through both later enrolments: it makes the stale flag readable after
  // the drop, and it keeps the address taken, so a new holder must differ from this one.
  RefHolder<TokenDictionaryInterface>* token_dictionary = manager.GetTokenDictionary("x");
  ASSERT_NE(token_dictionary, nullptr);
  // The bytes are the same and only the type changes, so the refusal below can come only from the
  // record's type.
  ASSERT_TRUE(manager.EnrollData("x", ChunkRecord(1, blob)));
  EXPECT_EQ(token_dictionary->stale.load(), 1);
  // Enrolled as a lexicon, the bytes are no token dictionary any more.
  {
    ScopedLogCapture log;
    EXPECT_EQ(manager.GetTokenDictionary("x"), nullptr);
    EXPECT_TRUE(log.Contains("Data x is enrolled as data type 1, not as a token dictionary (4)"))
        << log.text();
  }
  ASSERT_TRUE(manager.EnrollData("x", ChunkRecord(4, blob)));
  RefHolder<TokenDictionaryInterface>* again = manager.GetTokenDictionary("x");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, token_dictionary);
  token_dictionary->Release();
  again->Release();
}

// A typed blob is read only in the role its record declares: a token dictionary enrolled as a
// lexicon or a model, or a token expander enrolled as a token dictionary, is refused with one
// ERROR line, and nothing is cached.
TEST(DataManagerTest, TypedBlobsAreReadOnlyInTheirDeclaredRole) {
  const std::string blob = TypedBlob(kTokenDictionaryName, DoubleBytes(8, 1));
  // All of these are types the manager knows, as an unknown one would already fail to enrol. Type
  // 5 is a typed blob too, so the check has to tell the two roles apart and not just the formats.
  for (int32_t type : {1, 2, 5, 6, 22, 28, 31}) {
    SCOPED_TRACE(type);
    DataManager manager;
    ASSERT_TRUE(manager.EnrollData("x", ChunkRecord(type, blob)));
    ScopedLogCapture log;
    EXPECT_EQ(manager.GetTokenDictionary("x"), nullptr);
    // Exactly one line means the call stops at the type check; a load that was tried and failed
    // would log lines of its own.
    ASSERT_EQ(log.entries().size(), 1u) << log.text();
    EXPECT_TRUE(log.Contains("Data x is enrolled as data type " + std::to_string(type) +
                             ", not as a token dictionary (4)"))
        << log.text();
  }
  DataManager manager;
  ASSERT_TRUE(manager.EnrollData("x", ChunkRecord(4, blob)));
  ScopedLogCapture log;
  // The reverse case: the blob is good and its name is registered, but as a token dictionary, so
  // an expander must not be looked for in it.
  EXPECT_EQ(manager.GetTokenExpander("x"), nullptr);
  EXPECT_TRUE(log.Contains("Data x is enrolled as data type 4, not as a token expander (5)"))
      << log.text();
}

TEST(DataManagerTest, TypedBlobHeaderAndPadding) {
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    // The cause in the failed load's line.
    std::string cause;
  };
  const std::string object = DoubleBytes(8, 1);
  std::string high_byte_name = kTokenDictionaryName;
  // Puts a byte outside ASCII into an otherwise good name. The cause below is the bad header and
  // not an unknown class, so the name's bytes are checked before the name is looked up.
  high_byte_name[3] = static_cast<char>(0x80);
  // An object of 12 bytes whose padding to 16 would pass the end of the source.
  const std::string unpadded = TypedBlob(kTokenDictionaryName, "").append(DoubleBytes(12, 1));
  // The longest accepted name has 128 bytes and one more is refused, even though its first 128
  // bytes are a registered alias. In the "header only" case the name is good but the object part
  // is empty, so the load consumes nothing. In the padding case the object's 12 bytes round up to
  // 16, and the 4 bytes of padding are not there.
  const Case cases[] = {
      {"registered alias", TypedBlob(kTokenDictionaryName, object), true, ""},
      {"128-byte alias", TypedBlob(kLongTokenDictionaryAlias, object), true, ""},
      {"129-byte name", TypedBlob(kLongTokenDictionaryAlias + "x", object), false,
       "bad typed blob header"},
      {"name byte 0x80", TypedBlob(high_byte_name, object), false, "bad typed blob header"},
      {"unknown alias", TypedBlob("NoSuchTokenDictionary", object), false,
       "Unknown token dictionary class in typed blob: NoSuchTokenDictionary"},
      {"header only", TypedBlob(kTokenDictionaryName, ""), false,
       std::string(kTokenDictionaryName) + " refuses the data"},
      {"object padding past the end", unpadded, false,
       "padded " + std::string(kTokenDictionaryName) + " passes the end of the blob"},
      {"too short", std::string("\x05\x00", 2), false, "bad typed blob header"},
      {"empty", "", false, "bad typed blob header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataManager manager;
    ASSERT_TRUE(manager.EnrollData("blob", ChunkRecord(4, c.bytes)));
    // The second attempt tells a cached result from a repeated load: a good blob is served again,
    // and a bad one must fail with the same lines again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      ScopedLogCapture log;
      RefHolder<TokenDictionaryInterface>* holder = manager.GetTokenDictionary("blob");
      EXPECT_EQ(holder != nullptr, c.loads);
      if (holder != nullptr) {
        holder->Release();
        continue;
      }
      // Every failure logs both lines, each time: nothing was cached.
      EXPECT_TRUE(log.Contains("Unable to load data blob from: /-1 (cause: " + c.cause + ")\n"))
          << log.text();
      EXPECT_TRUE(log.Contains("Unable to create data blob"));
    }
  }
}

// An in-memory token expander of type 3 without entries: the metadata block (length 2, field 1
// = 3, padding) and a source count of 0.
const std::string kTypeThreeInMemoryExpander("\x02\0\0\0\x08\x03\0\0\0\0\0\0", 12);

TEST(DataManagerTest, TokenExpanderFromBlob) {
  DataManager manager;
  ASSERT_TRUE(manager.EnrollData(
      "e", ChunkRecord(5, TypedBlob("InMemoryTokenExpander", kTypeThreeInMemoryExpander))));
  ASSERT_TRUE(manager.EnrollData(
      "other", ChunkRecord(5, TypedBlob("DataTestTokenDictionary", DoubleBytes(8, 3)))));
  RefHolder<TokenExpanderInterface>* expander = manager.GetTokenExpander("e");
  ASSERT_NE(expander, nullptr);
  // The 3 is the value stored in the metadata block of the blob's object part.
  EXPECT_EQ(expander->object->GetType(), 3);
  expander->Release();
  ScopedLogCapture log;
  // The record's type fits the getter here, but the blob names a token dictionary class, which is
  // not found among the expanders.
  EXPECT_EQ(manager.GetTokenExpander("other"), nullptr);
  EXPECT_EQ(manager.GetTokenExpander("missing"), nullptr);
  EXPECT_TRUE(log.Contains("Unable to get data missing: Invalid data enrollment information."));
  // An expander is neither a dictionary nor a token dictionary, so its id has no token category
  // even though its object loads.
  EXPECT_EQ(manager.GetTokenCategory("e"), -2);
}

// A typed blob naming no class, with bytes a log must not carry as they are: one ERROR line with
// the name escaped, for a token dictionary (type 4) and a token expander (type 5) alike.
TEST(DataManagerTest, UnknownClassNamesFromTypedBlobsAreLoggedEscaped) {
  // Holds a line break, a terminal control sequence and a bell. Logged raw, the part after the
  // line break would look like an ERROR entry of its own.
  const std::string hostile = "X\nE 01-01 00:00 forged\x1b[2J\x07";
  // The doubled backslashes are single characters in the log: the line break becomes a backslash
  // and an n, the other control bytes a backslash, an x and two hex digits.
  const std::string escaped = "X\\nE 01-01 00:00 forged\\x1b[2J\\x07";
  const struct {
    int32_t type;
    const char* line;
  } cases[] = {
      {4, "Unknown token dictionary class in typed blob: "},
      {5, "Unknown token expander class in typed blob: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    DataManager manager;
    const std::string blob = TypedBlob(hostile, DoubleBytes(8, 1));
    ASSERT_TRUE(manager.EnrollData("blob", ChunkRecord(c.type, blob)));
    ScopedLogCapture log;
    // Each token getter refuses the other's data type before it reads the blob, so the getter has
    // to follow the record's type for the class name to be looked up at all.
    if (c.type == 4) {
      EXPECT_EQ(manager.GetTokenDictionary("blob"), nullptr);
    } else {
      EXPECT_EQ(manager.GetTokenExpander("blob"), nullptr);
    }
    EXPECT_TRUE(log.Contains(c.line + escaped)) << log.text();
    for (const hmm_testing::LogEntry& entry : log.entries()) {
      // Only each line's own newline.
      EXPECT_EQ(entry.text.find_first_of("\n\x1b\x07"), entry.text.size() - 1) << entry.text;
    }
  }
}

TEST(DataManagerTest, GettersByDataType) {
  DataManager manager;
  // A word-id table without trie: six header words, has_trie 0, mode 0.
  ASSERT_TRUE(
      manager.EnrollData("table", ChunkRecord(28, std::string(24, '\xff') + std::string(8, '\0'))));
  // The smallest table above takes 24 + 8 = 32 bytes, so 31 are one too few.
  ASSERT_TRUE(manager.EnrollData("cut_table", ChunkRecord(28, std::string(31, '\0'))));
  ASSERT_TRUE(manager.EnrollData("lm", ChunkRecord(31, LoudsModelBytes())));
  ASSERT_TRUE(manager.EnrollData("bad_lm", ChunkRecord(30, DoubleBytes(8, 0))));
  ASSERT_TRUE(manager.EnrollData("static", ChunkRecord(1, StaticDictionaryBytes(4))));
  // The same bytes as for "static", so the different categories below come from the record's type
  // and not from the data.
  ASSERT_TRUE(manager.EnrollData("static15", ChunkRecord(15, StaticDictionaryBytes(4))));
  // An encoded single-trie dictionary: one key, then a Devanagari UnicodeBlockEncoding.
  single_trie_writer::Spec spec;
  spec.keys["k"] = {{"\x95", 1}};
  // The encoding's blob follows the trie image directly. Its literal contains zero bytes, so the
  // length 17 is given explicitly, or the string would end at the first of them; 7 more zeros fill
  // it up to 24, a multiple of 8.
  const std::string encoded =
      single_trie_writer::Image(spec) +
      TypedBlob("UnicodeBlockEncoding",
                std::string("\x23\0\0\0\0\0\0\0\x09\0\0\0\0\0\0\0\x01", 17) + std::string(7, '\0'));
  ASSERT_TRUE(manager.EnrollData("encoded", ChunkRecord(25, encoded)));
  ASSERT_TRUE(manager.EnrollData("bad_encoded", ChunkRecord(25, DoubleBytes(8, 4))));
  ScopedLogCapture log;
  // The id is enrolled and its bytes are good, but type 28 is no language model, so the getter
  // refuses it by type. The word id getter then loads the same record.
  EXPECT_EQ(manager.GetLanguageModel("table"), nullptr);
  EXPECT_TRUE(log.Contains("Unsupported data type specified: 28"));
  RefHolder<WordIDTable>* table = manager.GetWordIdTable("table");
  ASSERT_NE(table, nullptr);
  table->Release();
  EXPECT_EQ(manager.GetWordIdTable("lm"), nullptr);
  EXPECT_EQ(manager.GetWordIdTable("cut_table"), nullptr);
  RefHolder<LanguageModelReaderBase>* lm = manager.GetLanguageModel("lm");
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->object->GetName(), "Louds16NgramModel");
  lm->Release();
  EXPECT_EQ(manager.GetLanguageModel("bad_lm"), nullptr);
  EXPECT_EQ(manager.GetDictionary("lm"), nullptr);
  // Empties the capture, so the two lines expected next can come only from the calls for the id
  // that is not enrolled.
  log.Clear();
  EXPECT_EQ(manager.GetLanguageModel("none"), nullptr);
  EXPECT_EQ(manager.GetWordIdTable("none"), nullptr);
  EXPECT_TRUE(log.Contains("Unable to get language model none: invalid data enrollment"));
  EXPECT_TRUE(log.Contains("Unable to get word id table none: invalid data enrollment"));
  // Categories: the static dictionary's own; -2 for 15 and 25, served all the same.
  EXPECT_EQ(manager.GetTokenCategory("static"), 4);
  EXPECT_EQ(manager.GetTokenCategory("static15"), -2);
  EXPECT_EQ(manager.GetTokenCategory("encoded"), -2);
  EXPECT_EQ(manager.GetTokenCategory("lm"), -2);
  EXPECT_EQ(manager.GetTokenCategory("none"), -2);
  // A category of -2 says nothing about the load: both ids still give a dictionary.
  for (const char* id : {"static15", "encoded"}) {
    RefHolder<DictionaryInterface>* dictionary = manager.GetDictionary(id);
    ASSERT_NE(dictionary, nullptr) << id;
    dictionary->Release();
  }
  EXPECT_EQ(manager.GetDictionary("bad_encoded"), nullptr);
}

TEST(DataManagerTest, EmptyUserDictionaryTakesItsCapacity) {
  DataManager manager;
  // A record without bytes is valid, and for a user dictionary type it means that an empty
  // dictionary has to be created.
  DataEnrollmentInfo info(23, MemoryChunk());
  info.capacity = 3;
  ASSERT_TRUE(manager.EnrollData("user", info));
  // Creates and caches the dictionary, whose category can come only from `capacity`, as there are
  // no bytes to read it from.
  EXPECT_EQ(manager.GetTokenCategory("user"), 3);
  RefHolder<DictionaryInterface>* holder = manager.GetDictionary("user");
  ASSERT_NE(holder, nullptr);
  // The getter returns the general dictionary interface, while the entry count belongs to user
  // dictionaries.
  UserDictionary* user = dynamic_cast<UserDictionary*>(holder->object);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetName(), "SingleTrieUserDictionary");
  EXPECT_EQ(user->GetEntryCount(), 0);
  // One reference is the cache's and one is this caller's, so GetTokenCategory has given back
  // whatever it took for itself.
  EXPECT_EQ(holder->ref_count.load(), 2);  // cached by GetTokenCategory
  holder->Release();
}

TEST(DataManagerTest, PathRecords) {
  ScopedTempDir dir;
  WriteFile(dir.File("lm"), ComposedModelBytes());
  DataManager manager;
  ASSERT_TRUE(manager.EnrollData("lm", DataEnrollmentInfo(6, dir.File("lm"))));
  RefHolder<LanguageModelReaderBase>* lm = manager.GetLanguageModel("lm");
  ASSERT_NE(lm, nullptr);
  lm->Release();

  DataEnrollmentInfo odd_mode(6, dir.File("lm"));
  // IsValid refuses only modes 1 and 2 for a path, so the record enrols. The getter is where a
  // mode other than 0 fails, with its number in the cause.
  odd_mode.path_mode = 5;
  ASSERT_TRUE(manager.EnrollData("odd", odd_mode));
  // Enrols although no such file exists: the path is first looked at when a getter needs the
  // object.
  ASSERT_TRUE(manager.EnrollData("missing", DataEnrollmentInfo(6, dir.File("none"))));
  ScopedLogCapture log;
  EXPECT_EQ(manager.GetLanguageModel("odd"), nullptr);
  EXPECT_TRUE(log.Contains("Unable to load data odd from: " + dir.File("lm") +
                           "/-1 (cause: path mode 5 is not read-only (0))\n"));
  EXPECT_EQ(manager.GetLanguageModel("missing"), nullptr);
  EXPECT_TRUE(log.Contains("Unable to create data missing"));
}

// A bigram model of one word: its image ends with the 8 magic bytes.
std::string BigramModelBytes() {
  namespace bt = i18n_input::engine::hmm::bigram_writer;
  bt::BigramSpec spec;
  spec.lists.resize(1);
  spec.unigrams = spec.backoffs = {1};
  // The bare image, without the composed layer that ComposedModelBytes puts around it, so a test
  // can find and change its last bytes.
  return bt::BigramImage(bt::TableImage({0, 0, 0, 0, -1, -1}), spec);
}

// The ERROR lines of `log` that name the failed load of `data_id`, without their file:line.
std::vector<std::string> LoadFailureLines(const ScopedLogCapture& log, const std::string& id) {
  std::vector<std::string> lines;
  for (const hmm_testing::LogEntry& entry : log.entries()) {
    // Skips the source position, which ends at the first space. In an entry without a space,
    // find() gives npos and the addition wraps to 0, so the whole entry is compared.
    const size_t text = entry.text.find(' ') + 1;
    // The space after the id is part of the match, so an id does not match the lines of a longer
    // id that begins with it.
    const std::string start = "Unable to load data " + id + " ";
    if (entry.priority == 6 && entry.text.compare(text, start.size(), start) == 0) {
      lines.push_back(entry.text.substr(text));
    }
  }
  return lines;
}

// Every failed load logs one ERROR line with the data id, the file (or descriptor) and the cause
// (with the system's text of the errno where a call failed); the readers' own lines stay.
TEST(DataManagerTest, AFailedLoadLogsItsIdItsFileAndItsCause) {
  ScopedTempDir dir;
  const std::string bigram = BigramModelBytes();
  const std::string magic_text(BigramModelReader::kMagic, sizeof(BigramModelReader::kMagic));
  // Searches from the end, where the magic bytes are, so equal bytes earlier in the image are not
  // taken for them.
  const size_t magic = bigram.rfind(magic_text);
  ASSERT_NE(magic, std::string::npos);
  std::string bad_magic = bigram;
  // Changes one byte and keeps the length, so this file fails on the comparison of the magic,
  // while the one cut off at `magic` fails for want of bytes.
  bad_magic[magic] = 'M';
  WriteFile(dir.File("truncated"), bigram.substr(0, magic));
  WriteFile(dir.File("bad_magic"), bad_magic);
  WriteFile(dir.File("empty"), "");
  WriteFile(dir.File("bigram"), bigram);
  WriteFile(dir.File("blob"), TypedBlob("NoSuchTokenDictionary", DoubleBytes(8, 1)));
  const int fd = open(dir.File("bigram").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  DataEnrollmentInfo odd_mode(29, dir.File("bigram"));
  odd_mode.path_mode = 5;
  // The system's text for the error is asked for and not spelled out, as it differs between C
  // libraries.
  const std::string no_entry = std::string("access: ") + std::strerror(ENOENT);
  // "refused" gives a good bigram file the type of a LOUDS model, so a reader meets bytes of
  // another format. "range" begins at 8 but is as long as the whole file, so it ends 8 bytes past
  // the end. The `from` of "range" is only "/", since the number of the manager's duplicate is not
  // known yet.
  const struct {
    const char* id;
    DataEnrollmentInfo info;
    // Where the line says the bytes are, and why they did not load.
    std::string from;
    std::string cause;
    // The reader's own line, as it was, or null.
    const char* reader_line;
  } cases[] = {
      {"missing", DataEnrollmentInfo(29, dir.File("none")), dir.File("none") + "/-1", no_entry,
       nullptr},
      {"directory", DataEnrollmentInfo(29, dir.path()), dir.path() + "/-1", "not a regular file",
       nullptr},
      {"empty", DataEnrollmentInfo(29, dir.File("empty")), dir.File("empty") + "/-1", "empty file",
       nullptr},
      {"truncated", DataEnrollmentInfo(29, dir.File("truncated")), dir.File("truncated") + "/-1",
       "Chunk doesn't have enough data", "Chunk doesn't have enough data: \n"},
      {"bad_magic", DataEnrollmentInfo(29, dir.File("bad_magic")), dir.File("bad_magic") + "/-1",
       "Unexpected bigram model magic string.", "Unexpected bigram model magic string.\n"},
      {"refused", DataEnrollmentInfo(31, dir.File("bigram")), dir.File("bigram") + "/-1",
       "Failed to read backoff score chunk.", "Failed to read backoff score chunk.\n"},
      {"odd_mode", odd_mode, dir.File("bigram") + "/-1", "path mode 5 is not read-only (0)",
       nullptr},
      {"range", DataEnrollmentInfo(29, fd, 8, static_cast<int32_t>(bigram.size())), "/",
       "range past the end of the file", nullptr},
      {"blob", DataEnrollmentInfo(4, dir.File("blob")), dir.File("blob") + "/-1",
       "Unknown token dictionary class in typed blob: NoSuchTokenDictionary",
       "Unknown token dictionary class in typed blob: NoSuchTokenDictionary\n"},
  };
  DataManager manager;
  // All records go in before the first load, even the ones that cannot load: none of these defects
  // shows at enrolment.
  for (const auto& c : cases) ASSERT_TRUE(manager.EnrollData(c.id, c.info)) << c.id;
  close(fd);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ScopedLogCapture log;
    if (c.info.data_type == 4) {
      EXPECT_EQ(manager.GetTokenDictionary(c.id), nullptr);
    } else {
      EXPECT_EQ(manager.GetLanguageModel(c.id), nullptr);
    }
    // A descriptor record names the descriptor the manager holds, whatever its number.
    std::string from = c.from;
    // Completes the text for the descriptor record: an empty path, the slash and the number of the
    // manager's own duplicate, not that of `fd`.
    if (from == "/") from += std::to_string(manager.GetEnrollment(c.id)->fd);
    // Comparing whole vectors also proves the count: a second line for the same failure would fail
    // the test just as a missing one would.
    EXPECT_EQ(LoadFailureLines(log, c.id),
              std::vector<std::string>{"Unable to load data " + std::string(c.id) +
                                       " from: " + from + " (cause: " + c.cause + ")\n"})
        << log.text();
    if (c.reader_line != nullptr) {
      bool found = false;
      for (const hmm_testing::LogEntry& entry : log.entries()) {
        // The comparison runs to the end of the entry, so the reader's line must match in full,
        // with its newline and without an id or a path added.
        found = found ||
                (entry.priority == 6 && entry.text.compare(entry.text.find(' ') + 1,
                                                           std::string::npos, c.reader_line) == 0);
      }
      EXPECT_TRUE(found) << log.text();
    }
    EXPECT_TRUE(log.Contains("Unable to create data " + std::string(c.id) + "\n"));
  }
}

// A FIFO in place of a data file is refused without waiting for a writer, and the path reaches
// the log escaped: a line break in a scheme's location forges no log line.
TEST(DataManagerTest, AFifoIsRefusedAndPathsAreLoggedEscaped) {
  ScopedTempDir dir;
  // The line break is a legal character in a file name, so this path exists as written and gets as
  // far as the check of the file's kind.
  hmm_testing::ScopedFifo fifo(dir.File("dict\nE forged"));
  ASSERT_TRUE(fifo.made());
  proto::DataScheme scheme;
  proto::DataInfo* info = scheme.add_data_info();
  info->set_data_type(proto::STATIC_DICTIONARY);
  info->set_data_id("fifo");
  info->set_location_type(proto::FILE_PATH);
  info->set_location(fifo.path());
  DataManager manager;
  ASSERT_TRUE(manager.EnrollDataScheme(scheme.SerializeAsString()));
  ScopedLogCapture log;
  RefHolder<DictionaryInterface>* holder = nullptr;
  // Opening a FIFO for reading normally blocks until some process opens it for writing. With the
  // manager's mutex held during a load, such a wait would also stop all its other calls.
  EXPECT_TRUE(fifo.RunsWithoutAPeer([&] { holder = manager.GetDictionary("fifo"); }));
  EXPECT_EQ(holder, nullptr);
  const std::string escaped = dir.path() + "/dict\\nE forged";
  EXPECT_TRUE(log.Contains("Not a regular file, not mapped: " + escaped)) << log.text();
  EXPECT_TRUE(log.Contains("Unable to load data fifo from: " + escaped +
                           "/-1 (cause: not a regular file)\n"))
      << log.text();
  for (const auto& entry : log.entries()) {
    // A line break may only be the last character of an entry; one from the path would be found
    // earlier.
    const size_t line_break = entry.text.find('\n');
    EXPECT_TRUE(line_break == std::string::npos || line_break + 1 == entry.text.size())
        << entry.text;
  }
}

TEST(DataManagerTest, TwiddlerNeedsAPathAndARegisteredClass) {
  ScopedTempDir dir;
  WriteFile(dir.File("t"), "x");
  const int fd = open(dir.File("t").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  DataManager manager;
  // A valid descriptor record of a known type, so it enrols; that this type needs a path is
  // checked only by the getter.
  ASSERT_TRUE(manager.EnrollData("by_fd", DataEnrollmentInfo(10, fd, 0, 1)));
  ASSERT_TRUE(manager.EnrollData("by_path", DataEnrollmentInfo(10, dir.File("t"))));
  close(fd);
  ScopedLogCapture log;
  EXPECT_EQ(manager.GetTwiddler("by_fd"), nullptr);
  EXPECT_TRUE(log.Contains("Data by_fd must be loaded from file."));
  EXPECT_TRUE(log.Contains("Unable to create data by_fd"));
  // The file maps, but its single byte "x" leads to no registered class, so this failure comes
  // later than the one for "by_fd".
  EXPECT_EQ(manager.GetTwiddler("by_path"), nullptr);
  EXPECT_TRUE(log.Contains("Unable to create data by_path"));
  EXPECT_EQ(manager.GetTwiddler("none"), nullptr);
  EXPECT_TRUE(log.Contains("Unable to get twiddler none: invalid data enrollment information."));
  // A failed load leaves the record in place, so there is still something to withdraw.
  EXPECT_TRUE(manager.WithdrawData("by_fd"));
}

TEST(DataManagerTest, DestructionLeavesHeldObjectsUnmarked) {
  // Declared outside the block, because the holder has to outlive the manager that made it.
  RefHolder<TokenDictionaryInterface>* held = nullptr;
  const int alive = live_objects.load();
  {
    DataManager manager;
    ASSERT_TRUE(manager.EnrollData(
        "t", ChunkRecord(4, TypedBlob(kTokenDictionaryName, DoubleBytes(8, 2)))));
    held = manager.GetTokenDictionary("t");
    ASSERT_NE(held, nullptr);
  }
  // Withdrawal marks a holder stale, but the manager's destructor only releases it. Users that
  // outlive the manager therefore see no sign of its end in this flag.
  EXPECT_EQ(held->stale.load(), 0);
  // The cache's reference went with the manager and the caller's is left, so the release below
  // destroys the object with no manager around.
  EXPECT_EQ(held->ref_count.load(), 1);
  EXPECT_EQ(held->object->GetTokenCategory(), 2);
  held->Release();
  EXPECT_EQ(live_objects.load(), alive);
}

std::string Scheme(const std::vector<proto::DataInfo>& items) {
  proto::DataScheme scheme;
  for (const proto::DataInfo& item : items) *scheme.add_data_info() = item;
  return scheme.SerializeAsString();
}

// Takes plain numbers and casts them, so a test can give location type 3, which enrolment does not
// support, as easily as 1, a file path.
proto::DataInfo Item(int type, const std::string& id, int location, const std::string& where) {
  proto::DataInfo item;
  item.set_data_type(static_cast<proto::DataType>(type));
  item.set_data_id(id);
  item.set_location_type(static_cast<proto::DataLocationType>(location));
  item.set_location(where);
  return item;
}

TEST(DataManagerTest, Schemes) {
  ScopedTempDir dir;
  DataManager manager;
  ScopedLogCapture log;
  proto::DataInfo user = Item(2, "c", 1, dir.File("user"));
  user.set_token_category(3);
  // The unsupported item stands between two good ones, so "c" is enrolled below only if the loop
  // goes on after a failure.
  const std::string scheme = Scheme({Item(1, "a", 1, dir.File("a")), Item(1, "b", 3, "x"), user});
  EXPECT_FALSE(manager.EnrollDataScheme(scheme));
  EXPECT_TRUE(log.Contains("Unsupported data location type: 3"));
  EXPECT_TRUE(manager.IsEnrolled("a"));
  EXPECT_FALSE(manager.IsEnrolled("b"));
  ASSERT_NE(manager.GetEnrollment("c"), nullptr);
  // The item's token category arrives in the record's `capacity`, where it waits for the case that
  // the user dictionary has to be created empty.
  EXPECT_EQ(manager.GetEnrollment("c")->capacity, 3);
  EXPECT_EQ(manager.GetEnrollment("c")->file_path, dir.File("user"));
  // A scheme without items serializes to an empty string. It parses, and with nothing to fail the
  // result is true.
  EXPECT_TRUE(manager.EnrollDataScheme(Scheme({})));

  // The byte 0xff has the top bit set, which announces a further byte of the field tag. None
  // follows, so parsing fails before any item is seen.
  EXPECT_FALSE(manager.EnrollDataScheme("\xff"));
  EXPECT_FALSE(manager.WithdrawDataScheme("\xff"));
  EXPECT_TRUE(log.Contains("Unable to parse data scheme."));

  // Every item is withdrawn even after a failure.
  EXPECT_FALSE(manager.WithdrawDataScheme(scheme));
  EXPECT_FALSE(manager.IsEnrolled("a"));
  EXPECT_FALSE(manager.IsEnrolled("c"));
  EXPECT_TRUE(log.Contains("Failed to find the data id: b"));
}

// Readers get and release while a writer re-enrols and withdraws the same ids.
TEST(DataManagerTest, ConcurrentGettersAndEnrolments) {
  DataManager manager;
  const std::string blob = TypedBlob(kTokenDictionaryName, DoubleBytes(8, 1));
  // Read before any thread starts, so the last check covers all objects made by the readers'
  // calls.
  const int alive = live_objects.load();
  std::atomic<bool> done{false};
  ScopedLogCapture log;  // the readers' misses log
  std::vector<std::thread> readers;
  readers.reserve(3);
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&manager, &done] {
      while (!done.load()) {
        for (const char* id : {"p", "q"}) {
          RefHolder<TokenDictionaryInterface>* holder = manager.GetTokenDictionary(id);
          // An ordinary outcome here: the id may not be enrolled yet, or may just have been
          // withdrawn.
          if (holder == nullptr) continue;
          // The writer may have replaced or withdrawn the id since the getter returned. The object
          // is still good to use, because the reader's reference keeps it alive.
          EXPECT_EQ(holder->object->GetTokenCategory(), 1);
          (void)holder->stale.load();
          holder->Release();
        }
        (void)manager.GetTokenCategory("p");
      }
    });
  }
  for (int i = 0; i < 300; ++i) {
    // Odd rounds enrol "p" and even ones "q". Round 3 enrols "p" and withdraws it at once, while
    // "q" is only ever replaced, so the readers meet both kinds of change.
    EXPECT_TRUE(manager.EnrollData(i % 2 ? "p" : "q", ChunkRecord(4, blob)));
    // The result is not checked, since in round 0 and in others "p" has no record to withdraw.
    if (i % 3 == 0) manager.WithdrawData("p");
  }
  done.store(true);
  // The readers must be done first: a getter call running beside the withdrawals could still hold
  // an object when the counter is read.
  for (std::thread& reader : readers) reader.join();
  // The last round, 299, enrols "p" without withdrawing it, and "q" is enrolled since round 298.
  // The manager is still alive at the last check, so their cached objects have to be dropped by
  // hand.
  manager.WithdrawData("p");
  manager.WithdrawData("q");
  EXPECT_EQ(live_objects.load(), alive);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
