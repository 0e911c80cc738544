// TokenDictionaryManager: the token dictionaries named by one setting (a DataIdList of token
// dictionary data ids, setting type 20 for decoding or 32 for prediction) presented as one token
// dictionary.
//
// The dictionaries are kept by (category, language), one per pair, and are always walked in that
// order. Id-based operations go to the dictionary that issued the token; Tokenize tries them in
// turn; the iterators merge the dictionaries' own iterators. Each iterator holds its own
// reference on every dictionary it walks, so a rebuild between keystrokes never frees a
// dictionary under an open iterator.
//
// One thread at a time uses a manager and its iterators.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_TOKEN_DICTIONARY_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_TOKEN_DICTIONARY_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class TokenDictionaryManager : public SettingDelegate, public TokenDictionaryInterface {
 public:
  // (category, language) -> the dictionary's holder.
  typedef std::map<std::pair<int32_t, int32_t>, RefPtr<TokenDictionaryInterface>> DictionaryMap;

  class ManagerIterator;
  class BFSMergedIterator;

  // Subscribes to setting type 32 (`prediction`) or 20 of (setting_id, user_id); fetches
  // nothing yet. Both managers are borrowed.
  TokenDictionaryManager(DataManagerInterface* data_manager,
                         SettingManagerInterface* setting_manager, const std::string& setting_id,
                         const std::string& user_id, bool prediction);
  ~TokenDictionaryManager() override;
  TokenDictionaryManager(const TokenDictionaryManager&) = delete;
  TokenDictionaryManager& operator=(const TokenDictionaryManager&) = delete;

  void OnSettingChanged(int32_t type, const std::string& value) override;
  // Rebuilds from the DataIdList `value`.
  void Rebuild(const std::string& value);
  // Rebuilds from the cached setting when a held dictionary went stale; true when it did.
  bool Reload();
  bool ResetUserId(const std::string& user_id);
  bool RefreshData();

  std::string GetName() const override { return "TokenDictionaryManager"; }
  int Load(const MemoryChunk&) override { return 0; }
  bool Save(StoragePersisterInterface*) const override { return false; }
  int GetSerializedSize() const override { return 0; }
  int GetTokenCategory() const override { return common_category_; }
  int GetLanguageId() const override { return common_language_; }
  TokenDictionaryIterator* CreateIterator() const override;
  TokenDictionaryBFSIterator* CreateBFSIterator() const override;
  bool FillTokenText(TokenValue* token) const override;
  bool GetTokenString(const TokenValue& token, std::string* out) const override;
  bool Tokenize(int category, const std::string& key, int* offset,
                std::vector<std::string>* strings, std::vector<int>* languages) const override;
  bool IsUsingReversedToken() const override { return reversed_; }

  const DictionaryMap& dictionaries() const { return dictionaries_; }

 private:
  // The dictionary that issued `token`, or null.
  const TokenDictionaryInterface* DictionaryOf(const TokenValue& token) const;

  DataManagerInterface* const data_manager_;
  const bool prediction_;
  SettingClient setting_client_;
  int32_t common_category_ = kNoTokenCategory;
  int32_t common_language_ = kUnknownLanguageId;
  bool reversed_ = true;
  DictionaryMap dictionaries_;
};

// A sub-iterator of a merged iterator: the holder it keeps alive, the iterator (declared after
// the holder, so it goes first), its dictionary's category and language.
template <class Iterator>
struct TokenSubIterator {
  RefPtr<TokenDictionaryInterface> holder;
  std::unique_ptr<Iterator, ReleaseDeleter> iterator;
  int32_t category;
  int32_t language;
};

class TokenDictionaryManager::ManagerIterator : public TokenDictionaryIterator {
 public:
  typedef TokenSubIterator<TokenDictionaryIterator> Sub;

  explicit ManagerIterator(std::vector<Sub> subs);
  ~ManagerIterator() override;
  ManagerIterator(const ManagerIterator&) = delete;
  ManagerIterator& operator=(const ManagerIterator&) = delete;

  bool PushSource(int category, int language, const char* text, int length) override;
  bool PushTarget(int category, int language, const char* text, int length) override;
  bool Start() override;
  bool Pop() override;
  int GetDepth() const override;
  bool GetToken(TokenValue* out) const override;
  float GetScore() const override;
  bool IsEnd() const override;
  void Next() override;
  void Reset() override;

 private:
  struct Collected {
    TokenValue token;
    float score;
  };
  bool Push(bool source, int category, int language, const char* text, int length);
  void ClearCollected();
  // The first index from `i` of the top frame whose sub-iterator is not at its end.
  size_t FirstNotAtEnd(size_t i) const;
  // Reads the top frame's tokens into the collected list (on first read after a change).
  void Collect() const;
  size_t depth() const { return frames_.size() - 1; }

  std::vector<Sub> subs_;
  // Indexes into subs_; frames_[0] holds every sub-iterator.
  std::vector<std::vector<size_t>> frames_;
  size_t current_ = 0;
  bool last_push_source_ = false;
  mutable bool collected_ = false;
  mutable size_t cursor_ = 0;
  mutable std::vector<Collected> list_;
};

class TokenDictionaryManager::BFSMergedIterator : public TokenDictionaryBFSIterator {
 public:
  typedef TokenSubIterator<TokenDictionaryBFSIterator> Sub;

  explicit BFSMergedIterator(std::vector<Sub> subs);
  ~BFSMergedIterator() override;
  BFSMergedIterator(const BFSMergedIterator&) = delete;
  BFSMergedIterator& operator=(const BFSMergedIterator&) = delete;

  void AddColumn(const BFSColumnInput& piece) override;
  void SelectColumn(int column) override;
  int TruncateColumns(int column) override;
  bool GetCurrentStateId(StateId* out) const override;
  bool GetStatePath(StateId state, std::vector<std::pair<int32_t, int32_t>>* path) const override;
  bool GetStateBackPointer(StateId state, StateId* out) const override;
  bool GetStateScore(StateId state, float* out) const override;
  bool GetToken(TokenValue* out) const override;
  float GetScore() const override;
  void Next() override;
  bool IsEnd() const override { return position_ >= subs_.size(); }
  void SetPruner(BFSPrunerInterface* pruner) override;

 private:
  // The sub-iterator a merged state names, and the state as it knows it; null when the index
  // names none.
  const TokenDictionaryBFSIterator* SubOf(StateId* state) const;
  // Moves to the first valid position from `i`.
  void Seek(size_t i);

  std::vector<Sub> subs_;
  int64_t selected_column_ = 0;
  size_t position_;
  TokenValue current_token_;
  std::set<std::tuple<int32_t, int32_t, std::string>> seen_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_TOKEN_DICTIONARY_MANAGER_H_
