/*
 * Merges several dictionaries into one scored model for the decoders' iterators. Settings arrive
 * through OnSettingChanged: one type lists the dictionaries, which become indexed sources, and the
 * other gives per-dictionary options and alphas. Each user source gets an interpolator of its own,
 * while the rest share the first one. An epoch tells when scores or words may have changed, and
 * the completion index and key score bound are built lazily and checked against it. After new data
 * or a new user, the order is settings, stale sources, then weights, since loading sources
 * discards the old weights.
 */
#include "i18n/input/engine/hmm/internal/storage/data/generation_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/port/logging.h"
#include "base/port/mutex.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/generation_model_mergers.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/lm/key_score_bound.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"
#include "i18n/input/engine/storage/chunk_io.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Packs the source index into the low byte, the id into the next 32 bits and the flags above them.
// Id 5 with flags 1 from source 2 gives 0x10000000502. Only the low 24 bits of the flags fit.
uint64_t GenerationModel::MakeEntryId(const EntryId& id, int source) {
  const uint64_t packed = (static_cast<uint64_t>(id.flags) << 32) | id.id;
  return (packed << 8) | (static_cast<uint64_t>(source) & 0xFF);
}

// Undoes the packing and drops the source byte, which DictionaryOf reads separately: 0x10000000502
// gives back id 5 and flags 1.
EntryId GenerationModel::SourceEntryId(uint64_t entry_id) {
  EntryId id;
  id.id = static_cast<uint32_t>((entry_id >> 8) & 0xFFFFFFFFu);
  id.flags = static_cast<uint32_t>(entry_id >> 40);
  return id;
}

// ---- The model.

GenerationModel::GenerationModel(DataManagerInterface* data_manager,
                                 SettingManagerInterface* setting_manager,
                                 const std::string& setting_id, const std::string& user_id,
                                 int32_t dictionary_setting_type)
    : setting_id_(setting_id),
      user_id_(user_id),
      data_manager_(data_manager),
      dictionary_setting_type_(dictionary_setting_type) {
  const int32_t types[2] = {dictionary_setting_type, kGenerationModelSettingType};
  // Registers this model as the listener for both setting types, which OnSettingChanged tells
  // apart.
  client_.reset(new SettingClient(setting_manager, setting_id, user_id, types, 2, this));
  // Makes sure the shared interpolator exists even with no sources, because InterpolatorOf falls
  // back on it without a check.
  ResetInterpolators();
}

GenerationModel::~GenerationModel() { ClearSources(); }

GenerationModelInterface::TokenIterator* GenerationModel::CreateTokenIterator(int32_t type) {
  // The decoders' iterators push the same keys on every key typed.
  TokenIteratorImpl* iterator = new TokenIteratorImpl(this, type);
  iterator->KeepMerges(generation_model_internal::kKeptTokenMergeRecords,
                       generation_model_internal::kFewestKeptRecords);
  return iterator;
}

// The merged form walks all sources through the same manager iterator, with the same arguments, as
// BuildCompletionIndex; the other uses exact-match value iteration.
GenerationModelInterface::WordIterator* GenerationModel::CreateWordIterator(bool merged) {
  if (merged) {
    return new WordIteratorImpl<DFSManagerIterator>(new DFSManagerIterator(this, false, true, 1));
  }
  return new WordIteratorImpl<ExactMatchValueIterator>(new ExactMatchValueIterator(this));
}

GenerationModelInterface::BFSIterator* GenerationModel::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) {
  // The first columns' merges recur on every word typed.
  BFSIteratorImpl* iterator = new BFSIteratorImpl(this, true, options);
  iterator->KeepMerges(generation_model_internal::kKeptMergeRecords,
                       generation_model_internal::kFewestKeptRecords);
  return iterator;
}

GenerationModelInterface::BFSIterator* GenerationModel::CreateBFSValueIterator(
    const BFSIteratorOptions& options) {
  BFSIteratorImpl* iterator = new BFSIteratorImpl(this, false, options);
  iterator->KeepMerges(generation_model_internal::kKeptMergeRecords,
                       generation_model_internal::kFewestKeptRecords);
  return iterator;
}

namespace {

// What Interpolate reads of one interpolator.
void WeightsOf(const WordScoreInterpolator& interpolator, float out[4]) {
  out[0] = interpolator.log_main_weight();
  out[1] = interpolator.log_secondary_weight();
  out[2] = interpolator.log_user_weight();
  out[3] = interpolator.source_weight();
}

}  // namespace

// Takes a snapshot of four floats per interpolator, in interpolator order, so two interpolators
// give eight. The caches keep it to learn later whether scores could have moved.
std::vector<float> GenerationModel::InterpolatorWeights() const {
  std::vector<float> weights(interpolators_.size() * 4);
  for (size_t i = 0; i < interpolators_.size(); ++i) WeightsOf(*interpolators_[i], &weights[i * 4]);
  return weights;
}

bool GenerationModel::HasInterpolatorWeights(const std::vector<float>& weights) const {
  // A different number of interpolators counts as changed weights, and the check keeps the loop
  // below from reading past the snapshot.
  if (weights.size() != interpolators_.size() * 4) return false;
  const float* kept = weights.data();
  for (const auto& interpolator : interpolators_) {
    float now[4];
    WeightsOf(*interpolator, now);
    if (!generation_model_internal::SameBits(now, kept, 4)) return false;
    kept += 4;
  }
  return true;
}

// Finds out by polling whether user dictionaries changed since the last call, and bumps the epoch
// if so. A writable source that has no change count makes every call bump it, so caches are then
// rechecked each time.
uint64_t GenerationModel::Epoch() {
  bool changed = untold_changes_;
  for (UserSource& source : user_sources_) {
    const uint64_t changes = source.dictionary->GetChangeCount();
    // The loop goes on after a change is found so that all stored counts catch up; stopping early
    // would make the next call report a second source's old change again.
    if (changes == source.changes) continue;
    source.changes = changes;
    changed = true;
  }
  if (changed) epoch_.Bump();
  return epoch_.value();
}

// Returns the cached index at once while the epoch stands. If the epoch moved but the sources and
// weights did not, the index is kept and only its epoch is renewed. A null result is cached the
// same way.
std::shared_ptr<const CompletionIndex> GenerationModel::GetCompletionIndex() {
  const uint64_t epoch = Epoch();
  if (completion_index_epoch_ == epoch) return completion_index_;
  // The index reads the sources (which drop it) and the weights.
  const bool kept = completion_index_epoch_ != ModelEpoch::kNone &&
                    HasInterpolatorWeights(completion_index_weights_);
  completion_index_epoch_ = epoch;
  if (kept) return completion_index_;
  completion_index_weights_ = InterpolatorWeights();
  completion_index_ = BuildCompletionIndex();
  // The completions' entries are read through the exact-word iterator: made with the index, its
  // sources' walk tables are built with the data rather than by the first key.
  if (completion_index_ != nullptr) ExactWords();
  return completion_index_;
}

// Created on first use and dropped by ClearSources, because it reads the current sources.
GenerationModel::DFSManagerIterator* GenerationModel::ExactWords() {
  if (exact_words_ == nullptr) exact_words_.reset(new DFSManagerIterator(this, false, true, 0, 0));
  return exact_words_.get();
}

std::shared_ptr<const CompletionIndex> GenerationModel::BuildCompletionIndex() {
  // The words of a dictionary that can change in place would go stale in the index.
  if (!GetContentRevision(nullptr)) return nullptr;
  // Every word lies under its first byte; the merge under a byte is the merge under any longer
  // prefix of the word, restricted to the words there.
  DFSManagerIterator words(this, false, true, 1);
  CompletionIndex::Builder builder;
  std::string word;
  GenerationEntry entry;
  // Tries every possible first byte, so each non-empty word is met under exactly one of them.
  // Bytes that no word starts with fail the push and cost little.
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    words.Reset();
    if (!words.Push(-1, &byte, 1)) continue;
    for (; !words.IsEnd(); words.Next()) {
      // Entries whose lowest flag bit is set are left out; GetCompletionEntry applies the same
      // test, so index and lookup agree on which words exist.
      if (!words.GetValueString(&word) || !words.GetEntry(&entry) || (entry.flags & 1) != 0) {
        continue;
      }
      builder.Add(word, entry.score);
    }
  }
  return builder.Build();
}

// Gives a bound only while every writable source is empty, and null otherwise. The refusal is
// remembered for the epoch through key_bound_given_, while an already built bound is kept aside.
std::shared_ptr<const KeyScoreBound> GenerationModel::GetKeyScoreBound() {
  const uint64_t epoch = Epoch();
  if (key_bound_epoch_ == epoch) return key_bound_given_ ? key_bound_ : nullptr;
  // Stamped before the checks, so that an early return is cached too and later calls in the same
  // epoch skip the count.
  key_bound_epoch_ = epoch;
  key_bound_given_ = false;
  // A source that can change in place may be read only while it holds nothing.
  for (const RefPtr<DictionaryInterface>& holder : sources_) {
    DictionaryInterface* source = holder->object;
    if (source == nullptr || source->IsReadOnly()) continue;
    int32_t count = 0;
    if (UserDictionary* user = dynamic_cast<UserDictionary*>(source)) {
      // The user dictionary can change under its own mutex, so the count is read with the lock
      // held.
      ScopedMutexLock lock(user->mutex());
      count = user->GetEntryCount();
    } else {
      count = source->GetEntryCount();
    }
    if (count != 0) return nullptr;
  }
  key_bound_given_ = true;
  // If a user dictionary gained a word and was then emptied, the bound built before still holds,
  // provided the weights match. Empty weights mean that no bound was built since the sources were
  // last cleared.
  if (!key_bound_weights_.empty() && HasInterpolatorWeights(key_bound_weights_)) return key_bound_;
  key_bound_weights_ = InterpolatorWeights();
  // One walk over every key: nothing to keep.
  TokenIteratorImpl it(this, 0);
  key_bound_ = KeyScoreBound::Build(&it);
  return key_bound_;
}

// Finds the merged entry of exactly this word. The output is meaningful only when the result is
// true, since it may have been filled from an entry that was then passed over.
bool GenerationModel::GetCompletionEntry(const std::string& word, GenerationEntry* out) {
  // Exact value iterators reach only the word's own entries, merged as under any prefix.
  DFSManagerIterator* words = ExactWords();
  words->Reset();
  if (!words->Push(-1, word.data(), static_cast<int32_t>(word.size()))) return false;
  std::string value;
  for (; !words->IsEnd(); words->Next()) {
    // The push also reaches longer words that begin with this one, hence the comparison with the
    // whole word.
    if (!words->GetValueString(&value) || value != word || !words->GetEntry(out) ||
        (out->flags & 1) != 0) {
      continue;
    }
    return true;
  }
  return false;
}

const DictionaryInterface* GenerationModel::DictionaryOf(uint64_t entry_id) const {
  const uint64_t source = entry_id & 0xFF;
  // The low byte may name a source that is gone after a reload. Entry ids carry no epoch, so an id
  // from before a reload can also resolve to a different source with the same index.
  if (source >= sources_.size()) return nullptr;
  return sources_[source]->object;
}

// Dictionary keys are token ids written as a varint array. A null output is allowed and merely
// tests whether the key exists and decodes.
bool GenerationModel::GetKeyTokenIds(uint64_t entry_id, std::vector<uint32_t>* out) {
  const DictionaryInterface* dictionary = DictionaryOf(entry_id);
  if (dictionary == nullptr) return false;
  const EntryId id = SourceEntryId(entry_id);
  std::string key;
  if (!dictionary->GetKeyString(id.id, id.flags, &key)) return false;
  std::vector<int32_t> ids;
  if (!DecodeVarint32Array(key, &ids)) return false;
  if (out != nullptr) out->assign(ids.begin(), ids.end());
  return true;
}

bool GenerationModel::GetValueString(uint64_t entry_id, std::string* out) {
  const DictionaryInterface* dictionary = DictionaryOf(entry_id);
  if (dictionary == nullptr) return false;
  const EntryId id = SourceEntryId(entry_id);
  return dictionary->GetValueString(id.id, id.flags, out);
}

bool GenerationModel::GetValueAttribute(uint64_t entry_id, int16_t* out) {
  const DictionaryInterface* dictionary = DictionaryOf(entry_id);
  if (dictionary == nullptr) return false;
  const EntryId id = SourceEntryId(entry_id);
  return dictionary->GetValueAttribute(id.id, id.flags, out);
}

int32_t GenerationModel::GetDictionaryCount() const {
  return static_cast<int32_t>(sources_.size());
}

bool GenerationModel::GetDataId(int32_t index, std::string* out) const {
  if (index < 0 || static_cast<size_t>(index) >= data_ids_.size()) return false;
  if (out != nullptr) *out = data_ids_[index];
  return true;
}

// Fails as soon as one source is writable, as the revision could not vouch for its words. When it
// succeeds no source needs polling, so the stored epoch is enough and the method can stay const.
bool GenerationModel::GetContentRevision(uint64_t* out) const {
  // A source that can change in place changes what the iterators read behind the model's back.
  for (const RefPtr<DictionaryInterface>& holder : sources_) {
    if (holder->object != nullptr && !holder->object->IsReadOnly()) return false;
  }
  if (out != nullptr) *out = epoch_.value();
  return true;
}

int32_t GenerationModel::GetDictionaryIndex(const std::string& data_id) const {
  auto it = source_of_data_id_.find(data_id);
  return it == source_of_data_id_.end() ? -1 : it->second;
}

void GenerationModel::OnSettingChanged(int32_t type, const std::string& value) {
  // Any other type is taken to be the dictionary list, the only other type the constructor
  // subscribes to.
  if (type == kGenerationModelSettingType) {
    LoadGenerationModelSetting(value);
  } else {
    LoadDictionarySetting(value);
  }
}

// Drops the sources together with everything derived from them. The interpolators are not touched,
// so a caller that goes on using the model has to call ResetInterpolators afterwards.
void GenerationModel::ClearSources() {
  NoteModelChange();
  // The exact-word iterator reads the sources; the index holds their words.
  exact_words_.reset();
  key_bound_.reset();
  key_bound_weights_.clear();
  key_bound_given_ = false;
  key_bound_epoch_ = ModelEpoch::kNone;
  completion_index_.reset();
  completion_index_weights_.clear();
  // Without the reset to none, GetCompletionIndex could find equal weights and keep an index of
  // the old words.
  completion_index_epoch_ = ModelEpoch::kNone;
  // These hold plain pointers into dictionaries that the holders in sources_ keep alive, so both
  // lists must be emptied together.
  user_sources_.clear();
  untold_changes_ = false;
  sources_.clear();
  kinds_.clear();
  data_ids_.clear();
  source_of_data_id_.clear();
}

// Rebuilds the source list from the setting. A setting that does not parse leaves a model without
// sources but with the shared interpolator.
void GenerationModel::LoadDictionarySetting(const std::string& value) {
  ClearSources();
  proto::DictionaryDataSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Unable to parse dictionary setting string.";
    ResetInterpolators();
    return;
  }
  for (const proto::DictionaryDataSetting::Item& item : setting.item()) {
    // MakeEntryId has a single byte for the source index, so the number of sources has to stay
    // bounded.
    if (sources_.size() >= static_cast<size_t>(kMaxSources)) {
      LOG(ERROR) << "Dictionary setting lists more than " << kMaxSources
                 << " dictionaries; the rest are skipped.";
      break;
    }
    RefPtr<DictionaryInterface> holder(
        data_manager_ == nullptr ? nullptr : data_manager_->GetDictionary(item.data_id()));
    // A dictionary that cannot be had takes no index: if the first item is missing, the second
    // becomes source 0. That keeps sources_, data_ids_ and kinds_ parallel.
    if (holder == nullptr) continue;
    TellChangesOf(holder->object);
    // If the setting lists an id twice, both become sources and the id leads to the later one.
    source_of_data_id_[item.data_id()] = static_cast<int32_t>(sources_.size());
    data_ids_.push_back(item.data_id());
    sources_.push_back(std::move(holder));
    kinds_.push_back(static_cast<SourceKind>(item.kind()));
  }
  ApplyDictionaryOptions();
  // This creates fresh interpolators, so the alphas have to be applied after it or they would be
  // lost.
  ResetInterpolators();
  ApplyAlphas();
}

void GenerationModel::TellChangesOf(const DictionaryInterface* source) {
  if (source == nullptr || source->IsReadOnly()) return;
  const UserDictionary* user = dynamic_cast<const UserDictionary*>(source);
  if (user == nullptr) {
    // There is no way to ask such a source whether it changed, so Epoch has to assume that it did.
    untold_changes_ = true;
    return;
  }
  user_sources_.push_back({user, user->GetChangeCount()});
}

// For the kinds main, user, main, user the map becomes 0, 1, 0, 2 with three interpolators. The
// new ones know no counts until UpdateUserDictionaryWeights runs.
void GenerationModel::ResetInterpolators() {
  interpolators_.clear();
  interpolators_.emplace_back(new WordScoreInterpolator());
  interpolator_of_source_.assign(sources_.size(), 0);
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (kinds_[i] != SourceKind::kUser) continue;
    interpolator_of_source_[i] = static_cast<int32_t>(interpolators_.size());
    interpolators_.emplace_back(new WordScoreInterpolator());
  }
}

// Replaces all per-dictionary options. If the value does not parse, the options end up empty and
// user_word_value_ keeps its earlier value.
void GenerationModel::LoadGenerationModelSetting(const std::string& value) {
  NoteModelChange();
  dictionary_settings_.clear();
  proto::GenerationModelSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Unable to parse generation model setting string.";
    return;
  }
  for (const DictionarySetting& dictionary : setting.per_dictionary_setting()) {
    if (!dictionary.has_data_id()) {
      LOG(ERROR) << "Missing data id in dictionary setting.";
      continue;
    }
    // The first setting for a data id wins; later ones are logged and skipped.
    if (dictionary_settings_.count(dictionary.data_id()) != 0) {
      LOG(ERROR) << "Duplicated dictionary setting for data id: " << dictionary.data_id();
      continue;
    }
    dictionary_settings_.emplace(dictionary.data_id(), dictionary);
  }
  user_word_value_ = setting.user_dictionary_entry_value();
  // Both steps also run when sources are loaded, so the two settings may arrive in either order.
  ApplyDictionaryOptions();
  ApplyAlphas();
}

void GenerationModel::ApplyDictionaryOptions() {
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (kinds_[i] == SourceKind::kMain) continue;
    auto it = dictionary_settings_.find(data_ids_[i]);
    if (it == dictionary_settings_.end() || !HasCountOffset(it->second)) continue;
    // Only user dictionaries turn counts into scores.
    UserDictionary* user = dynamic_cast<UserDictionary*>(sources_[i]->object);
    if (user == nullptr) continue;
    ScopedMutexLock lock(user->mutex());
    user->SetCountOffset(CountOffset(it->second));
  }
}

void GenerationModel::ApplyAlphas() {
  // With no options there is nothing to set, and the interpolators keep the alpha they have.
  if (dictionary_settings_.empty()) return;
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (kinds_[i] != SourceKind::kUser) continue;
    auto it = dictionary_settings_.find(data_ids_[i]);
    if (it == dictionary_settings_.end()) continue;
    interpolators_[interpolator_of_source_[i]]->SetAlpha(InterpolationAlpha(it->second));
  }
}

// Weighs each user dictionary by the log of its share of all user counts. Counts of 30 and 10 give
// a total of 40 and weights of log 0.75, about -0.29, and log 0.25, about -1.39.
void GenerationModel::UpdateUserDictionaryWeights() {
  epoch_.Bump();
  std::vector<uint64_t> counts(sources_.size(), 0);
  uint64_t total = 0;
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (kinds_[i] != SourceKind::kUser) continue;
    // A user-kind source that is not a user dictionary counts no words.
    UserDictionary* user = dynamic_cast<UserDictionary*>(sources_[i]->object);
    if (user == nullptr) continue;
    int64_t count = 0;
    {
      // The lock covers just the read, so no two dictionaries are ever locked at once here.
      ScopedMutexLock lock(user->mutex());
      count = user->GetDictionaryCount();
    }
    counts[i] = count > 0 ? static_cast<uint64_t>(count) : 0;
    total += counts[i];
  }
  // Without user words there are no shares to compute, and this early exit avoids dividing zero by
  // zero.
  if (total == 0) {
    for (auto& interpolator : interpolators_) {
      interpolator->SetTotalCount(0);
      interpolator->set_source_weight(0.0f);
    }
    return;
  }
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (kinds_[i] != SourceKind::kUser) continue;
    WordScoreInterpolator* interpolator = interpolators_[interpolator_of_source_[i]].get();
    interpolator->SetTotalCount(total);
    interpolator->set_source_weight(
        counts[i] == 0 ? 0.0f
                       : std::log(static_cast<float>(counts[i]) / static_cast<float>(total)));
  }
  // The shared interpolator needs the total as well, though it has no share of its own.
  interpolators_[0]->SetTotalCount(total);
}

// Reloads all sources as soon as one holder is stale, asking the data manager for the current
// objects. The stale ones remain usable until then through the references held here. If the client
// has no setting value, the old sources stay.
void GenerationModel::Reload() {
  NoteModelChange();
  bool stale = false;
  for (const RefPtr<DictionaryInterface>& holder : sources_) stale = stale || holder->IsStale();
  if (!stale) return;
  const std::string* value = client_->GetSetting(dictionary_setting_type_);
  if (value == nullptr) return;
  // The value lives in the client's holder, which LoadDictionarySetting does not touch.
  LoadDictionarySetting(*value);
}

void GenerationModel::RefreshData() {
  NoteModelChange();
  client_->Refresh();
  Reload();
  // Has to come last: both steps before it may load sources, which replaces the interpolators and
  // their weights.
  UpdateUserDictionaryWeights();
}

void GenerationModel::ResetUserId(const std::string& user_id) {
  NoteModelChange();
  user_id_ = user_id;
  // The client must switch users before Reload, which takes the dictionary setting from it.
  client_->SetUserId(user_id);
  Reload();
  UpdateUserDictionaryWeights();
}

const WordScoreInterpolator& GenerationModel::InterpolatorOf(int32_t source) const {
  // An index outside the sources, such as -1, gets the shared interpolator instead of an error.
  if (source < 0 || static_cast<size_t>(source) >= interpolator_of_source_.size()) {
    return *interpolators_[0];
  }
  return *interpolators_[interpolator_of_source_[source]];
}

const WordScoreInterpolator& GenerationModel::InterpolatorOfEntry(
    const GenerationEntry& entry) const {
  return InterpolatorOf(entry.user_source);
}

int32_t GenerationModel::KindOf(int32_t source) const {
  if (source < 0 || static_cast<size_t>(source) >= kinds_.size()) return -1;
  return static_cast<int32_t>(kinds_[source]);
}

// Lets a dictionary's own setting raise the minimum prefix length but never lower it: 2 with a
// setting of 4 becomes 4, while 5 stays 5. The source must be a valid index, as it is not checked
// here.
BFSIteratorOptions GenerationModel::SourceOptions(int32_t source,
                                                  const BFSIteratorOptions& options) const {
  BFSIteratorOptions own = options;
  auto it = dictionary_settings_.find(data_ids_[source]);
  if (it != dictionary_settings_.end() &&
      MinPrefixInputLength(it->second) > own.min_prefix_input_length) {
    own.min_prefix_input_length = MinPrefixInputLength(it->second);
  }
  return own;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
