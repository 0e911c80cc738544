/*
 * Checks a slot table through the bytes it saves as well as through its getters. MakeFile builds a
 * file image word by word with a reference checksum, and IsSoundFile walks a saved image without
 * calling the table, so an error in the table's own list code can't hide itself. The larger tests
 * change a PTable, make the same change in plain maps of values and ranges, save, and compare the
 * two. A change to the table that skips the maps, or the reverse, makes the next soundness check
 * fail.
 */
#include "i18n/input/engine/storage/ptable.h"

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {

// Reaches the free-list mutators, which can break what Load checks.
class PTableTestPeer {
 public:
  // Writes `run` into the free list with `next` as its successor. Nothing here checks that the two
  // form a sensible list, so a caller can build a loop on purpose.
  static bool WriteFreeRun(PTable* table, const PTable::Range& run, const PTable::Range& next) {
    return table->WriteFreeRun(run, next);
  }
};

namespace {

using Range = PTable::Range;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;
using storage_testing::FailingPersister;
using storage_testing::ReferenceCrc64;

// The top bit of a slot tells a stored value from a free-list word. The other 31 bits carry the
// value, which is why a negative value can't be stored.
constexpr uint32_t kOccupied = 0x80000000u;

// Copies the word out, because an offset into a string need not be aligned for a direct uint32_t
// read. The offset isn't checked, so callers compare the size first.
uint32_t U32At(const std::string& bytes, size_t offset) {
  uint32_t v;
  memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// An empty vector may hand out a null data(), and memcpy must not get a null pointer even for zero
// bytes, hence the guard.
std::string Words(const std::vector<uint32_t>& words) {
  std::string bytes(4 * words.size(), '\0');
  if (!words.empty()) memcpy(&bytes[0], words.data(), bytes.size());
  return bytes;
}

// A P-TABLE file with the given slots and a correct checksum.
std::string MakeFile(const std::vector<uint32_t>& slots) {
  // The checksum covers the zero word, the slot count and the slots, but neither the magic nor
  // itself. With two slots the body is 16 bytes and the whole file 32.
  const std::string body = Words({0, static_cast<uint32_t>(slots.size())}) + Words(slots);
  const uint64_t checksum = ReferenceCrc64(body);
  // The explicit length keeps the closing zero byte of the magic, which a plain C string
  // conversion would drop.
  std::string file("P-TABLE\0", 8);
  file.append(reinterpret_cast<const char*>(&checksum), 8);
  return file + body;
}

// EXPECT is used because a gtest ASSERT can't return from a function with a result. After a failed
// save the caller therefore still gets whatever was written.
std::string SaveToString(const PTable& table) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(table.Save(&persister));
  EXPECT_EQ(out.size(), table.GetSerializedSize());
  return ChunkToString(out);
}

// The checker of saved files: checksum, an ascending circular free list with consistent links
// and lengths and no adjacent runs, and every other slot in exactly one of the given ranges,
// occupied with the expected values.
testing::AssertionResult IsSoundFile(const std::string& file,
                                     const std::map<int, std::vector<int32_t>>& values,
                                     const std::map<int, Range>& ranges) {
  // The header is 24 bytes: magic at 0, checksum at 8, zero word at 16, slot count at 20. Testing
  // the size first keeps the header reads below inside the string.
  if (file.size() < 24 || file.compare(0, 8, std::string("P-TABLE\0", 8)) != 0) {
    return testing::AssertionFailure() << "bad magic or size";
  }
  const uint32_t n = U32At(file, 20);
  // The 64-bit factor keeps a huge slot count from wrapping into a size that happens to match.
  if (file.size() != 24 + 4ull * n) return testing::AssertionFailure() << "size " << file.size();
  uint64_t stored;
  memcpy(&stored, file.data() + 8, 8);
  if (stored != ReferenceCrc64(file.substr(16))) return testing::AssertionFailure() << "checksum";
  if (U32At(file, 16) != 0) return testing::AssertionFailure() << "reserved word";
  auto slot = [&](uint32_t i) { return U32At(file, 24 + 4 * i); };
  // Who covers each slot: 'h' head, 'f' free run, 'k' a key's range.
  std::string owner(n, '.');
  // Slot 0 holds the first run's index shifted left by two, with tag 2 in the low bits; slot 1
  // holds the index of the last run. The order of the tests matters: a table with no slots must
  // fail before slot(0) is read.
  if (n < 2 || (slot(0) & 3) != 2 || (slot(0) & kOccupied)) {
    return testing::AssertionFailure() << "bad head";
  }
  owner[0] = owner[1] = 'h';
  // The head counts as ending at 2, so the first run may start there. Index 0 stands for the head,
  // and a link back to it ends the walk.
  uint32_t previous = 0, previous_end = 2, run = slot(0) >> 2;
  for (uint32_t steps = 0; run != 0; ++steps) {
    if (steps > n) return testing::AssertionFailure() << "free list does not end";
    // A later run must leave at least one slot between itself and the run before, since touching
    // runs should have been merged. After a run 5-8, the next may start at 10 but not at 9. The
    // first run is exempt because the head isn't a run it could merge with.
    if (run >= n || run < previous_end + (previous == 0 ? 0 : 1)) {
      return testing::AssertionFailure()
             << "run " << run << " not ascending or adjacent to " << previous;
    }
    const uint32_t first = slot(run);
    // Tags 1 and 2 are the length itself. Tag 3 says that the length stands in the run's third
    // slot, which runs of three or more slots have room for.
    uint32_t length = first & 3;
    if (length == 3) length = slot(run + 2);
    if (length == 0 || run + length > n || (first & kOccupied)) {
      return testing::AssertionFailure() << "run " << run << " has a bad length";
    }
    // A run of one slot has no second slot for a back link, so its predecessor can be told only
    // from the forward links.
    if (length >= 2 && slot(run + 1) != previous) {
      return testing::AssertionFailure() << "run " << run << " has a bad back link";
    }
    for (uint32_t i = run; i < run + length; ++i) {
      // The first three slots of a long run hold link, back link and length. From the fourth on
      // they must be zero, so equal tables give equal files.
      if (i >= run + 3 && slot(i) != 0) return testing::AssertionFailure() << "dirty run slot";
      owner[i] = 'f';
    }
    previous = run;
    previous_end = run + length;
    run = first >> 2;
  }
  // With an empty list `previous` is still 0, and slot 1 must then be 0 too, closing the circle at
  // the head.
  if (slot(1) != previous) return testing::AssertionFailure() << "head back link";
  for (const auto& entry : ranges) {
    const Range& r = entry.second;
    const std::vector<int32_t>& expected = values.at(entry.first);
    // Slots 0 and 1 belong to the head, so no key may start below 2. The end is computed in 64
    // bits so that the sum can't overflow before it is compared with n.
    if (r.start < 2 || r.length != static_cast<int32_t>(expected.size()) ||
        r.start + static_cast<uint64_t>(r.length) > n) {
      return testing::AssertionFailure() << "range of key " << entry.first << " is off";
    }
    for (int32_t i = 0; i < r.length; ++i) {
      const uint32_t index = r.start + i;
      // Each slot is claimed as it is visited. An overlap with the head, a free run or an earlier
      // key therefore shows up here, and the mark in the message tells which.
      if (owner[index] != '.') {
        return testing::AssertionFailure() << "slot " << index << " of key " << entry.first
                                           << " also belongs to '" << owner[index] << "'";
      }
      owner[index] = 'k';
      if (slot(index) != (kOccupied | static_cast<uint32_t>(expected[i]))) {
        return testing::AssertionFailure() << "slot " << index << " holds a wrong value";
      }
    }
  }
  // A slot nobody claimed is a leak: it is missing from the free list, yet no key can reach it.
  const size_t lost = owner.find('.');
  if (lost != std::string::npos) return testing::AssertionFailure() << "slot " << lost << " lost";
  return testing::AssertionSuccess();
}

// MakeFile and IsSoundFile both rest on this checksum helper, so it is pinned to fixed values
// before its results are used to judge the table.
TEST(ReferenceCrc64Test, MatchesTheStandardCheckValues) {
  EXPECT_EQ(ReferenceCrc64(""), 0xab0547580daac74eull);
  EXPECT_EQ(ReferenceCrc64("abc"), 0xfb954136021648abull);
  EXPECT_EQ(ReferenceCrc64(std::string(8, '\0')), 0x29a6b48b73ac6a00ull);
}

TEST(PTableTest, FreshTableFile) {
  PTable table;
  EXPECT_EQ(table.GetSerializedSize(), 0u);
  ASSERT_TRUE(table.Init());
  // Init makes just the two head slots: 24 header bytes plus 2 * 4. Before it the size is 0, which
  // tells an unusable table from an empty one.
  EXPECT_EQ(table.GetSerializedSize(), 32u);
  const std::string file = SaveToString(table);
  // Slot 0 is link 0 with tag 2, and slot 1 names no last run: an empty circular list.
  EXPECT_EQ(file, MakeFile({2, 0}));
  EXPECT_EQ(table.ComputeChecksum(), ReferenceCrc64(file.substr(16)));
  EXPECT_EQ(table.GetValue(0), -1);
  EXPECT_EQ(table.GetValue(1), -1);
  uint32_t value;
  EXPECT_FALSE(table.GetValue(1, &value));

  PTable loaded;
  EXPECT_EQ(loaded.Load(ChunkFromString(file)), 32u);
  EXPECT_EQ(SaveToString(loaded), file);
}

TEST(PTableTest, FirstValueGrowsTheTable) {
  PTable table;
  ASSERT_TRUE(table.Init());
  Range range = {-1, -1};
  // The head alone has no free slot, so this allocation has to grow the table from two slots to
  // four. The range starts as {-1, -1} to show that the call fills in both fields.
  ASSERT_TRUE(table.AllocateValue(7, &range));
  EXPECT_EQ(range.start, 2);
  EXPECT_EQ(range.length, 1);
  EXPECT_EQ(table.slot_count(), 4u);
  // Slot 2 holds the value; slot 3 is a run of length 1 between the head and itself.
  EXPECT_EQ(SaveToString(table), MakeFile({3 * 4 + 2, 3, kOccupied | 7, 0 * 4 + 1}));
  EXPECT_EQ(table.GetValue(2), 7);
  uint32_t value = 0;
  EXPECT_TRUE(table.GetValue(2, &value));
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(table.GetValue(3, &value));  // Free slot: in range, but no value.
  // On failure the two-argument form overwrites the output with all ones, so the 7 read before
  // doesn't linger.
  EXPECT_EQ(value, 0xffffffffu);
  EXPECT_FALSE(table.GetValue(4, &value));
}

// A table of three keys, built by hand: A = {10, 11} at 2, B = {20} at 4, C = {30, 31, 32} at 9,
// with free runs 5-8 (length 4) and 12-13 (length 2). n = 14.
std::vector<uint32_t> ThreeKeySlots() {
  // Slot 0 links to run 5 and slot 1 names run 12 as the last. Slot 5 links to 12 with tag 3,
  // followed by back link 0, length 4 in slot 7 and a zero in slot 8. Slot 12 closes the list with
  // link 0 and tag 2, and slot 13 points back to 5.
  return {5 * 4 + 2, 12, kOccupied | 10, kOccupied | 11, kOccupied | 20, 12 * 4 + 3, 0,
          4,         0,  kOccupied | 30, kOccupied | 31, kOccupied | 32, 0 * 4 + 2,  5};
}

// Starts each test from the same loaded table and keeps the expected contents beside it. Tests
// pass references into ranges_ to the table, which moves the ranges in place, but they must update
// values_ themselves before calling ExpectSound.
class ThreeKeyTableTest : public testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here keeps the test body from running on a half-built model.
    ASSERT_EQ(table_.Load(ChunkFromString(MakeFile(ThreeKeySlots()))), 24u + 4 * 14);
    values_ = {{0, {10, 11}}, {1, {20}}, {2, {30, 31, 32}}};
    ranges_ = {{0, {2, 2}}, {1, {4, 1}}, {2, {9, 3}}};
    ASSERT_TRUE(IsSoundFile(SaveToString(table_), values_, ranges_));
  }

  void ExpectSound() { EXPECT_TRUE(IsSoundFile(SaveToString(table_), values_, ranges_)); }

  PTable table_;
  std::map<int, std::vector<int32_t>> values_;
  std::map<int, Range> ranges_;
};

TEST_F(ThreeKeyTableTest, FreeListHelpers) {
  Range run;
  ASSERT_TRUE(table_.FindFreeRun(3, &run));
  EXPECT_EQ(run.start, 5);
  EXPECT_EQ(run.length, 4);
  // Finding no run long enough isn't an error: the call succeeds and reports kNoRun, so callers
  // must look at the range as well as the result.
  ASSERT_TRUE(table_.FindFreeRun(5, &run));
  EXPECT_EQ(run.start, PTable::kNoRun.start);  // None.
  EXPECT_EQ(run.length, PTable::kNoRun.length);
  Range before, after;
  // Slot 3 before B belongs to A, so there is no run on that side, while the run 5-8 begins just
  // where B ends.
  ASSERT_TRUE(table_.FindAdjacentFreeRuns({4, 1}, &before, &after));
  EXPECT_EQ(before.start, -1);
  EXPECT_EQ(after.start, 5);
  EXPECT_EQ(after.length, 4);
  ASSERT_TRUE(table_.FindAdjacentFreeRuns({9, 3}, &before, &after));
  EXPECT_EQ(before.start, 5);
  EXPECT_EQ(before.length, 4);
  EXPECT_EQ(after.start, 12);
  Range prev, next;
  // The list is circular, so the successor of the last run is the head, reported as the range {0,
  // 2}. A caller must not take that for a free run.
  ASSERT_TRUE(table_.GetFreeListNeighbours({12, 2}, &prev, &next));
  EXPECT_EQ(prev.start, 5);
  EXPECT_EQ(next.start, 0);
  EXPECT_EQ(next.length, 2);
  EXPECT_FALSE(table_.GetFreeRunLength(2, &run.length));  // Occupied.
  // With 14 slots, {12, 3} would end at 15, one past the last valid end.
  EXPECT_FALSE(table_.IsValidRange({12, 3}));
  EXPECT_FALSE(table_.IsValidRange({-1, 1}));
}

TEST_F(ThreeKeyTableTest, FreeMergesWithBothNeighbours) {
  // C is the gap between runs 5-8 and 12-13, so freeing it must leave one run of 4 + 3 + 2 = 9
  // slots at 5, not three touching ones.
  ASSERT_TRUE(table_.Free(ranges_[2]));
  values_.erase(2);
  ranges_.erase(2);
  ExpectSound();
  Range run;
  ASSERT_TRUE(table_.FindFreeRun(9, &run));
  EXPECT_EQ(run.start, 5);
  EXPECT_EQ(run.length, 9);
  // Freed slots and a range of the head are refused.
  EXPECT_FALSE(table_.Free({5, 1}));
  // Slot 1 is the head's back link. Freeing it would put the list's own anchor on the list.
  EXPECT_FALSE(table_.Free({1, 2}));
  ExpectSound();
}

TEST_F(ThreeKeyTableTest, InsertMovesDownIntoTheRunBefore) {
  // C has the run 5-8 directly before it: the grown range starts there.
  Range& c = ranges_[2];
  // The four values take slots 5-8, and the old slots 9-11 become free. They touch the run 12-13,
  // so the check below also demands that they merge into one run 9-13.
  ASSERT_TRUE(table_.InsertValue(33, 1, &c));
  values_[2] = {30, 33, 31, 32};
  EXPECT_EQ(c.start, 5);
  EXPECT_EQ(c.length, 4);
  ExpectSound();
  // B has no free run next to it any more: its values move to a new allocation.
  Range& b = ranges_[1];
  // A still holds slot 3 and C now holds slot 5, so B can't grow on either side. Its old slot must
  // come back as a free run, or the check reports it as lost.
  ASSERT_TRUE(table_.InsertValue(21, 1, &b));
  values_[1] = {20, 21};
  EXPECT_NE(b.start, 4);
  ExpectSound();
}

TEST_F(ThreeKeyTableTest, RemoveFreesTowardsTheLongerNeighbour) {
  // C: the run before (4) is longer than the run after (2): the first slot is freed.
  Range& c = ranges_[2];
  // The remaining 30 and 31 end up in slots 10 and 11, and slot 9 joins the run before, which
  // grows to 5-9. The caller has to go on with the updated start, since the old one is now free.
  ASSERT_TRUE(table_.RemoveValue(2, &c));
  values_[2] = {30, 31};
  EXPECT_EQ(c.start, 10);
  EXPECT_EQ(c.length, 2);
  ExpectSound();
  // A: no run before it: the last slot is freed and the values stay put.
  Range& a = ranges_[0];
  // Value 11 shifts from slot 3 into slot 2, and slot 3 becomes a run of its own, because B still
  // holds slot 4.
  ASSERT_TRUE(table_.RemoveValue(0, &a));
  values_[0] = {11};
  EXPECT_EQ(a.start, 2);
  EXPECT_EQ(a.length, 1);
  ExpectSound();
  // Removing the only value frees the slot and merges it with both neighbours.
  Range& b = ranges_[1];
  // B's slot lies between run 3 and run 5-9, so the three join into 3-9. The range comes back with
  // length 0 and must not be used as a live one any more, hence both map entries go.
  ASSERT_TRUE(table_.RemoveValue(0, &b));
  EXPECT_EQ(b.length, 0);
  values_.erase(1);
  ranges_.erase(1);
  ExpectSound();
  EXPECT_FALSE(table_.RemoveValue(2, &a));  // Position outside the range.
  Range free_range = {4, 1};
  // Slot 4 was freed just above. A stale range is refused even though its bounds are valid.
  EXPECT_FALSE(table_.RemoveValue(0, &free_range));
}

TEST(PTableTest, RemoveOnATieFreesTheLastSlot) {
  // Runs of length 2 on both sides of the range {4, 3}.
  PTable table;
  ASSERT_GT(table.Load(ChunkFromString(MakeFile({2 * 4 + 2, 7, 7 * 4 + 2, 0, kOccupied | 30,
                                                 kOccupied | 31, kOccupied | 32, 0 * 4 + 2, 2}))),
            0u);
  Range range = {4, 3};
  // Removing 31 moves 32 down to slot 5 and frees slot 6 instead of slot 4, so the start doesn't
  // change.
  ASSERT_TRUE(table.RemoveValue(1, &range));
  EXPECT_EQ(range.start, 4);
  EXPECT_EQ(range.length, 2);
  // The freed slot 6 joins 7-8 into a run of three. That needs tag 3 and a length in slot 8, and
  // both the link in slot 2 and the head's back link move from 7 to 6.
  EXPECT_EQ(SaveToString(table), MakeFile({2 * 4 + 2, 6, 6 * 4 + 2, 0, kOccupied | 30,
                                           kOccupied | 32, 0 * 4 + 3, 2, 3}));
}

TEST_F(ThreeKeyTableTest, LoadedBytesAreCopiedOnTheFirstChange) {
  const std::string file = MakeFile(ThreeKeySlots());
  const MemoryChunk chunk = ChunkFromString(file);
  PTable table;
  ASSERT_GT(table.Load(chunk), 0u);
  // Load may leave the table reading the chunk's own bytes. This write must go to a private copy,
  // so the chunk still has to equal the original file afterwards.
  ASSERT_TRUE(table.SetValue(2, 99));
  EXPECT_EQ(ChunkToString(chunk), file);
  EXPECT_EQ(table.GetValue(2), 99);
  // Slot 14 is one past the end, slot 1 belongs to the head, and -5 would need the bit that marks
  // a slot as occupied.
  EXPECT_FALSE(table.SetValue(14, 1));
  EXPECT_FALSE(table.SetValue(1, 1));
  EXPECT_FALSE(table.SetValue(2, -5));
  EXPECT_FALSE(table.SetValue(5, 1));  // A free slot.
}

// A free-list mutator can make a list that Load refuses: that is why they are private.
TEST_F(ThreeKeyTableTest, AFreeRunLinkedToItselfIsRefusedAtLoad) {
  // Run 5 now names itself as its successor, so a walk from the head would reach neither run 12
  // nor the end. Saving still succeeds; refusing such a list is Load's job.
  ASSERT_TRUE(PTableTestPeer::WriteFreeRun(&table_, {5, 4}, {5, 4}));
  PTable reloaded;
  EXPECT_EQ(reloaded.Load(ChunkFromString(SaveToString(table_))), 0u);
}

// Growth past the slot limit is refused with its log line, and the table stays as it was.
TEST(PTableTest, GrowthPastTheSlotLimitLogsThatTheTableIsFull) {
  PTable table;
  ASSERT_TRUE(table.Init());
  table.set_max_slots_for_testing(16);
  std::map<int, std::vector<int32_t>> values;
  std::map<int, Range> ranges;
  hmm_testing::ScopedLogCapture log;
  int key = 0;
  // The bound of 20 ends the loop even if the limit has no effect, and the range checks below then
  // fail instead of the test running on.
  for (; key < 20; ++key) {
    Range range;
    if (!table.AllocateValue(key, &range)) break;
    values[key] = {key};
    ranges[key] = range;
  }
  // The range leaves the exact growth steps open. Fewer than 16 slots with two in the head leave
  // room for at most 13 values.
  EXPECT_GT(key, 10);
  EXPECT_LT(key, 16);
  EXPECT_LT(table.slot_count(), 16u);
  // The failed AllocateValue that ended the loop is the one cause of this entry; the successful
  // calls before it must log nothing. The count is taken before the second refusal below.
  ASSERT_EQ(log.entries().size(), 1u) << log.text();
  EXPECT_TRUE(log.Contains("Block table is full: ")) << log.text();
  EXPECT_TRUE(log.Contains("the limit is 16")) << log.text();
  const std::string before = SaveToString(table);
  EXPECT_TRUE(IsSoundFile(before, values, ranges));
  Range range;
  // A refused growth must not leave half a change behind, so the saved bytes are compared in full.
  EXPECT_FALSE(table.Allocate(3, &range));
  EXPECT_EQ(SaveToString(table), before);
}

TEST(PTableLoadTest, ARefusalNamesItsCause) {
  PTable table;
  EXPECT_EQ(table.Load(ChunkFromString("")), 0u);
  EXPECT_EQ(table.load_error(), "not a P-TABLE file");
  std::string file = MakeFile(ThreeKeySlots());
  // Byte 30 lies in slot 1, behind the header, so the magic and the size still hold and the
  // checksum is what fails.
  file[30] ^= 1;
  EXPECT_EQ(table.Load(ChunkFromString(file)), 0u);
  EXPECT_EQ(table.load_error(), "checksum mismatch");
  EXPECT_GT(table.Load(ChunkFromString(MakeFile(ThreeKeySlots()))), 0u);
  // A successful load clears the cause left by the refusals before it.
  EXPECT_EQ(table.load_error(), "");
}

TEST(PTableLoadTest, RefusesBadFilesAndKeepsItsContents) {
  const std::string good = MakeFile(ThreeKeySlots());
  PTable table;
  ASSERT_TRUE(table.Init());
  const std::string fresh = SaveToString(table);

  // Every single flipped byte fails the load.
  for (size_t i = 0; i < good.size(); ++i) {
    // Only one byte differs in each round, covering magic, checksum, counts and slots alike.
    std::string bad = good;
    bad[i] ^= 0x01;
    EXPECT_EQ(table.Load(ChunkFromString(bad)), 0u) << "byte " << i;
  }
  // One byte short of a full header, then one byte short of the last slot.
  EXPECT_EQ(table.Load(ChunkFromString(good.substr(0, 23))), 0u);
  EXPECT_EQ(table.Load(ChunkFromString(good.substr(0, good.size() - 1))), 0u);
  EXPECT_EQ(table.Load(MemoryChunk()), 0u);
  // A huge n never wraps into a small size.
  std::string huge = good;
  const uint32_t n = 0x40000006;  // 24 + 4n wraps to 48 in 32 bits.
  memcpy(&huge[20], &n, 4);
  EXPECT_EQ(table.Load(ChunkFromString(huge)), 0u);
  // One table went through all these refusals, so this also shows that none of them replaced its
  // contents.
  EXPECT_EQ(SaveToString(table), fresh);

  // Trailing bytes are not consumed.
  EXPECT_EQ(table.Load(ChunkFromString(good + "more")), good.size());
}

// Files whose checksum is right but whose free list is broken are refused, never walked forever.
TEST(PTableLoadTest, RefusesMalformedFreeLists) {
  // Several cases use runs of one slot on purpose: they carry no back link, so a cycle or a
  // descending link must be found from the forward links. A length of 2 under tag 3 is refused
  // although it can be read, as each length has one accepted form.
  struct Case {
    const char* what;
    std::vector<uint32_t> slots;
  } cases[] = {
      {"no slots", {}},
      {"head alone without its back link slot", {2}},
      {"head with tag 1", {1, 0}},
      {"head occupied", {kOccupied | 2, 0}},
      {"link to an occupied slot", {2 * 4 + 2, 2, kOccupied | 1, kOccupied | 2}},
      {"run linking back to itself", {2 * 4 + 2, 2, 2 * 4 + 1, kOccupied}},
      {"cycle through two runs", {2 * 4 + 2, 4, 4 * 4 + 1, kOccupied, 2 * 4 + 1, kOccupied}},
      {"descending links", {4 * 4 + 2, 2, 0 * 4 + 1, kOccupied, 2 * 4 + 1, kOccupied}},
      {"adjacent runs", {2 * 4 + 2, 3, 3 * 4 + 1, 0 * 4 + 1, kOccupied, kOccupied}},
      {"tag 0", {2 * 4 + 2, 2, 0, kOccupied}},
      {"length past the end", {2 * 4 + 2, 2, 0 * 4 + 3, 0, 9}},
      {"length 2 stored in a third slot", {2 * 4 + 2, 2, 0 * 4 + 3, 0, 2, kOccupied}},
      {"wrong back link", {2 * 4 + 2, 2, 0 * 4 + 2, 1, kOccupied, kOccupied}},
      {"head back link not the last run", {2 * 4 + 2, 0, 0 * 4 + 1, kOccupied}},
      {"stray free slot outside the list", {2 * 4 + 2, 2, 0 * 4 + 1, 0}},
      {"dirty slot inside a run", {2 * 4 + 2, 2, 0 * 4 + 3, 0, 4, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new table for each case makes the size check meaningful: after a refusal it must still be
    // 0, as before Init.
    PTable table;
    EXPECT_EQ(table.Load(ChunkFromString(MakeFile(c.slots))), 0u);
    EXPECT_EQ(table.GetSerializedSize(), 0u);
  }
  // The well-formed forms of the same shapes load.
  for (const std::vector<uint32_t>& slots : std::vector<std::vector<uint32_t>>{
           {2, 0},
           {2 * 4 + 2, 2, 0 * 4 + 1, kOccupied},
           {2 * 4 + 2, 4, 4 * 4 + 1, kOccupied, 0 * 4 + 1, kOccupied},
           {2 * 4 + 2, 2, 0 * 4 + 3, 0, 4, 0},
       }) {
    // These are the control group. Without them, a Load that refused everything would pass the
    // cases above.
    PTable table;
    EXPECT_GT(table.Load(ChunkFromString(MakeFile(slots))), 0u);
  }
}

TEST(PTableTest, SaveStopsAtTheFirstFailedWrite) {
  PTable table;
  EXPECT_FALSE(table.Save(nullptr));
  FailingPersister never(-1);
  EXPECT_FALSE(table.Save(&never));  // Not initialized.
  ASSERT_TRUE(table.Init());
  EXPECT_TRUE(table.Save(&never));
  // A full save takes four writes. The count also covers the refused save before Init, which must
  // not have written anything.
  EXPECT_EQ(never.calls(), 4);
  for (int fail_at = 0; fail_at < 4; ++fail_at) {
    FailingPersister failing(fail_at);
    EXPECT_FALSE(table.Save(&failing));
    // Failing at write 2, for example, must give three calls: two good ones, the failed one and
    // nothing after it.
    EXPECT_EQ(failing.calls(), fail_at + 1);
  }
}

TEST(PTableTest, AllocateTakesTheFirstFitAndGrowsGeometrically) {
  PTable table;
  ASSERT_TRUE(table.Init());
  std::map<int, std::vector<int32_t>> values;
  std::map<int, Range> ranges;
  // A growing series of allocations: each new range extends the table.
  for (int key = 0; key < 20; ++key) {
    Range range;
    // Lengths cycle through 1 to 5. Allocated slots count as occupied with value 0 right away,
    // which is what the zero-filled model expects.
    ASSERT_TRUE(table.Allocate(key % 5 + 1, &range));
    EXPECT_EQ(range.length, key % 5 + 1);
    values[key] = std::vector<int32_t>(range.length, 0);
    ranges[key] = range;
    ASSERT_TRUE(IsSoundFile(SaveToString(table), values, ranges)) << "key " << key;
  }
  // Freeing two neighbours makes a hole that a later allocation fills first.
  const Range hole_start = ranges[3];
  // Keys 3 and 4 have 4 and 5 slots, so the merged hole holds 9. A request for 5 must start where
  // key 3 did and leave the table's size alone.
  ASSERT_TRUE(table.Free(ranges[3]));
  ASSERT_TRUE(table.Free(ranges[4]));
  values.erase(3), values.erase(4), ranges.erase(3), ranges.erase(4);
  const uint32_t n = table.slot_count();
  Range range;
  ASSERT_TRUE(table.Allocate(5, &range));
  EXPECT_EQ(range.start, hole_start.start);
  EXPECT_EQ(table.slot_count(), n);
  values[100] = std::vector<int32_t>(5, 0);
  ranges[100] = range;
  EXPECT_TRUE(IsSoundFile(SaveToString(table), values, ranges));
  EXPECT_FALSE(table.Allocate(0, &range));
  EXPECT_FALSE(table.Allocate(-3, &range));
  // Without Init there is no head to hang a free list on, so even a valid length is refused.
  PTable unusable;
  EXPECT_FALSE(unusable.Allocate(1, &range));
}

// 100,000 random operations against a plain model of each key's values; after each batch, the
// values and the saved file are checked. Half the batches continue on a table loaded back from
// the saved file, so loaded views are written through as well.
TEST(PTableTest, RandomOperationsAgainstAModel) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(20261231);
  PTable table;
  ASSERT_TRUE(table.Init());
  std::map<int, std::vector<int32_t>> values;
  std::map<int, Range> ranges;
  int next_key = 0;
  // The modulo needs at least one key. The caller ensures this by forcing an add whenever `ranges`
  // is empty.
  auto pick_key = [&]() {
    auto it = ranges.begin();
    std::advance(it, random() % ranges.size());
    return it->first;
  };
  // Clears the top bit, which the table needs for its occupied mark.
  auto random_value = [&]() { return static_cast<int32_t>(random() & 0x7fffffff); };
  constexpr int kBatches = 100;
  constexpr int kBatchSize = 1000;
  for (int batch = 0; batch < kBatches; ++batch) {
    for (int op = 0; op < kBatchSize; ++op) {
      // Below 300 keys, 20 in 100 operations add, 40 insert, 30 remove and 10 free a key. From 300
      // on adds drop to 5, fewer than the frees, so the number of keys falls back.
      const uint32_t dice = random() % 100;
      // Keep around 300 keys alive.
      const bool add = ranges.empty() || dice < (ranges.size() < 300 ? 20u : 5u);
      if (add) {
        const int key = next_key++;
        Range range;
        // Alternates between the one-step call and allocating first and filling later, so both
        // ways of creating a range get mixed into the same table.
        if (dice % 2 == 0) {
          const int32_t value = random_value();
          ASSERT_TRUE(table.AllocateValue(value, &range));
          values[key] = {value};
        } else {
          const int32_t count = 1 + random() % 6;
          ASSERT_TRUE(table.Allocate(count, &range));
          values[key].clear();
          for (int32_t i = 0; i < count; ++i) {
            values[key].push_back(random_value());
            ASSERT_TRUE(table.SetValue(range.start + i, values[key].back()));
          }
        }
        ASSERT_EQ(range.length, static_cast<int32_t>(values[key].size()));
        ranges[key] = range;
      } else if (dice < 60) {
        const int key = pick_key();
        std::vector<int32_t>& list = values[key];
        // One more than the size, so that appending at the end is tried as well.
        const int32_t position = random() % (list.size() + 1);
        const int32_t value = random_value();
        ASSERT_TRUE(table.InsertValue(value, position, &ranges[key]));
        list.insert(list.begin() + position, value);
        ASSERT_EQ(ranges[key].length, static_cast<int32_t>(list.size()));
      } else if (dice < 90) {
        const int key = pick_key();
        std::vector<int32_t>& list = values[key];
        const int32_t position = random() % list.size();
        ASSERT_TRUE(table.RemoveValue(position, &ranges[key]));
        list.erase(list.begin() + position);
        ASSERT_EQ(ranges[key].length, static_cast<int32_t>(list.size()));
        // Removing the last value has already freed the slot. The key must leave the model without
        // a call to Free, and it keeps the lists in `values` non-empty for the modulo above.
        if (list.empty()) {
          values.erase(key);
          ranges.erase(key);
        }
      } else {
        const int key = pick_key();
        ASSERT_TRUE(table.Free(ranges[key]));
        values.erase(key);
        ranges.erase(key);
      }
    }
    SCOPED_TRACE(testing::Message() << "after batch " << batch);
    // Reads through the ranges the table handed back, before the file check, so a wrong value is
    // reported by the getter first.
    for (const auto& entry : ranges) {
      const std::vector<int32_t>& list = values[entry.first];
      for (size_t i = 0; i < list.size(); ++i) {
        ASSERT_EQ(table.GetValue(entry.second.start + static_cast<int32_t>(i)), list[i]);
      }
    }
    const std::string file = SaveToString(table);
    ASSERT_TRUE(IsSoundFile(file, values, ranges));
    if (batch % 2 == 1) {
      PTable loaded;
      // The chunk is a temporary and `loaded` ends with this block, so the assigned table has to
      // keep the bytes it reads alive by itself.
      ASSERT_EQ(loaded.Load(ChunkFromString(file)), file.size());
      table = loaded;
    }
  }
}

}  // namespace
}  // namespace engine
}  // namespace i18n_input
