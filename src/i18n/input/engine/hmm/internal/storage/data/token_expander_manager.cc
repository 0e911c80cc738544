/*
 * Resolves a setting's list of data ids into token expanders grouped by their own type, then runs
 * tokens through chosen groups. Setting changes arrive through the client and OnSettingChanged,
 * which rebuilds the groups; Reload rebuilds them when expander data was replaced under an
 * unchanged setting. CreateIterator flattens the groups of the requested types into one ordered
 * chain. Each Find sends the source through that chain, adding scores along the way, and leaves a
 * sorted result list for the cursor to walk.
 */
#include "i18n/input/engine/hmm/internal/storage/data/token_expander_manager.h"

#include <algorithm>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

const int32_t kSubscribedTypes[] = {kTokenExpanderIdsSettingType};

}  // namespace

// ---- ManagerIterator

TokenExpanderManager::ManagerIterator::ManagerIterator(std::vector<SubIterator> sub_iterators)
    : sub_iterators_(std::move(sub_iterators)) {}

// The returned pointer is valid only until the next insertion into the same vector, which may move
// its elements. An existing entry is left as it was, so merging scores is up to the caller.
std::pair<TokenExpanderManager::ManagerIterator::Result*, bool>
TokenExpanderManager::ManagerIterator::Emplace(Results* results, const TokenValue& target,
                                               float score) {
  const Key key = KeyOf(target);
  auto at = std::lower_bound(results->begin(), results->end(), key,
                             [](const Result& result, const Key& k) { return result.key < k; });
  if (at != results->end() && at->key == key) return {&*at, false};
  at = results->insert(at, Result{key, target, score});
  return {&*at, true};
}

bool TokenExpanderManager::ManagerIterator::Find(const TokenValue& source) {
  results_.clear();
  Emplace(&results_, source, 0.0f);
  for (SubIterator& sub : sub_iterators_) {
    TokenExpanderInterface::Iterator* iterator = sub.iterator.get();
    // Emplace inserts into results_, so the entries being read must sit in another vector.
    // Swapping also keeps both buffers' capacity for later passes.
    working_.swap(results_);
    results_.clear();
    for (const Result& from : working_) {
      // A token that is found but yields no targets is dropped; only a failed lookup carries it
      // forward.
      if (!iterator->Find(from.target)) {
        // Unknown to this expander: passes through, unless already produced.
        Emplace(&results_, from.target, from.score);
        continue;
      }
      for (; !iterator->IsEnd(); iterator->Next()) {
        TokenValue target;
        float score = 0.0f;
        if (!iterator->GetTarget(&target, &score)) continue;
        const float sum = from.score + score;
        const std::pair<Result*, bool> inserted = Emplace(&results_, target, sum);
        // Scores add along a path: A to B at 1, then B to D at 4, gives D 5. A better sum also
        // raises an entry carried over earlier in this pass, while a carried entry never raises
        // one already present.
        if (!inserted.second && sum > inserted.first->score) inserted.first->score = sum;
      }
    }
  }
  cursor_ = 0;
  return true;
}

bool TokenExpanderManager::ManagerIterator::GetTarget(TokenValue* target, float* score) {
  if (IsEnd()) return false;
  if (target != nullptr) *target = results_[cursor_].target;
  if (score != nullptr) *score = results_[cursor_].score;
  return true;
}

void TokenExpanderManager::ManagerIterator::Next() {
  if (!IsEnd()) ++cursor_;
}

// Also true before the first Find, when results_ is empty and cursor_ is 0.
bool TokenExpanderManager::ManagerIterator::IsEnd() const { return cursor_ >= results_.size(); }

// ---- TokenExpanderManager

TokenExpanderManager::TokenExpanderManager(DataManagerInterface* data_manager,
                                           SettingManagerInterface* setting_manager,
                                           const std::string& setting_id,
                                           const std::string& user_id)
    : data_manager_(data_manager),
      client_(setting_manager, setting_id, user_id, kSubscribedTypes, 1, this) {}

TokenExpanderManager::~TokenExpanderManager() = default;

void TokenExpanderManager::OnSettingChanged(int32_t, const std::string& value) { Rebuild(value); }

void TokenExpanderManager::Rebuild(const std::string& value) {
  // Cleared before parsing, so a malformed value leaves no expanders rather than the previous
  // ones.
  groups_.clear();
  std::vector<std::string> ids;
  if (!ParseDataIdList(value, &ids)) {
    LOG(ERROR) << "Parse token expansion setting failed.";
    return;
  }
  for (const std::string& id : ids) {
    RefPtr<TokenExpanderInterface> holder(data_manager_->GetTokenExpander(id));
    if (holder == nullptr) {
      LOG(ERROR) << "Could not find token expander interface with id " << id;
      continue;
    }
    const int32_t type = holder->object->GetType();
    if (type == 0) {
      LOG(ERROR) << "The type of token expander " << id << "is invalid.";
      continue;
    }
    groups_[type].push_back(std::move(holder));
  }
}

void TokenExpanderManager::Reload() {
  bool stale = false;
  for (const auto& group : groups_) {
    for (const RefPtr<TokenExpanderInterface>& holder : group.second) {
      if (holder->IsStale()) stale = true;
    }
  }
  // Rebuild clears groups_, so it must wait until the loops over them have finished.
  if (!stale) return;
  const std::string* value = client_.GetSetting(kTokenExpanderIdsSettingType);
  // Without a cached value the current groups stay, stale holders included.
  if (value != nullptr) Rebuild(*value);
}

void TokenExpanderManager::RefreshData() {
  client_.Refresh();
  Reload();
}

void TokenExpanderManager::ResetUserId(const std::string& user_id) {
  client_.SetUserId(user_id);
  Reload();
}

TokenExpanderManager::ManagerIterator* TokenExpanderManager::CreateIterator(
    const std::vector<int32_t>& types) const {
  std::vector<ManagerIterator::SubIterator> sub_iterators;
  for (int32_t type : types) {
    auto group = groups_.find(type);
    // A type without expanders adds no step; a type listed twice adds its expanders twice, each
    // with a separate iterator.
    if (group == groups_.end()) continue;
    for (const RefPtr<TokenExpanderInterface>& holder : group->second) {
      TokenExpanderIteratorPtr iterator(holder->object->CreateIterator());
      if (iterator == nullptr) continue;
      sub_iterators.push_back({holder, std::move(iterator)});
    }
  }
  return new ManagerIterator(std::move(sub_iterators));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
