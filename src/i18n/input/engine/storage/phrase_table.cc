/*
 * Keeps equal-length records back to back in one chunk and hands out their byte offsets as
 * addresses. A table becomes usable through Init, which needs a nonzero record length, or through
 * Load, which takes the length from the data. Appending first makes room, then writes at the end
 * of the used bytes and advances the count. Both lookups go through the same offset check, and
 * saving writes the used bytes without the spare capacity.
 */
#include "i18n/input/engine/storage/phrase_table.h"

#include <cstring>

#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace {

constexpr uint32_t kAlignment = 8;
constexpr char kFixedPhraseTableName[] = "FixedPhraseTable";

}  // namespace

FixedPhraseTable::FixedPhraseTable() : FixedPhraseTable(0) {}

FixedPhraseTable::FixedPhraseTable(uint32_t record_length)
    : initialized_(false), count_(0), record_length_(record_length), used_(0) {}

FixedPhraseTable::~FixedPhraseTable() {}

std::string FixedPhraseTable::GetTypeName() const { return kFixedPhraseTableName; }

bool FixedPhraseTable::Init() {
  if (record_length_ == 0) return false;
  initialized_ = true;
  count_ = 0;
  used_ = 0;
  return true;
}

uint32_t FixedPhraseTable::Load(const MemoryChunk& chunk) {
  uint32_t offset = 0;
  uint32_t fields[2];  // Count, record length.
  if (!ReadAlignedBytes(chunk.data(), chunk.size(), sizeof(fields), kAlignment, &offset, fields)) {
    return 0;
  }
  // Multiplied in 64 bits: 65536 records of 65536 bytes make 2^32, which would wrap to 0 in 32
  // bits and pass as an empty table.
  const uint64_t used = static_cast<uint64_t>(fields[0]) * fields[1];
  if (fields[1] == 0 || used > UINT32_MAX) return 0;
  MemoryChunk records;
  if (!ReadAlignedSubChunk(chunk, static_cast<uint32_t>(used), kAlignment, &offset, &records)) {
    return 0;
  }
  // Members change from here on, after the last check that can fail, so a refused chunk leaves the
  // table as it was.
  initialized_ = true;
  count_ = fields[0];
  record_length_ = fields[1];
  records_ = records;
  used_ = static_cast<uint32_t>(used);
  return offset;
}

bool FixedPhraseTable::Save(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !initialized_) return false;
  const uint32_t fields[2] = {count_, record_length_};
  return WriteAlignedBytes(fields, sizeof(fields), kAlignment, persister) &&
         WriteAlignedChunk(records_.SubChunk(0, used_), kAlignment, persister);
}

uint32_t FixedPhraseTable::GetSerializedSize() const {
  if (!initialized_) return 0;
  // The 8 is the two header fields. With 12 used bytes the result is 8 + 12 + 4 = 24.
  return 8 + used_ + PaddingSize(used_, kAlignment);
}

uint32_t FixedPhraseTable::GetPhraseCount() const { return initialized_ ? count_ : 0; }

bool FixedPhraseTable::IsValidOffset(uint32_t offset) const {
  // The zero test must come before the modulo, which would otherwise divide by zero. With length 4
  // and 12 used bytes, offsets 0, 4 and 8 are valid; 12 is not.
  return initialized_ && record_length_ != 0 && offset % record_length_ == 0 &&
         static_cast<uint64_t>(offset) + record_length_ <= used_;
}

bool FixedPhraseTable::GetPhrase(uint32_t offset, const char** data, uint32_t* length) const {
  if (!IsValidOffset(offset)) return false;
  if (data != nullptr) *data = records_.data() + offset;
  if (length != nullptr) *length = record_length_;
  return true;
}

bool FixedPhraseTable::GetMutablePhrase(uint32_t offset, char** data, uint32_t* length) {
  if (!IsValidOffset(offset)) return false;
  // This may move the records to a copy, so pointers obtained earlier from GetPhrase can no longer
  // be relied on to show the table's bytes.
  char* records = records_.mutable_data();
  if (records == nullptr) return false;
  if (data != nullptr) *data = records + offset;
  if (length != nullptr) *length = record_length_;
  return true;
}

bool FixedPhraseTable::EnsureCapacity() {
  const uint64_t needed = static_cast<uint64_t>(used_) + record_length_;
  if (needed > UINT32_MAX) return false;
  if (records_.size() >= needed) return true;
  // Growing by a quarter spares a resize on each append: with records of 10 bytes, a full 100
  // becomes 125. From 0 the quarter adds nothing, and the needed 10 is used.
  const double quarter_more = static_cast<double>(records_.size()) * 1.25;
  uint64_t capacity = quarter_more >= static_cast<double>(UINT32_MAX)
                          ? UINT32_MAX
                          : static_cast<uint64_t>(quarter_more);
  if (capacity < needed) capacity = needed;
  return records_.Resize(static_cast<uint32_t>(capacity));
}

bool FixedPhraseTable::AddPhrase(const char* data, uint32_t length, uint32_t* offset) {
  if (!initialized_ || data == nullptr || length != record_length_) return false;
  if (!EnsureCapacity()) return false;
  // Fetched after EnsureCapacity, because a resize may move the records.
  char* records = records_.mutable_data();
  if (records == nullptr) return false;
  const uint32_t start = used_;
  uint32_t end = used_;
  if (!WriteBytesAt(data, length, records_.size(), &end, records)) return false;
  // Count and used size change together and after the write succeeded, so a failed append adds no
  // record.
  ++count_;
  used_ = end;
  if (offset != nullptr) *offset = start;
  return true;
}

void FixedPhraseTable::Clear() {
  if (!initialized_) return;
  records_.ZeroFill();
  count_ = 0;
  used_ = 0;
}

PhraseTableInterface* CreatePhraseTableByName(const std::string& type_name) {
  if (type_name == kFixedPhraseTableName) return new FixedPhraseTable();
  return nullptr;
}

}  // namespace engine
}  // namespace i18n_input
