#include "i18n/input/engine/hmm/internal/storage/data/mutable_dictionary_accessor.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_test_doubles.h"
#include "i18n/input/engine/hmm/internal/storage/data/key_generator.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using hmm_data_testing::DoubleBytes;
using hmm_data_testing::StaticDictionaryBytes;
using hmm_data_testing::TypedBlob;
using hmm_testing::ScopedLogCapture;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;
using storage_testing::ReadFileOrDie;
using storage_testing::ScopedTempDir;
using storage_testing::WriteFile;
typedef MutableDictionaryAccessorInterface::Entry Entry;

// (tokens joined by '|', value, count, modified, key flag, kind): an exported entry.
typedef std::tuple<std::string, std::string, int32_t, bool, bool, int32_t> Row;

std::set<Row> Rows(const std::vector<Entry>& entries) {
  std::set<Row> rows;
  for (const Entry& e : entries) {
    std::string tokens;
    for (size_t i = 0; i < e.tokens.size(); ++i) tokens += (i ? "|" : "") + e.tokens[i];
    EXPECT_EQ(e.language_ids.size(), e.tokens.size());
    rows.emplace(tokens, e.value, e.count, e.modified, e.key_flag, e.key_kind);
  }
  return rows;
}

std::set<Row> Export(MutableDictionaryAccessorInterface* accessor, uint32_t options = 0) {
  std::vector<Entry> entries;
  EXPECT_TRUE(accessor->ExportEntries(options, &entries));
  return Rows(entries);
}

// The letters a-z as direct tokens (category 0, language 1) in a typed blob for the data manager.
std::string LetterTokens() {
  TokenDictionaryBuilderInterface::Options options;
  options.category = 0;
  options.language = 1;
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (char c = 'a'; c <= 'z'; ++c) {
    TokenDictionaryBuilderInterface::Entry entry;
    entry.text = std::string(1, c);
    entry.index = static_cast<unsigned char>(c);
    entries.push_back(entry);
  }
  std::unique_ptr<TokenDictionaryInterface> dictionary(
      DirectTokenDictionaryBuilder().Build(options, &entries));
  MemoryChunk chunk;
  MemoryChunkStoragePersister out(&chunk);
  EXPECT_TRUE(dictionary->Save(&out));
  return TypedBlob(dictionary->GetName(), ChunkToString(chunk));
}

class AccessorTest : public ::testing::Test {
 protected:
  AccessorTest() {
    EXPECT_TRUE(data_.EnrollData("tokens", DataEnrollmentInfo(4, ChunkFromString(LetterTokens()))));
    proto::DataIdList ids;
    ids.add_data_id("tokens");
    EXPECT_TRUE(settings_.Set("s", "u", kTokenDictionaryIdsSettingType, ids.SerializeAsString()));
  }

  void SetAccessorSetting(bool value_key, int32_t max_value_length = 0,
                          const std::string& dictionary_class = "") {
    proto::MutableDictionaryAccessorSetting setting;
    setting.set_regenerate_key_after_edit(value_key);
    if (max_value_length != 0) setting.set_max_value_length(max_value_length);
    if (!dictionary_class.empty()) setting.set_dictionary_class_name(dictionary_class);
    EXPECT_TRUE(settings_.Set("s", "u", kMutableDictionaryAccessorSettingType,
                              setting.SerializeAsString()));
  }

  std::unique_ptr<MutableDictionaryAccessor> Private() {
    return std::unique_ptr<MutableDictionaryAccessor>(
        new MutableDictionaryAccessor("s", "u", &data_, &settings_));
  }
  std::unique_ptr<MutableDictionaryAccessor> Shared(const std::string& data_id) {
    return std::unique_ptr<MutableDictionaryAccessor>(
        new MutableDictionaryAccessor("s", "u", data_id, &data_, &settings_));
  }

  // The bytes of a saved user dictionary of `dictionary_class` holding `words` words.
  std::string UserFile(const std::string& dictionary_class, int words) {
    SetAccessorSetting(false, 0, dictionary_class);
    std::unique_ptr<MutableDictionaryAccessor> accessor = Private();
    for (int i = 0; i < words; ++i) EXPECT_TRUE(AddWord(accessor.get(), i));
    MemoryChunk chunk;
    MemoryChunkStoragePersister out(&chunk);
    EXPECT_TRUE(accessor->Persist(&out));
    settings_.Set("s", "u", kMutableDictionaryAccessorSettingType, "");
    return ChunkToString(chunk);
  }

  // Word i: three letters as tokens, their upper case as the value.
  static bool AddWord(MutableDictionaryAccessorInterface* accessor, int i) {
    const std::string letters = {static_cast<char>('a' + i / 676 % 26),
                                 static_cast<char>('a' + i / 26 % 26),
                                 static_cast<char>('a' + i % 26)};
    std::string value = letters;
    for (char& c : value) c = static_cast<char>(c - 'a' + 'A');
    return accessor->AddCount({letters.substr(0, 1), letters.substr(1, 1), letters.substr(2, 1)},
                              value, 1);
  }

  // Persists the accessor's dictionary to `path` as the bridge does.
  static bool PersistTo(MutableDictionaryAccessorInterface* accessor, const std::string& path) {
    FileStoragePersister file;
    if (!file.Open(path)) return false;
    if (accessor->Persist(&file)) return file.Close();
    file.Discard();
    return false;
  }

  // The number of entries of the user dictionary file at `path`; -1 when it does not load.
  static int32_t EntriesInFile(const std::string& dictionary_class, const std::string& path) {
    const MemoryChunk bytes = ChunkFromString(ReadFileOrDie(path));
    std::unique_ptr<UserDictionary> loaded(
        Registerer<UserDictionary>::CreateByName(dictionary_class));
    if (loaded->Load(bytes) != static_cast<int32_t>(bytes.size())) return -1;
    return loaded->GetEntryCount();
  }

  DataManager data_;
  SettingManager settings_;
};

// The user dictionary data types, with the class each loads as.
struct UserType {
  int32_t data_type;
  const char* dictionary_class;
};
constexpr UserType kUserTypes[] = {{2, "DoubleTrieUserDictionary"},
                                   {3, "DoubleTrieUserDictionary"},
                                   {23, "SingleTrieUserDictionary"},
                                   {24, "SingleTrieUserDictionary"}};

// Rewrites `path` in place (no new file): truncated, then `bytes` written.
void RewriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(close(fd), 0);
}

// Appends `bytes` to `path` in place.
void AppendInPlace(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(close(fd), 0);
}

// Lowers the process's descriptor limit to the descriptors open now, so that the next open
// fails with EMFILE, until destroyed.
class ScopedNoFreeDescriptors {
 public:
  ScopedNoFreeDescriptors() {
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved_), 0);
    const int lowest_free = dup(0);
    EXPECT_GE(lowest_free, 0);
    close(lowest_free);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~ScopedNoFreeDescriptors() { EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &saved_), 0); }
  ScopedNoFreeDescriptors(const ScopedNoFreeDescriptors&) = delete;
  ScopedNoFreeDescriptors& operator=(const ScopedNoFreeDescriptors&) = delete;

 private:
  rlimit saved_;
};

int ErrorLines(const ScopedLogCapture& log) {
  int errors = 0;
  for (const hmm_testing::LogEntry& entry : log.entries()) errors += entry.priority == 6;
  return errors;
}

TEST_F(AccessorTest, EditsTable) {
  enum Op {
    kInsert,
    kInsertShort,
    kInsertValue,
    kAdd,
    kDecrease,
    kUnmodified,
    kUnmodifiedIf,
    kRemove,
    kRemoveValue,
    kSetting
  };
  struct Step {
    Op op;
    std::vector<std::string> tokens;
    const char* value;
    int32_t count;
    bool modified;
    bool result;
    std::set<Row> after;
  };
  // Keys are the typed letters; "AB" (no letter tokens) has no value key of its own letters.
  const std::vector<Step> steps = {
      {kAdd, {"a", "b"}, "AB", 0, false, true, {}},
      {kAdd, {"a", "b"}, "AB", -1, false, false, {}},
      {kAdd, {"a", "b"}, "AB", 3, false, true, {Row{"a|b", "AB", 3, true, true, 0}}},
      {kAdd, {"a", "b"}, "AB", 2, false, true, {Row{"a|b", "AB", 5, true, true, 0}}},
      {kUnmodified, {"a", "b"}, "AB", 0, false, true, {Row{"a|b", "AB", 5, false, true, 0}}},
      {kUnmodifiedIf, {"a", "b"}, "AB", 4, false, false, {Row{"a|b", "AB", 5, false, true, 0}}},
      {kDecrease, {"a", "b"}, "AB", 2, false, true, {Row{"a|b", "AB", 3, true, true, 0}}},
      {kUnmodifiedIf, {"a", "b"}, "AB", 3, false, true, {Row{"a|b", "AB", 3, false, true, 0}}},
      // Tokens without a key: AddCount fails, DecreaseCount succeeds.
      {kAdd, {"a", "?"}, "AB", 1, false, false, {Row{"a|b", "AB", 3, false, true, 0}}},
      {kDecrease, {"a", "?"}, "AB", 1, false, true, {Row{"a|b", "AB", 3, false, true, 0}}},
      // Count 0 deletes for good; with modified it fails.
      {kInsert,
       {"c"},
       "C",
       7,
       true,
       true,
       {Row{"a|b", "AB", 3, false, true, 0}, Row{"c", "C", 7, true, true, 0}}},
      {kInsert,
       {"c"},
       "C",
       0,
       true,
       false,
       {Row{"a|b", "AB", 3, false, true, 0}, Row{"c", "C", 7, true, true, 0}}},
      {kInsertShort, {"c"}, "C", 0, false, true, {Row{"a|b", "AB", 3, false, true, 0}}},
      // Soft removal, then synchronised away.
      {kRemove, {"a", "b"}, "AB", 0, false, true, {Row{"a|b", "AB", 0, true, true, 0}}},
      {kRemove, {"a", "b"}, "AB", 0, false, false, {Row{"a|b", "AB", 0, true, true, 0}}},
      {kUnmodified, {"a", "b"}, "AB", 0, false, true, {}},
      // Empty tokens without value keys: false.
      {kInsert, {}, "ab", 2, true, false, {}},
      {kUnmodified, {}, "ab", 0, false, false, {}},
      // With value keys: the value's own letters, key flag clear, kind 0 (tokens empty) or 2.
      {kSetting, {}, "", 1, false, true, {}},
      {kInsert, {}, "ab", 2, true, true, {Row{"", "ab", 2, true, false, 0}}},
      {kAdd,
       {"x"},
       "ab",
       4,
       false,
       true,
       {Row{"", "ab", 2, true, false, 0}, Row{"x", "ab", 4, true, true, 0}}},
      {kInsertValue,
       {},
       "cd",
       3,
       true,
       false,
       {Row{"", "ab", 2, true, false, 0}, Row{"x", "ab", 4, true, true, 0},
        Row{"", "cd", 1, true, false, 2}}},
      {kUnmodified,
       {},
       "ab",
       0,
       false,
       true,
       {Row{"", "ab", 2, false, false, 0}, Row{"x", "ab", 4, true, true, 0},
        Row{"", "cd", 1, true, false, 2}}},
      // Every key of a value.
      {kRemoveValue,
       {},
       "ab",
       0,
       false,
       true,
       {Row{"", "ab", 0, true, false, 0}, Row{"x", "ab", 0, true, true, 0},
        Row{"", "cd", 1, true, false, 2}}},
      {kRemoveValue,
       {},
       "zz",
       0,
       false,
       false,
       {Row{"", "ab", 0, true, false, 0}, Row{"x", "ab", 0, true, true, 0},
        Row{"", "cd", 1, true, false, 2}}},
  };
  std::unique_ptr<MutableDictionaryAccessor> accessor = Private();
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& s = steps[i];
    bool result = false;
    switch (s.op) {
      case kInsert:
        result = accessor->InsertOrUpdate(s.tokens, std::vector<int32_t>(s.tokens.size(), 1),
                                          s.value, s.count, s.modified, true);
        break;
      case kInsertShort:
        result = accessor->InsertOrUpdate(s.tokens, s.value, s.count, s.modified);
        break;
      case kInsertValue:
        result = accessor->InsertOrUpdate(s.value, s.count, s.modified);
        break;
      case kAdd:
        result = accessor->AddCount(s.tokens, s.value, s.count);
        break;
      case kDecrease:
        result = accessor->DecreaseCount(s.tokens, s.value, s.count);
        break;
      case kUnmodified:
        result = accessor->MarkAsUnmodified(s.tokens, s.value);
        break;
      case kUnmodifiedIf:
        result = accessor->MarkAsUnmodifiedIfCount(s.tokens, s.value, s.count);
        break;
      case kRemove:
        result = accessor->RemoveByTokenAndValue(s.tokens, s.value);
        break;
      case kRemoveValue:
        result = accessor->RemoveByValue(s.value);
        break;
      case kSetting:
        SetAccessorSetting(true);
        accessor->RefreshData();
        result = true;
        break;
    }
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(Export(accessor.get()), s.after);
  }
  // Option 4 leaves the uncounted value key out, option 1 the unmodified entries.
  EXPECT_EQ(Export(accessor.get(), 4).size(), 2u);
  EXPECT_EQ(accessor->GetDictionarySize(), 3);
}

TEST_F(AccessorTest, MaxValueLengthRefusesEditsOnly) {
  SetAccessorSetting(false, 3);
  std::unique_ptr<MutableDictionaryAccessor> accessor = Private();
  EXPECT_TRUE(accessor->AddCount({"a"}, "AB", 1));
  EXPECT_FALSE(accessor->AddCount({"a"}, "ABC", 1));
  EXPECT_FALSE(accessor->InsertOrUpdate({"a"}, "ABC", 1, true));
  EXPECT_FALSE(accessor->DecreaseCount({"a"}, "ABC", 1));
  EXPECT_FALSE(accessor->RemoveByValue("ABC"));
  EXPECT_FALSE(accessor->MarkAsUnmodified({"a"}, "ABC"));
  EXPECT_EQ(Export(accessor.get()).size(), 1u);
  EXPECT_EQ(accessor->GetDictionaryCount(), 1);
  MemoryChunk chunk;
  MemoryChunkStoragePersister out(&chunk);
  EXPECT_TRUE(accessor->Persist(&out));
}

// A word of as many tokens as a key may have is learned (in time linear in its length); one more
// token is refused at once with one ERROR line.
TEST_F(AccessorTest, LearningAWordOfManyTokens) {
  SetAccessorSetting(false);
  std::unique_ptr<MutableDictionaryAccessor> accessor = Private();
  const size_t limit = KeyGenerator::kMaxKeyTokens;
  {
    ScopedLogCapture log;
    EXPECT_TRUE(accessor->InsertOrUpdate(std::vector<std::string>(limit, "a"),
                                         std::string(limit, 'a'), 1, true));
    EXPECT_EQ(log.text(), "");
  }
  std::vector<Entry> entries;
  ASSERT_TRUE(accessor->ExportEntries(0, &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].tokens.size(), limit);
  EXPECT_EQ(entries[0].value, std::string(limit, 'a'));
  for (size_t n : {limit + 1, size_t{100000}}) {
    SCOPED_TRACE(n);
    ScopedLogCapture log;
    EXPECT_FALSE(
        accessor->InsertOrUpdate(std::vector<std::string>(n, "b"), std::string(n, 'b'), 1, true));
    ASSERT_EQ(log.entries().size(), 1u) << log.text();
    EXPECT_TRUE(log.Contains("Key generation refused: a source of " + std::to_string(n) +
                             " tokens, more than 32767"));
  }
  EXPECT_EQ(accessor->GetDictionaryCount(), 1);
}

TEST_F(AccessorTest, ScaledCounts) {
  const struct {
    int32_t count;
    float score;
    int64_t scaled;
  } cases[] = {{0, 0.5f, 0}, {3, 0.2f, 1}, {10, 0.25f, 2},
               {7, 1.0f, 7}, {2, 0.0f, 1}, {2000000000, 4.0f, 2147483647}};
  for (const auto& c : cases) {
    EXPECT_EQ(MutableDictionaryAccessor::ScaledCount(c.count, c.score), c.scaled) << c.count;
  }
}

TEST_F(AccessorTest, PersistedDictionaryReloadsAndIsSharedByPath) {
  std::unique_ptr<MutableDictionaryAccessor> accessor = Private();
  ASSERT_TRUE(accessor->AddCount({"a", "b"}, "AB", 3));
  ASSERT_TRUE(accessor->InsertOrUpdate({"c"}, "C", 2, false));
  accessor->SetLastSyncTime(42);
  MemoryChunk chunk;
  MemoryChunkStoragePersister out(&chunk);
  ASSERT_TRUE(accessor->Persist(&out));
  DoubleTrieUserDictionary loaded;
  ASSERT_EQ(loaded.Load(chunk), static_cast<int32_t>(chunk.size()));
  EXPECT_EQ(loaded.GetEntryCount(), 2);
  EXPECT_EQ(loaded.GetDictionaryCount(), 5);
  EXPECT_EQ(loaded.GetLastSyncTime(), 42);

  ScopedTempDir dir;
  const std::string path = dir.File("user.dict");
  FileStoragePersister file;
  ASSERT_TRUE(file.Open(path));
  ASSERT_TRUE(accessor->Persist(&file));
  ASSERT_TRUE(file.Close());
  ASSERT_TRUE(data_.EnrollData("user", DataEnrollmentInfo(2, path)));
  std::unique_ptr<MutableDictionaryAccessor> shared = Shared("user");
  EXPECT_EQ(Export(shared.get(), 4), Export(accessor.get()));
  EXPECT_EQ(Export(shared.get(), 5), (std::set<Row>{Row{"a|b", "AB", 3, true, true, 0}}));
  EXPECT_EQ(shared->GetLastSyncTime(), 42);
}

// Persists of one dictionary to one path from several threads at once, each the way the
// bridge's persist native saves (a file persister around the accessor's Persist): every one
// succeeds, and the file always reloads whole, never empty or partial.
TEST_F(AccessorTest, ConcurrentPersistsToOnePathEachLeaveTheWholeDictionary) {
  std::unique_ptr<MutableDictionaryAccessor> accessor = Private();
  int words = 0;
  for (char x = 'a'; x <= 'z'; ++x) {
    for (char y = 'a'; y <= 'z'; y += 3) {
      const std::string value = {x, y};
      ASSERT_TRUE(
          accessor->InsertOrUpdate({std::string(1, x), std::string(1, y)}, value, 2, false));
      ++words;
    }
  }
  ScopedTempDir dir;
  const std::string path = dir.File("user.dict");
  std::atomic<int> failed{0};
  std::atomic<int> partial{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      if (access(path.c_str(), F_OK) != 0) continue;
      const MemoryChunk bytes = ChunkFromString(ReadFileOrDie(path));
      DoubleTrieUserDictionary loaded;
      if (loaded.Load(bytes) != static_cast<int32_t>(bytes.size()) ||
          loaded.GetEntryCount() != words) {
        partial.fetch_add(1);
      }
    }
  });
  std::vector<std::thread> savers;
  savers.reserve(3);
  for (int t = 0; t < 3; ++t) {
    savers.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        FileStoragePersister file;
        if (!file.Open(path) || !accessor->Persist(&file) || !file.Close()) failed.fetch_add(1);
      }
    });
  }
  for (std::thread& saver : savers) saver.join();
  done.store(true);
  reader.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(partial.load(), 0);
  const MemoryChunk bytes = ChunkFromString(ReadFileOrDie(path));
  DoubleTrieUserDictionary loaded;
  ASSERT_EQ(loaded.Load(bytes), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(loaded.GetEntryCount(), words);
}

TEST_F(AccessorTest, SharedAndPrivateModes) {
  // Not enrolled: not loaded; a static dictionary is no user dictionary.
  std::unique_ptr<MutableDictionaryAccessor> shared = Shared("user");
  EXPECT_FALSE(shared->AddCount({"a"}, "A", 1));
  std::vector<Entry> entries;
  EXPECT_FALSE(shared->ExportEntries(0, &entries));
  ASSERT_TRUE(
      data_.EnrollData("static", DataEnrollmentInfo(1, ChunkFromString(StaticDictionaryBytes(4)))));
  std::unique_ptr<MutableDictionaryAccessor> on_static;
  {
    ScopedLogCapture log;
    on_static = Shared("static");
    EXPECT_TRUE(log.Contains("Data static is no user dictionary: there is nothing to edit"))
        << log.text();
  }
  EXPECT_FALSE(on_static->AddCount({"a"}, "A", 1));
  EXPECT_EQ(on_static->GetDictionarySize(), 0);

  ASSERT_TRUE(data_.EnrollData("user", DataEnrollmentInfo(2, MemoryChunk())));
  shared->RefreshData();
  ASSERT_TRUE(shared->AddCount({"a"}, "A", 1));
  std::unique_ptr<MutableDictionaryAccessor> second = Shared("user");
  EXPECT_EQ(Export(second.get()).size(), 1u);  // the same object
  // The private copy keeps its entries through the re-enrolment and the withdrawal.
  std::unique_ptr<MutableDictionaryAccessor> copy = Shared("user");
  ASSERT_TRUE(copy->DuplicateDictionary());
  ASSERT_TRUE(copy->AddCount({"b"}, "B", 1));
  EXPECT_EQ(Export(shared.get()).size(), 1u);

  ASSERT_TRUE(data_.EnrollData("user", DataEnrollmentInfo(2, MemoryChunk())));
  EXPECT_EQ(Export(shared.get()).size(), 1u);  // until RefreshData
  shared->RefreshData();
  EXPECT_EQ(Export(shared.get()).size(), 0u);
  ASSERT_TRUE(data_.WithdrawData("user"));
  shared->RefreshData();
  EXPECT_FALSE(shared->ExportEntries(0, &entries));
  EXPECT_FALSE(shared->DuplicateDictionary());
  EXPECT_FALSE(shared->Persist(nullptr));
  copy->RefreshData();
  EXPECT_EQ(Export(copy.get()).size(), 2u);

  // ResetUserId goes back to shared mode.
  ASSERT_TRUE(data_.EnrollData("user", DataEnrollmentInfo(2, MemoryChunk())));
  copy->ResetUserId("u", "user");
  EXPECT_EQ(Export(copy.get()).size(), 0u);
  EXPECT_TRUE(Private()->DuplicateDictionary());
}

TEST_F(AccessorTest, DictionaryClassSetting) {
  SetAccessorSetting(false, 0, "SingleTrieUserDictionary");
  std::unique_ptr<MutableDictionaryAccessor> accessor = Private();
  ASSERT_TRUE(accessor->AddCount({"a"}, "A", 1));
  MemoryChunk chunk;
  MemoryChunkStoragePersister out(&chunk);
  ASSERT_TRUE(accessor->Persist(&out));
  SingleTrieUserDictionary single;
  EXPECT_EQ(single.Load(chunk), static_cast<int32_t>(chunk.size()));
  // NewEmptyDictionary keeps the held class; a bad class only matters without a dictionary.
  SetAccessorSetting(false, 0, "NoSuchUserDictionary");
  EXPECT_TRUE(accessor->NewEmptyDictionary());
  EXPECT_EQ(accessor->GetDictionarySize(), 0);
  std::unique_ptr<MutableDictionaryAccessor> bad = Private();
  EXPECT_FALSE(bad->NewEmptyDictionary());
  EXPECT_FALSE(bad->AddCount({"a"}, "A", 1));
  EXPECT_FALSE(bad->DuplicateDictionary());
}

TEST_F(AccessorTest, UnreadableFileIsKeptBesideItOnFirstPersist) {
  ScopedTempDir dir;
  const std::string path = dir.File("user.dict");
  const std::string damaged = "user words that are not a dictionary file";
  WriteFile(path, damaged);
  ASSERT_TRUE(data_.EnrollData("user", DataEnrollmentInfo(2, path)));
  ScopedLogCapture log;
  std::unique_ptr<MutableDictionaryAccessor> shared = Shared("user");
  ASSERT_TRUE(shared->AddCount({"a"}, "A", 1));
  log.Clear();
  FileStoragePersister file;
  ASSERT_TRUE(file.Open(path));
  ASSERT_TRUE(shared->Persist(&file));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadFileOrDie(path + ".bad"), damaged);
  struct stat st;
  ASSERT_EQ(stat((path + ".bad").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(log.entries().size(), 1u) << log.text();
  EXPECT_FALSE(log.Contains("user words"));
  // The next persist leaves the kept bytes alone.
  WriteFile(path + ".bad", "x");
  MemoryChunk chunk;
  MemoryChunkStoragePersister out(&chunk);
  ASSERT_TRUE(shared->Persist(&out));
  EXPECT_EQ(ReadFileOrDie(path + ".bad"), "x");
}

// The kept bytes go to a new file: a link or a file already at "<path>.bad" is neither followed
// nor overwritten, and the next free suffix takes them.
TEST_F(AccessorTest, UnreadableFileIsKeptInANewFileOnly) {
  ScopedTempDir dir;
  const std::string path = dir.File("user.dict");
  const std::string damaged = "user words that are not a dictionary file";
  WriteFile(path, damaged);
  const std::string victim = dir.File("victim");
  WriteFile(victim, "victim");
  ASSERT_EQ(symlink(victim.c_str(), (path + ".bad").c_str()), 0);
  ASSERT_TRUE(data_.EnrollData("user", DataEnrollmentInfo(2, path)));
  std::unique_ptr<MutableDictionaryAccessor> shared = Shared("user");
  ScopedLogCapture log;
  MemoryChunk chunk;
  MemoryChunkStoragePersister out(&chunk);
  ASSERT_TRUE(shared->Persist(&out));
  EXPECT_EQ(ReadFileOrDie(victim), "victim");
  EXPECT_EQ(ReadFileOrDie(path + ".bad.1"), damaged);
  struct stat st;
  ASSERT_EQ(stat((path + ".bad.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(log.Contains("its bytes were kept beside it with the suffix .bad.1 (")) << log.text();
}

TEST_F(AccessorTest, ConcurrentEditsExportsAndReaders) {
  ASSERT_TRUE(data_.EnrollData("user", DataEnrollmentInfo(2, MemoryChunk())));
  std::unique_ptr<MutableDictionaryAccessor> accessor = Shared("user");
  const std::vector<std::string> words = {"a", "b", "c", "d", "e", "f"};
  constexpr int kRounds = 60;
  std::atomic<bool> done{false};
  std::vector<std::thread> editors;
  editors.reserve(4);
  for (int t = 0; t < 4; ++t) {
    editors.emplace_back([&accessor, &words, t] {
      for (int r = 0; r < kRounds; ++r) {
        const std::string& w = words[(t + r) % words.size()];
        EXPECT_TRUE(accessor->AddCount({w}, "W" + w, t + 1));
      }
    });
  }
  std::thread exporter([&accessor, &done] {
    while (!done.load()) {
      std::vector<Entry> entries;
      EXPECT_TRUE(accessor->ExportEntries(0, &entries));
    }
  });
  std::thread reader([this, &done] {
    while (!done.load()) {
      RefHolder<DictionaryInterface>* holder = data_.GetDictionary("user");
      if (holder == nullptr) continue;
      UserDictionary* user = static_cast<UserDictionary*>(holder->object);
      user->mutex()->Lock();
      EXPECT_GE(user->GetDictionaryCount(), 0);
      DictionaryIteratorPtr it(user->CreateKeyIterator(1));
      it->Push("", 0);
      for (; !it->IsEnd(); it->Next()) {
      }
      it.reset();
      user->mutex()->Unlock();
      holder->Release();
    }
  });
  for (std::thread& t : editors) t.join();
  done.store(true);
  exporter.join();
  reader.join();
  std::map<std::string, int32_t> want;
  int64_t total = 0;
  for (int t = 0; t < 4; ++t) {
    for (int r = 0; r < kRounds; ++r) {
      want["W" + words[(t + r) % words.size()]] += t + 1;
      total += t + 1;
    }
  }
  std::map<std::string, int32_t> got;
  std::vector<Entry> entries;
  ASSERT_TRUE(accessor->ExportEntries(0, &entries));
  for (const Entry& e : entries) got[e.value] += e.count;
  EXPECT_EQ(got, want);
  EXPECT_EQ(accessor->GetDictionaryCount(), total);
}

// A loaded user dictionary lives in memory: another writer rewriting its file in place (the
// file short, then half written, then whole again) neither drops nor shrinks it, and the next
// persist saves what it holds, the unsaved word with it.
TEST_F(AccessorTest, FileRewrittenInPlaceWhileLoadedLosesNothing) {
  for (const UserType& type : kUserTypes) {
    SCOPED_TRACE(type.data_type);
    const std::string bytes = UserFile(type.dictionary_class, 50);
    ScopedTempDir dir;
    const std::string path = dir.File("user.dict");
    WriteFile(path, bytes);
    ASSERT_TRUE(data_.EnrollData("user", DataEnrollmentInfo(type.data_type, path)));
    std::unique_ptr<MutableDictionaryAccessor> accessor = Shared("user");
    ASSERT_EQ(accessor->GetDictionarySize(), 50);
    ASSERT_TRUE(AddWord(accessor.get(), 50));  // held in memory only
    RewriteInPlace(path, bytes.substr(0, bytes.size() / 2));
    // Every road that asks the data manager for the dictionary sees the short file.
    std::unique_ptr<MutableDictionaryAccessor> second = Shared("user");
    accessor->RefreshData();
    EXPECT_EQ(accessor->GetDictionarySize(), 51);
    EXPECT_EQ(second->GetDictionarySize(), 51);
    AppendInPlace(path, bytes.substr(bytes.size() / 2));
    ASSERT_TRUE(AddWord(accessor.get(), 51));
    ASSERT_TRUE(PersistTo(accessor.get(), path));
    EXPECT_EQ(EntriesInFile(type.dictionary_class, path), 52);
    EXPECT_FALSE(storage_testing::FileExists(path + ".bad"));
  }
}

// A dictionary that was never edited reads none of its file once loaded: truncating the file
// in place, by a path or a descriptor record, can neither fault nor empty it.
TEST_F(AccessorTest, FileTruncatedInPlaceUnderAnUneditedDictionary) {
  for (const UserType& type : kUserTypes) {
    SCOPED_TRACE(type.data_type);
    const std::string bytes = UserFile(type.dictionary_class, 70);
    ASSERT_GT(bytes.size(), 9000u);
    for (const bool by_descriptor : {false, true}) {
      for (const uint32_t size : {0u, 100u, 4096u, 5000u, 9000u}) {
        SCOPED_TRACE(std::to_string(size) + (by_descriptor ? " by descriptor" : " by path"));
        ScopedTempDir dir;
        const std::string path = dir.File("user.dict");
        WriteFile(path, bytes);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const DataEnrollmentInfo info =
            by_descriptor
                ? DataEnrollmentInfo(type.data_type, fd, 0, static_cast<int32_t>(bytes.size()))
                : DataEnrollmentInfo(type.data_type, path);
        ASSERT_TRUE(data_.EnrollData("user", info));
        close(fd);  // the data manager keeps a duplicate
        std::unique_ptr<MutableDictionaryAccessor> accessor = Shared("user");
        RewriteInPlace(path, bytes.substr(0, size));
        accessor->RefreshData();
        std::vector<Entry> entries;
        ASSERT_TRUE(accessor->ExportEntries(0, &entries));
        EXPECT_EQ(entries.size(), 70u);
        RefHolder<DictionaryInterface>* holder = data_.GetDictionary("user");
        ASSERT_NE(holder, nullptr);
        EXPECT_FALSE(holder->IsStale());
        holder->Release();
        ASSERT_TRUE(data_.WithdrawData("user"));
      }
    }
  }
}

// A file that exists but cannot be opened (the process out of descriptors) is a failed load:
// one ERROR line with the cause, no dictionary, so no edit and no save replaces the file; the
// next refresh that reads it goes on from its words.
TEST_F(AccessorTest, FileThatCannotBeOpenedIsNeverSavedOver) {
  for (const UserType& type : kUserTypes) {
    SCOPED_TRACE(type.data_type);
    ScopedTempDir dir;
    const std::string path = dir.File("user.dict");
    WriteFile(path, UserFile(type.dictionary_class, 50));
    ASSERT_TRUE(data_.EnrollData("user", DataEnrollmentInfo(type.data_type, path)));
    // The same failed load once with descriptors to spare (a directory is no dictionary file):
    // the sanitizers check an object's type with a pipe the first time they meet it, which
    // the window without descriptors could not open.
    ASSERT_TRUE(data_.EnrollData("warm", DataEnrollmentInfo(type.data_type, dir.path())));
    {
      ScopedLogCapture log;
      EXPECT_EQ(Shared("warm")->GetDictionarySize(), 0);
      EXPECT_TRUE(log.Contains("not a regular file")) << log.text();
    }
    std::unique_ptr<MutableDictionaryAccessor> accessor;
    {
      ScopedLogCapture log;
      {
        ScopedNoFreeDescriptors no_descriptors;
        accessor = Shared("user");
      }
      EXPECT_EQ(ErrorLines(log), 1) << log.text();
      EXPECT_TRUE(log.Contains("Unable to load data user from: " + path)) << log.text();
      EXPECT_TRUE(log.Contains("open: Too many open files")) << log.text();
    }
    EXPECT_FALSE(AddWord(accessor.get(), 50));
    EXPECT_EQ(accessor->GetDictionarySize(), 0);
    EXPECT_FALSE(PersistTo(accessor.get(), path));
    EXPECT_EQ(EntriesInFile(type.dictionary_class, path), 50);
    EXPECT_FALSE(storage_testing::FileExists(path + ".bad"));
    accessor->RefreshData();
    EXPECT_EQ(accessor->GetDictionarySize(), 50);
    ASSERT_TRUE(AddWord(accessor.get(), 50));
    ASSERT_TRUE(PersistTo(accessor.get(), path));
    EXPECT_EQ(EntriesInFile(type.dictionary_class, path), 51);
  }
}

// A file read while another writer had not finished it is unreadable; once the writer is done
// the file holds other bytes than were read, so the empty dictionary is not saved over it. The
// next load reads it whole.
TEST_F(AccessorTest, UnreadableFileThatChangedSinceIsNotSavedOver) {
  for (const UserType& type : kUserTypes) {
    SCOPED_TRACE(type.data_type);
    const std::string bytes = UserFile(type.dictionary_class, 50);
    ScopedTempDir dir;
    const std::string path = dir.File("user.dict");
    WriteFile(path, bytes.substr(0, bytes.size() / 2));
    ASSERT_TRUE(data_.EnrollData("user", DataEnrollmentInfo(type.data_type, path)));
    std::unique_ptr<MutableDictionaryAccessor> accessor = Shared("user");
    ASSERT_EQ(accessor->GetDictionarySize(), 0);
    AppendInPlace(path, bytes.substr(bytes.size() / 2));
    ASSERT_TRUE(AddWord(accessor.get(), 50));
    {
      ScopedLogCapture log;
      EXPECT_FALSE(PersistTo(accessor.get(), path));
      EXPECT_EQ(ErrorLines(log), 1) << log.text();
      EXPECT_TRUE(log.Contains("has changed since it was read")) << log.text();
    }
    EXPECT_EQ(ReadFileOrDie(path), bytes);
    EXPECT_FALSE(storage_testing::FileExists(path + ".bad"));
    ASSERT_TRUE(data_.EnrollData("user", DataEnrollmentInfo(type.data_type, path)));
    accessor->RefreshData();
    EXPECT_EQ(accessor->GetDictionarySize(), 50);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
