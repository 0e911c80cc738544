#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/data/twiddler.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/encoded_single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/lm/array_bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/composed_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/hmm/proto/data.pb.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/built_in_blob.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/mmap.h"
#include "i18n/input/engine/storage/status.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "strings/escaping.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// Room the maps are made with.
constexpr size_t kInitialMapSize = 100;

constexpr int32_t kNoPath = 2;
constexpr int32_t kReadOnlyPath = 0;

// Location types of DataInfo.
constexpr int kLocationFilePath = 1;
constexpr int kLocationBuiltIn = 2;

// The cache a known data type selects.
enum CacheKind {
  kNoCache,
  kDictionaries,
  kTokenDictionaries,
  kTokenExpanders,
  kLanguageModels,
  kWordIdTables,
  kTwiddlers,
};

CacheKind CacheOfDataType(int32_t data_type) {
  switch (data_type) {
    case 1:
    case 2:
    case 3:
    case 15:
    case 22:
    case 23:
    case 24:
    case 25:
      return kDictionaries;
    case 4:
      return kTokenDictionaries;
    case 5:
      return kTokenExpanders;
    case 6:
    case 26:
    case 29:
    case 30:
    case 31:
      return kLanguageModels;
    case 28:
      return kWordIdTables;
    case 10:
      return kTwiddlers;
    default:
      return kNoCache;
  }
}

// The form every "Unable to load data" line ends with.
std::string CauseForLog(const Status& cause) { return " (cause: " + cause.ToString() + ")"; }

bool IsUserDictionaryType(int32_t data_type) {
  return data_type == 2 || data_type == 3 || data_type == 23 || data_type == 24;
}

// A mapping over a built-in blob found in a bundle library. It keeps the library loaded (its
// handle open) while any chunk over the blob lives.
class LibraryBlobMMap : public MMap {
 public:
  LibraryBlobMMap(void* handle, const void* data, uint32_t size)
      : handle_(handle), data_(const_cast<void*>(data)), size_(size) {}
  ~LibraryBlobMMap() override { dlclose(handle_); }
  int32_t GetMode() const override { return kReadOnly; }
  void* GetData() const override { return data_; }
  uint32_t GetSize() const override { return size_; }

 private:
  void* const handle_;
  void* const data_;
  const uint32_t size_;
};

}  // namespace

MMap* FindBuiltInBlob(const std::string& name, const std::string& library, Status* cause) {
  void* handle = nullptr;
  if (!OpenBlobLibrary(library, RTLD_LAZY, "Error when loading ", &handle)) {
    SetCause(cause, Status(Status::kNotFound, "the bundle library does not open"));
    return nullptr;
  }
  const char* start = nullptr;
  const char* end = nullptr;
  FindBlobSymbols(handle != nullptr ? handle : RTLD_DEFAULT, name, &start, &end);
  const uintptr_t start_address = reinterpret_cast<uintptr_t>(start);
  const uintptr_t end_address = reinterpret_cast<uintptr_t>(end);
  // In 64 bits: on a 32-bit target the difference of two addresses never exceeds the limit.
  const uint64_t length = end_address - start_address;
  if (start == nullptr || end == nullptr || end_address < start_address || length > UINT32_MAX) {
    if (!IsBlobName(name)) {
      SetCause(cause, Status(Status::kInvalidArgument, "not a blob name"));
    } else if (start == nullptr || end == nullptr) {
      SetCause(cause, Status(Status::kNotFound,
                             "no symbol _binary_" + name + (start == nullptr ? "_start" : "_end")));
    } else {
      SetCause(cause, Status(Status::kInvalidData,
                             "the blob's end symbol lies before its start "
                             "or 4 GiB or more after it"));
    }
    if (handle != nullptr) dlclose(handle);
    return nullptr;
  }
  const uint32_t size = static_cast<uint32_t>(end_address - start_address);
  if (handle == nullptr) return new PointerWrapperMMap(start, size);
  return new LibraryBlobMMap(handle, start, size);
}

namespace {

// A user dictionary's bytes, copied into memory: the dictionary then never reads the file
// again, so nothing done to the file under it (a rewrite in place, a truncation) can fault,
// empty or shrink it. A path that names no file gives the empty chunk (a new dictionary). A
// file that exists but cannot be read whole (a failed open or read, EMFILE, EIO, a change while
// it is read) is false with the cause: nothing may start an empty dictionary over it.
bool ReadUserFile(const DataEnrollmentInfo& info, MemoryChunk* out, Status* cause) {
  *out = MemoryChunk();
  if (info.file_path.empty() && info.fd == -1) {
    // Bytes the host handed over: copied as well, whatever holds them.
    if (info.memory_chunk.size() == 0) return true;
    MemoryChunk copy;
    if (!copy.Resize(info.memory_chunk.size()) || copy.mutable_data() == nullptr) {
      SetCause(cause, Status(Status::kSystemError, "no memory for the dictionary's bytes"));
      return false;
    }
    memcpy(copy.mutable_data(), info.memory_chunk.data(), info.memory_chunk.size());
    *out = std::move(copy);
    return true;
  }
  if (info.file_path.empty()) {
    return ReadDescriptorRangeIntoChunk(info.fd, info.offset, info.length, out, cause);
  }
  // Saves of this file that were killed part way left their temporaries beside it.
  RemoveStaleTemporaries(info.file_path, /*own=*/false);
  Status why;
  if (ReadFileIntoChunk(info.file_path, out, &why)) return true;
  if (why.code() == Status::kNotFound) return true;
  SetCause(cause, why);
  return false;
}

// The bytes a record names, mapped read-only (a user dictionary's read into memory); empty,
// with the cause in *cause, when they cannot be had. Not called for a path record whose path
// mode is not 0.
MemoryChunk SourceChunk(const DataEnrollmentInfo& info, Status* cause) {
  if (IsUserDictionaryType(info.data_type)) {
    MemoryChunk bytes;
    ReadUserFile(info, &bytes, cause);
    return bytes;
  }
  if (!info.file_path.empty()) {
    return MemoryChunk(FileMMap::Create(info.file_path, kReadOnly, false, 0, nullptr, cause));
  }
  if (info.fd == -1) return info.memory_chunk;
  return MemoryChunk(FileMMapByFileDescriptor::Create(info.fd, info.offset, info.length, kReadOnly,
                                                      nullptr, cause));
}

// A new object of the class registered under `name`, or null when nothing is.
template <class Base>
Base* NewRegistered(const std::string& name) {
  if (!Registerer<Base>::HasName(name)) return nullptr;
  return Registerer<Base>::CreateByName(name);
}

Status NotRegistered(const std::string& class_name) {
  return Status(Status::kInvalidArgument, "no class " + class_name + " is registered");
}

// The cause of a load that consumed nothing, when the loader gives none.
Status Refused(const std::string& class_name) {
  return Status(Status::kInvalidData, class_name + " refuses the data");
}

// ---- Object creators, one per data type: the object loaded from `chunk` into *object, or the
// cause of the failure (*object untouched).

template <class T, int (T::*load)(const MemoryChunk&)>
Status CreateAndLoad(const char* class_name, const MemoryChunk& chunk, std::unique_ptr<T>* object) {
  std::unique_ptr<T> created(NewRegistered<T>(class_name));
  if (created == nullptr) return NotRegistered(class_name);
  if ((created.get()->*load)(chunk) == 0) return Refused(class_name);
  *object = std::move(created);
  return Status();
}

template <const char* kName>
Status CreateDictionary(const MemoryChunk& chunk, int32_t,
                        std::unique_ptr<DictionaryInterface>* object) {
  return CreateAndLoad<DictionaryInterface, &DictionaryInterface::Load>(kName, chunk, object);
}

// The encoded single-trie dictionary is constructed directly, not through the registry.
Status CreateEncodedDictionary(const MemoryChunk& chunk, int32_t,
                               std::unique_ptr<DictionaryInterface>* object) {
  std::unique_ptr<EncodedSingleTrieStaticDictionary> created(
      new EncodedSingleTrieStaticDictionary());
  if (created->Load(chunk) == 0) return Refused("EncodedSingleTrieStaticDictionary");
  *object = std::move(created);
  return Status();
}

template <const char* kName>
Status CreateUserDictionary(const MemoryChunk& chunk, int32_t capacity,
                            std::unique_ptr<DictionaryInterface>* object) {
  std::unique_ptr<UserDictionary> created(NewRegistered<UserDictionary>(kName));
  if (created == nullptr) return NotRegistered(kName);
  // Nobody else can reach the new dictionary yet; its mutex is held for form's sake, as every
  // user of a user dictionary holds it.
  created->mutex()->Lock();
  const int consumed = created->LoadOrCreate(chunk, capacity);
  created->mutex()->Unlock();
  if (consumed == 0) return Refused(kName);
  *object = std::move(created);
  return Status();
}

// Created by class name; their headers, included above, register them wherever the data manager
// is linked.
constexpr char kStaticDictionary[] = "StaticDictionary";
constexpr char kSingleTrieStaticDictionary[] = "SingleTrieStaticDictionary";
constexpr char kDoubleTrieUserDictionary[] = "DoubleTrieUserDictionary";
constexpr char kSingleTrieUserDictionary[] = "SingleTrieUserDictionary";

// The language models and the word-id table are constructed directly, by data type.
template <class Reader>
Status CreateLanguageModel(const MemoryChunk& chunk, int32_t,
                           std::unique_ptr<LanguageModelReaderBase>* object) {
  std::unique_ptr<LanguageModelReaderBase> reader(new Reader());
  Status cause;
  if (reader->LoadFromChunk(chunk, &cause) == 0) {
    return cause.ok() ? Refused(reader->GetName()) : cause;
  }
  *object = std::move(reader);
  return Status();
}

// A stand-alone table is the 6-word form, padded to 8.
Status CreateWordIDTable(const MemoryChunk& chunk, int32_t, std::unique_ptr<WordIDTable>* object) {
  std::unique_ptr<WordIDTable> table(new WordIDTable());
  uint32_t offset = 0;
  if (LoadPaddedObject(chunk, 8, &offset, table.get()) == 0) return Refused("WordIDTable");
  *object = std::move(table);
  return Status();
}

// The typed-blob path shared by token dictionaries and expanders: reads the name header at
// *offset, creates the object with `create` and loads it from the rest of the chunk.
template <class T>
Status CreateFromBlob(const MemoryChunk& chunk, uint32_t alignment, uint32_t* offset,
                      T* (*create)(const std::string& name, Status* cause),
                      std::unique_ptr<T>* object) {
  std::string name;
  if (!ReadAlignedTypeName(chunk.data(), chunk.size(), alignment, offset, &name)) {
    return Status(Status::kInvalidData, "bad typed blob header");
  }
  Status cause;
  std::unique_ptr<T> created(create(name, &cause));
  if (created == nullptr) return cause;
  if (*offset > chunk.size()) {
    return Status(Status::kInvalidData, "typed blob header passes the end");
  }
  const uint32_t rest = chunk.size() - *offset;
  const int consumed = rest == 0 ? 0 : created->Load(chunk.SubChunk(*offset, rest));
  if (consumed <= 0) return Refused(name);
  const uint64_t padded = (static_cast<uint64_t>(consumed) + alignment - 1) / alignment * alignment;
  if (*offset + padded > chunk.size()) {
    return Status(Status::kInvalidData, "padded " + name + " passes the end of the blob");
  }
  *offset += static_cast<uint32_t>(padded);
  *object = std::move(created);
  return Status();
}

// The name comes from the data: an unknown one is one ERROR line, the cause, and no object.
TokenDictionaryInterface* NewTokenDictionaryByAlias(const std::string& alias, Status* cause) {
  typedef Registerer<TokenDictionaryInterface> Registry;
  if (!Registry::HasAlias(alias) || !Registry::HasName(Registry::ResolveAlias(alias))) {
    LOG_LOAD_ERROR(cause) << "Unknown token dictionary class in typed blob: "
                          << ClassNameForLog(alias);
    return nullptr;
  }
  return Registry::CreateByName(Registry::ResolveAlias(alias));
}

TokenExpanderInterface* NewTokenExpanderByName(const std::string& name, Status* cause) {
  TokenExpanderInterface* expander = CreateTokenExpanderByName(name);
  if (expander == nullptr) {
    LOG_LOAD_ERROR(cause) << "Unknown token expander class in typed blob: "
                          << ClassNameForLog(name);
  }
  return expander;
}

// The creators of the getters: the typed blob at the start of the record's bytes.
Status CreateTokenDictionary(const MemoryChunk& chunk, int32_t,
                             std::unique_ptr<TokenDictionaryInterface>* object) {
  uint32_t offset = 0;
  return CreateFromBlob<TokenDictionaryInterface>(chunk, kTypedBlobAlignment, &offset,
                                                  &NewTokenDictionaryByAlias, object);
}

Status CreateTokenExpander(const MemoryChunk& chunk, int32_t,
                           std::unique_ptr<TokenExpanderInterface>* object) {
  uint32_t offset = 0;
  return CreateFromBlob<TokenExpanderInterface>(chunk, kTypedBlobAlignment, &offset,
                                                &NewTokenExpanderByName, object);
}

// A typed blob is read only in the role its record declares: a file enrolled as another data
// type (a lexicon, a model) is refused with one ERROR line, not read as a token dictionary or
// expander. A missing record passes, for GetOrCreateData's own line.
bool HasRole(const std::string& data_id, const DataEnrollmentInfo* info, int32_t data_type,
             const char* role) {
  if (info == nullptr || info->data_type == data_type) return true;
  LOG(ERROR) << "Data " << data_id << " is enrolled as data type " << info->data_type << ", not as "
             << role << " (" << data_type << ")";
  return false;
}

// The holder of `data_id` in `cache` (the caller's reference added), or the object the creator
// makes from the record's bytes, cached. The caller holds the data manager's mutex.
template <class T>
RefHolder<T>* GetOrCreateData(const std::string& data_id, const DataEnrollmentInfo* info,
                              DataManager::Cache<T>* cache,
                              Status (*creator)(const MemoryChunk&, int32_t, std::unique_ptr<T>*),
                              DataManager::MappedFiles* mapped_files) {
  if (info == nullptr) {
    LOG(WARNING) << "Unable to get data " << data_id << ": Invalid data enrollment information.";
    return nullptr;
  }
  typename DataManager::Cache<T>::iterator entry = cache->find(data_id);
  if (entry != cache->end() && entry->second != nullptr) {
    entry->second->AddRef();
    return entry->second.get();
  }
  std::unique_ptr<T> object;
  Status cause;
  if (info->file_path.empty() || info->path_mode == kReadOnlyPath) {
    Status source_cause;
    const MemoryChunk source = SourceChunk(*info, &source_cause);
    // Bytes that could not be had are a failed load, never an object made from nothing (for a
    // user dictionary, an empty one that the next save would put in the file's place).
    cause = source_cause.ok() ? creator(source, info->capacity, &object) : source_cause;
    // A file mapping that the object goes on reading is watched for truncation.
    if (object != nullptr && source.rep() != nullptr && source.rep()->map() != nullptr &&
        (!info->file_path.empty() || info->fd != -1) && source.rep()->ref_count() > 1) {
      (*mapped_files)[data_id].push_back(source);
    }
  } else {
    cause = Status(Status::kInvalidArgument,
                   "path mode " + std::to_string(info->path_mode) + " is not read-only (0)");
  }
  if (object == nullptr) {
    LOG(ERROR) << "Unable to load data " << data_id << " from: " << PathForLog(info->file_path)
               << "/" << info->fd << CauseForLog(cause);
    LOG(WARNING) << "Unable to create data " << data_id;
    return nullptr;
  }
  RefPtr<T>& cached = (*cache)[data_id];
  cached = MakeRefPtr(object.release());
  cached->AddRef();
  return cached.get();
}

// Marks the cached holder of `data_id` stale and releases the cache's reference; the entry
// stays, empty.
template <class T>
void DropFromCache(const std::string& data_id, DataManager::Cache<T>* cache) {
  typename DataManager::Cache<T>::iterator entry = cache->find(data_id);
  if (entry == cache->end() || entry->second == nullptr) return;
  entry->second->MarkStale();
  entry->second.reset();
}

template <class T>
void ReleaseCache(DataManager::Cache<T>* cache) {
  for (auto& entry : *cache) entry.second.reset();
}

}  // namespace

TokenDictionaryInterface* CreateTokenDictionaryFromBlob(const MemoryChunk& chunk,
                                                        uint32_t alignment, uint32_t* offset,
                                                        Status* cause) {
  std::unique_ptr<TokenDictionaryInterface> object;
  SetCause(cause, CreateFromBlob<TokenDictionaryInterface>(chunk, alignment, offset,
                                                           &NewTokenDictionaryByAlias, &object));
  return object.release();
}

TokenExpanderInterface* CreateTokenExpanderFromBlob(const MemoryChunk& chunk, uint32_t alignment,
                                                    uint32_t* offset, Status* cause) {
  std::unique_ptr<TokenExpanderInterface> object;
  SetCause(cause, CreateFromBlob<TokenExpanderInterface>(chunk, alignment, offset,
                                                         &NewTokenExpanderByName, &object));
  return object.release();
}

// ---- DataEnrollmentInfo

DataEnrollmentInfo::DataEnrollmentInfo()
    : data_type(0), path_mode(kNoPath), fd(-1), offset(0), length(0), capacity(0) {}

DataEnrollmentInfo::DataEnrollmentInfo(int32_t type, const std::string& path)
    : data_type(type),
      file_path(path),
      path_mode(kReadOnlyPath),
      fd(-1),
      offset(0),
      length(0),
      capacity(0) {}

DataEnrollmentInfo::DataEnrollmentInfo(int32_t type, int32_t descriptor, int32_t range_offset,
                                       int32_t range_length)
    : data_type(type),
      path_mode(kNoPath),
      fd(descriptor),
      offset(range_offset),
      length(range_length),
      capacity(0) {}

DataEnrollmentInfo::DataEnrollmentInfo(int32_t type, const MemoryChunk& chunk)
    : data_type(type),
      path_mode(kNoPath),
      fd(-1),
      offset(0),
      length(0),
      memory_chunk(chunk),
      capacity(0) {}

bool DataEnrollmentInfo::IsValid() const {
  if (!file_path.empty()) return path_mode != 1 && path_mode != 2 && fd == -1;
  if (fd >= 0) return offset >= 0 && length >= 1;
  return fd == -1;
}

// ---- DataManager

DataManager::DataManager() {
  dictionaries_.reserve(kInitialMapSize);
  token_dictionaries_.reserve(kInitialMapSize);
  token_expanders_.reserve(kInitialMapSize);
  language_models_.reserve(kInitialMapSize);
  word_id_tables_.reserve(kInitialMapSize);
  enrollments_.reserve(kInitialMapSize);
  twiddlers_.reserve(kInitialMapSize);
}

DataManager::~DataManager() {
  ScopedMutexLock lock(&mutex_);
  // Holders still used elsewhere survive, unmarked, until their last release.
  ReleaseCache(&dictionaries_);
  ReleaseCache(&token_dictionaries_);
  ReleaseCache(&token_expanders_);
  ReleaseCache(&language_models_);
  ReleaseCache(&word_id_tables_);
  ReleaseCache(&twiddlers_);
  for (auto& entry : enrollments_) {
    if (entry.second.fd != -1) close(entry.second.fd);
    entry.second.fd = -1;
  }
}

bool DataManager::IsKnownDataType(int32_t data_type) {
  return CacheOfDataType(data_type) != kNoCache;
}

const DataEnrollmentInfo* DataManager::FindValidEnrollment(const std::string& data_id) const {
  auto entry = enrollments_.find(data_id);
  if (entry == enrollments_.end()) return nullptr;
  const DataEnrollmentInfo& info = entry->second;
  if (info.data_type == 0 || !info.IsValid()) return nullptr;
  return &info;
}

const DataEnrollmentInfo* DataManager::FindEnrollmentForObjects(const std::string& data_id) {
  const DataEnrollmentInfo* info = FindValidEnrollment(data_id);
  auto mapped = mapped_files_.find(data_id);
  if (info == nullptr || mapped == mapped_files_.end()) return info;
  for (const MemoryChunk& chunk : mapped->second) {
    const MMap* map = chunk.rep()->map();
    if (map == nullptr || map->FileHoldsMappedBytes()) continue;
    // The objects over it would fault on the lost bytes: they go, and the file is read again
    // as it is now.
    LOG(ERROR) << "Data " << data_id << " (" << PathForLog(info->file_path) << "/" << info->fd
               << ") was truncated in place while mapped (" << map->GetSize()
               << " bytes mapped); it is read again. Replace data files by rename, never in place.";
    DropCachedObject(data_id, info->data_type);
    break;
  }
  return info;
}

bool DataManager::DropCachedObject(const std::string& data_id, int32_t data_type) {
  if (!IsKnownDataType(data_type)) return false;
  mapped_files_.erase(data_id);
  DropFromCache(data_id, &dictionaries_);
  DropFromCache(data_id, &token_dictionaries_);
  DropFromCache(data_id, &token_expanders_);
  DropFromCache(data_id, &language_models_);
  DropFromCache(data_id, &word_id_tables_);
  DropFromCache(data_id, &twiddlers_);
  return true;
}

bool DataManager::EnrollData(const std::string& data_id, const DataEnrollmentInfo& info) {
  // An unknown type would be stored but could never be withdrawn; refuse it like 0.
  if (!IsKnownDataType(info.data_type) || !info.IsValid()) return false;
  ScopedMutexLock lock(&mutex_);
  int duplicate = -1;
  if (info.fd >= 0) {
    duplicate = fcntl(info.fd, F_DUPFD_CLOEXEC, 0);
    if (duplicate == -1) return false;
  }
  DataEnrollmentInfo& record = enrollments_[data_id];
  const int previous_fd = record.fd;
  if (duplicate == -1) {
    record = info;
  } else {
    record = DataEnrollmentInfo(info.data_type, duplicate, info.offset, info.length);
    record.capacity = info.capacity;
  }
  if (previous_fd != -1) close(previous_fd);
  return DropCachedObject(data_id, info.data_type);
}

bool DataManager::EnrollDataScheme(const std::string& scheme_bytes) {
  proto::DataScheme scheme;
  if (!scheme.ParseFromString(scheme_bytes)) {
    LOG(ERROR) << "Unable to parse data scheme.";
    return false;
  }
  bool failed = false;
  for (const proto::DataInfo& item : scheme.data_info()) {
    DataEnrollmentInfo info;
    if (item.location_type() == kLocationFilePath) {
      info = DataEnrollmentInfo(item.data_type(), item.location());
    } else if (item.location_type() == kLocationBuiltIn) {
      Status cause;
      MMap* blob = FindBuiltInBlob(item.location(), scheme.bundle_library(), &cause);
      if (blob == nullptr) {
        LOG(ERROR) << "Unable to load build-in data at: " << ClassNameForLog(item.location())
                   << " with bundle library file: '" << ClassNameForLog(scheme.bundle_library())
                   << "'." << CauseForLog(cause);
        failed = true;
        continue;
      }
      info = DataEnrollmentInfo(item.data_type(), MemoryChunk(blob));
    } else {
      LOG(ERROR) << "Unsupported data location type: " << static_cast<int>(item.location_type());
      failed = true;
      continue;
    }
    info.capacity = item.token_category();
    if (!EnrollData(item.data_id(), info)) failed = true;
  }
  return !failed;
}

bool DataManager::IsEnrolled(const std::string& data_id) {
  ScopedMutexLock lock(&mutex_);
  return enrollments_.find(data_id) != enrollments_.end();
}

bool DataManager::WithdrawData(const std::string& data_id) {
  ScopedMutexLock lock(&mutex_);
  auto entry = enrollments_.find(data_id);
  if (entry == enrollments_.end()) {
    LOG(ERROR) << "Failed to find the data id: " << data_id;
    return false;
  }
  if (!DropCachedObject(data_id, entry->second.data_type)) {
    LOG(ERROR) << "Failed to unref data: " << data_id;
    return false;
  }
  if (entry->second.fd != -1) close(entry->second.fd);
  enrollments_.erase(entry);
  return true;
}

bool DataManager::WithdrawDataScheme(const std::string& scheme_bytes) {
  proto::DataScheme scheme;
  if (!scheme.ParseFromString(scheme_bytes)) {
    LOG(ERROR) << "Unable to parse data scheme.";
    return false;
  }
  bool all = true;
  for (const proto::DataInfo& item : scheme.data_info()) {
    if (!WithdrawData(item.data_id())) all = false;
  }
  return all;
}

const DataEnrollmentInfo* DataManager::GetEnrollment(const std::string& data_id) {
  ScopedMutexLock lock(&mutex_);
  return FindValidEnrollment(data_id);
}

RefHolder<DictionaryInterface>* DataManager::GetDictionaryLocked(const std::string& data_id) {
  const DataEnrollmentInfo* info = FindEnrollmentForObjects(data_id);
  if (info == nullptr) return nullptr;
  Status (*creator)(const MemoryChunk&, int32_t, std::unique_ptr<DictionaryInterface>*) = nullptr;
  switch (info->data_type) {
    case 1:
    case 15:
      creator = &CreateDictionary<kStaticDictionary>;
      break;
    case 2:
    case 3:
      creator = &CreateUserDictionary<kDoubleTrieUserDictionary>;
      break;
    case 22:
      creator = &CreateDictionary<kSingleTrieStaticDictionary>;
      break;
    case 23:
    case 24:
      creator = &CreateUserDictionary<kSingleTrieUserDictionary>;
      break;
    case 25:
      creator = &CreateEncodedDictionary;
      break;
    default:
      return nullptr;
  }
  return GetOrCreateData(data_id, info, &dictionaries_, creator, &mapped_files_);
}

RefHolder<DictionaryInterface>* DataManager::GetDictionary(const std::string& data_id) {
  ScopedMutexLock lock(&mutex_);
  return GetDictionaryLocked(data_id);
}

RefHolder<TokenDictionaryInterface>* DataManager::GetTokenDictionaryLocked(
    const std::string& data_id) {
  const DataEnrollmentInfo* info = FindEnrollmentForObjects(data_id);
  if (!HasRole(data_id, info, 4, "a token dictionary")) return nullptr;
  return GetOrCreateData(data_id, info, &token_dictionaries_, &CreateTokenDictionary,
                         &mapped_files_);
}

RefHolder<TokenDictionaryInterface>* DataManager::GetTokenDictionary(const std::string& data_id) {
  ScopedMutexLock lock(&mutex_);
  return GetTokenDictionaryLocked(data_id);
}

RefHolder<TokenExpanderInterface>* DataManager::GetTokenExpander(const std::string& data_id) {
  ScopedMutexLock lock(&mutex_);
  const DataEnrollmentInfo* info = FindEnrollmentForObjects(data_id);
  if (!HasRole(data_id, info, 5, "a token expander")) return nullptr;
  return GetOrCreateData(data_id, info, &token_expanders_, &CreateTokenExpander, &mapped_files_);
}

RefHolder<LanguageModelReaderBase>* DataManager::GetLanguageModel(const std::string& data_id) {
  ScopedMutexLock lock(&mutex_);
  const DataEnrollmentInfo* info = FindEnrollmentForObjects(data_id);
  if (info == nullptr) {
    LOG(WARNING) << "Unable to get language model " << data_id
                 << ": invalid data enrollment information.";
    return nullptr;
  }
  Status (*creator)(const MemoryChunk&, int32_t, std::unique_ptr<LanguageModelReaderBase>*) =
      nullptr;
  switch (info->data_type) {
    case 6:
      creator = &CreateLanguageModel<ComposedNGramModelReader>;
      break;
    case 26:
      creator = &CreateLanguageModel<ArrayBigramModelReader>;
      break;
    case 29:
      creator = &CreateLanguageModel<BigramModelReader>;
      break;
    case 30:
      creator = &CreateLanguageModel<Louds8NgramModelReader>;
      break;
    case 31:
      creator = &CreateLanguageModel<Louds16NgramModelReader>;
      break;
    default:
      LOG(WARNING) << "Unsupported data type specified: " << info->data_type;
      return nullptr;
  }
  return GetOrCreateData(data_id, info, &language_models_, creator, &mapped_files_);
}

RefHolder<WordIDTable>* DataManager::GetWordIdTable(const std::string& data_id) {
  ScopedMutexLock lock(&mutex_);
  const DataEnrollmentInfo* info = FindEnrollmentForObjects(data_id);
  if (info == nullptr) {
    LOG(WARNING) << "Unable to get word id table " << data_id
                 << ": invalid data enrollment information.";
    return nullptr;
  }
  if (info->data_type != 28) return nullptr;
  return GetOrCreateData(data_id, info, &word_id_tables_, &CreateWordIDTable, &mapped_files_);
}

RefHolder<Twiddler>* DataManager::GetTwiddler(const std::string& data_id) {
  ScopedMutexLock lock(&mutex_);
  const DataEnrollmentInfo* info = FindValidEnrollment(data_id);
  if (info == nullptr) {
    LOG(WARNING) << "Unable to get twiddler " << data_id
                 << ": invalid data enrollment information.";
    return nullptr;
  }
  if (info->data_type != 10) return nullptr;
  auto entry = twiddlers_.find(data_id);
  if (entry != twiddlers_.end() && entry->second != nullptr) {
    entry->second->AddRef();
    return entry->second.get();
  }
  if (info->file_path.empty()) {
    LOG(ERROR) << "Data " << data_id << " must be loaded from file.";
    LOG(WARNING) << "Unable to create data " << data_id;
    return nullptr;
  }
  // No class of the engine registers under the alias: the creation then fails like a load.
  std::unique_ptr<Twiddler> twiddler;
  if (Registerer<Twiddler>::HasAlias(kTwiddlerAlias)) {
    twiddler.reset(NewRegistered<Twiddler>(Registerer<Twiddler>::ResolveAlias(kTwiddlerAlias)));
  }
  if (twiddler == nullptr) {
    LOG(WARNING) << "Unable to create data " << data_id;
    return nullptr;
  }
  if (!twiddler->LoadFromFile(info->file_path)) {
    LOG(ERROR) << "Unable to load data " << data_id << " from: " << PathForLog(info->file_path)
               << CauseForLog(Refused("the twiddler"));
    LOG(WARNING) << "Unable to create data " << data_id;
    return nullptr;
  }
  RefPtr<Twiddler>& cached = twiddlers_[data_id];
  cached = MakeRefPtr(twiddler.release());
  cached->AddRef();
  return cached.get();
}

int32_t DataManager::GetTokenCategory(const std::string& data_id) {
  ScopedMutexLock lock(&mutex_);
  auto entry = enrollments_.find(data_id);
  if (entry == enrollments_.end()) return kNoTokenCategory;
  const int32_t data_type = entry->second.data_type;
  switch (data_type) {
    case 1:
    case 2:
    case 3:
    case 22:
    case 23:
    case 24: {
      RefPtr<DictionaryInterface> holder(GetDictionaryLocked(data_id));
      if (holder == nullptr) return kNoTokenCategory;
      if (!IsUserDictionaryType(data_type)) return holder->object->GetTokenCategory();
      // User dictionaries are edited by their accessors under their own mutex.
      UserDictionary* user_dictionary = static_cast<UserDictionary*>(holder->object);
      ScopedMutexLock dictionary_lock(user_dictionary->mutex());
      return user_dictionary->GetTokenCategory();
    }
    case 4: {
      RefPtr<TokenDictionaryInterface> holder(GetTokenDictionaryLocked(data_id));
      if (holder == nullptr) return kNoTokenCategory;
      return holder->object->GetTokenCategory();
    }
    default:
      return kNoTokenCategory;
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
