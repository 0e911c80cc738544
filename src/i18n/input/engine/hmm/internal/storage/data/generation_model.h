// GenerationModel: the lexicon dictionaries named by one dictionary setting, joined into the one
// source of words the state decoders walk. At every position each dictionary (source) gives its
// entries; entries that spell the same word (same value string and header flag, and in the
// breadth-first view the same start column) merge into one GenerationEntry that holds a score per
// kind of source, which a WordScoreInterpolator then mixes.
//
// Source kinds: 0 gives words and flag bits only, 1 is a main dictionary (best score wins), 2 a
// user dictionary (its own interpolator, weighted by its share of all user words), 3 a
// secondary dictionary (best score wins).
//
// The model follows a DictionaryDataSetting (setting type 22 or 23: which dictionaries, of which
// kind) and a GenerationModelSetting (type 30: per-dictionary options) through a SettingClient.
// Iterators keep plain pointers to the model and its dictionaries: release them before the
// model rebuilds its sources (setting changes, RefreshData, ResetUserId) or is destroyed. One
// thread at a time.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_GENERATION_MODEL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_GENERATION_MODEL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"
#include "i18n/input/engine/hmm/internal/storage/lm/model_epoch.h"
#include "i18n/input/engine/hmm/internal/storage/lm/word_score_interpolator.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/storage/score_quantizer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class DataManagerInterface;
class SettingManagerInterface;

// The kind of a source, as a dictionary setting names it. Other values are kept and merge
// nothing.
enum class SourceKind : int32_t {
  kFlagsOnly = 0,  // words and flag bits only
  kMain = 1,       // best score wins
  kUser = 2,       // its own interpolator, weighted by its share of all user words
  kSecondary = 3,  // best score wins
};

class GenerationModel : public GenerationModelInterface, public SettingDelegate {
 public:
  // A source index travels in the low 8 bits of entry and state ids.
  static constexpr int kMaxSources = 256;

  // Generation entry ids: the source's EntryId (flags << 32 | id) shifted left by 8, the source
  // index in the low 8 bits.
  static uint64_t MakeEntryId(const EntryId& id, int source);
  static EntryId SourceEntryId(uint64_t entry_id);

  // Subscribes to {dictionary_setting_type, 30}; nothing is fetched until RefreshData or
  // ResetUserId. The managers are borrowed and must outlive the model.
  GenerationModel(DataManagerInterface* data_manager, SettingManagerInterface* setting_manager,
                  const std::string& setting_id, const std::string& user_id,
                  int32_t dictionary_setting_type);
  ~GenerationModel() override;
  GenerationModel(const GenerationModel&) = delete;
  GenerationModel& operator=(const GenerationModel&) = delete;

  TokenIterator* CreateTokenIterator(int32_t type) override;
  WordIterator* CreateWordIterator(bool merged) override;
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) override;
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& options) override;
  bool GetKeyTokenIds(uint64_t entry_id, std::vector<uint32_t>* out) override;
  bool GetValueString(uint64_t entry_id, std::string* out) override;
  bool GetValueAttribute(uint64_t entry_id, int16_t* out) override;
  // Built on first use over the merged words when no source can change; served while the epoch
  // stays, kept over a new epoch with the same interpolator weights, rebuilt when they change,
  // dropped with the sources.
  std::shared_ptr<const CompletionIndex> GetCompletionIndex() override;
  bool GetCompletionEntry(const std::string& word, GenerationEntry* out) override;
  // Built on first use, and given while every source is read-only or holds no entry: what it
  // answered is served while the epoch stays; at a new epoch the sources are checked again and
  // the bound kept while the interpolators' weights are the same. Dropped with the sources.
  std::shared_ptr<const KeyScoreBound> GetKeyScoreBound() override;
  int32_t GetDictionaryCount() const override;
  bool GetDataId(int32_t index, std::string* out) const override;
  int32_t GetDictionaryIndex(const std::string& data_id) const override;
  // Every source is read-only: the revision is the epoch.
  bool GetContentRevision(uint64_t* out) const override;
  // The model's epoch: moved by every call that may change the sources, their options or the
  // interpolators' weights, and when a user dictionary among the sources tells a change (every
  // read, while a source that can change in place is no user dictionary and so cannot tell).
  uint64_t Epoch();

  // Type 30 loads the generation model setting, any other the dictionary setting.
  void OnSettingChanged(int32_t type, const std::string& value) override;

  // Releases the sources and rebuilds them from a serialized DictionaryDataSetting.
  void LoadDictionarySetting(const std::string& value);
  // Replaces the per-dictionary options from a serialized GenerationModelSetting.
  void LoadGenerationModelSetting(const std::string& value);
  // Client refresh, rebuild on a stale source, then the user-dictionary weights.
  void RefreshData();
  void ResetUserId(const std::string& user_id);
  // Total count N of the user dictionaries into every interpolator, and each user source's share.
  void UpdateUserDictionaryWeights();
  // Rebuilds from the stored dictionary setting when a source's holder went stale.
  void Reload();
  void ClearSources();

  // The interpolator that mixes the words a source scores (the default one for other kinds).
  const WordScoreInterpolator& InterpolatorOf(int32_t source) const;
  const WordScoreInterpolator& default_interpolator() const { return *interpolators_[0]; }
  int32_t KindOf(int32_t source) const;
  uint32_t user_word_value() const { return user_word_value_; }

  // Implementation classes (defined in generation_model_mergers.h).
  class MainOnlyScores;
  class ManagerIteratorBase;
  class DFSMergerIterator;
  class BFSMergerIterator;
  class DFSManagerIterator;
  class ExactMatchValueIterator;
  class TokenIteratorImpl;
  template <class Manager>
  class WordIteratorImpl;
  class BFSIteratorImpl;

 private:
  using DictionarySetting = proto::GenerationModelSetting::DictionarySetting;

  // Notes a source that can change in place: a user dictionary's change count, or that the
  // source cannot tell its changes.
  void TellChangesOf(const DictionaryInterface* source);
  void ApplyDictionaryOptions();
  void ApplyAlphas();
  void ResetInterpolators();
  const DictionaryInterface* DictionaryOf(uint64_t entry_id) const;
  // Options of one source's breadth-first iterator.
  BFSIteratorOptions SourceOptions(int32_t source, const BFSIteratorOptions& options) const;
  // The interpolator of a merged entry.
  const WordScoreInterpolator& InterpolatorOfEntry(const GenerationEntry& entry) const;
  // What Interpolate reads of every interpolator.
  std::vector<float> InterpolatorWeights() const;
  // Whether the weights are InterpolatorWeights(), without making them.
  bool HasInterpolatorWeights(const std::vector<float>& weights) const;
  std::shared_ptr<const CompletionIndex> BuildCompletionIndex();
  // The exact value iterator over every source that GetCompletionEntry reads, made on first need.
  DFSManagerIterator* ExactWords();

  ScoreQuantizer quantizer_;
  const std::string setting_id_;
  std::string user_id_;
  DataManagerInterface* const data_manager_;
  const int32_t dictionary_setting_type_;
  std::unique_ptr<SettingClient> client_;
  std::vector<RefPtr<DictionaryInterface>> sources_;
  std::vector<SourceKind> kinds_;
  std::vector<std::unique_ptr<WordScoreInterpolator>> interpolators_;
  std::vector<int32_t> interpolator_of_source_;
  std::vector<std::string> data_ids_;
  std::map<std::string, int32_t> source_of_data_id_;
  std::map<std::string, DictionarySetting> dictionary_settings_;
  uint32_t user_word_value_ = 0;
  ModelEpoch epoch_;
  // The user dictionaries among the sources, with the change count the epoch last took in.
  struct UserSource {
    const UserDictionary* dictionary;
    uint64_t changes;
  };
  std::vector<UserSource> user_sources_;
  // A source that can change in place without telling.
  bool untold_changes_ = false;
  // The index and the epoch it was built or checked in (kNone: none built), with the weights it
  // was built with; null also when none could be built.
  std::shared_ptr<const CompletionIndex> completion_index_;
  uint64_t completion_index_epoch_ = ModelEpoch::kNone;
  std::vector<float> completion_index_weights_;
  // The scores of entries with a main score alone that every merge of the model shares; made
  // by the first merger.
  std::unique_ptr<MainOnlyScores> main_only_scores_;
  std::unique_ptr<DFSManagerIterator> exact_words_;
  // The bound, the weights it was built with (empty: none built) and whether it is given; the
  // sources were last checked in `key_bound_epoch_`.
  std::shared_ptr<const KeyScoreBound> key_bound_;
  std::vector<float> key_bound_weights_;
  bool key_bound_given_ = false;
  uint64_t key_bound_epoch_ = ModelEpoch::kNone;
  // Moved with the epoch but for the user words' weights, which the engine recomputes on every
  // reset: what a kept merge reads besides the interpolators' weights, which its keepers compare
  // themselves.
  ModelEpoch merge_epoch_;

  // A change of the sources or their options: both epochs move.
  void NoteModelChange() {
    epoch_.Bump();
    merge_epoch_.Bump();
  }
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_GENERATION_MODEL_H_
