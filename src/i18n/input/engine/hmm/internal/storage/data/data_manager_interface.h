// DataManagerInterface: the engine's registry of data by data id, and DataEnrollmentInfo, one
// enrolment. Objects are created on first request by data type and shared through RefHolder.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_MANAGER_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_MANAGER_INTERFACE_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class DictionaryInterface;
class LanguageModelReaderBase;
class TokenDictionaryInterface;
class TokenExpanderInterface;
class WordIDTable;

// Where one data item's bytes are: a file path, a range of a descriptor, or a memory chunk (a
// built-in blob, or no data at all). A plain record copied by value.
struct DataEnrollmentInfo {
  // No data: data type 0, no path (mode 2), no descriptor.
  DataEnrollmentInfo();
  // The file at `file_path`, mapped read-only (path mode 0).
  DataEnrollmentInfo(int32_t data_type, const std::string& file_path);
  // The range [offset, offset + length) of `fd`. The data manager keeps a duplicate.
  DataEnrollmentInfo(int32_t data_type, int32_t fd, int32_t offset, int32_t length);
  // The bytes of `memory_chunk` (shared), possibly none.
  DataEnrollmentInfo(int32_t data_type, const MemoryChunk& memory_chunk);

  // A path record: path mode neither 1 nor 2 and no descriptor. A descriptor record: offset >= 0
  // and length >= 1. Otherwise the descriptor must be -1. The data type is not looked at.
  bool IsValid() const;

  int32_t data_type;
  std::string file_path;
  int32_t path_mode;
  int32_t fd;
  int32_t offset;
  int32_t length;
  MemoryChunk memory_chunk;
  // The second argument of UserDictionary::LoadOrCreate for the user dictionary types (2, 3,
  // 23, 24): the token category of a dictionary that has to be created empty. 0 otherwise.
  int32_t capacity;
};

class DataManagerInterface {
 public:
  virtual ~DataManagerInterface() {}

  // Enrols (or re-enrols) `data_id`. Nothing is read; a descriptor is duplicated, the caller's
  // stays the caller's. False for data type 0, an unknown data type or an invalid record.
  virtual bool EnrollData(const std::string& data_id, const DataEnrollmentInfo& info) = 0;
  // Enrols every item of a serialized DataScheme; true when all of them were enrolled.
  virtual bool EnrollDataScheme(const std::string& scheme) = 0;
  virtual bool IsEnrolled(const std::string& data_id) = 0;
  virtual bool WithdrawData(const std::string& data_id) = 0;
  // Withdraws every item of a serialized DataScheme; true when all of them were withdrawn.
  virtual bool WithdrawDataScheme(const std::string& scheme) = 0;
  // The token category of the dictionary or token dictionary of `data_id`; -2 when none.
  virtual int32_t GetTokenCategory(const std::string& data_id) = 0;
  // The record of `data_id`, owned by the manager; null when absent or invalid.
  virtual const DataEnrollmentInfo* GetEnrollment(const std::string& data_id) = 0;

  // Typed getters: a holder with one reference for the caller, or null.
  virtual RefHolder<DictionaryInterface>* GetDictionary(const std::string& data_id) = 0;
  virtual RefHolder<TokenDictionaryInterface>* GetTokenDictionary(const std::string& data_id) = 0;
  virtual RefHolder<LanguageModelReaderBase>* GetLanguageModel(const std::string& data_id) = 0;
  virtual RefHolder<WordIDTable>* GetWordIdTable(const std::string& data_id) = 0;
  virtual RefHolder<TokenExpanderInterface>* GetTokenExpander(const std::string& data_id) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_MANAGER_INTERFACE_H_
