/*
 * Checks two user dictionary classes by driving them and a small in-memory model of the same edit
 * rules with identical calls, then comparing the exported entries, the running total and the
 * return values. A movable clock sets the day that gets stamped on entries, so a comparison also
 * shows whether a call rewrote an entry or left it alone. Saved images are checked byte by byte
 * and by digest, and older layouts are assembled by hand, loaded, and saved again in the current
 * one. Further tests cover damaged input, scores, iterators, pruning and the state before anything
 * is loaded. Kind 2 entries run through most of them: these are stored with count 1 by the edit
 * calls and stay out of the total.
 */
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_testing.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/entry_run_testing.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary_payload.h"
#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/golden_files.h"
#include "testing/log_capture.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using dictionary_testing::ReferenceCrc32;
using dictionary_testing::Saved;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

// Seconds in a day; the test clock counts seconds while entries store whole days.
constexpr int64_t kDay = 86400;
// 2^27 - 1 = 134217727, the largest count an entry stores. Larger counts are cut to it, in edits
// as well as when an older file is loaded.
constexpr int64_t kMaxCount = 0x7FFFFFF;

// Registered names of the classes under test. The order matters: LegacyFile builds a different
// inner dictionary for the first name than for the second, and several tests use index 0 or 1
// directly.
const char* const kClasses[] = {"DoubleTrieUserDictionary", "SingleTrieUserDictionary"};

// A dictionary created by class name with a clock that the test moves.
struct Fixture {
  explicit Fixture(const std::string& name, int32_t category = 7)
      : dictionary(Registerer<UserDictionary>::CreateByName(name)) {
    // The lambda holds this Fixture's address, so a Fixture must stay where it was built; after a
    // move the clock would still read the old object. A dictionary put in later needs its own
    // SetClock call, as RandomScriptsMatchTheModel does.
    dictionary->SetClock([this] { return now; });
    EXPECT_TRUE(dictionary->CreateEmpty(category));
  }
  UserDictionary* operator->() { return dictionary.get(); }
  // The 123 seconds put the clock inside the day rather than on its boundary, so the stamped day
  // must come from a division that rounds down.
  void SetDay(int64_t day) { now = day * kDay + 123; }

  // Starts on day 20000, which SpotValuesOfTheEditRules relies on. It is declared before the
  // dictionary, so it exists before the clock is set and outlives the dictionary that reads it.
  int64_t now = 20000 * kDay + 5;
  std::unique_ptr<UserDictionary> dictionary;
};

// ---- The reference: the entries and the dictionary count as the entry operations change them.

struct Entry {
  int64_t count = 0;
  bool modified = false, key_flag = false, entry_flag = false;
  // Sixteen bits wide, like the two day bytes that LegacyFile writes.
  uint16_t day = 0;
  // Ranges over 0 to 3, and a lower kind takes precedence: a stored entry is taken over by a lower
  // kind but does not move to a higher one. Kind 2 is the uncounted one.
  int32_t kind = 0;
  bool operator==(const Entry& o) const {
    return std::tie(count, modified, key_flag, entry_flag, day, kind) ==
           std::tie(o.count, o.modified, o.key_flag, o.entry_flag, o.day, o.kind);
  }
};

using Key = std::pair<std::string, std::string>;
using Entries = std::map<Key, Entry>;

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{count " << e.count << " mod " << e.modified << " key " << e.key_flag << " entry "
            << e.entry_flag << " day " << e.day << " kind " << e.kind << "}";
}

// Restates the edit rules over a plain map, without tries or payload bits. The tests make the same
// call on the model and on the dictionary and expect equal results, so a change to the rules has
// to be made in both places.
class Model {
 public:
  Entries entries;
  // Kept by adding differences at each edit rather than by summing the entries, so a wrong
  // difference in one step would stay visible in later comparisons.
  int64_t total = 0;
  // The test must set this to the same day as the Fixture's clock before an edit, or the exported
  // days will differ.
  uint16_t today = 0;

  // Raises or replaces an entry, or deletes it when the count is 0. A true result does not mean
  // that something changed: a call that loses to the stored entry also succeeds.
  bool InsertOrUpdate(const Key& k, int64_t c, bool modified, bool key_flag, bool entry_flag,
                      int32_t kind) {
    // A zero count is a request to delete, so flagging it as modified is contradictory and
    // refused, as are negative counts and kinds outside 0 to 3.
    if (c < 0 || (c == 0 && modified) || kind < 0 || kind > 3) return false;
    auto it = entries.find(k);
    const bool found = it != entries.end();
    const int64_t old_count = found ? it->second.count : 0;
    // A missing entry is treated as kind 2 with count 0. That makes the difference computed at the
    // end equal to the full new count, with no separate case for inserting.
    const int32_t old_kind = found ? it->second.kind : 2;
    // This comes before the delete, so a zero count of kind 1 leaves a stored kind 0 entry in
    // place and still returns true.
    if (found && old_kind < kind) return true;
    if (c == 0) return Erase(k);
    c = std::min(c, kMaxCount);
    // For the same kind the larger count wins, and a losing call leaves the flags and the day
    // untouched too. The cut to the maximum has to come first, otherwise an oversized count would
    // rewrite an entry already at the limit.
    if (kind == old_kind && old_count >= c) return true;
    Entry e;
    e.count = kind == 2 ? 1 : c;
    e.modified = modified;
    e.key_flag = key_flag;
    e.entry_flag = entry_flag;
    e.day = today;
    e.kind = kind;
    entries[k] = e;
    // An old count is taken off only if it was part of the total. Going from 3 to 5 within kind 0
    // adds 2, while a kind 2 entry that becomes kind 0 with count 5 adds the full 5.
    if (kind != 2) Add(e.count - (old_kind == 2 ? 0 : old_count));
    return true;
  }

  // Applies a signed difference to an existing entry. False means that the entry is missing or the
  // kind is out of range, and AddCount takes that as its cue to try an insert.
  bool Change(const Key& k, int64_t a, bool entry_flag, int32_t kind) {
    auto it = entries.find(k);
    if (it == entries.end() || kind < 0 || kind > 3) return false;
    Entry& e = it->second;
    const int64_t g = e.count;
    const int32_t f = e.kind;
    // A change of a higher kind is ignored but reported as a success. The exception is a kind 1
    // change to a kind 0 entry, which does alter the count while the entry stays kind 0.
    if (f < kind && !(kind == 1 && f == 0)) return true;
    // The stored count is the starting point unless a kind 2 entry receives a change of another
    // kind. Its stored 1 is only a marker then: adding 4 with kind 0 gives 4, not 5.
    if (kind == 2 || f != 2) a += g;
    // Anything below 1 becomes 0, so decreasing 3 by 10 leaves 0. Kind 2 has just the values 0 and
    // 1, and the other kinds stop at the maximum.
    int64_t h = a < 1 ? 0 : (kind == 2 ? 1 : std::min(a, kMaxCount));
    // With no change in count or kind, the modified mark and the day stay as they were, for
    // example when decreasing an entry already at 0 or adding to one already at the maximum. A
    // lower kind is still written when the count happens to be equal.
    if (f <= kind && h == g) return true;
    if (f > kind) e.kind = kind;
    e.count = h;
    e.modified = true;
    e.entry_flag = entry_flag;
    e.day = today;
    // Tests the kind after the update above, but uses the old kind to decide whether the previous
    // count has to be taken off.
    if (e.kind != 2) Add(h - (f == 2 ? 0 : g));
    return true;
  }

  bool AddCount(const Key& k, int64_t d, bool key_flag, bool entry_flag, int32_t kind) {
    if (d <= 0) return false;
    // The key flag matters just for a new entry; an existing one keeps the flag it has. A bad kind
    // makes both calls fail, so the result is false.
    return Change(k, d, entry_flag, kind) || InsertOrUpdate(k, d, true, key_flag, entry_flag, kind);
  }
  bool DecreaseCount(const Key& k, int64_t d, bool entry_flag, int32_t kind) {
    // Does not create entries: a decrease of a missing one returns false.
    return d > 0 && Change(k, -d, entry_flag, kind);
  }
  // A soft removal: the entry stays with count 0 and marked as modified, so it is still exported.
  // MarkAsUnmodified is what finally deletes it. A second removal returns false, because the count
  // is already 0.
  bool Remove(const Key& k) {
    auto it = entries.find(k);
    if (it == entries.end() || it->second.count == 0) return false;
    if (it->second.kind != 2) Add(-it->second.count);
    it->second.count = 0;
    it->second.modified = true;
    it->second.day = today;
    return true;
  }
  // Confirms a change. At count 0 the entry has nothing left to keep and is erased; otherwise just
  // the mark is cleared, and the day of the last edit stays.
  bool MarkAsUnmodified(const Key& k) {
    auto it = entries.find(k);
    if (it == entries.end()) return false;
    if (it->second.count == 0) return Erase(k);
    it->second.modified = false;
    return true;
  }
  // Does nothing unless the count still equals the caller's, so an edit made in between keeps its
  // modified mark. Asking for 0 on a soft-removed entry deletes it.
  bool MarkAsUnmodifiedIfCount(const Key& k, int64_t c) {
    auto it = entries.find(k);
    if (it == entries.end() || it->second.count != c) return false;
    return MarkAsUnmodified(k);
  }

 private:
  bool Erase(const Key& k) {
    auto it = entries.find(k);
    if (it == entries.end()) return false;
    // A soft-removed entry takes off 0 here, since Remove has already taken its count from the
    // total.
    if (it->second.kind != 2) Add(-it->second.count);
    entries.erase(it);
    return true;
  }
  // The total does not go below 0, whatever is subtracted.
  void Add(int64_t d) { total = std::max<int64_t>(0, total + d); }
};

// Every entry, read through the entry cursor.
Entries Export(UserDictionary* dictionary) {
  Entries out;
  std::unique_ptr<UserDictionary::EntryCursor> cursor(dictionary->CreateEntryCursor());
  // A non-fatal check followed by an early return, because the fatal ASSERT macros of googletest
  // cannot be used in a function that returns a value.
  EXPECT_NE(cursor, nullptr);
  if (cursor == nullptr) return out;
  for (; !cursor->IsEnd(); cursor->Next()) {
    UserDictionaryEntry e;
    EXPECT_TRUE(cursor->Read(&e));
    // Two stored entries with the same key and value would collapse into one here, so comparing
    // the map alone does not reveal duplicates. The random test compares GetEntryCount as well.
    Entry& m = out[{e.key, e.value}];
    m.count = e.count;
    m.modified = e.modified;
    m.key_flag = e.key_flag;
    m.entry_flag = e.entry_flag;
    m.day = e.last_day;
    m.kind = e.kind;
  }
  return out;
}

std::string SavedBytes(const UserDictionary& dictionary) { return Saved(dictionary); }

// ---- The file

TEST(UserDictionaryTest, GoldenEmptyFile) {
  // The file holds a checksum at 0, the major and minor version at 8 and 12, a metadata length at
  // 16, the metadata from 20, padding to a multiple of 8, and then the inner dictionary's image.
  for (const char* name : kClasses) {
    SCOPED_TRACE(name);
    Fixture f(name);
    const std::string bytes = SavedBytes(*f.dictionary);
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(bytes.size() % 8, 0u);
    EXPECT_EQ(static_cast<int32_t>(bytes.size()), f->GetSerializedSize());
    // The explicit length of 16 is needed because the literal contains zero bytes, at which a
    // plain C string would end.
    EXPECT_EQ(bytes.substr(0, 16), std::string("\x96\xA4\xCB\xA7\0\0\0\0\x03\0\0\0\x01\0\0\0", 16));
    // The checksum covers just the eight version bytes, not the rest of the file. A 32-bit value
    // sits in a 64-bit field, so its upper half is 0.
    EXPECT_EQ(DecodeFixed64(bytes.data()), ReferenceCrc32(bytes.substr(8, 8)));
    // The metadata: fields 1 and 2 present and 0, no property.
    const uint32_t n = DecodeFixed32(bytes.data() + 16);
    ASSERT_LE(20 + n, bytes.size());
    EXPECT_EQ(hmm_schema_testing::ProtocDecodeRaw(bytes.substr(20, n)), "1: 0\n2: 0\n");
    // Two varint fields holding 0 take 4 bytes, so the inner image starts at 24 here.
    const uint32_t inner_at = static_cast<uint32_t>(PaddedSize(20 + n, 8));
    std::unique_ptr<MutableDictionaryInterface> inner(f->CreateMutableDictionary());
    // Load returns the bytes it consumed. Rounded up to 8, that must reach the end of the file
    // exactly, so nothing but padding may follow the inner image.
    EXPECT_EQ(PaddedSize(inner->Load(ChunkFromString(bytes.substr(inner_at))), 8),
              bytes.size() - inner_at);
    // 7 is the Fixture's default category, read back here from the inner image alone.
    EXPECT_EQ(inner->GetTokenCategory(), 7);
    EXPECT_EQ(inner->GetDictionaryType(), 6);

    std::unique_ptr<UserDictionary> loaded(Registerer<UserDictionary>::CreateByName(name));
    EXPECT_EQ(loaded->Load(ChunkFromString(bytes)), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(loaded->GetTokenCategory(), 7);
    EXPECT_EQ(loaded->GetEntryCount(), 0);
    // Loading and saving again must reproduce the same bytes.
    EXPECT_EQ(SavedBytes(*loaded), bytes);
  }
}

TEST(UserDictionaryTest, GoldenFiles) {
  std::map<std::string, std::string> files;
  for (const char* name : kClasses) {
    Fixture f(name, 3);
    // The day is stored with each entry, so it must be fixed for the bytes to be the same on every
    // run.
    f.SetDay(19000);
    ASSERT_TRUE(f->AddCount("ab", "x", 5, true, false, 0));
    ASSERT_TRUE(f->AddCount("ac", "x", 2, false, true, 1));
    ASSERT_TRUE(f->InsertOrUpdate("b", "yz", 9, false, true, false, 2));
    // Leaves a kind 1 entry at count 0 in the file, so the digest covers a soft-removed entry next
    // to live ones of kinds 0 and 2.
    ASSERT_TRUE(f->Remove("ac", "x"));
    // A negative time makes the file cover the sign of the stored field.
    f->SetLastSyncTime(-5);
    f->SetProperty(std::string("\x08\x01", 2));
    files[name] = SavedBytes(*f.dictionary);
  }
  hmm_testing::ExpectGoldenDigests("dictionary", files);
}

TEST(UserDictionaryTest, HeaderFaultsAreRefusedWithTheVersionsMessage) {
  Fixture f(kClasses[0]);
  ASSERT_TRUE(f->AddCount("k", "v", 3, true, false, 0));
  const std::string good = SavedBytes(*f.dictionary);
  std::unique_ptr<UserDictionary> d(new DoubleTrieUserDictionary());
  ASSERT_GT(d->Load(ChunkFromString(good)), 0);
  // Changes one bit in each of the eight version bytes and leaves the checksum alone, so minor
  // version damage is refused with the same message as major version damage.
  for (int i = 8; i < 16; ++i) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0x10);
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(d->Load(ChunkFromString(bad)), 0) << i;
    EXPECT_TRUE(log.Contains("The header versions are unsupported.major: ")) << log.text();
  }
  // Major 4 with its own checksum.
  std::string four = good;
  EncodeFixed32(&four[8], 4);
  // Must follow the write of the new major, since the checksum covers it. With a matching
  // checksum, the version itself is the reason for refusal, and the message shows two equal
  // checksums.
  EncodeFixed64(&four[0], ReferenceCrc32(four.substr(8, 8)));
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(d->Load(ChunkFromString(four)), 0);
  const std::string expected =
      "The header versions are unsupported.major: 4 vs. latest supported: 3"
      ", checksum: " +
      std::to_string(ReferenceCrc32(four.substr(8, 8))) +
      " vs. expected: " + std::to_string(ReferenceCrc32(four.substr(8, 8)));
  EXPECT_TRUE(log.Contains(expected)) << log.text();
  // One byte short of the 16-byte header, which gives a different message from a header that can
  // be read but is not supported.
  EXPECT_EQ(d->Load(ChunkFromString(good.substr(0, 15))), 0);
  EXPECT_TRUE(log.Contains("Failed to read in the header."));
  // The dictionary loaded first is still there.
  EXPECT_EQ(Export(d.get()).size(), 1u);
  EXPECT_EQ(d->GetDictionaryCount(), 3);
}

TEST(UserDictionaryTest, TruncatedFilesFailAndKeepTheLoadedDictionary) {
  for (const char* name : kClasses) {
    SCOPED_TRACE(name);
    Fixture f(name);
    ASSERT_TRUE(f->AddCount("ab", "x", 3, true, false, 0));
    ASSERT_TRUE(f->AddCount("b", "xy", 4, true, false, 0));
    const std::string good = SavedBytes(*f.dictionary);
    std::unique_ptr<UserDictionary> d(Registerer<UserDictionary>::CreateByName(name));
    ASSERT_EQ(d->Load(ChunkFromString(good)), static_cast<int32_t>(good.size()));
    hmm_testing::ScopedLogCapture log;
    // Tries each shorter length from 1 byte up. The same object takes all the failed loads, so the
    // checks after the loop show that none of them disturbed the 3 + 4 = 7 loaded earlier.
    for (size_t n = 1; n < good.size(); ++n) {
      // The inner image may end without its last padding; a shorter chunk must fail.
      const int32_t consumed = d->Load(ChunkFromString(good.substr(0, n)));
      EXPECT_EQ(consumed, 0) << n;
    }
    EXPECT_EQ(d->GetDictionaryCount(), 7);
    EXPECT_EQ(Export(d.get()), Export(f.dictionary.get()));
  }
}

TEST(UserDictionaryTest, LoadOrCreateStartsEmptyWithTheCategory) {
  for (const char* name : kClasses) {
    SCOPED_TRACE(name);
    std::unique_ptr<UserDictionary> d(Registerer<UserDictionary>::CreateByName(name));
    hmm_testing::ScopedLogCapture log;
    // An empty chunk means that there is no file yet. That is a normal start, so it logs nothing
    // and does not count as replaced data.
    const int32_t size = d->LoadOrCreate(MemoryChunk(), 4);
    EXPECT_GT(size, 0);
    EXPECT_EQ(size, d->GetSerializedSize());
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(d->GetTokenCategory(), 4);
    EXPECT_FALSE(d->replaced_unreadable_data());

    // 33 bytes, more than the 16-byte header needs, so the text is refused for its versions and
    // not for its length.
    const std::string secret = "my secret words, not a dictionary";
    // The size is the same as for the first empty dictionary, though the category now is 6 instead
    // of 4.
    EXPECT_EQ(d->LoadOrCreate(ChunkFromString(secret), 6), size);
    EXPECT_EQ(d->GetTokenCategory(), 6);
    // The reason, once, beside the load's own message.
    EXPECT_EQ(log.entries().size(), 2u) << log.text();
    EXPECT_TRUE(
        log.Contains("Unreadable user dictionary (unsupported header versions, 33 bytes); "
                     "starting an empty one."))
        << log.text();
    // The log may state the reason and the size, but must not repeat the user's text.
    EXPECT_FALSE(log.Contains("secret"));
    EXPECT_TRUE(d->replaced_unreadable_data());
    // A successful Load clears the mark left by the replacement.
    ASSERT_GT(d->Load(ChunkFromString(SavedBytes(*d))), 0);
    EXPECT_FALSE(d->replaced_unreadable_data());
  }
}

// ---- Legacy files (majors 0-2), written here from their layout.

struct LegacyEntry {
  std::string key, value;
  uint32_t word;  // the payload's u32 in the file's layout
  uint16_t day;
};

// Builds the older layout: 16 header bytes, the dictionary count at 16, the sync time at 24, an
// optional property with its length, then the inner image. Returns an empty string if the inner
// dictionary cannot be built, which callers can check.
std::string LegacyFile(const std::string& name, uint32_t major, uint32_t minor, int64_t count,
                       int64_t sync, const std::string& property,
                       const std::vector<LegacyEntry>& entries) {
  DictionaryBuilderOptions options;
  for (DictionaryTrieOptions* trie : {&options.key_trie_options, &options.value_trie_options}) {
    trie->type_name = "VariableValueLengthTrie";
    trie->options.key_trie_type = "DATrie";
  }
  // Four bytes for the word with count and flags, plus two for the day.
  options.payload_size = 6;
  options.value_data_size = 0;
  options.with_value_fingerprints = 1;
  std::vector<DictionaryBuilderInterface::Entry> built;
  for (const LegacyEntry& e : entries) {
    DictionaryBuilderInterface::Entry b;
    // The builder entries point into the strings of the caller's list, which therefore has to stay
    // alive and unchanged until the build below is done.
    b.key = e.key.data();
    b.key_length = static_cast<int32_t>(e.key.size());
    b.value = e.value.data();
    b.value_length = static_cast<int32_t>(e.value.size());
    std::string payload(6, '\0');
    EncodeFixed32(&payload[0], e.word);
    // Low byte first, matching the byte order of the fixed-width fields.
    payload[4] = static_cast<char>(e.day & 0xFF);
    payload[5] = static_cast<char>(e.day >> 8);
    b.payload = ChunkFromString(payload);
    built.push_back(b);
  }
  std::unique_ptr<DictionaryInterface> inner(BuildDictionaryByName(
      name == kClasses[0] ? "MutableDictionary" : "SingleTrieMutableDictionary", options, &built));
  if (inner == nullptr) return "";
  // The casts depend on the class name chosen just above; the two conditions must stay in step, or
  // the object is read as the wrong type.
  const proto::MutableDictionaryMetaData& meta =
      name == kClasses[0] ? static_cast<MutableDictionary*>(inner.get())->meta_data()
                          : static_cast<SingleTrieMutableDictionary*>(inner.get())->meta_data();
  // The inner image with its 24-byte legacy metadata block.
  const std::string current = Saved(*inner);
  const std::string image = dictionary_testing::LegacyImage(meta, current);

  std::string file(32, '\0');
  EncodeFixed32(&file[8], major);
  EncodeFixed32(&file[12], minor);
  EncodeFixed64(&file[0], ReferenceCrc32(file.substr(8, 8)));
  EncodeFixed64(&file[16], static_cast<uint64_t>(count));
  EncodeFixed64(&file[24], static_cast<uint64_t>(sync));
  // Files with major 0 or minor 0 have no property section, and the image follows directly at 32.
  // Otherwise "prop" gives 32 + 8 + 4 = 44 bytes, padded to 48 so that the image starts on a
  // multiple of 8.
  if (major != 0 && minor != 0) {
    std::string length(8, '\0');
    EncodeFixed64(&length[0], property.size());
    file += length + property;
    file.resize(PaddedSize(file.size(), 8), '\0');
  }
  return file + image;
}

TEST(UserDictionaryTest, LegacyFilesLoadAndSaveAsTheCurrentVersion) {
  // The older word's two top bits. The key bit keeps its place in the major 2 layout, so the entry
  // built for that case uses the same constant.
  constexpr uint32_t kV10Modified = 1u << 31, kV10Key = 1u << 30;
  for (const char* name : kClasses) {
    for (uint32_t major : {0u, 1u, 2u}) {
      for (uint32_t minor : {0u, 1u}) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(major) + "." + std::to_string(minor));
        std::vector<LegacyEntry> entries;
        Entries expected;
        if (major <= 1) {
          // V10: count in bits 0-29; key flag clear means uncounted.
          entries = {{"ab", "x", kV10Modified | kV10Key | 0x8000005u, 17},
                     {"ab", "y", kV10Key | 12u, 18},
                     {"c", "x", 7u, 19}};
          // The word holds the count 0x8000005 = 134217733, which fits in 30 bits but is above the
          // current maximum, so it is expected to load as 134217727.
          expected[{"ab", "x"}] = {kMaxCount, true, true, false, 17, 0};
          expected[{"ab", "y"}] = {12, false, true, false, 18, 0};
          // Without the key flag the entry becomes kind 2, yet it keeps the count 7 from the file
          // instead of the 1 that an edit would store.
          expected[{"c", "x"}] = {7, false, false, false, 19, 2};
        } else {
          // V21: kind in bits 28-29, entry flag bit 27.
          entries = {{"ab", "x", kV10Key | (1u << 28) | (1u << 27) | 5u, 20}};
          expected[{"ab", "x"}] = {5, false, true, true, 20, 1};
        }
        const std::string file = LegacyFile(name, major, minor, 1234, 99, "prop", entries);
        ASSERT_FALSE(file.empty());
        std::unique_ptr<UserDictionary> d(Registerer<UserDictionary>::CreateByName(name));
        ASSERT_EQ(d->Load(ChunkFromString(file)), static_cast<int32_t>(file.size()));
        // The total comes from the file and is not recomputed; the entries' counts do not add up
        // to 1234.
        EXPECT_EQ(d->GetDictionaryCount(), 1234);
        EXPECT_EQ(d->GetLastSyncTime(), 99);
        EXPECT_EQ(d->GetTokenCategory(), 0);
        // The size of the chunk passed in matters: with no property stored, GetProperty succeeds
        // and returns that many zero bytes, here two.
        MemoryChunk property = ChunkFromString("zz");
        EXPECT_TRUE(d->GetProperty(&property));
        EXPECT_EQ(ChunkToString(property),
                  major != 0 && minor != 0 ? "prop" : std::string(2, '\0'));
        EXPECT_EQ(Export(d.get()), expected);

        const std::string saved = SavedBytes(*d);
        // Whatever version was loaded, saving writes 3.1, and the reload below shows that entries
        // and total survive the conversion.
        EXPECT_EQ(saved.substr(8, 8), std::string("\x03\0\0\0\x01\0\0\0", 8));
        std::unique_ptr<UserDictionary> again(Registerer<UserDictionary>::CreateByName(name));
        ASSERT_EQ(again->Load(ChunkFromString(saved)), static_cast<int32_t>(saved.size()));
        EXPECT_EQ(Export(again.get()), expected);
        EXPECT_EQ(again->GetDictionaryCount(), 1234);
      }
    }
  }
}

TEST(UserDictionaryTest, LegacyMetaDataFaults) {
  const std::string name = kClasses[0];
  const std::string good = LegacyFile(name, 1, 1, 1, 2, "prop", {{"a", "b", 1u << 30 | 3, 1}});
  const std::string kHuge("\xff\xff\xff\xff\xff\xff\xff\x7f", 8);
  // The cases cut or alter one good file. 31 bytes end one short of the count and sync time; 36
  // bytes end in the middle of the property length at 32. The huge length must be refused without
  // the size sum overflowing into a value that seems to fit.
  const struct Case {
    std::string file;
    const char* message;
  } cases[] = {
      {good.substr(0, 16 + 15), "Failed to load meta data for user dictionary."},
      {good.substr(0, 16 + 20), "Failed to load property payload for user dictionary."},
      // A property length of 2^63 - 1.
      {good.substr(0, 32) + kHuge + good.substr(40),
       "Failed to load property payload for user dictionary."},
  };
  for (const Case& c : cases) {
    hmm_testing::ScopedLogCapture log;
    DoubleTrieUserDictionary d;
    EXPECT_EQ(d.Load(ChunkFromString(c.file)), 0);
    EXPECT_TRUE(log.Contains(c.message)) << log.text();
  }
}

// ---- Scores and iterators

TEST(UserDictionaryTest, ScoreLevels) {
  Fixture f(kClasses[0]);
  ASSERT_TRUE(f->InsertOrUpdate("a", "x", 1, false, true, false, 0));
  DictionaryIteratorPtr it(f->CreateKeyIterator(1));
  it->Push("", 0);
  ASSERT_FALSE(it->IsEnd());
  MemoryChunk level;
  ASSERT_TRUE(it->GetPayload(&level));
  EXPECT_EQ(ChunkToString(level), std::string(1, '\0'));  // count = dictionary count

  // Brings the total to 1 + (2^20 - 1) = 2^20 while the first entry stays at 1, so its share and
  // with it its level change without touching that entry.
  ASSERT_TRUE(f->InsertOrUpdate("b", "y", (1 << 20) - 1, false, true, false, 0));
  EXPECT_EQ(f->GetDictionaryCount(), 1 << 20);
  it.reset(f->CreateKeyIterator(0));
  ASSERT_TRUE(it->Push("a", 1));
  ASSERT_TRUE(it->GetPayload(&level));
  EXPECT_EQ(static_cast<uint8_t>(ChunkToString(level)[0]), 177);
  EntryId id;
  ASSERT_TRUE(it->GetEntryId(&id));
  level = MemoryChunk();
  // A lookup by entry id must give the same level as the iterator that supplied the id.
  ASSERT_TRUE(f->GetPayload(id.id, id.flags, &level));
  EXPECT_EQ(static_cast<uint8_t>(ChunkToString(level)[0]), 177);
  // An offset that cancels the dictionary count gives no score.
  f->SetCountOffset(-(1 << 20));
  EXPECT_FALSE(it->GetPayload(&level));
  // A null output asks just whether a score exists. With the offset, 2^20 - 2^20 = 0 leaves no
  // total to divide by.
  EXPECT_FALSE(f->GetPayload(id.id, id.flags, nullptr));
  f->SetCountOffset(0);
  EXPECT_TRUE(f->GetPayload(id.id, id.flags, nullptr));
}

TEST(UserDictionaryTest, IteratorsSkipUncountedEntries) {
  for (const char* name : kClasses) {
    SCOPED_TRACE(name);
    Fixture f(name);
    ASSERT_TRUE(f->AddCount("a", "x", 3, true, false, 0));
    ASSERT_TRUE(f->AddCount("b", "x", 5, true, false, 1));
    ASSERT_TRUE(f->AddCount("c", "x", 4, false, false, 2));  // uncounted
    ASSERT_TRUE(f->AddCount("c", "y", 2, true, false, 0));
    ASSERT_TRUE(f->Remove("c", "y"));                        // soft-removed
    ASSERT_TRUE(f->AddCount("d", "z", 4, false, false, 2));  // z: only uncounted entries
    // 3 + 5: the two kind 2 entries do not count, and the 2 added for c/y went away again with its
    // removal.
    EXPECT_EQ(f->GetDictionaryCount(), 8);

    std::vector<std::string> keys;
    DictionaryIteratorPtr it(f->CreateKeyIterator(1));
    it->Push("", 0);
    for (; !it->IsEnd(); it->Next()) {
      std::string key, value;
      ASSERT_TRUE(it->GetKeyString(&key) && it->GetValueString(&value));
      keys.push_back(key + value);
      EntryId id;
      ASSERT_TRUE(it->GetEntryId(&id));
      EXPECT_TRUE(f->GetPayload(id.id, id.flags, nullptr));
    }
    // The kind 2 entries c/x and d/z do appear in the key walk. The entry left out is c/y, whose
    // count is 0.
    EXPECT_EQ(keys, (std::vector<std::string>{"ax", "bx", "cx", "dz"}));
    // The soft-removed entry is skipped here but exported.
    EXPECT_EQ(Export(f.dictionary.get()).count(Key("c", "y")), 1u);

    // Values: x sums its counted entries (3 + 5); y is at 0 and z is uncounted.
    std::vector<std::string> values;
    it.reset(f->CreateValueIterator(1));
    it->Push("", 0);
    for (; !it->IsEnd(); it->Next()) {
      std::string value;
      ASSERT_TRUE(it->GetValueString(&value));
      values.push_back(value);
      MemoryChunk data;
      // The value iterator has no entry payload; its score is the value data, a 4-byte number.
      EXPECT_FALSE(it->GetPayload(&data));
      ASSERT_TRUE(it->GetValueData(&data));
      int level;
      // The kind 2 entry c/x adds nothing to the sum, so x has 8 out of a total of 8.
      ASSERT_TRUE(CountScoreLevel(8, 8, 0, ScoreQuantizer(), &level));
      EXPECT_EQ(DecodeFixed32(data.data()), static_cast<uint32_t>(level));
      EntryId id;
      ASSERT_TRUE(it->GetEntryId(&id));
      // The lookup by value id refuses a value with an uncounted entry.
      EXPECT_FALSE(
          f->GetValueData(id.id, id.flags & ~dictionary_utils::kValuePositionMask, nullptr));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"x"}));

    // One step per counted entry of each value; no payloads.
    std::vector<std::string> steps;
    it.reset(f->TraverseByEntryValueIterator(1));
    it->Push("", 0);
    hmm_testing::ScopedLogCapture log;
    for (; !it->IsEnd(); it->Next()) {
      std::string key, value;
      ASSERT_TRUE(it->GetKeyString(&key) && it->GetValueString(&value));
      steps.push_back(value + key);
    }
    // Ordered by value and then key. Kind 2 entries are visited here as well, and c/y at count 0
    // is not.
    EXPECT_EQ(steps, (std::vector<std::string>{"xa", "xb", "xc", "zd"}));
    it.reset(f->TraverseByEntryValueIterator(1));
    it->Push("", 0);
    MemoryChunk out;
    EXPECT_FALSE(it->GetPayload(&out));
    EXPECT_FALSE(it->GetValueData(&out));
    // One message for each of the two refused calls, so the walk above, which the same capture
    // covers, logged nothing.
    EXPECT_EQ(log.entries().size(), 2u);
    EXPECT_TRUE(log.Contains("Not implemented, should not be called."));
  }
}

TEST(UserDictionaryTest, ValueDataByValueId) {
  for (const char* name : kClasses) {
    SCOPED_TRACE(name);
    Fixture f(name);
    ASSERT_TRUE(f->AddCount("a", "w", 3, true, false, 0));
    ASSERT_TRUE(f->AddCount("b", "w", 6, true, false, 1));
    ASSERT_TRUE(f->AddCount("b", "z", 3, false, false, 2));
    ASSERT_TRUE(f->AddCount("c", "y", 1, true, false, 0));
    EXPECT_EQ(f->GetDictionaryCount(), 10);
    // z has only an uncounted entry: the value iterator skips it, the lookup fails.
    DictionaryIteratorPtr it(f->CreateValueIterator(0));
    // Push succeeds because the value z is stored, yet there is nothing to read since none of its
    // entries is counted. The two results have to be checked separately.
    ASSERT_TRUE(it->Push("z", 1));
    EXPECT_TRUE(it->IsEnd());
    // The value iterator offers no position on z, so this iterator is used to obtain an id for the
    // lookup.
    it.reset(f->TraverseByEntryValueIterator(0));
    ASSERT_TRUE(it->Push("z", 1));
    ASSERT_FALSE(it->IsEnd());
    EntryId id;
    ASSERT_TRUE(it->GetEntryId(&id));
    // Clears the position bits, leaving the part of the flags that the lookup by value id takes.
    const uint32_t mask = ~dictionary_utils::kValuePositionMask;
    EXPECT_FALSE(f->GetValueData(id.id, id.flags & mask, nullptr));
    // w sums its two entries; a key id is refused.
    it.reset(f->CreateValueIterator(0));
    ASSERT_TRUE(it->Push("w", 1));
    ASSERT_FALSE(it->IsEnd());
    ASSERT_TRUE(it->GetEntryId(&id));
    MemoryChunk data;
    ASSERT_TRUE(f->GetValueData(id.id, id.flags & mask, &data));
    int level;
    // w has 3 + 6 = 9 of the total 10; the kind 2 entry b/z is not in that total.
    ASSERT_TRUE(CountScoreLevel(9, 10, 0, ScoreQuantizer(), &level));
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(DecodeFixed32(data.data()), static_cast<uint32_t>(level));
    EXPECT_GT(level, 0);
    EXPECT_FALSE(f->GetValueData(id.id, id.flags | dictionary_utils::kKeyIdFlag, &data));
  }
}

TEST(UserDictionaryTest, BreadthFirstKeyIteratorSkipsUncountedEntries) {
  for (const char* name : kClasses) {
    SCOPED_TRACE(name);
    Fixture f(name);
    ASSERT_TRUE(f->AddCount("ab", "x", 3, true, false, 0));
    ASSERT_TRUE(f->AddCount("ab", "y", 2, true, false, 0));
    ASSERT_TRUE(f->Remove("ab", "y"));
    ASSERT_TRUE(f->AddCount("ab", "z", 2, true, false, 0));
    DictionaryBFSIteratorPtr bfs(f->CreateBFSKeyIterator(BFSIteratorOptions()));
    ASSERT_NE(bfs, nullptr);
    const std::string key = "ab";
    // Feeds the key one character at a time: "a" leads from column 0 to 1 and starts at the root,
    // "b" leads from 1 to 2 and extends the states reached before. The text pointers refer to the
    // string above, which must outlive these calls.
    for (int i = 0; i < 2; ++i) {
      BFSColumnInput input;
      input.source_column = i;
      input.target_column = i + 1;
      input.text = key.data() + i;
      input.text_length = 1;
      input.start_from_root = i == 0;
      input.extend_states = i != 0;
      input.extendable = true;
      bfs->AddColumn(input);
    }
    // Column 2 is the one reached after both characters, so it holds the entries of the key "ab".
    bfs->SelectColumn(2);
    std::map<std::string, int> levels;
    for (; !bfs->IsEnd(); bfs->Next()) {
      std::string value;
      MemoryChunk payload;
      ASSERT_TRUE(bfs->GetValueString(&value));
      ASSERT_TRUE(bfs->GetPayload(&payload));
      ASSERT_EQ(payload.size(), 1u);
      levels[value] = static_cast<uint8_t>(payload.data()[0]);
    }
    int x, z;
    // The total is 3 + 2 = 5 after y's removal; y itself must be missing from the result.
    ASSERT_TRUE(CountScoreLevel(3, 5, 0, ScoreQuantizer(), &x));
    ASSERT_TRUE(CountScoreLevel(2, 5, 0, ScoreQuantizer(), &z));
    EXPECT_EQ(levels, (std::map<std::string, int>{{"x", x}, {"z", z}}));
  }
}

// A user dictionary's runs are read as its entries one by one (ReadEntryRun's default over the
// single getters), over exact, prefix and breadth-first key iterators, uncounted and soft-removed
// entries skipped alike.
TEST(UserDictionaryTest, EntryRunsReadAsEntryByEntry) {
  for (const char* name : kClasses) {
    SCOPED_TRACE(name);
    Fixture f(name);
    for (const char* value : {"x", "y", "z", "w"})
      ASSERT_TRUE(f->AddCount("ab", value, 3, true, false, 0));
    ASSERT_TRUE(f->AddCount("a", "x", 2, true, false, 1));
    ASSERT_TRUE(f->AddCount("abc", "v", 4, false, false, 2));  // uncounted
    ASSERT_TRUE(f->AddCount("abd", "u", 5, true, false, 0));
    ASSERT_TRUE(f->Remove("ab", "y"));
    int read = 0;
    // Runs once asking for no fields and once for attribute, payload and value data together.
    for (const uint32_t wanted :
         {0u, EntryFields::kAttribute | EntryFields::kPayload | EntryFields::kValueData}) {
      // A limit of 1 forces runs of a single entry, while 64 exceeds the seven entries stored.
      for (const size_t max : {size_t{1}, size_t{64}}) {
        for (int type : {0, 1}) {
          for (const std::string prefix : {"", "a", "ab"}) {
            SCOPED_TRACE(prefix + " type " + std::to_string(type));
            DictionaryIteratorPtr by_entry(f->CreateKeyIterator(type));
            DictionaryIteratorPtr by_run(f->CreateKeyIterator(type));
            const int32_t length = static_cast<int32_t>(prefix.size());
            // Both iterators must start from the same state, or the comparison that follows would
            // say nothing about reading in runs.
            ASSERT_EQ(by_entry->Push(prefix.data(), length), by_run->Push(prefix.data(), length));
            read += dictionary_testing::ExpectRunsReadAsEntries(*f.dictionary, wanted, max,
                                                                by_entry.get(), by_run.get());
          }
        }
        DictionaryBFSIteratorPtr by_entry(f->CreateBFSKeyIterator(BFSIteratorOptions()));
        DictionaryBFSIteratorPtr by_run(f->CreateBFSKeyIterator(BFSIteratorOptions()));
        const std::string key = "ab";
        for (DictionaryInterface::BFSIterator* it : {by_entry.get(), by_run.get()}) {
          dictionary_testing::AddKeyColumns(key, it);
          it->SelectColumn(2);
        }
        read += dictionary_testing::ExpectRunsReadAsEntries(*f.dictionary, wanted, max,
                                                            by_entry.get(), by_run.get());
      }
    }
    // Guards against passing without having compared much, as would happen if the iterators came
    // up empty.
    EXPECT_GT(read, 30);
  }
}

// ---- Entry operations

TEST(UserDictionaryTest, EditCases) {
  enum Op { kInsert, kAdd, kDecrease, kRemove, kUnmodified, kUnmodifiedIf };
  // One call and its expected return value. Fields that an operation does not take are ignored,
  // such as the count in a removal or the modified flag in an AddCount.
  struct Row {
    Op op;
    const char* key;
    int64_t count;
    bool modified, key_flag, entry_flag;
    int32_t kind;
    bool result;
  };
  // Each script runs on a fresh dictionary; the model gives the expected entries after each row.
  const std::vector<std::vector<Row>> scripts = {
      // AddCount inserts with the delta, modified; a second AddCount adds.
      {{kAdd, "k", 3, false, true, false, 0, true}, {kAdd, "k", 2, false, false, true, 0, true}},
      // DecreaseCount below zero keeps the entry at 0 and lowers the total by the old count.
      {{kAdd, "k", 3, false, true, false, 0, true},
       {kDecrease, "k", 10, false, false, true, 0, true},
       {kDecrease, "k", 1, false, false, false, 0, true},
       {kDecrease, "x", 1, false, false, false, 0, false}},
      // Kind 2 stores count 1 and leaves the total.
      {{kInsert, "k", 50, true, true, false, 2, true},
       {kAdd, "k", 5, false, true, false, 2, true},
       {kAdd, "k", 4, false, true, false, 0, true}},
      // Kind 1 leaves a kind 0 entry alone; count 0 deletes for good.
      {{kInsert, "k", 5, true, true, false, 0, true},
       {kInsert, "k", 9, true, true, true, 1, true},
       {kAdd, "k", 2, false, false, true, 1, true},
       {kAdd, "k", 2, false, false, true, 2, true},
       {kInsert, "k", 0, false, false, false, 0, true},
       {kInsert, "k", 0, false, false, false, 0, false}},
      // A smaller count of the same kind changes nothing; bad arguments fail.
      {{kInsert, "k", 5, true, true, false, 0, true},
       {kInsert, "k", 4, false, false, true, 0, true},
       {kInsert, "k", -1, false, false, false, 0, false},
       {kInsert, "k", 0, true, false, false, 0, false},
       {kAdd, "k", 0, false, false, false, 0, false},
       {kAdd, "k", -1, false, false, false, 0, false},
       {kDecrease, "k", 0, false, false, false, 0, false},
       {kInsert, "k", 5, false, false, false, 4, false}},
      // Remove then MarkAsUnmodified deletes; MarkAsUnmodified on an unmodified entry keeps it.
      {{kInsert, "k", 5, false, true, false, 0, true},
       {kUnmodified, "k", 0, false, false, false, 0, true},
       {kRemove, "k", 0, false, false, false, 0, true},
       {kRemove, "k", 0, false, false, false, 0, false},
       {kUnmodified, "k", 0, false, false, false, 0, true},
       {kUnmodified, "k", 0, false, false, false, 0, false}},
      // MarkAsUnmodifiedIfCount only at the stored count.
      {{kAdd, "k", 5, false, true, false, 0, true},
       {kUnmodifiedIf, "k", 4, false, false, false, 0, false},
       {kUnmodifiedIf, "k", 5, false, false, false, 0, true}},
      // Counts saturate at the payload's largest; the total follows the stored count.
      {{kInsert, "k", kMaxCount + 10, false, true, false, 0, true},
       {kAdd, "k", 1, false, true, false, 0, true},
       {kAdd, "j", kMaxCount, false, true, false, 1, true},
       {kDecrease, "k", 1, false, true, false, 0, true}},
      // An uncounted entry takes the lower kind of a count change, and its count anew.
      {{kAdd, "k", 9, false, false, false, 2, true},
       {kAdd, "k", 4, false, true, false, 1, true},
       {kDecrease, "k", 4, false, true, false, 2, true}},
  };
  for (const char* name : kClasses) {
    for (size_t s = 0; s < scripts.size(); ++s) {
      Fixture f(name);
      Model model;
      int day = 100;
      for (size_t r = 0; r < scripts[s].size(); ++r) {
        SCOPED_TRACE(std::string(name) + " script " + std::to_string(s) + " row " +
                     std::to_string(r));
        const Row& row = scripts[s][r];
        // The day advances with each row, so an entry that a row should leave alone keeps an older
        // day, and an unwanted rewrite shows up in the comparison.
        f.SetDay(++day);
        model.today = static_cast<uint16_t>(day);
        const Key k{row.key, "v"};
        bool got = false, want = false;
        switch (row.op) {
          case kInsert:
            got = f->InsertOrUpdate(k.first, k.second, row.count, row.modified, row.key_flag,
                                    row.entry_flag, row.kind);
            want = model.InsertOrUpdate(k, row.count, row.modified, row.key_flag, row.entry_flag,
                                        row.kind);
            break;
          case kAdd:
            got = f->AddCount(k.first, k.second, row.count, row.key_flag, row.entry_flag, row.kind);
            want = model.AddCount(k, row.count, row.key_flag, row.entry_flag, row.kind);
            break;
          case kDecrease:
            got = f->DecreaseCount(k.first, k.second, row.count, row.entry_flag, row.kind);
            want = model.DecreaseCount(k, row.count, row.entry_flag, row.kind);
            break;
          case kRemove:
            got = f->Remove(k.first, k.second);
            want = model.Remove(k);
            break;
          case kUnmodified:
            got = f->MarkAsUnmodified(k.first, k.second);
            want = model.MarkAsUnmodified(k);
            break;
          case kUnmodifiedIf:
            got = f->MarkAsUnmodifiedIfCount(k.first, k.second, row.count);
            want = model.MarkAsUnmodifiedIfCount(k, row.count);
            break;
        }
        EXPECT_EQ(got, row.result);
        // The written result is checked against the model too, so a mistake made alike in the
        // model and the dictionary can still be caught.
        EXPECT_EQ(want, row.result) << "model";
        EXPECT_EQ(Export(f.dictionary.get()), model.entries);
        // In the saturating script the total reaches 2 * 134217727 and ends at 268435453, above
        // what one entry can hold.
        EXPECT_EQ(f->GetDictionaryCount(), model.total);
      }
    }
  }
}

TEST(UserDictionaryTest, SpotValuesOfTheEditRules) {
  Fixture f(kClasses[0]);
  const Key kv{"k", "v"}, uv{"u", "v"};
  ASSERT_TRUE(f->AddCount("k", "v", 3, true, false, 0));
  ASSERT_TRUE(f->AddCount("k", "v", 2, false, false, 0));
  Entries e = Export(f.dictionary.get());
  EXPECT_EQ(e[kv].count, 5);
  EXPECT_TRUE(e[kv].modified);
  EXPECT_TRUE(e[kv].key_flag);  // the stored key flag stays
  EXPECT_EQ(f->GetDictionaryCount(), 5);
  ASSERT_TRUE(f->DecreaseCount("k", "v", 9, false, 0));
  EXPECT_EQ(Export(f.dictionary.get())[kv].count, 0);
  EXPECT_EQ(f->GetDictionaryCount(), 0);
  // The 40 is stored as 1 and the total stays 0, because the entry is kind 2.
  ASSERT_TRUE(f->InsertOrUpdate("u", "v", 40, true, false, false, 2));
  EXPECT_EQ(Export(f.dictionary.get())[uv].count, 1);
  EXPECT_EQ(f->GetDictionaryCount(), 0);
  // MarkAsUnmodified keeps the day of the last change.
  f.SetDay(30000);
  ASSERT_TRUE(f->MarkAsUnmodified("u", "v"));
  e = Export(f.dictionary.get());
  EXPECT_FALSE(e[uv].modified);
  // The edit was made on the Fixture's starting day, and clearing the mark on day 30000 does not
  // stamp a new one.
  EXPECT_EQ(e[uv].day, 20000);
  ASSERT_TRUE(f->Remove("k", "v") == false);  // already at 0
  // The decrease left k at 0, so this deletes it and u is the one entry left.
  ASSERT_TRUE(f->MarkAsUnmodified("k", "v"));
  EXPECT_EQ(Export(f.dictionary.get()).count(kv), 0u);
  EXPECT_EQ(f->GetEntryCount(), 1);
}

TEST(UserDictionaryTest, RandomScriptsMatchTheModel) {
  // Some keys are prefixes of others, so edits meet shared trie paths. With 16 pairs and 400
  // steps, most calls hit entries that were edited before.
  const char* const keys[] = {"a", "ab", "b", "abc"};
  const char* const values[] = {"x", "xy", "a", "z"};
  for (const char* name : kClasses) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      // The generator's sequence is fixed by the C++ standard, and a plain remainder is used
      // instead of a library distribution, whose results may differ between implementations. A
      // failing seed and step can thus be repeated elsewhere.
      auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
      Fixture f(name);
      Model model;
      int64_t day = 20000;
      for (int step = 0; step < 400; ++step) {
        if (pick(8) == 0) ++day;
        f.SetDay(day);
        model.today = static_cast<uint16_t>(day);
        // Braces fix the order of the two draws; as function arguments they could be evaluated in
        // either order and change the script.
        const Key k{keys[pick(4)], values[pick(4)]};
        // Includes the refused amounts -1 and 0, and values just below and above the maximum, so
        // clamping occurs often.
        const int64_t amounts[] = {-1, 0, 1, 2, 7, 100, kMaxCount - 1, kMaxCount + 5};
        const int64_t c = amounts[pick(8)];
        const bool m = pick(2), kf = pick(2), ef = pick(2);
        const int32_t kind = pick(4);
        bool got = false, want = false;
        switch (pick(7)) {
          case 0:
            got = f->InsertOrUpdate(k.first, k.second, c, m, kf, ef, kind);
            want = model.InsertOrUpdate(k, c, m, kf, ef, kind);
            break;
          case 1:
          case 2:
            got = f->AddCount(k.first, k.second, c, kf, ef, kind);
            want = model.AddCount(k, c, kf, ef, kind);
            break;
          case 3:
            got = f->DecreaseCount(k.first, k.second, c, ef, kind);
            want = model.DecreaseCount(k, c, ef, kind);
            break;
          case 4:
            got = f->Remove(k.first, k.second);
            want = model.Remove(k);
            break;
          case 5:
            got = f->MarkAsUnmodified(k.first, k.second);
            want = model.MarkAsUnmodified(k);
            break;
          case 6: {
            auto it = model.entries.find(k);
            // A missing entry is asked for with 1 or 2, which must fail either way. For a stored
            // one, about half of the calls use the right count.
            const int64_t stored = it == model.entries.end() ? 1 : it->second.count;
            const int64_t asked = pick(2) ? stored : stored + 1;
            got = f->MarkAsUnmodifiedIfCount(k.first, k.second, asked);
            want = model.MarkAsUnmodifiedIfCount(k, asked);
            break;
          }
        }
        // Fatal, because once the two sides disagree the later steps would just repeat the same
        // difference.
        ASSERT_EQ(got, want) << "step " << step;
        // True at steps 49, 99 and so on up to 399, eight times per seed, so later edits also run
        // on a dictionary that came from a file.
        if (step % 50 == 49) {
          // Through a saved file into a fresh dictionary.
          const std::string bytes = SavedBytes(*f.dictionary);
          std::unique_ptr<UserDictionary> loaded(Registerer<UserDictionary>::CreateByName(name));
          ASSERT_EQ(loaded->Load(ChunkFromString(bytes)), static_cast<int32_t>(bytes.size()));
          // The clock is not part of the file, so the loaded dictionary needs it again before the
          // next edit.
          loaded->SetClock([&f] { return f.now; });
          f.dictionary = std::move(loaded);
        }
        ASSERT_EQ(Export(f.dictionary.get()), model.entries) << "step " << step;
        ASSERT_EQ(f->GetDictionaryCount(), model.total) << "step " << step;
        // Soft-removed entries are included in this number.
        ASSERT_EQ(f->GetEntryCount(), static_cast<int32_t>(model.entries.size()));
      }
    }
  }
}

// ---- Pruning

TEST(UserDictionaryTest, PruneKeepsTheBestNinetyPercent) {
  for (const char* name : kClasses) {
    // Just below the limit of 1000, exactly at it, and well above it.
    for (int n : {999, 1000, 1500}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(n));
      Fixture f(name);
      // (day, key flag, count), all distinct; the tuple order is the prune order.
      std::vector<std::tuple<int, bool, int, std::string>> ranked;
      int64_t total = 0;
      for (int i = 0; i < n; ++i) {
        const int day = 20000 + (i * 7) % 11;
        const bool key_flag = (i / 11) % 2 == 0;
        // The remainder repeats after 1009 steps, but i % 3 differs then: i = 0 gives 1 and i =
        // 1009 gives 1010. The counts are thus distinct and no tie can make the kept set
        // ambiguous.
        const int count = 1 + (i * 37) % 1009 + 1009 * (i % 3);
        const std::string key = "k" + std::to_string(i);
        // Has to come before the insert, which stamps the entry with the clock's day.
        f.SetDay(day);
        ASSERT_TRUE(
            f->InsertOrUpdate(key, "v" + std::to_string(i % 13), count, false, key_flag, false, 0));
        ranked.emplace_back(day, key_flag, count, key);
        total += count;
      }
      ASSERT_EQ(f->GetEntryCount(), n);
      ASSERT_TRUE(f->Prune(1000));
      // Sorting through reverse iterators puts the best first: the latest day, then a set key
      // flag, then the larger count.
      std::sort(ranked.rbegin(), ranked.rend());
      std::set<std::string> want;
      int64_t kept_total = 0;
      // Reaching the limit is enough to prune, and what remains is 90% of the limit, not of the
      // entries: 1000 and 1500 both end at 900, while 999 keeps everything.
      const size_t keep = n < 1000 ? ranked.size() : 900;
      for (size_t i = 0; i < keep; ++i) {
        want.insert(std::get<3>(ranked[i]));
        kept_total += std::get<2>(ranked[i]);
      }
      std::set<std::string> got;
      for (const auto& e : Export(f.dictionary.get())) got.insert(e.first.first);
      EXPECT_EQ(got, want);
      EXPECT_EQ(f->GetDictionaryCount(), n < 1000 ? total : kept_total);
    }
  }
  Fixture f(kClasses[0]);
  EXPECT_FALSE(f->Prune(0));
  EXPECT_FALSE(f->Prune(-3));
  EXPECT_TRUE(f->Prune(1));  // 0 entries
}

TEST(UserDictionaryTest, PruneRanksSoftRemovedEntriesLast) {
  Fixture f(kClasses[1]);
  f.SetDay(20001);
  // Removed entries that are still modified are not empty: they rank by day.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(f->AddCount("r" + std::to_string(i), "v", 5, true, false, 0));
    ASSERT_TRUE(f->Remove("r" + std::to_string(i), "v"));
  }
  // The clock goes back a day, so the live entries are older than the removed ones although they
  // are added later.
  f.SetDay(20000);
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(f->AddCount("o" + std::to_string(i), "v", 9, true, false, 0));
  ASSERT_TRUE(f->Prune(10));  // keeps 9
  const Entries e = Export(f.dictionary.get());
  EXPECT_EQ(e.size(), 9u);
  // Of 20 entries 9 stay, and the day outranks the count: removed entries at 0 from day 20001 win
  // over live ones with count 9 from day 20000.
  for (const auto& entry : e) EXPECT_EQ(entry.first.first[0], 'r');
}

// ---- Metadata accessors and the not-loaded state

TEST(UserDictionaryTest, PropertySyncTimeAndClear) {
  for (const char* name : kClasses) {
    SCOPED_TRACE(name);
    std::unique_ptr<UserDictionary> d(Registerer<UserDictionary>::CreateByName(name));
    EXPECT_EQ(d->GetName(), name);
    // Not loaded: nothing answers.
    EXPECT_FALSE(d->AddCount("a", "b", 1, true, false, 0));
    EXPECT_FALSE(d->Clear());
    EXPECT_EQ(d->CreateEntryCursor(), nullptr);
    EXPECT_EQ(d->CreateKeyIterator(0), nullptr);
    EXPECT_EQ(d->GetSerializedSize(), 0);
    EXPECT_FALSE(d->Save(nullptr));
    // Without a loaded dictionary the setter has no effect, and the time still reads as 0.
    d->SetLastSyncTime(5);
    EXPECT_EQ(d->GetLastSyncTime(), 0);
    // Three bytes go in, so three zero bytes are expected back.
    MemoryChunk out = ChunkFromString("abc");
    EXPECT_TRUE(d->GetProperty(&out));
    EXPECT_EQ(ChunkToString(out), std::string(3, '\0'));
    EXPECT_TRUE(d->GetProperty(nullptr));
    EXPECT_EQ(d->CreateEditor(), nullptr);

    ASSERT_TRUE(d->CreateEmpty(9));
    d->SetProperty("props");
    d->SetLastSyncTime(77);
    ASSERT_TRUE(d->AddCount("a", "b", 4, true, false, 0));
    EXPECT_TRUE(d->GetProperty(&out));
    EXPECT_EQ(ChunkToString(out), "props");
    // Clearing drops the entries, the total and the sync time, but keeps the category and the
    // property, and the dictionary stays usable.
    ASSERT_TRUE(d->Clear());
    EXPECT_EQ(d->GetEntryCount(), 0);
    EXPECT_EQ(d->GetDictionaryCount(), 0);
    EXPECT_EQ(d->GetLastSyncTime(), 0);
    EXPECT_EQ(d->GetTokenCategory(), 9);
    // A new chunk, so that the text checked next cannot be left over from the earlier read.
    out = MemoryChunk();
    EXPECT_TRUE(d->GetProperty(&out));
    EXPECT_EQ(ChunkToString(out), "props");
    // An empty property acts as none at all: the read goes back to filling the caller's chunk with
    // zeros.
    d->SetProperty("");
    out = ChunkFromString("xy");
    EXPECT_TRUE(d->GetProperty(&out));
    EXPECT_EQ(ChunkToString(out), std::string(2, '\0'));
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
