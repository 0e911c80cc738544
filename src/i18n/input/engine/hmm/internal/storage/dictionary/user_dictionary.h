// The user dictionaries: UserDictionary (public/dictionary_interface.h) over a MutableDictionary
// ("DoubleTrieUserDictionary") or a SingleTrieMutableDictionary ("SingleTrieUserDictionary"),
// both registered in Registerer<UserDictionary>.
//
// File (little-endian; "padded" means zero bytes up to the next multiple of 8 from the start):
//   u64 checksum of bytes 8-15 (UserDictionaryHeaderChecksum), u32 major, u32 minor;
//   major 3: u32 length and a serialized UserDictionaryMetaData, padded;
//   major 0-2: u64 dictionary count, u64 last sync time, and when major and minor are both
//     non-zero a u64 length and the property bytes, padded;
//   the inner dictionary's image in that major version's form, padded.
// Saving always writes 3.1. Payloads of major 0 and 1 (PayloadEncoderV10) are rewritten in the
// PayloadEncoderV21 layout while loading.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_USER_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_USER_DICTIONARY_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class DoubleTrieUserDictionary : public UserDictionary {
 public:
  MutableDictionaryInterface* CreateMutableDictionary() const override;
  std::string GetMutableDictionaryName() const override { return "MutableDictionary"; }
  std::string GetName() const override { return "DoubleTrieUserDictionary"; }
};

class SingleTrieUserDictionary : public UserDictionary {
 public:
  MutableDictionaryInterface* CreateMutableDictionary() const override;
  std::string GetMutableDictionaryName() const override { return "SingleTrieMutableDictionary"; }
  std::string GetName() const override { return "SingleTrieUserDictionary"; }
};

// One decoded entry of a user dictionary.
struct UserDictionaryEntry {
  std::string key;
  std::string value;
  int32_t count = 0;
  bool modified = false;
  bool key_flag = false;
  bool entry_flag = false;
  uint16_t last_day = 0;
  int32_t kind = 0;
};

// Walks every entry of the inner dictionary in key order. Used and deleted under the
// dictionary's mutex, before the dictionary changes.
class UserDictionary::EntryCursor {
 public:
  // Takes ownership of the inner key iterator.
  EntryCursor(const UserDictionary* dictionary, Iterator* inner);
  bool IsEnd() const;
  void Next();
  // The current entry; outputs may be null. False when any part cannot be read.
  bool Read(std::string* key, std::string* value, int32_t* count, bool* modified, bool* key_flag,
            bool* entry_flag, int32_t* kind);
  // The same, with the day of the last change.
  bool Read(UserDictionaryEntry* out);

 private:
  const UserDictionary* dictionary_;
  DictionaryIteratorPtr inner_;
  MemoryChunk payload_;
};

// Registered from this header, so every unit that includes it registers the same path.
REGISTER_CLASS_IN_HEADER(UserDictionary, DoubleTrieUserDictionary, "DoubleTrieUserDictionary",
                         "i18n/input/engine/hmm/internal/storage/user_dictionary");
REGISTER_CLASS_IN_HEADER(UserDictionary, SingleTrieUserDictionary, "SingleTrieUserDictionary",
                         "i18n/input/engine/hmm/internal/storage/user_dictionary");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_USER_DICTIONARY_H_
