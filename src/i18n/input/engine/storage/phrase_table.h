// Phrase tables: append-only tables of value records, each addressed by the byte offset at which
// it starts. FixedPhraseTable, the one kind, stores records of one fixed length back to back.
//
// File form of a FixedPhraseTable (little-endian, at an 8-aligned position): u32 count, u32 record
// length, then count x length record bytes padded with zeros to a multiple of 8. A loaded table
// views the file's bytes; a write copies them first.

#ifndef I18N_INPUT_ENGINE_STORAGE_PHRASE_TABLE_H_
#define I18N_INPUT_ENGINE_STORAGE_PHRASE_TABLE_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {

class StoragePersisterInterface;

class PhraseTableInterface {
 public:
  virtual ~PhraseTableInterface() {}
  virtual std::string GetTypeName() const = 0;
  // Starts an empty table.
  virtual bool Init() = 0;
  // Loads from the start of the chunk; the consumed size, 0 on failure (the table unchanged).
  virtual uint32_t Load(const MemoryChunk& chunk) = 0;
  virtual bool Save(StoragePersisterInterface* persister) const = 0;
  // The number of bytes Save writes.
  virtual uint32_t GetSerializedSize() const = 0;
  virtual uint32_t GetPhraseCount() const = 0;
  virtual bool IsInitialized() const = 0;
  // The record at a byte offset (either out pointer may be null).
  virtual bool GetPhrase(uint32_t offset, const char** data, uint32_t* length) const = 0;
  // As GetPhrase, with a writable pointer; records still viewing shared or mapped bytes are
  // copied first.
  virtual bool GetMutablePhrase(uint32_t offset, char** data, uint32_t* length) = 0;
  // Appends a record and writes its offset (when `offset` is not null).
  virtual bool AddPhrase(const char* data, uint32_t length, uint32_t* offset) = 0;
  // Removes every record.
  virtual void Clear() = 0;
};

class FixedPhraseTable : public PhraseTableInterface {
 public:
  // Record length 0: usable only after a Load.
  FixedPhraseTable();
  explicit FixedPhraseTable(uint32_t record_length);
  ~FixedPhraseTable() override;

  // "FixedPhraseTable".
  std::string GetTypeName() const override;
  // False when the record length is 0. Keeps the records chunk's capacity.
  bool Init() override;
  // Reads count and record length, then views count x length bytes. The consumed size is 8 plus
  // the records padded to 8. A record length of 0, or records of 2^32 bytes or more, fail.
  uint32_t Load(const MemoryChunk& chunk) override;
  bool Save(StoragePersisterInterface* persister) const override;
  // 0 when not initialized, else 8 + the used bytes rounded up to 8.
  uint32_t GetSerializedSize() const override;
  uint32_t GetPhraseCount() const override;
  bool IsInitialized() const override { return initialized_; }
  // False unless the offset is a multiple of the record length and the record lies in the used
  // bytes.
  bool GetPhrase(uint32_t offset, const char** data, uint32_t* length) const override;
  bool GetMutablePhrase(uint32_t offset, char** data, uint32_t* length) override;
  // False unless initialized, `data` is set and `length` is the record length.
  bool AddPhrase(const char* data, uint32_t length, uint32_t* offset) override;
  // Zero-fills the records and empties the table; the capacity is kept.
  void Clear() override;

  uint32_t record_length() const { return record_length_; }

 private:
  // Room for one more record: grows to max(used + record length, 1.25 x capacity).
  bool EnsureCapacity();
  bool IsValidOffset(uint32_t offset) const;

  bool initialized_;
  uint32_t count_;
  uint32_t record_length_;
  MemoryChunk records_;  // Its size is the capacity in bytes.
  uint32_t used_;        // count_ x record_length_.
};

// A new, unloaded table of the named kind, owned by the caller: "FixedPhraseTable" gives a
// FixedPhraseTable with record length 0; any other name gives null.
PhraseTableInterface* CreatePhraseTableByName(const std::string& type_name);

}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_PHRASE_TABLE_H_
