// Loads a block table or a fixed phrase table from random bytes, then drives a loaded table with
// operations taken from the same bytes. The first byte picks the target: 0 a block table as is,
// 1 a block table whose checksum is first made right (so that the structure checks are reached),
// 2 a fixed phrase table. Whatever the operations do, a loaded block table must stay a table whose
// save loads again.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/storage/crc_calculator.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/phrase_table.h"
#include "i18n/input/engine/storage/ptable.h"
#include "i18n/input/engine/storage/storage_persister.h"

using i18n_input::engine::CrcCalculator;
using i18n_input::engine::FixedPhraseTable;
using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::PTable;

namespace {

// Calls abort() instead of using assert, so the conditions are tested in builds with NDEBUG too
// and a failure ends the process.
void Require(bool condition) {
  if (!condition) abort();
}

// Empty input leaves the chunk as constructed, so Resize and memcpy are never called for zero
// bytes.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty()) {
    chunk.Resize(static_cast<uint32_t>(bytes.size()));
    memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// Stores at bytes 8 to 15 the CRC-64 of everything from byte 16 to the end implied by the count at
// byte 20. A count of 3 gives an end of 24 + 12 = 36, so 20 bytes are summed. Input too short to
// hold the count, or the slots it announces, stays unchanged.
void FixChecksum(std::string* bytes) {
  if (bytes->size() < 24) return;
  uint32_t n;
  memcpy(&n, bytes->data() + 20, 4);
  // Computed in 64 bits: in 32 bits a count of 0x40000000 would wrap to an end of 24 and pass the
  // size test below.
  const uint64_t end = 24 + 4 * static_cast<uint64_t>(n);
  if (end > bytes->size()) return;
  CrcCalculator crc;
  crc.Init(64);
  crc.Extend(bytes->data() + 16, static_cast<uint32_t>(end - 16));
  const uint64_t checksum = crc.low();
  memcpy(&(*bytes)[8], &checksum, 8);
}

// The table's save must load again: its free list is still well formed.
void RequireReloads(const PTable& table, uint32_t dice, const PTable::Range& range) {
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  Require(table.Save(&persister));
  Require(saved.size() == table.GetSerializedSize());
  PTable reloaded;
  // Load returns the bytes it consumed, so a save that is refused or only partly read fails here
  // alike.
  if (reloaded.Load(saved) != saved.size()) {
    fprintf(stderr, "operation %u on range {%d, %d} left a table that does not load\n", dice,
            range.start, range.length);
    abort();
  }
}

// Runs 64 random operations and reloads the table after each. `ranges` holds what the table has
// handed out and not yet taken back.
void DriveTable(PTable* table, std::mt19937* random) {
  std::vector<PTable::Range> ranges;
  for (int op = 0; op < 64; ++op) {
    const uint32_t n = table->slot_count();
    const uint32_t dice = (*random)() % 8;
    // A start can be n or n + 1, just past the last slot, so the table also meets ranges that it
    // never allocated.
    PTable::Range range = {static_cast<int32_t>((*random)() % (n + 2)),
                           static_cast<int32_t>((*random)() % 6)};
    // Operations from 3 up take a held range out of the list; it returns only if `keep` is set, so
    // a freed range is not picked from the list again.
    if (!ranges.empty() && dice >= 3) {
      const size_t which = (*random)() % ranges.size();
      range = ranges[which];
      ranges.erase(ranges.begin() + which);
    }
    // The mask clears the sign bit, so stored values are never negative.
    const int32_t value = static_cast<int32_t>((*random)() & 0x7fffffff);
    bool keep = false;
    switch (dice) {
      case 0:
        keep = table->AllocateValue(value, &range);
        break;
      case 1:
        keep = table->Allocate(1 + (*random)() % 9, &range);
        break;
      case 2:
        table->SetValue(range.start, value);
        break;
      case 3:
      case 4:
        // The position may equal the length, which inserts after the last value.
        keep = table->InsertValue(value, range.length == 0 ? 0 : (*random)() % (range.length + 1),
                                  &range);
        break;
      case 5:
        // A zero length would make the modulus zero, so position 0 is passed instead. The length
        // is tested again after the call, so a range that is then empty is not kept.
        keep = table->RemoveValue(range.length == 0 ? 0 : (*random)() % range.length, &range) &&
               range.length > 0;
        break;
      default:
        table->Free(range);
        break;
    }
    if (keep) ranges.push_back(range);
    (void)table->GetValue(range.start);
    RequireReloads(*table, dice, range);
  }
}

}  // namespace

// The whole input, selector byte included, seeds the generator, so the same input replays the same
// operations.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(input + 1), size - 1);
  std::seed_seq seed(input, input + size);
  std::mt19937 random(seed);
  switch (input[0] % 3) {
    case 0:
    case 1: {
      if (input[0] % 3 == 1) FixChecksum(&bytes);
      PTable table;
      const uint32_t consumed = table.Load(ChunkOf(bytes));
      // A refused load must leave an empty table behind.
      if (consumed == 0) {
        Require(table.GetSerializedSize() == 0);
        return 0;
      }
      // Bytes after the table are allowed, but the consumed count must match the size the table
      // would save.
      Require(consumed <= bytes.size() && consumed == table.GetSerializedSize());
      DriveTable(&table, &random);
      break;
    }
    case 2: {
      FixedPhraseTable table;
      // Named rather than temporary, because the phrase pointers below are checked against this
      // chunk's memory.
      const MemoryChunk chunk = ChunkOf(bytes);
      const uint32_t consumed = table.Load(chunk);
      if (consumed == 0) return 0;
      Require(consumed == table.GetSerializedSize());
      const uint32_t length = table.record_length();
      for (uint32_t i = 0; i < 16; ++i) {
        const char* data = nullptr;
        const uint32_t offset = static_cast<uint32_t>(random());
        // The added 1 keeps the modulus above zero for an empty table and allows the offset just
        // past the data: 3 records of 8 bytes give offsets 0 to 24, not only record starts.
        const uint64_t limit = static_cast<uint64_t>(table.GetPhraseCount()) * length + 1;
        if (table.GetPhrase(static_cast<uint32_t>(offset % limit), &data, nullptr)) {
          Require(data >= chunk.data() && data + length <= chunk.data() + chunk.size());
        }
      }
      // Caps the size of the record built here; tables with longer records skip the append but are
      // still saved and reloaded.
      if (length <= 4096) {
        const std::string record(length, 'r');
        Require(table.AddPhrase(record.data(), length, nullptr));
      }
      MemoryChunk saved;
      MemoryChunkStoragePersister persister(&saved);
      Require(table.Save(&persister) && saved.size() == table.GetSerializedSize());
      FixedPhraseTable reloaded;
      Require(reloaded.Load(saved) == saved.size());
      Require(reloaded.GetPhraseCount() == table.GetPhraseCount());
      break;
    }
  }
  return 0;
}
