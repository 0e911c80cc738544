// TokenExpanderManager: the token expanders named by setting type 21 (a DataIdList), grouped by
// expander type, and iterators that run a token through the expanders of chosen types in turn.
//
// Used on its owner's thread; the data and setting managers lock for themselves.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_TOKEN_EXPANDER_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_TOKEN_EXPANDER_MANAGER_H_

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class TokenExpanderManager : public SettingDelegate {
 public:
  // Chains the expanders it was made over: each one expands everything the ones before it
  // produced. Yields the results in (language, token id, flag) order; a key reached twice keeps
  // its first text and its best score. Holds a reference on each expander it reads, so it stays
  // usable after the manager rebuilds.
  class ManagerIterator : public TokenExpanderInterface::Iterator {
   public:
    // One expander's iterator and the holder of the expander it reads; the iterator goes first.
    struct SubIterator {
      RefPtr<TokenExpanderInterface> holder;
      TokenExpanderIteratorPtr iterator;
    };
    explicit ManagerIterator(std::vector<SubIterator> sub_iterators);

    // Always true.
    bool Find(const TokenValue& source) override;
    bool GetTarget(TokenValue* target, float* score) override;
    void Next() override;
    bool IsEnd() const override;

   protected:
    ~ManagerIterator() override = default;

   private:
    typedef std::tuple<int16_t, uint32_t, bool> Key;
    struct Result {
      Key key;
      TokenValue target;
      float score;
    };
    // Sorted by key, each key once. A handful of results a token: a sorted vector kept across
    // calls costs no allocation once grown.
    typedef std::vector<Result> Results;

    static Key KeyOf(const TokenValue& token) { return Key(token.language, token.id, token.flag); }
    // The result of the target's key: a new one (true) or the one already there (false).
    static std::pair<Result*, bool> Emplace(Results* results, const TokenValue& target,
                                            float score);

    std::vector<SubIterator> sub_iterators_;
    Results results_;
    // The previous expander's results while the next one reads them.
    Results working_;
    size_t cursor_ = 0;
  };

  // Subscribes to type 21 of (setting id, user id); fetches nothing yet. Both managers are
  // borrowed and must outlive this one.
  TokenExpanderManager(DataManagerInterface* data_manager, SettingManagerInterface* setting_manager,
                       const std::string& setting_id, const std::string& user_id);
  ~TokenExpanderManager() override;
  TokenExpanderManager(const TokenExpanderManager&) = delete;
  TokenExpanderManager& operator=(const TokenExpanderManager&) = delete;

  // Rebuilds the groups from a serialized DataIdList, whatever the type.
  void OnSettingChanged(int32_t type, const std::string& value) override;

  // The client's Refresh, then Reload.
  void RefreshData();
  // The client's SetUserId, then Reload.
  void ResetUserId(const std::string& user_id);
  // Rebuilds from the cached setting when a held expander has gone stale.
  void Reload();

  // A new iterator over the expanders of `types`, in that order (group order within a type);
  // never null. The caller frees it with Release.
  ManagerIterator* CreateIterator(const std::vector<int32_t>& types) const;

 private:
  typedef std::vector<RefPtr<TokenExpanderInterface>> Group;

  void Rebuild(const std::string& value);

  DataManagerInterface* const data_manager_;
  // Expander type -> its expanders in data id list order; one reference held on each.
  std::map<int32_t, Group> groups_;
  SettingClient client_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_TOKEN_EXPANDER_MANAGER_H_
