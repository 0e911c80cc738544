/*
 * Builds named gesture sub-decoders from one configuration setting, sends each decode to all of
 * them and joins their results in one list. A setting value enters at OnSettingChanged, is parsed
 * and checked, and ApplyConfig then rebuilds the whole set; stale data found by CheckData sends
 * the current value down the same path. A decode starts this itself while no configuration has
 * been applied. Layouts are kept apart from the sub-decoders, so they outlast a rebuild and are
 * handed out again. References to the data in use are kept beside the sub-decoders, which is how
 * staleness is noticed.
 */
#include "i18n/input/engine/gesture/internal/gesture_decoder_manager.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/gesture/internal/lexicon_wrapper.h"
#include "i18n/input/engine/gesture/internal/term_expander.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_expander_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace gesture {

namespace {

// Needs non-null holders, since each is dereferenced; the Make methods add one only after its
// object was found. An empty list is not stale, so a manager that holds no data does not rebuild
// from CheckData.
template <class T>
bool AnyStale(const std::vector<hmm::RefPtr<T>>& holders) {
  for (const hmm::RefPtr<T>& holder : holders) {
    if (holder->IsStale()) return true;
  }
  return false;
}

// Why `layout` cannot serve a decoder, or empty when it can: keys of no width, keys placed at NaN
// or infinity, two keys at one centre or code points that are no character would leave every
// decode empty.
std::string LayoutFault(const keyboard::decoder::KeyboardLayout& layout) {
  const float unit = layout.key_width();
  // NaN <= 0 is false, so the comparison alone would let a NaN width pass; isfinite catches it.
  if (!std::isfinite(unit) || unit <= 0.0f) {
    return "key width " + std::to_string(unit) + " is not a positive number";
  }
  std::set<std::pair<float, float>> centres;
  for (int i = 0; i < layout.keys_size(); ++i) {
    const keyboard::decoder::Key& key = layout.keys(i);
    const std::string which = "key " + std::to_string(i) + ": ";
    const int32_t c = key.code_point();
    // Zero is refused along with negative values. 0xd800 to 0xdfff are the UTF-16 surrogates,
    // which stand for no character alone, and 0x10ffff is the last Unicode code point.
    if (c <= 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
      return which + "code point " + std::to_string(c) + " is no character";
    }
    // This has to come before the set below: NaN has no place in the ordering the set relies on to
    // find equal centres.
    if (!std::isfinite(key.x()) || !std::isfinite(key.y())) return which + "centre is not finite";
    if (!std::isfinite(key.width()) || key.width() <= 0.0f) {
      return which + "width " + std::to_string(key.width()) + " is not a positive number";
    }
    // emplace reports false when an equal pair is already in the set. Only exactly equal centres
    // clash: on one row, keys at x 10 and 10.5 both pass.
    if (!centres.emplace(key.x(), key.y()).second) {
      return which + "centre is the centre of an earlier key";
    }
  }
  return std::string();
}

// Why a sub-decoder's limits cannot give any result, or empty when they can.
std::string LimitsFault(const proto::Config_SubDecoderConfig& config) {
  const keyboard::decoder::DecoderParams& params = config.decoder_params();
  const std::pair<const char*, int32_t> limits[] = {
      {"beam_size", params.beam_size()},
      {"completion_prefix_count", params.completion_prefix_count()},
      {"token_pool_size", params.token_pool_size()},
      {"max_results", params.max_results()},
      {"max_word_starts", params.max_word_starts()}};
  // The first bad limit in this order is the one reported: a beam_size of 0 gives
  // "decoder_params.beam_size is 0, not positive".
  for (const auto& limit : limits) {
    if (limit.second <= 0) {
      return std::string("decoder_params.") + limit.first + " is " + std::to_string(limit.second) +
             ", not positive";
    }
  }
  return std::string();
}

// The lexicon over `holder` (null when the data manager had none), which is kept in `holders`
// too; a class without a traversable lexicon gives no wrapper and the reference goes back.
// Either failure is one ERROR line.
template <class T>
std::unique_ptr<keyboard::decoder::LexiconInterface> WrapLexicon(
    hmm::RefPtr<T> holder, const std::string& id, const char* kind,
    std::vector<hmm::RefPtr<T>>* holders) {
  // The holder is not moved in here, because the branches below still store it or test it for
  // null.
  std::unique_ptr<keyboard::decoder::LexiconInterface> wrapper = LexiconWrapper<T>::Create(holder);
  if (wrapper != nullptr) {
    holders->push_back(std::move(holder));
  } else if (holder == nullptr) {
    LOG(ERROR) << "Gesture lexicon " << id << " is no " << kind
               << " the data manager has: left out";
  } else {
    LOG(ERROR) << "Gesture lexicon " << id << " is a " << kind << " without a lexicon: left out";
  }
  return wrapper;
}

}  // namespace

GestureDecoderManager::GestureDecoderManager(hmm::DataManagerInterface* data_manager,
                                             hmm::SettingManagerInterface* setting_manager,
                                             const std::string& setting_id,
                                             const std::string& user_id)
    : data_manager_(data_manager),
      setting_manager_(setting_manager),
      setting_id_(setting_id),
      user_id_(user_id) {
  const int32_t types[] = {hmm::kGestureConfigSettingType};
  // Only one setting type is registered, which is why OnSettingChanged leaves its type argument
  // unread.
  setting_client_.reset(
      new hmm::SettingClient(setting_manager_, setting_id_, user_id_, types, 1, this));
}

// Clear fixes the order of release, sub-decoders before the data references, whatever order the
// members are declared in.
GestureDecoderManager::~GestureDecoderManager() { Clear(); }

// Counts references and not distinct objects: a token dictionary used both as a lexicon and by a
// term expander counts twice. A language model with a word-id table and a term expander adds
// three, if all its data is found.
int GestureDecoderManager::num_holders() const {
  return static_cast<int>(dictionaries_.size() + language_models_.size() +
                          token_dictionaries_.size() + word_id_tables_.size());
}

void GestureDecoderManager::ReloadOnDataOrSettingChanged() {
  // The setting goes first: if the refresh brings a new value and the set is rebuilt, CheckData
  // already looks at the new holders and does not rebuild from the old value.
  setting_client_->Refresh();
  CheckData();
}

void GestureDecoderManager::ResetUserId(const char* user_id, int length) {
  // A null pointer or a length of zero or less gives the empty id. The length decides where the id
  // ends, so the bytes need no terminator. user_id_ is set before the client hears of it, because
  // a rebuild reads it in MakeTermExpander.
  user_id_.assign(user_id == nullptr || length <= 0 ? "" : std::string(user_id, length));
  setting_client_->SetUserId(user_id_);
  CheckData();
}

void GestureDecoderManager::SetKeyboardLayout(int language_id,
                                              const keyboard::decoder::KeyboardLayout& layout) {
  // The check runs before any change, so a refused layout also leaves the running sessions and
  // their raw results alone.
  const std::string fault = LayoutFault(layout);
  if (!fault.empty()) {
    LOG(ERROR) << "Keyboard layout for language " << language_id << " refused (" << fault
               << "); the layouts stay as they were";
    return;
  }
  // A layout for kUnknownLanguageId and layouts for known languages are never kept together. After
  // layouts for 3 and 7, one for the unknown language leaves a single entry; a later one for 3
  // replaces that entry in turn.
  if (language_id == hmm::kUnknownLanguageId) {
    keyboard_layouts_.clear();
  } else {
    keyboard_layouts_.erase(hmm::kUnknownLanguageId);
  }
  keyboard_layouts_[language_id] = layout;
  // Every kept layout goes out again, not just the new one, and a sub-decoder that takes one loses
  // its session and raw results.
  HandLayoutsOut();
}

int GestureDecoderManager::Decode(const keyboard::decoder::TouchData& touch_data,
                                  std::vector<SourceTokenSequence>* results) {
  return Decode(touch_data, results, std::string(), std::string());
}

// Adds to `results` without emptying it, unlike a sub-decoder, and returns the size of the whole
// list. The order is that of sub_decoders_, one block for each; the blocks are not merged by
// score.
int GestureDecoderManager::Decode(const keyboard::decoder::TouchData& touch_data,
                                  std::vector<SourceTokenSequence>* results,
                                  const std::string& context, const std::string& second_context) {
  // configured_ turns true only in ApplyConfig, so as long as no configuration has been accepted
  // each decode tries again.
  if (!configured_) ReloadOnDataOrSettingChanged();
  std::vector<SourceTokenSequence> scratch;
  for (auto& entry : sub_decoders_) {
    scratch.clear();
    // The sub-decoder empties the vector it fills, so it gets a scratch one; writing straight to
    // `results` would leave only the last block.
    entry.second->Decode(touch_data, &scratch, context, second_context);
    for (SourceTokenSequence& record : scratch) results->push_back(std::move(record));
  }
  return static_cast<int>(results->size());
}

int GestureDecoderManager::DecodeTerms(const keyboard::decoder::TouchData& touch_data,
                                       std::vector<keyboard::decoder::DecoderResult>* raw_results) {
  return DecodeTerms(touch_data, raw_results, std::string(), std::string());
}

int GestureDecoderManager::DecodeTerms(const keyboard::decoder::TouchData& touch_data,
                                       std::vector<keyboard::decoder::DecoderResult>* raw_results,
                                       const std::string& context,
                                       const std::string& second_context) {
  if (!configured_) ReloadOnDataOrSettingChanged();
  std::vector<keyboard::decoder::DecoderResult> scratch;
  for (auto& entry : sub_decoders_) {
    scratch.clear();
    // The scratch list matters here too: a sub-decoder without a session empties the list it is
    // given and would wipe out what the others had found.
    entry.second->DecodeTerms(touch_data, &scratch, context, second_context);
    for (keyboard::decoder::DecoderResult& raw : scratch) raw_results->push_back(std::move(raw));
  }
  return static_cast<int>(raw_results->size());
}

void GestureDecoderManager::Reset() {
  for (auto& entry : sub_decoders_) entry.second->Reset();
}

// Asks each sub-decoder to filter the raw results of its own last Decode. It applies no
// configuration, since freshly built sub-decoders would have no raw results to filter. Like
// Decode, it adds to `results` and counts the whole list.
int GestureDecoderManager::GetFilteredResults(const std::vector<std::string>& words,
                                              std::vector<SourceTokenSequence>* results) {
  std::vector<SourceTokenSequence> scratch;
  for (auto& entry : sub_decoders_) {
    scratch.clear();
    entry.second->GetFilteredResults(words, &scratch);
    for (SourceTokenSequence& record : scratch) results->push_back(std::move(record));
  }
  return static_cast<int>(results->size());
}

// Both failures, a value that does not parse and limits that ApplyConfig refuses, leave the
// running sub-decoders as they are.
void GestureDecoderManager::OnSettingChanged(int32_t /*type*/, const std::string& value) {
  proto::Config config;
  if (!config.ParseFromString(value)) {
    // Half a configuration would drop sub-decoders the host still expects: keep the last one.
    LOG(ERROR) << "Parsing gesture config setting failed.";
    return;
  }
  ApplyConfig(config);
}

// The sub-decoders go first, as their lexicons and models were built on the objects that the lists
// below refer to. keyboard_layouts_ and configured_ are left alone, so a rebuild can hand the same
// layouts out again.
void GestureDecoderManager::Clear() {
  sub_decoders_.clear();
  dictionaries_.clear();
  language_models_.clear();
  token_dictionaries_.clear();
  word_id_tables_.clear();
}

void GestureDecoderManager::ApplyConfig(const proto::Config& config) {
  // Limits that leave every answer empty refuse the whole configuration, as one that does not
  // parse does: the applied one stays.
  for (const proto::Config_SubDecoderConfig& sub_config : config.decoder_config()) {
    // All entries are checked before the first is built: with a good entry followed by a bad one,
    // neither is applied.
    const std::string fault = LimitsFault(sub_config);
    if (!fault.empty()) {
      LOG(ERROR) << "Gesture config refused: sub decoder " << ClassNameForLog(sub_config.name())
                 << ": " << fault;
      return;
    }
  }
  // From here on the old set is gone, and missing data no longer stops the rebuild: a piece that
  // can't be made is left out and its sub-decoder is kept without it.
  Clear();
  for (const proto::Config_SubDecoderConfig& sub_config : config.decoder_config()) {
    std::unique_ptr<GestureDecoderImpl> sub_decoder(new GestureDecoderImpl(sub_config));
    for (const DataInfo& info : sub_config.data_info()) {
      // The role decides which list of the sub-decoder the data joins; the data type is checked
      // afterwards, in MakeLanguageModel or MakeLexicon.
      if (info.role() == DataInfo::ROLE_LANGUAGE_MODEL) {
        std::unique_ptr<keyboard::decoder::LanguageModelInterface> model = MakeLanguageModel(info);
        if (model != nullptr) sub_decoder->AddLanguageModel(std::move(model));
      } else if (info.role() == DataInfo::ROLE_LEXICON) {
        std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon = MakeLexicon(info);
        if (lexicon != nullptr) sub_decoder->AddLexicon(std::move(lexicon));
      } else {
        LOG(ERROR) << "Gesture data " << ClassNameForLog(info.data_id()) << " has role "
                   << static_cast<int>(info.role()) << ": left out";
      }
    }
    // A later entry of the same name replaces the earlier one.
    sub_decoders_[sub_config.name()] = std::move(sub_decoder);
  }
  // The new sub-decoders start with a default layout, so without this step they would have to wait
  // for the next SetKeyboardLayout call.
  HandLayoutsOut();
  // Set even if some data was left out, but not after a refusal, which returns earlier.
  configured_ = true;
}

// One stale holder is enough to rebuild everything: the current value is parsed and applied again,
// and the Make methods ask the data manager for each object anew.
void GestureDecoderManager::CheckData() {
  if (!AnyStale(dictionaries_) && !AnyStale(language_models_) && !AnyStale(token_dictionaries_) &&
      !AnyStale(word_id_tables_)) {
    return;
  }
  const std::string* value = setting_client_->GetSetting(hmm::kGestureConfigSettingType);
  // Without a configuration value the built one stays.
  if (value == nullptr) return;
  OnSettingChanged(hmm::kGestureConfigSettingType, *value);
}

// Each sub-decoder is offered each layout and chooses by its own language: one for language 3
// ignores a layout for 7, while one for any language takes both, and the last one offered stays.
void GestureDecoderManager::HandLayoutsOut() {
  for (const auto& layout : keyboard_layouts_) {
    for (auto& entry : sub_decoders_) entry.second->SetKeyboardLayout(layout.first, layout.second);
  }
}

// The data type picks both the lookup in the data manager and the list that keeps the reference. A
// type that is neither of the two gives null, as a failed lookup does, and ApplyConfig then skips
// the entry.
std::unique_ptr<keyboard::decoder::LexiconInterface> GestureDecoderManager::MakeLexicon(
    const DataInfo& info) {
  const std::string id = ClassNameForLog(info.data_id());
  if (info.data_type() == DataInfo::TOKEN_DICTIONARY) {
    return WrapLexicon(hmm::RefPtr<hmm::TokenDictionaryInterface>(
                           data_manager_->GetTokenDictionary(info.data_id())),
                       id, "token dictionary", &token_dictionaries_);
  }
  if (info.data_type() == DataInfo::DICTIONARY) {
    return WrapLexicon(
        hmm::RefPtr<hmm::DictionaryInterface>(data_manager_->GetDictionary(info.data_id())), id,
        "dictionary", &dictionaries_);
  }
  LOG(ERROR) << "Gesture lexicon " << id << " of data type " << static_cast<int>(info.data_type())
             << " (no lexicon type): left out";
  return nullptr;
}

std::unique_ptr<keyboard::decoder::LanguageModelInterface> GestureDecoderManager::MakeLanguageModel(
    const DataInfo& info) {
  const std::string id = ClassNameForLog(info.data_id());
  if (info.data_type() != DataInfo::LANGUAGE_MODEL) {
    LOG(ERROR) << "Gesture language model " << id << " of data type "
               << static_cast<int>(info.data_type()) << " (not LANGUAGE_MODEL): left out";
    return nullptr;
  }
  hmm::RefPtr<hmm::LanguageModelReaderBase> model(data_manager_->GetLanguageModel(info.data_id()));
  hmm::RefPtr<hmm::WordIDTable> table;
  // The table is optional. It is looked up only when the configuration names one, and a failed
  // lookup costs the table but not the model.
  if (info.has_word_id_table_data_id()) {
    table.reset(data_manager_->GetWordIdTable(info.word_id_table_data_id()));
    if (table.object() == nullptr) table.reset();
  }
  if (model.object() == nullptr) {
    LOG(ERROR) << "Gesture language model " << id
               << " is no language model the data manager has: left out";
    return nullptr;
  }
  if (info.has_word_id_table_data_id() && table == nullptr) {
    LOG(ERROR) << "Gesture language model " << id << ": word-id table "
               << ClassNameForLog(info.word_id_table_data_id())
               << " is no table the data manager has; the model is used without it";
  }
  // The lists take copies of the references before the originals are moved into the wrapper; after
  // the move there would be nothing left to add. Adding them only now keeps data of a failed model
  // out of the stale check.
  language_models_.push_back(model);
  if (table != nullptr) word_id_tables_.push_back(table);
  std::unique_ptr<LanguageModelWrapper> wrapper(
      new LanguageModelWrapper(std::move(model), std::move(table)));
  if (info.has_term_expander_config()) {
    std::unique_ptr<TermExpanderInterface> expander = MakeTermExpander(info.term_expander_config());
    // Without an expander the wrapper is still returned, so a missing token dictionary does not
    // cost the language model.
    if (expander != nullptr) wrapper->SetTermExpander(std::move(expander));
  }
  return wrapper;
}

std::unique_ptr<TermExpanderInterface> GestureDecoderManager::MakeTermExpander(
    const proto::Config_TermExpanderConfig& config) {
  hmm::RefPtr<hmm::TokenDictionaryInterface> holder(
      data_manager_->GetTokenDictionary(config.token_dictionary_data_id()));
  // Without its token dictionary the expander could turn no term into a token: none is made.
  if (holder.object() == nullptr) {
    LOG(ERROR) << "Gesture term expander: token dictionary "
               << ClassNameForLog(config.token_dictionary_data_id())
               << " is not one the data manager has: no expander";
    return nullptr;
  }
  // The dictionary joins the same list as the token dictionaries used as lexicons, so CheckData
  // notices when it goes stale. The copy has to be made before the move into the TermExpander
  // below.
  token_dictionaries_.push_back(holder);
  // The setting id comes from the expander's own configuration, while the user id is the one the
  // manager holds at this moment.
  std::unique_ptr<hmm::TokenExpanderManager> expanders(new hmm::TokenExpanderManager(
      data_manager_, setting_manager_, config.setting_id(), user_id_));
  // The data is refreshed before the TermExpander takes the object over.
  expanders->RefreshData();
  return std::unique_ptr<TermExpanderInterface>(
      new TermExpander(std::move(holder), std::move(expanders)));
}

// Returns a new manager that nothing here keeps, so it is the caller's to delete.
GestureDecoderInterface* GestureDecoderFactory::CreateGestureDecoder(const char* setting_id,
                                                                     int setting_id_length,
                                                                     const char* user_id,
                                                                     int user_id_length) const {
  // Same rule as in ResetUserId: null or a length of zero or less becomes an empty string;
  // otherwise exactly `length` bytes are copied, zero bytes included.
  auto bytes = [](const char* data, int length) {
    return data == nullptr || length <= 0 ? std::string() : std::string(data, length);
  };
  return new GestureDecoderManager(data_manager_, setting_manager_,
                                   bytes(setting_id, setting_id_length),
                                   bytes(user_id, user_id_length));
}

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
