// DataManager: enrols engine data under data ids and creates the typed objects on first request.
//
// Enrolment reads nothing: the record says where the bytes are (a path, a descriptor range, or a
// chunk over a built-in blob or over nothing). The first getter call after an enrolment maps the
// bytes read-only, creates the object of the record's data type and caches it under the id; later
// calls share it through its RefHolder. Enrolling or withdrawing an id drops its cached objects
// and marks their holders stale; users holding one keep a working object until they release it.
//
// Every public operation holds the one mutex for its whole run, including the load of an object.
//
// Data files are read in place from their mappings: replace a data file by writing a new file
// and renaming it over the old one, never by rewriting or truncating it in place. A mapped file
// that loses bytes makes the next read of them fault (SIGBUS) in every object over it. The
// getters check, with one fstat, that the files their cached objects map still hold every
// mapped byte: a truncated one is refused (one ERROR line), its objects are dropped (users
// holding them keep them, and with them the fault) and the file is read again as it is.
//
// User dictionaries (data types 2, 3, 23, 24) are the exception: they are small and edited in
// memory, so their bytes are read into memory once, and the file is never watched or read
// again until the id is enrolled anew. A path that names no file starts an empty dictionary; a
// file that exists but cannot be read whole is a failed load (no object, one ERROR line with
// the cause), retried by the next getter call. Reading one first removes the temporaries that
// killed saves of the file left beside it.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_MANAGER_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/port/mutex.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/status.h"
#include "util/gtl/lockfree_hashmap.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class Twiddler;

// Typed blobs (token dictionaries and expanders): a name header, then the object, both padded
// to this alignment.
constexpr uint32_t kTypedBlobAlignment = 8;

// The object of a typed blob in `chunk`: a token dictionary of the registry alias it names, or a
// token expander of the factory name it names, loaded from the object part. Null when the header
// is bad, the name is unknown, the load consumes nothing or the padded object passes the end;
// `cause` (may be null) then gets the cause.
TokenDictionaryInterface* CreateTokenDictionaryFromBlob(const MemoryChunk& chunk,
                                                        uint32_t alignment, uint32_t* offset,
                                                        Status* cause = nullptr);
TokenExpanderInterface* CreateTokenExpanderFromBlob(const MemoryChunk& chunk, uint32_t alignment,
                                                    uint32_t* offset, Status* cause = nullptr);

// Finds the blob `name` (between the symbols _binary_<name>_start and _binary_<name>_end) in the
// bundle library `library`, or in the whole process when the library name is empty. Only bare
// file names are opened, found by the loader's own search path. Null when the library does not
// open, either symbol is missing, or the end lies before the start or 4 GiB or more after it;
// `cause` (may be null) then gets the cause. The mapping keeps the library loaded while it lives.
MMap* FindBuiltInBlob(const std::string& name, const std::string& library, Status* cause = nullptr);

class DataManager : public DataManagerInterface {
 public:
  DataManager();
  ~DataManager() override;
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;

  bool EnrollData(const std::string& data_id, const DataEnrollmentInfo& info) override;
  bool EnrollDataScheme(const std::string& scheme) override;
  bool IsEnrolled(const std::string& data_id) override;
  bool WithdrawData(const std::string& data_id) override;
  bool WithdrawDataScheme(const std::string& scheme) override;
  int32_t GetTokenCategory(const std::string& data_id) override;
  const DataEnrollmentInfo* GetEnrollment(const std::string& data_id) override;

  RefHolder<DictionaryInterface>* GetDictionary(const std::string& data_id) override;
  RefHolder<TokenDictionaryInterface>* GetTokenDictionary(const std::string& data_id) override;
  RefHolder<LanguageModelReaderBase>* GetLanguageModel(const std::string& data_id) override;
  RefHolder<WordIDTable>* GetWordIdTable(const std::string& data_id) override;
  RefHolder<TokenExpanderInterface>* GetTokenExpander(const std::string& data_id) override;
  // The twiddler of a path record of data type 10.
  RefHolder<Twiddler>* GetTwiddler(const std::string& data_id);

  // Whether the data type is one the manager creates objects for.
  static bool IsKnownDataType(int32_t data_type);

  // Data id -> holder (null once dropped).
  template <class T>
  using Cache = std::unordered_map<std::string, RefPtr<T>, SeededHashOfKey>;
  // Data id -> the file mappings its cached objects read.
  using MappedFiles = std::unordered_map<std::string, std::vector<MemoryChunk>, SeededHashOfKey>;

 private:
  const DataEnrollmentInfo* FindValidEnrollment(const std::string& data_id) const REQUIRES(mutex_);
  // FindValidEnrollment for a getter of objects: when a file the id's cached objects map was
  // truncated in place, they are dropped first (one ERROR line) and the file is read again.
  const DataEnrollmentInfo* FindEnrollmentForObjects(const std::string& data_id) REQUIRES(mutex_);
  // Marks stale and releases the cached holders of `data_id`, in every cache (the token getters
  // read any data type). False, with nothing touched, for an unknown data type.
  bool DropCachedObject(const std::string& data_id, int32_t data_type) REQUIRES(mutex_);
  RefHolder<DictionaryInterface>* GetDictionaryLocked(const std::string& data_id) REQUIRES(mutex_);
  RefHolder<TokenDictionaryInterface>* GetTokenDictionaryLocked(const std::string& data_id)
      REQUIRES(mutex_);

  Mutex mutex_;
  Cache<DictionaryInterface> dictionaries_ GUARDED_BY(mutex_);
  Cache<TokenDictionaryInterface> token_dictionaries_ GUARDED_BY(mutex_);
  Cache<TokenExpanderInterface> token_expanders_ GUARDED_BY(mutex_);
  Cache<LanguageModelReaderBase> language_models_ GUARDED_BY(mutex_);
  Cache<WordIDTable> word_id_tables_ GUARDED_BY(mutex_);
  // Owns the records and the duplicated descriptors in them.
  std::unordered_map<std::string, DataEnrollmentInfo, SeededHashOfKey> enrollments_
      GUARDED_BY(mutex_);
  Cache<Twiddler> twiddlers_ GUARDED_BY(mutex_);
  MappedFiles mapped_files_ GUARDED_BY(mutex_);
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_DATA_MANAGER_H_
