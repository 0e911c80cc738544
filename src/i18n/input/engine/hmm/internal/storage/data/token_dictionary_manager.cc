/*
 * Presents the token dictionaries named by one setting as a single dictionary. A changed setting
 * or stale data leads to Rebuild, which refills a map keyed by (category, language), and lookups
 * then pick the dictionary from the token's id and language. New iterators copy the holders out of
 * the map, so a later Rebuild does not alter what they walk. ManagerIterator remembers which
 * sub-iterators accepted the pushes so far and reads their tokens lazily. BFSMergedIterator walks
 * a selected column one sub-iterator after another and tags state ids with the sub-iterator's
 * index.
 */
#include "i18n/input/engine/hmm/internal/storage/data/token_dictionary_manager.h"

#include <utility>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// The second number of a merged state id holds the sub-iterator's index in its upper 16 bits and
// that sub-iterator's own value in the lower 16. Index 2 with own value 5 becomes 0x00020005.
constexpr uint32_t kSubIndexShift = 16;
constexpr uint32_t kSubIndexMask = 0xFFFF0000u;

// Three bits are kept, so the result lies in 0 to 7 and cannot equal a negative marker such as the
// any-category value.
int32_t CategoryOf(uint32_t id) { return static_cast<int32_t>((id >> kTokenCategoryShift) & 7); }

}  // namespace

// ---- TokenDictionaryManager

TokenDictionaryManager::TokenDictionaryManager(DataManagerInterface* data_manager,
                                               SettingManagerInterface* setting_manager,
                                               const std::string& setting_id,
                                               const std::string& user_id, bool prediction)
    : data_manager_(data_manager),
      prediction_(prediction),
      setting_client_(
          setting_manager, setting_id, user_id,
          prediction ? &kSecondaryTokenDictionaryIdsSettingType : &kTokenDictionaryIdsSettingType,
          1, this) {}

TokenDictionaryManager::~TokenDictionaryManager() = default;

// The type is ignored because the client subscribes to just one, chosen by `prediction` in the
// constructor.
void TokenDictionaryManager::OnSettingChanged(int32_t, const std::string& value) { Rebuild(value); }

void TokenDictionaryManager::Rebuild(const std::string& value) {
  // The old dictionaries go before the parse, so a malformed value leaves the map empty rather
  // than out of date.
  dictionaries_.clear();
  std::vector<std::string> ids;
  if (!ParseDataIdList(value, &ids)) {
    LOG(ERROR) << "Unable to parse dictionary setting string.";
    return;
  }
  // Both values start as "none seen", take the first dictionary's value, and widen to "any" or
  // "unknown" at the first mismatch, where they stay. Pairs (1,3) and (1,5) give category 1 and an
  // unknown language; (1,3) and (2,3) give any category and language 3.
  int32_t category = kNoTokenCategory;
  int32_t language = -1;
  for (const std::string& id : ids) {
    RefPtr<TokenDictionaryInterface> holder(data_manager_->GetTokenDictionary(id));
    if (holder == nullptr) {
      LOG(ERROR) << "Unknown token dictionary data id : " << id;
      continue;
    }
    const int32_t dict_category = holder->object->GetTokenCategory();
    const int32_t dict_language = holder->object->GetLanguageId();
    // emplace keeps the entry already present, so the first id in the list wins when two share a
    // pair. The category and language were read beforehand because `holder` may be moved from
    // here.
    dictionaries_.emplace(std::make_pair(dict_category, dict_language), std::move(holder));
    if (category == kNoTokenCategory) {
      category = dict_category;
    } else if (category != kAnyTokenCategory && category != dict_category) {
      category = kAnyTokenCategory;
    }
    if (language == -1) {
      language = dict_language;
    } else if (language != kUnknownLanguageId && language != dict_language) {
      language = kUnknownLanguageId;
    }
  }
  common_category_ = category;
  common_language_ = language == -1 ? kUnknownLanguageId : language;
  if (dictionaries_.empty()) return;
  // The first dictionary in map order decides the flag. One that disagrees is only logged and
  // remains in the map.
  reversed_ = dictionaries_.begin()->second->object->IsUsingReversedToken();
  for (const auto& entry : dictionaries_) {
    if (entry.second->object->IsUsingReversedToken() != reversed_) {
      LOG(ERROR) << "All underlying token dictionaries must have the same IsUsingReversedToken "
                    "setting.";
    }
  }
}

bool TokenDictionaryManager::Reload() {
  bool stale = false;
  // One stale dictionary is enough: the whole list is then fetched again, not just that entry.
  for (const auto& entry : dictionaries_) stale = stale || entry.second->IsStale();
  if (!stale) return false;
  const int32_t type =
      prediction_ ? kSecondaryTokenDictionaryIdsSettingType : kTokenDictionaryIdsSettingType;
  const std::string* value = setting_client_.GetSetting(type);
  if (value == nullptr) {
    LOG(ERROR) << "Unable to get token dictionary data setting.";
    return false;
  }
  // The value may be replaced while rebuilding: work from a copy.
  Rebuild(std::string(*value));
  return true;
}

bool TokenDictionaryManager::ResetUserId(const std::string& user_id) {
  setting_client_.SetUserId(user_id);
  // The result tells whether stale data caused a rebuild here, not whether the user id changed.
  return Reload();
}

bool TokenDictionaryManager::RefreshData() {
  // A true result means the changed setting has already come through OnSettingChanged, so the
  // staleness check is needed only otherwise.
  if (setting_client_.Refresh()) return true;
  return Reload();
}

const TokenDictionaryInterface* TokenDictionaryManager::DictionaryOf(
    const TokenValue& token) const {
  const int32_t category = CategoryOf(token.id);
  // A direct code point is looked up by category alone, as its token need not carry a dictionary's
  // language. lower_bound from language 0 finds the smallest language in the category: with (1,3)
  // and (1,5) held, category 1 resolves to (1,3). The category check rejects a hit that has run on
  // into the next category.
  if ((token.id & kDirectCodePointBit) != 0) {
    const auto entry = dictionaries_.lower_bound(std::make_pair(category, 0));
    if (entry == dictionaries_.end() || entry->first.first != category) return nullptr;
    return entry->second->object;
  }
  const auto entry = dictionaries_.find(std::make_pair(category, int32_t{token.language}));
  return entry == dictionaries_.end() ? nullptr : entry->second->object;
}

bool TokenDictionaryManager::FillTokenText(TokenValue* token) const {
  if (token == nullptr) return false;
  const TokenDictionaryInterface* dict = DictionaryOf(*token);
  return dict != nullptr && dict->FillTokenText(token);
}

bool TokenDictionaryManager::GetTokenString(const TokenValue& token, std::string* out) const {
  const TokenDictionaryInterface* dict = DictionaryOf(token);
  return dict != nullptr && dict->GetTokenString(token, out);
}

bool TokenDictionaryManager::Tokenize(int category, const std::string& key, int* offset,
                                      std::vector<std::string>* strings,
                                      std::vector<int>* languages) const {
  if (category == kAnyTokenCategory || category == kNoTokenCategory || dictionaries_.empty() ||
      offset == nullptr) {
    return false;
  }
  while (true) {
    // A dictionary may consume part of the key and return false, leaving `offset` where the next
    // one carries on. With languages 3 and 5 and a key of tokens 5, 3, 5, the first pass takes one
    // token through language 5, and the second takes the other two.
    const int start = *offset;
    for (const auto& entry : dictionaries_) {
      const TokenDictionaryInterface* dict = entry.second->object;
      if (dict->GetTokenCategory() != category) continue;
      if (dict->Tokenize(category, key, offset, strings, languages)) return true;
    }
    // A full pass without progress means no dictionary knows the next token. This also ends the
    // loop, and the output keeps what was read up to `offset`.
    if (*offset == start) return false;
  }
}

TokenDictionaryIterator* TokenDictionaryManager::CreateIterator() const {
  std::vector<ManagerIterator::Sub> subs;
  for (const auto& entry : dictionaries_) {
    TokenDictionaryIteratorPtr it(entry.second->object->CreateIterator());
    if (it == nullptr) continue;
    subs.push_back({entry.second, std::move(it), entry.first.first, entry.first.second});
  }
  return new ManagerIterator(std::move(subs));
}

TokenDictionaryBFSIterator* TokenDictionaryManager::CreateBFSIterator() const {
  std::vector<BFSMergedIterator::Sub> subs;
  for (const auto& entry : dictionaries_) {
    TokenDictionaryBFSIteratorPtr it(entry.second->object->CreateBFSIterator());
    if (it == nullptr) continue;
    subs.push_back({entry.second, std::move(it), entry.first.first, entry.first.second});
  }
  // Unlike CreateIterator, which returns an iterator even with no sub-iterators, this returns null
  // when no dictionary offers a breadth-first one.
  if (subs.empty()) return nullptr;
  return new BFSMergedIterator(std::move(subs));
}

// ---- ManagerIterator

TokenDictionaryManager::ManagerIterator::ManagerIterator(std::vector<Sub> subs)
    : subs_(std::move(subs)) {
  // The bottom frame is the root and is never popped, which is why depth() is the frame count
  // minus one.
  frames_.emplace_back();
  for (size_t i = 0; i < subs_.size(); ++i) frames_[0].push_back(i);
  Reset();
}

TokenDictionaryManager::ManagerIterator::~ManagerIterator() = default;

void TokenDictionaryManager::ManagerIterator::ClearCollected() {
  collected_ = false;
  cursor_ = 0;
  list_.clear();
}

size_t TokenDictionaryManager::ManagerIterator::FirstNotAtEnd(size_t i) const {
  const std::vector<size_t>& top = frames_.back();
  while (i < top.size() && subs_[top[i]].iterator->IsEnd()) ++i;
  return i;
}

bool TokenDictionaryManager::ManagerIterator::Push(bool source, int category, int language,
                                                   const char* text, int length) {
  // Collected tokens belong to the previous position, so they are dropped even if this push goes
  // on to fail.
  ClearCollected();
  last_push_source_ = source;
  if (frames_[0].empty()) return false;
  std::vector<size_t> accepted;
  // Only sub-iterators in the top frame are tried, so one that rejects a piece stays out of the
  // deeper frames. Each frame is thus a subset of the one below it, and Pop relies on that.
  for (size_t index : frames_.back()) {
    const Sub& sub = subs_[index];
    if (!TokenQueryMatches(category, language, sub.category, sub.language)) continue;
    const bool pushed = source ? sub.iterator->PushSource(category, language, text, length)
                               : sub.iterator->PushTarget(category, language, text, length);
    if (pushed) accepted.push_back(index);
  }
  // No frame is added when nobody accepts, so a failed push needs no matching Pop.
  if (accepted.empty()) return false;
  frames_.push_back(std::move(accepted));
  current_ = FirstNotAtEnd(0);
  return true;
}

bool TokenDictionaryManager::ManagerIterator::PushSource(int category, int language,
                                                         const char* text, int length) {
  return Push(true, category, language, text, length);
}

bool TokenDictionaryManager::ManagerIterator::PushTarget(int category, int language,
                                                         const char* text, int length) {
  return Push(false, category, language, text, length);
}

bool TokenDictionaryManager::ManagerIterator::Start() {
  ClearCollected();
  if (depth() == 0) return false;
  for (size_t index : frames_.back()) subs_[index].iterator->Start();
  current_ = FirstNotAtEnd(0);
  return true;
}

void TokenDictionaryManager::ManagerIterator::Collect() const {
  // Reading drains the sub-iterators, so it happens once per position; the flag makes later calls
  // use the list. Although const, this method advances the sub-iterators through their pointers.
  if (collected_ || depth() == 0) return;
  list_.clear();
  std::set<std::pair<int32_t, std::string>> seen;
  const std::vector<size_t>& top = frames_.back();
  // `current_` is advanced on a copy: collecting leaves the frames as they were read.
  size_t i = current_;
  while (i < top.size()) {
    TokenDictionaryIterator* it = subs_[top[i]].iterator.get();
    TokenValue token;
    const bool have = it->GetToken(&token);
    // After a source push every token is kept. After a target push several dictionaries can return
    // the same token, so only the first with a given category and text stays: "x" from (1,3),
    // (1,5) and (2,4) yields two tokens.
    if (have && (last_push_source_ ||
                 seen.insert(std::make_pair(CategoryOf(token.id), token.text)).second)) {
      list_.push_back({token, it->GetScore()});
    }
    it->Next();
    if (it->IsEnd()) {
      ++i;
      while (i < top.size() && subs_[top[i]].iterator->IsEnd()) ++i;
    }
  }
  collected_ = true;
  cursor_ = 0;
}

bool TokenDictionaryManager::ManagerIterator::GetToken(TokenValue* out) const {
  if (out == nullptr || depth() == 0) return false;
  // Before collection `current_` tells whether anything is left to read; afterwards `cursor_`
  // alone gives the position.
  if (!collected_ && current_ >= frames_.back().size()) return false;
  Collect();
  if (cursor_ >= list_.size()) return false;
  *out = list_[cursor_].token;
  return true;
}

float TokenDictionaryManager::ManagerIterator::GetScore() const {
  Collect();
  return cursor_ < list_.size() ? list_[cursor_].score : 0.0f;
}

bool TokenDictionaryManager::ManagerIterator::IsEnd() const {
  if (collected_) return cursor_ >= list_.size();
  return depth() == 0 || current_ >= frames_.back().size();
}

void TokenDictionaryManager::ManagerIterator::Next() {
  // Collecting first makes Next skip the first token even if the caller never read it.
  Collect();
  ++cursor_;
}

bool TokenDictionaryManager::ManagerIterator::Pop() {
  ClearCollected();
  if (depth() == 0) return false;
  // Only the sub-iterators that accepted the last push are popped; the others never moved, so
  // popping them would put them out of step with the frames.
  for (size_t index : frames_.back()) subs_[index].iterator->Pop();
  frames_.pop_back();
  if (depth() > 0) current_ = FirstNotAtEnd(0);
  return true;
}

int TokenDictionaryManager::ManagerIterator::GetDepth() const {
  const std::vector<size_t>& top = frames_.back();
  return top.empty() ? 0 : subs_[top.back()].iterator->GetDepth();
}

void TokenDictionaryManager::ManagerIterator::Reset() {
  // The root frame is used because sub-iterators that dropped out of the top frame may still hold
  // earlier pushes.
  for (size_t index : frames_[0]) subs_[index].iterator->Reset();
  frames_.resize(1);
  current_ = 0;
  ClearCollected();
}

// ---- BFSMergedIterator

TokenDictionaryManager::BFSMergedIterator::BFSMergedIterator(std::vector<Sub> subs)
    : subs_(std::move(subs)), position_(subs_.size()) {}

TokenDictionaryManager::BFSMergedIterator::~BFSMergedIterator() = default;

void TokenDictionaryManager::BFSMergedIterator::AddColumn(const BFSColumnInput& piece) {
  // A piece that ends at or before the selected column may change what is being walked, so the
  // walk is put at its end until SelectColumn is called again.
  if (piece.target_column <= selected_column_) {
    selected_column_ = 0;
    position_ = subs_.size();
  }
  for (Sub& sub : subs_) {
    if (TokenQueryMatches(piece.category, piece.language, sub.category, sub.language)) {
      sub.iterator->AddColumn(piece);
    }
  }
}

void TokenDictionaryManager::BFSMergedIterator::SelectColumn(int column) {
  // Duplicates are tracked across one whole column, so the set is emptied here and not in Next.
  // The sub-iterators all switch column before Seek, which may run on into later ones.
  seen_.clear();
  for (Sub& sub : subs_) sub.iterator->SelectColumn(column);
  selected_column_ = column;
  Seek(0);
}

void TokenDictionaryManager::BFSMergedIterator::Seek(size_t i) {
  while (i < subs_.size()) {
    TokenDictionaryBFSIterator* it = subs_[i].iterator.get();
    // GetToken also fills `current_token_`, which the merged GetToken returns later. An unreadable
    // token is stepped over within the same sub-iterator, while an ended one moves the walk to the
    // next.
    if (it->IsEnd() || !it->GetToken(&current_token_)) {
      if (!it->IsEnd()) {
        it->Next();
        continue;
      }
      ++i;
      continue;
    }
    if ((current_token_.id & kDirectCodePointBit) == 0) break;
    StateId state, back;
    int32_t back_word = 0;
    if (it->GetCurrentStateId(&state) && it->GetStateBackPointer(state, &back)) {
      back_word = back.first;
    }
    // A direct token is shown once for each category, back pointer's first number and text. If
    // (1,3) and (1,5) both produce "z" from the same place, the second is skipped, but (2,4) still
    // shows its own.
    if (seen_.emplace(CategoryOf(current_token_.id), back_word, current_token_.text).second) {
      break;
    }
    it->Next();
  }
  position_ = i;
}

int TokenDictionaryManager::BFSMergedIterator::TruncateColumns(int column) {
  // The caller gets the column selected before the call, so it is saved before the reset below.
  const int selected = static_cast<int>(selected_column_);
  if (column <= selected_column_) {
    selected_column_ = 0;
    position_ = subs_.size();
  }
  for (Sub& sub : subs_) sub.iterator->TruncateColumns(column);
  return selected;
}

bool TokenDictionaryManager::BFSMergedIterator::GetCurrentStateId(StateId* out) const {
  if (IsEnd() || out == nullptr) return false;
  StateId state;
  if (!subs_[position_].iterator->GetCurrentStateId(&state)) return false;
  // The sub-iterator's upper bits are replaced by its index, so only the low 16 bits of its own
  // value survive the round trip through SubOf.
  state.second = static_cast<int32_t>((static_cast<uint32_t>(state.second) & ~kSubIndexMask) |
                                      (static_cast<uint32_t>(position_) << kSubIndexShift));
  *out = state;
  return true;
}

const TokenDictionaryBFSIterator* TokenDictionaryManager::BFSMergedIterator::SubOf(
    StateId* state) const {
  // The unsigned cast makes this a logical shift, so a negative value gives a large index and is
  // rejected by the bounds check. For 0x00020005 the index is 2 and the state handed on has 5.
  const uint32_t index = static_cast<uint32_t>(state->second) >> kSubIndexShift;
  if (index >= subs_.size()) return nullptr;
  state->second = static_cast<int32_t>(static_cast<uint32_t>(state->second) & ~kSubIndexMask);
  return subs_[index].iterator.get();
}

bool TokenDictionaryManager::BFSMergedIterator::GetStatePath(
    StateId state, std::vector<std::pair<int32_t, int32_t>>* path) const {
  const TokenDictionaryBFSIterator* sub = SubOf(&state);
  return sub != nullptr && sub->GetStatePath(state, path);
}

bool TokenDictionaryManager::BFSMergedIterator::GetStateBackPointer(StateId state,
                                                                    StateId* out) const {
  const TokenDictionaryBFSIterator* sub = SubOf(&state);
  return sub != nullptr && sub->GetStateBackPointer(state, out);
}

bool TokenDictionaryManager::BFSMergedIterator::GetStateScore(StateId state, float* out) const {
  const TokenDictionaryBFSIterator* sub = SubOf(&state);
  return sub != nullptr && sub->GetStateScore(state, out);
}

bool TokenDictionaryManager::BFSMergedIterator::GetToken(TokenValue* out) const {
  if (IsEnd() || out == nullptr) return false;
  *out = current_token_;
  return true;
}

float TokenDictionaryManager::BFSMergedIterator::GetScore() const {
  return IsEnd() ? 0.0f : subs_[position_].iterator->GetScore();
}

void TokenDictionaryManager::BFSMergedIterator::Next() {
  if (IsEnd()) return;
  subs_[position_].iterator->Next();
  // Seeking from the same index stays on this sub-iterator while it has tokens and moves on once
  // it ends.
  Seek(position_);
}

void TokenDictionaryManager::BFSMergedIterator::SetPruner(BFSPrunerInterface* pruner) {
  for (Sub& sub : subs_) sub.iterator->SetPruner(pruner);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
