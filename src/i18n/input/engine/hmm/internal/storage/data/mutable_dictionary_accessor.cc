/*
 * Edits one user dictionary under lock: values are stored, counted, marked, removed, exported and
 * saved under keys built from their tokens. Reload obtains the dictionary, refreshes both token
 * managers and prepares key_generator_; loaded_ tells whether that worked, and edits check it
 * first. An edit holds mutex_, has the generator produce scored keys, joins each into a key string
 * and applies it under the dictionary's own mutex; the two locks are taken in that order
 * throughout. private_dictionary_ separates a dictionary made here, which Reload leaves in place,
 * from one fetched from the data manager by data_id_.
 */
#include "i18n/input/engine/hmm/internal/storage/data/mutable_dictionary_accessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_expander_manager.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/status.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// The characters that the key generator drops from a word, until a setting names others.
constexpr char kDefaultIgnoredCharacters[] = " '";
// Used when there is no accessor setting or it cannot be parsed.
constexpr char kDefaultDictionaryClass[] = "DoubleTrieUserDictionary";
// Both constructors pass this array with the literal length 1, so a second type needs that number
// changed as well.
constexpr int32_t kSettingTypes[] = {kMutableDictionaryAccessorSettingType};

// Serves the overloads without language ids: one unknown id per token, because the generator
// refuses lists of different lengths.
std::vector<int32_t> UnknownLanguages(size_t n) {
  return std::vector<int32_t>(n, kUnknownLanguageId);
}

// A new user dictionary of a registered class; null for an unknown name.
UserDictionary* NewUserDictionary(const std::string& name) {
  if (!Registerer<UserDictionary>::HasName(name)) return nullptr;
  return Registerer<UserDictionary>::CreateByName(name);
}

}  // namespace

// Works on the dictionary that the data manager holds under data_id. If there is none,
// construction still completes with loaded_ false, and edits return false until a later reload
// finds one.
MutableDictionaryAccessor::MutableDictionaryAccessor(const std::string& setting_id,
                                                     const std::string& user_id,
                                                     const std::string& data_id,
                                                     DataManagerInterface* data_manager,
                                                     SettingManagerInterface* setting_manager)
    : private_dictionary_(false),
      setting_id_(setting_id),
      data_id_(data_id),
      data_manager_(data_manager),
      setting_client_(setting_manager, setting_id, user_id, kSettingTypes, 1, this),
      token_dictionary_manager_(
          new TokenDictionaryManager(data_manager, setting_manager, setting_id, user_id, false)),
      token_expander_manager_(
          new TokenExpanderManager(data_manager, setting_manager, setting_id, user_id)),
      ignored_characters_(kDefaultIgnoredCharacters) {
  ScopedMutexLock lock(&mutex_);
  Reload();
}

// Has no data id. private_dictionary_ starts out true, so Reload creates an empty dictionary and
// does not ask the data manager for one.
MutableDictionaryAccessor::MutableDictionaryAccessor(const std::string& setting_id,
                                                     const std::string& user_id,
                                                     DataManagerInterface* data_manager,
                                                     SettingManagerInterface* setting_manager)
    : private_dictionary_(true),
      setting_id_(setting_id),
      data_manager_(data_manager),
      setting_client_(setting_manager, setting_id, user_id, kSettingTypes, 1, this),
      token_dictionary_manager_(
          new TokenDictionaryManager(data_manager, setting_manager, setting_id, user_id, false)),
      token_expander_manager_(
          new TokenExpanderManager(data_manager, setting_manager, setting_id, user_id)) {
  ScopedMutexLock lock(&mutex_);
  Reload();
}

MutableDictionaryAccessor::~MutableDictionaryAccessor() {}

// Scales a count by a key's weight and drops the fraction, but a non-zero count never becomes 0:
// 10 at weight 0.368 gives 3, and 2 at the same weight gives 0.736 and so 1. The callers refuse
// negative counts beforehand.
int64_t MutableDictionaryAccessor::ScaledCount(int32_t count, float score) {
  if (count == 0) return 0;
  const float scaled = static_cast<float>(count) * score;
  // Written as a negation so that a NaN product also ends up as 1 and does not reach the cast.
  if (!(scaled >= 1.0f)) return 1;
  // As a float, the limit rounds up to 2^31. Any smaller float is at most 2147483520 and converts
  // without overflow; the rest is capped.
  return scaled >= 2147483647.0f ? int64_t{2147483647} : static_cast<int64_t>(scaled);
}

// The static_cast relies on the two places that fill dictionary_: LoadDictionary checks the type
// with dynamic_cast, and Hold accepts nothing but a UserDictionary. A new place has to keep to
// this.
UserDictionary* MutableDictionaryAccessor::user_dictionary() const {
  return dictionary_ == nullptr ? nullptr : static_cast<UserDictionary*>(dictionary_->object);
}

// ---- Loading and replacing the dictionary

void MutableDictionaryAccessor::Reload() {
  // Runs with mutex_ held. Settings come first, so that the dictionary and the generator below are
  // set up from current values.
  setting_client_.Refresh();
  EnsureDictionary();
  token_dictionary_manager_->RefreshData();
  token_expander_manager_->RefreshData();
  if (token_dictionary_manager_ != nullptr && dictionary_ != nullptr) {
    loaded_ = true;
    if (key_generator_ != nullptr) {
      // An existing generator is pointed at the refreshed managers and keeps its dropped
      // characters.
      key_generator_->Reset(token_dictionary_manager_.get(), token_expander_manager_.get());
    } else {
      key_generator_.reset(new KeyGenerator(token_dictionary_manager_.get(),
                                            token_expander_manager_.get(), ignored_characters_));
    }
  } else {
    // Without a dictionary the generator goes as well. Edits return early while loaded_ is false,
    // so they do not reach the null pointer.
    loaded_ = false;
    key_generator_.reset();
  }
}

void MutableDictionaryAccessor::EnsureDictionary() {
  // A private dictionary is created once and then left alone, since fetching another would lose
  // its edits. A shared one is fetched when it is missing or has gone stale.
  if (private_dictionary_) {
    if (dictionary_ == nullptr) CreateEmptyDictionary();
  } else if (dictionary_ == nullptr || dictionary_->IsStale()) {
    LoadDictionary(data_id_);
  }
}

void MutableDictionaryAccessor::LoadDictionary(const std::string& data_id) {
  // The old dictionary is let go before the new one is known, so both early returns leave the
  // accessor without one and Reload then clears loaded_.
  dictionary_.reset();
  RefPtr<DictionaryInterface> holder(data_manager_->GetDictionary(data_id));
  if (holder == nullptr) return;
  // Only a user dictionary can be edited: any other kind leaves the accessor without one.
  if (dynamic_cast<UserDictionary*>(holder->object) == nullptr) {
    LOG(ERROR) << "Data " << data_id << " is no user dictionary: there is nothing to edit";
    return;
  }
  dictionary_ = std::move(holder);
  // Token order is a property of the dictionary and has to be read again with each new one: keys
  // joined in another order would not meet the stored entries.
  UpdateProperty();
}

void MutableDictionaryAccessor::UpdateProperty() {
  UserDictionary* dictionary = user_dictionary();
  // A property stored in the dictionary wins over the setting. The setting decides when no
  // dictionary is held or the stored bytes are of no use.
  if (dictionary == nullptr) {
    property_ = GetPropertyFromSetting();
    return;
  }
  MemoryChunk chunk;
  bool read;
  {
    // The dictionary's lock covers the read alone; parsing and the fallback to the setting happen
    // outside it.
    ScopedMutexLock lock(dictionary->mutex());
    read = dictionary->GetProperty(&chunk);
  }
  internal::proto::DictionaryPropertyProto property;
  // Zero bytes would parse as a message with nothing set, so an empty chunk is sorted out first
  // and treated as no property at all.
  if (!read || chunk.size() == 0 ||
      !property.ParseFromArray(chunk.data(), static_cast<int>(chunk.size()))) {
    property = GetPropertyFromSetting();
  }
  property_ = property;
}

internal::proto::DictionaryPropertyProto MutableDictionaryAccessor::GetPropertyFromSetting() {
  internal::proto::DictionaryPropertyProto property;
  setting_client_.Refresh();
  const std::string* value = setting_client_.GetSetting(kMutableDictionaryAccessorSettingType);
  hmm::proto::MutableDictionaryAccessorSetting setting;
  if (value != nullptr && setting.ParseFromString(*value)) {
    // Token order is the one field taken over. Without a usable setting the property keeps its
    // defaults.
    property.set_forward_token_order(setting.forward_token_order());
  }
  return property;
}

std::string MutableDictionaryAccessor::GetDictionaryClassName() {
  setting_client_.Refresh();
  const std::string* value = setting_client_.GetSetting(kMutableDictionaryAccessorSettingType);
  hmm::proto::MutableDictionaryAccessorSetting setting;
  // A setting that parses decides the name by itself; the default is not mixed in.
  if (value != nullptr && setting.ParseFromString(*value)) return setting.dictionary_class_name();
  return kDefaultDictionaryClass;
}

// Takes over the pointer, so callers pass one they have released. The reference to the previous
// dictionary is dropped here.
void MutableDictionaryAccessor::Hold(UserDictionary* dictionary) {
  dictionary_ = MakeRefPtr<DictionaryInterface>(dictionary);
}

// Replaces the dictionary with an empty one. The members are changed after the last step that can
// fail, so a false result leaves the previous dictionary and property_ in use. Runs with mutex_
// held.
bool MutableDictionaryAccessor::CreateEmptyDictionary() {
  std::unique_ptr<UserDictionary> created;
  // A held dictionary passes its class on. If there is none, or its class is not registered, the
  // setting names the class.
  if (UserDictionary* held = user_dictionary()) created.reset(NewUserDictionary(held->GetName()));
  if (created == nullptr) created.reset(NewUserDictionary(GetDictionaryClassName()));
  if (created == nullptr) return false;
  if (!created->CreateEmpty(token_dictionary_manager_->GetTokenCategory())) return false;
  const internal::proto::DictionaryPropertyProto property = GetPropertyFromSetting();
  std::string bytes;
  if (!property.SerializeToString(&bytes)) {
    LOG(ERROR) << "Failed to set property chunk for new dictionary.";
    return false;
  }
  created->SetProperty(bytes);
  property_ = property;
  Hold(created.release());
  // From here on EnsureDictionary keeps this dictionary, and Persist looks for no enrolled file
  // behind it.
  private_dictionary_ = true;
  return true;
}

// Copies by saving into memory and loading the bytes into a new object of the same class. The
// caller owns the result and holds mutex_; null means that nothing is loaded or that a step
// failed.
UserDictionary* MutableDictionaryAccessor::CloneDictionary() {
  UserDictionary* dictionary = user_dictionary();
  if (!loaded_ || dictionary == nullptr) return nullptr;
  MemoryChunk chunk;
  {
    ScopedMutexLock lock(dictionary->mutex());
    MemoryChunkStoragePersister persister(&chunk);
    if (!dictionary->Save(&persister)) return nullptr;
  }
  std::unique_ptr<UserDictionary> copy(NewUserDictionary(dictionary->GetName()));
  // Load has to consume exactly the bytes that were saved. Any other result means an incomplete
  // copy, which the unique_ptr then deletes.
  if (copy == nullptr || copy->Load(chunk) != static_cast<int32_t>(chunk.size())) return nullptr;
  return copy.release();
}

// ---- Operations on the whole dictionary

void MutableDictionaryAccessor::RefreshData() {
  ScopedMutexLock lock(&mutex_);
  Reload();
}

void MutableDictionaryAccessor::ResetUserId(const std::string& user_id,
                                            const std::string& data_id) {
  ScopedMutexLock lock(&mutex_);
  // The settings client and both managers change to the new user before anything is loaded,
  // because loading may read the token order from that user's setting.
  setting_client_.SetUserId(user_id);
  token_dictionary_manager_->ResetUserId(user_id);
  token_expander_manager_->ResetUserId(user_id);
  data_id_ = data_id;
  private_dictionary_ = false;
  // Loaded unconditionally: EnsureDictionary, called by Reload, would keep the previous user's
  // dictionary as long as it was not stale.
  LoadDictionary(data_id_);
  Reload();
}

// Appends to out without clearing it. Single unreadable entries are skipped: with 1 bad entry out
// of 3 the call returns true and can deliver the other 2, with 3 bad out of 3 it returns false. An
// empty dictionary gives true.
bool MutableDictionaryAccessor::ExportEntries(uint32_t options, std::vector<Entry>* out) {
  ScopedMutexLock lock(&mutex_);
  UserDictionary* dictionary = user_dictionary();
  if (out == nullptr || !loaded_ || dictionary == nullptr) return false;
  const TokenDictionaryInterface* tokens = token_dictionary_manager_.get();
  ScopedMutexLock dictionary_lock(dictionary->mutex());
  std::unique_ptr<UserDictionary::EntryCursor> cursor(dictionary->CreateEntryCursor());
  if (cursor == nullptr) return false;
  int seen = 0, failed = 0;
  for (; !cursor->IsEnd(); cursor->Next()) {
    ++seen;
    Entry entry;
    std::string key;
    bool value_key = false;
    bool filled = cursor->Read(&key, &entry.value, &entry.count, &entry.modified, &entry.key_flag,
                               &value_key, &entry.key_kind);
    // A key made from the value has no typed tokens behind it, so its entry goes out with an empty
    // token list. The edit methods read an empty list the same way, as a request for the value
    // key.
    if (filled && !value_key) {
      // Splits the stored key in the same token order that Join uses to build it.
      filled =
          tokens != nullptr && TokenizeWithDictionary(*tokens, key, property_.forward_token_order(),
                                                      &entry.tokens, &entry.language_ids);
    }
    if (!filled) {
      ++failed;
      continue;
    }
    // Each option that is set narrows the result, so an entry has to pass all of them. Entries
    // left out here were read successfully and do not count as failed.
    if (((options & kModifiedOnly) != 0 && !entry.modified) ||
        ((options & kKeyFlagOnly) != 0 && !entry.key_flag) ||
        ((options & kCountedOnly) != 0 && entry.key_kind == 2)) {
      continue;
    }
    out->push_back(std::move(entry));
  }
  return failed < seen || seen == 0;
}

bool MutableDictionaryAccessor::KeepUnreadableFile(const std::string& path) {
  UserDictionary* dictionary = user_dictionary();
  // No path means a private dictionary or one without an enrolled file, so there is nothing on
  // disk to protect. A true result lets Persist go on; false makes it return without saving. The
  // caller holds both locks.
  if (path.empty() || !dictionary->replaced_unreadable_data()) return true;
  const MemoryChunk& unreadable = dictionary->unreadable_data();
  // Only the bytes that were found unreadable may be replaced: a file that changed since (a
  // writer that had not finished when it was read) or that cannot be read now is left alone.
  MemoryChunk now;
  Status cause;
  // A file that is gone cannot be overwritten, so not being found is the one read failure that
  // lets the save continue.
  if (!ReadFileIntoChunk(path, &now, &cause) && cause.code() != Status::kNotFound) {
    LOG(ERROR) << "The user dictionary file was unreadable and cannot be read again; it is not "
                  "saved over (cause: "
               << cause.ToString() << ").";
    return false;
  }
  if (now.size() != 0 &&
      (now.size() != unreadable.size() || memcmp(now.data(), unreadable.data(), now.size()) != 0)) {
    LOG(ERROR) << "The user dictionary file was unreadable and has changed since it was read ("
               << unreadable.size() << " then " << now.size()
               << " bytes); it is not saved over until it is read again.";
    return false;
  }
  // A new file of the user's own, as every user file is created: an existing name (bytes kept
  // earlier, or a link) is never followed or overwritten; the next free suffix .bad.1 to
  // .bad.9 takes the bytes then.
  std::string suffix = ".bad";
  int fd = -1;
  for (int n = 0; n <= 9 && fd < 0; ++n) {
    suffix = n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
    const std::string kept = path + suffix;
    // O_EXCL makes the call fail on a name that exists, links included, and mode 0600 restricts
    // the file to its owner from the moment it is created.
    fd = open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A taken name is the one error that another suffix can cure; a full disk or a missing
    // directory would stop the other names too.
    if (fd < 0 && errno != EEXIST) break;
  }
  // The umask can take bits away from the mode given to open; fchmod sets exactly 0600.
  bool written = fd >= 0 && fchmod(fd, 0600) == 0;
  // write may accept fewer bytes than offered, so each round continues at done: if 60 of 100 bytes
  // were taken, the next call offers 40 from offset 60. An error or a result of 0 ends the loop.
  for (uint32_t done = 0; written && done < unreadable.size();) {
    const ssize_t n = write(fd, unreadable.data() + done, unreadable.size() - done);
    written = n > 0;
    if (written) done += static_cast<uint32_t>(n);
  }
  // close stands first in the condition so that the descriptor is released after a failed write as
  // well. Its result counts because some write errors are not reported before that point.
  if (fd >= 0) written = close(fd) == 0 && written;
  LOG(ERROR) << "The user dictionary file was unreadable; "
             << (written ? "its bytes were kept beside it with the suffix " + suffix + " ("
                         : std::string("failed to keep its bytes beside it ("))
             << unreadable.size() << " bytes).";
  // Has to follow the log statement, which still reads `unreadable`, a reference obtained from the
  // dictionary.
  dictionary->clear_replaced_unreadable_data();
  return true;
}

bool MutableDictionaryAccessor::Persist(StoragePersisterInterface* out) {
  ScopedMutexLock lock(&mutex_);
  UserDictionary* dictionary = user_dictionary();
  if (out == nullptr || !loaded_ || dictionary == nullptr) return false;
  // The data manager locks a dictionary under its own lock: ask it before taking this one.
  const DataEnrollmentInfo* info =
      private_dictionary_ ? nullptr : data_manager_->GetEnrollment(data_id_);
  // Stays empty for a private dictionary and for a data id without enrollment; KeepUnreadableFile
  // then has no file to look at.
  const std::string path = info == nullptr ? std::string() : info->file_path;
  ScopedMutexLock dictionary_lock(dictionary->mutex());
  // Save does not run when KeepUnreadableFile returns false, so nothing is written to out in that
  // case.
  return KeepUnreadableFile(path) && dictionary->Save(out);
}

// Runs call on the dictionary with both locks held, or returns none when nothing is loaded. The
// callback gets the lock already taken and should not keep the pointer after it returns.
template <typename Result, typename Call>
Result MutableDictionaryAccessor::WithDictionary(Result none, Call call) {
  ScopedMutexLock lock(&mutex_);
  UserDictionary* dictionary = user_dictionary();
  if (!loaded_ || dictionary == nullptr) return none;
  ScopedMutexLock dictionary_lock(dictionary->mutex());
  return call(dictionary);
}

bool MutableDictionaryAccessor::Compact(int32_t capacity) {
  return WithDictionary(false, [capacity](UserDictionary* d) { return d->Prune(capacity); });
}

int32_t MutableDictionaryAccessor::GetDictionarySize() {
  return WithDictionary(0, [](UserDictionary* d) { return d->GetEntryCount(); });
}

int64_t MutableDictionaryAccessor::GetDictionaryCount() {
  // Result is deduced from the first argument, so the zero needs its type: a plain 0 would make it
  // int and cut a 64-bit count.
  return WithDictionary(int64_t{0}, [](UserDictionary* d) { return d->GetDictionaryCount(); });
}

int64_t MutableDictionaryAccessor::GetLastSyncTime() {
  return WithDictionary(int64_t{0}, [](UserDictionary* d) { return d->GetLastSyncTime(); });
}

void MutableDictionaryAccessor::SetLastSyncTime(int64_t time) {
  // The returned bool is there because WithDictionary needs a result type; it is not passed on.
  WithDictionary(false, [time](UserDictionary* d) {
    d->SetLastSyncTime(time);
    return true;
  });
}

bool MutableDictionaryAccessor::Clear() {
  return WithDictionary(false, [](UserDictionary* d) { return d->Clear(); });
}

// Moves the accessor to a copy of its own, so that later edits no longer reach the shared
// dictionary. If copying fails, loaded_ is cleared and edits are refused until a reload succeeds,
// rather than going to the original.
bool MutableDictionaryAccessor::DuplicateDictionary() {
  ScopedMutexLock lock(&mutex_);
  UserDictionary* copy = CloneDictionary();
  if (copy == nullptr) {
    loaded_ = false;
    return false;
  }
  Hold(copy);
  UpdateProperty();
  // Without this flag, the next Reload could replace the copy with the data manager's dictionary
  // once that one turned stale.
  private_dictionary_ = true;
  return true;
}

bool MutableDictionaryAccessor::NewEmptyDictionary() {
  ScopedMutexLock lock(&mutex_);
  setting_client_.Refresh();
  const bool created = CreateEmptyDictionary();
  // Reload connects the generator and sets loaded_ again, which a failed DuplicateDictionary may
  // have cleared. If nothing was created, the dictionary held before stays in place.
  if (created) Reload();
  return created;
}

// Takes no lock of its own: the calls to setting_client_.Refresh here are made with mutex_ held. A
// value that does not parse leaves the current configuration as it is.
void MutableDictionaryAccessor::OnSettingChanged(int32_t /*type*/, const std::string& value) {
  hmm::proto::MutableDictionaryAccessorSetting setting;
  if (!setting.ParseFromString(value)) return;
  if (setting.key_suffix() != ignored_characters_) {
    ignored_characters_ = setting.key_suffix();
    // The generator's dropped characters are fixed when it is made.
    if (key_generator_ != nullptr) {
      key_generator_.reset(new KeyGenerator(token_dictionary_manager_.get(),
                                            token_expander_manager_.get(), ignored_characters_));
    }
  }
  add_value_key_ = setting.regenerate_key_after_edit();
  max_value_length_ = setting.max_value_length();
  // The token order may come from this setting, so property_ is worked out again.
  UpdateProperty();
}

// ---- Entry edits

bool MutableDictionaryAccessor::ValueAllowed(const std::string& value) const {
  // Zero or a negative limit means no limit. The size is counted in bytes and has to stay below
  // the limit: with a limit of 10, a value of 9 bytes passes and one of 10 is refused.
  return max_value_length_ <= 0 || value.size() < static_cast<size_t>(max_value_length_);
}

// Builds the key string under which the dictionary stores an entry. Storing and later finding an
// entry both go through here, so they agree as long as property_ holds the same token order.
std::string MutableDictionaryAccessor::Join(const KeyGenerator::ScoredKey& key) const {
  std::vector<std::string> strings;
  strings.reserve(key.tokens.size());
  for (const TokenValue& token : key.tokens) strings.push_back(token.text);
  std::string joined;
  JoinTokenStrings(strings, property_.forward_token_order(), &joined);
  return joined;
}

// The false argument keeps the characters that generated keys drop, so "a' b" gives a key of four
// tokens and not two. It needs key_generator_, so callers check loaded_ first.
std::string MutableDictionaryAccessor::BuildValueKey(const std::string& value) const {
  KeyGenerator::ScoredKey key;
  key_generator_->LookupKey(value, false, &key);
  return Join(key);
}

// Stores value under each key with the count scaled by that key's weight. The caller holds both
// locks. The dictionary call stands before && so that one failure does not keep the remaining keys
// from being stored; no keys at all counts as failure.
bool MutableDictionaryAccessor::InsertKeys(const std::vector<KeyGenerator::ScoredKey>& keys,
                                           const std::string& value, int32_t count, bool modified) {
  UserDictionary* dictionary = user_dictionary();
  bool all = !keys.empty();
  for (const KeyGenerator::ScoredKey& key : keys) {
    all = dictionary->InsertOrUpdate(Join(key), value, ScaledCount(count, key.score), modified,
                                     key.all_primary, false, key.match_type) &&
          all;
  }
  return all;
}

bool MutableDictionaryAccessor::RemoveKeys(const std::vector<KeyGenerator::ScoredKey>& keys,
                                           const std::string& value) {
  UserDictionary* dictionary = user_dictionary();
  bool all = !keys.empty();
  for (const KeyGenerator::ScoredKey& key : keys) {
    // Remove comes before && for the same reason as in InsertKeys: each key is tried, whatever
    // happened to the ones before it.
    all = dictionary->Remove(Join(key), value) && all;
  }
  return all;
}

// Stores value under the keys generated from its tokens and, if the setting asks for it, under a
// key made from the value itself. With tokens, the result speaks for the generated keys alone;
// without tokens, it is that of the value key. A count of 0 is accepted and stored as 0.
bool MutableDictionaryAccessor::InsertOrUpdate(const std::vector<std::string>& tokens,
                                               const std::vector<int32_t>& language_ids,
                                               const std::string& value, int32_t count,
                                               bool modified, bool key_generation_flag) {
  ScopedMutexLock lock(&mutex_);
  if (!loaded_ || count < 0 || !ValueAllowed(value)) return false;
  const std::vector<KeyGenerator::ScoredKey> keys =
      key_generator_->GenerateKeys(tokens, language_ids, value, key_generation_flag);
  const std::string value_key = add_value_key_ ? BuildValueKey(value) : std::string();
  UserDictionary* dictionary = user_dictionary();
  ScopedMutexLock dictionary_lock(dictionary->mutex());
  const bool all = InsertKeys(keys, value, count, modified);
  bool by_value = false;
  if (add_value_key_) {
    // The value key takes the full count, as no weight belongs to it. Its last argument is 0 when
    // it is the only key of the entry and 2 when token keys stand beside it.
    by_value = dictionary->InsertOrUpdate(value_key, value, count, modified, false, true,
                                          tokens.empty() ? 0 : 2);
  }
  return tokens.empty() ? by_value : all;
}

bool MutableDictionaryAccessor::InsertOrUpdate(const std::vector<std::string>& tokens,
                                               const std::string& value, int32_t count,
                                               bool modified) {
  return InsertOrUpdate(tokens, UnknownLanguages(tokens.size()), value, count, modified, true);
}

// Has no typed tokens to go by, so the generator works from the value alone. If it finds no key,
// the result is false even when the value key was stored.
bool MutableDictionaryAccessor::InsertOrUpdate(const std::string& value, int32_t count,
                                               bool modified) {
  ScopedMutexLock lock(&mutex_);
  if (!loaded_ || count < 0 || !ValueAllowed(value)) return false;
  const std::vector<KeyGenerator::ScoredKey> keys = key_generator_->GenerateKeys(value);
  const std::string value_key = add_value_key_ ? BuildValueKey(value) : std::string();
  UserDictionary* dictionary = user_dictionary();
  ScopedMutexLock dictionary_lock(dictionary->mutex());
  const bool all = InsertKeys(keys, value, count, modified);
  if (add_value_key_) dictionary->InsertOrUpdate(value_key, value, count, modified, false, true, 2);
  return all;
}

bool MutableDictionaryAccessor::AddCount(const std::vector<std::string>& tokens,
                                         const std::vector<int32_t>& language_ids,
                                         const std::string& value, int32_t count,
                                         bool key_generation_flag) {
  ScopedMutexLock lock(&mutex_);
  if (!loaded_ || count < 0 || !ValueAllowed(value)) return false;
  // Adding nothing succeeds before any key is generated, so no entry is touched.
  if (count == 0) return true;
  const std::vector<KeyGenerator::ScoredKey> keys =
      key_generator_->GenerateKeys(tokens, language_ids, value, key_generation_flag);
  const std::string value_key = add_value_key_ ? BuildValueKey(value) : std::string();
  UserDictionary* dictionary = user_dictionary();
  ScopedMutexLock dictionary_lock(dictionary->mutex());
  bool all = !keys.empty();
  for (const KeyGenerator::ScoredKey& key : keys) {
    // Stops at the first key that fails, unlike InsertKeys; keys handled before it keep their
    // added count, and the value key is still tried.
    if (!dictionary->AddCount(Join(key), value, ScaledCount(count, key.score), key.all_primary,
                              false, key.match_type)) {
      all = false;
      break;
    }
  }
  bool by_value = false;
  if (add_value_key_) {
    by_value = dictionary->AddCount(value_key, value, count, false, true, tokens.empty() ? 0 : 2);
  }
  return tokens.empty() ? by_value : all;
}

bool MutableDictionaryAccessor::AddCount(const std::vector<std::string>& tokens,
                                         const std::string& value, int32_t count) {
  return AddCount(tokens, UnknownLanguages(tokens.size()), value, count, true);
}

// Generates keys as AddCount does with its flag set, so that the same entries are found. Rounding
// is per call: at weight 0.368, one call with 10 passes 3, while two calls with 5 pass 1 each.
bool MutableDictionaryAccessor::DecreaseCount(const std::vector<std::string>& tokens,
                                              const std::vector<int32_t>& language_ids,
                                              const std::string& value, int32_t count) {
  ScopedMutexLock lock(&mutex_);
  if (!loaded_ || count < 0 || !ValueAllowed(value)) return false;
  if (count == 0) return true;
  const std::vector<KeyGenerator::ScoredKey> keys =
      key_generator_->GenerateKeys(tokens, language_ids, value, true);
  const std::string value_key = add_value_key_ ? BuildValueKey(value) : std::string();
  UserDictionary* dictionary = user_dictionary();
  ScopedMutexLock dictionary_lock(dictionary->mutex());
  // Tokens that give no key leave nothing to decrease: that is no failure.
  bool all = !tokens.empty();
  for (const KeyGenerator::ScoredKey& key : keys) {
    if (!dictionary->DecreaseCount(Join(key), value, ScaledCount(count, key.score), false,
                                   key.match_type)) {
      all = false;
      break;
    }
  }
  bool by_value = false;
  if (add_value_key_) {
    // Unscaled, to mirror the full count that AddCount gives the value key.
    by_value = dictionary->DecreaseCount(value_key, value, count, true, tokens.empty() ? 0 : 2);
  }
  return tokens.empty() ? by_value : all;
}

bool MutableDictionaryAccessor::DecreaseCount(const std::vector<std::string>& tokens,
                                              const std::string& value, int32_t count) {
  return DecreaseCount(tokens, UnknownLanguages(tokens.size()), value, count);
}

bool MutableDictionaryAccessor::MarkAsUnmodified(const std::vector<std::string>& tokens,
                                                 const std::vector<int32_t>& language_ids,
                                                 const std::string& value) {
  // A null count means that the mark is cleared whatever the entry's count is.
  return MarkUnmodified(tokens, language_ids, value, nullptr);
}

bool MutableDictionaryAccessor::MarkAsUnmodified(const std::vector<std::string>& tokens,
                                                 const std::string& value) {
  return MarkAsUnmodified(tokens, UnknownLanguages(tokens.size()), value);
}

bool MutableDictionaryAccessor::MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens,
                                                        const std::vector<int32_t>& language_ids,
                                                        const std::string& value, int32_t count) {
  // Hands the count over by address, which tells MarkUnmodified to make the change depend on it.
  return MarkUnmodified(tokens, language_ids, value, &count);
}

bool MutableDictionaryAccessor::MarkUnmodified(const std::vector<std::string>& tokens,
                                               const std::vector<int32_t>& language_ids,
                                               const std::string& value, const int32_t* count) {
  ScopedMutexLock lock(&mutex_);
  if (!loaded_ || !ValueAllowed(value)) return false;
  std::string key;
  if (tokens.empty()) {
    // Without tokens the entry can be found by its value key alone, and such keys exist only while
    // the setting asks for them.
    if (!add_value_key_) return false;
    key = BuildValueKey(value);
  } else {
    // Looks up the one key that the tokens spell and does not generate variants, so entries under
    // refined keys keep their mark.
    const std::vector<KeyGenerator::ScoredKey> keys =
        key_generator_->LookupKeys(tokens, language_ids);
    // The lookup gives an empty list when, for instance, the language ids do not match the tokens
    // in number.
    if (keys.size() != 1) return false;
    key = Join(keys[0]);
  }
  UserDictionary* dictionary = user_dictionary();
  ScopedMutexLock dictionary_lock(dictionary->mutex());
  return count == nullptr ? dictionary->MarkAsUnmodified(key, value)
                          : dictionary->MarkAsUnmodifiedIfCount(key, value, *count);
}

bool MutableDictionaryAccessor::MarkAsUnmodifiedIfCount(const std::vector<std::string>& tokens,
                                                        const std::string& value, int32_t count) {
  return MarkAsUnmodifiedIfCount(tokens, UnknownLanguages(tokens.size()), value, count);
}

bool MutableDictionaryAccessor::RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                                      const std::vector<int32_t>& language_ids,
                                                      const std::string& value) {
  ScopedMutexLock lock(&mutex_);
  if (!loaded_ || !ValueAllowed(value)) return false;
  // Has to come before the dictionary is locked, because RemoveByValueLocked takes that lock
  // itself.
  if (tokens.empty()) return RemoveByValueLocked(value);
  // The key spelled by the tokens decides the result: it is the entry the caller named.
  const std::vector<KeyGenerator::ScoredKey> exact =
      key_generator_->LookupKeys(tokens, language_ids);
  ScopedMutexLock dictionary_lock(user_dictionary()->mutex());
  const bool removed = RemoveKeys(exact, value);
  // Also clears the variants under which InsertOrUpdate stored the value. The list can contain the
  // exact key again, already removed by now, so its result is ignored.
  RemoveKeys(key_generator_->GenerateKeys(tokens, language_ids, value, true), value);
  return removed;
}

bool MutableDictionaryAccessor::RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                                      const std::string& value) {
  return RemoveByTokenAndValue(tokens, UnknownLanguages(tokens.size()), value);
}

bool MutableDictionaryAccessor::RemoveByValue(const std::string& value) {
  ScopedMutexLock lock(&mutex_);
  return RemoveByValueLocked(value);
}

// The caller holds mutex_; the dictionary's own lock is taken here. Returns true once at least one
// key for the value was found, and the results of the single removals are not examined.
bool MutableDictionaryAccessor::RemoveByValueLocked(const std::string& value) {
  UserDictionary* dictionary = user_dictionary();
  if (!loaded_ || dictionary == nullptr || !ValueAllowed(value)) return false;
  // Keys are collected first and removed afterwards, so that no entry disappears under the running
  // iterator. The inner block destroys the iterator and releases the lock before the second pass.
  std::vector<std::string> keys;
  {
    ScopedMutexLock dictionary_lock(dictionary->mutex());
    DictionaryIteratorPtr it(dictionary->TraverseByEntryValueIterator(0));
    // If the value cannot be pushed into the iterator, there is no entry to remove.
    if (it == nullptr || !it->Push(value.data(), static_cast<int32_t>(value.size()))) {
      return false;
    }
    for (; !it->IsEnd(); it->Next()) {
      std::string key;
      if (it->GetKeyString(&key)) keys.push_back(key);
    }
  }
  if (keys.empty()) return false;
  ScopedMutexLock dictionary_lock(dictionary->mutex());
  for (const std::string& key : keys) dictionary->Remove(key, value);
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
