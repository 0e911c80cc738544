/*
 * Runs one gesture sub-decoder: a touch trace goes through a decoder and session, made on demand,
 * to raw results, which are then cut into term tokens under the configured limits. Decode stores
 * the raw results in raw_results_ and GetFilteredResults reads that same list later, so it can
 * answer without a new trace. A layout that is taken drops the session, and a new lexicon or model
 * drops the decoder as well; the raw results go in both cases. The next decode makes again
 * whatever is missing.
 */
#include "i18n/input/engine/gesture/internal/gesture_decoder_impl.h"

#include <cstdint>
#include <set>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "inputmethod/keyboard/decoder/internal/decoder.h"

namespace i18n_input {
namespace engine {
namespace gesture {

namespace {

// The non-empty pieces of `text` between spaces, from `begin` on.
void SplitTerms(const std::string& text, size_t begin, std::vector<std::string>* terms) {
  terms->clear();
  // On "a  b " the first space ends "a", the second is found with end equal to begin and adds
  // nothing, and after "b" begin is 5, the size of the text, so the loop stops.
  while (begin < text.size()) {
    size_t end = text.find(' ', begin);
    if (end == std::string::npos) end = text.size();
    if (end > begin) terms->emplace_back(text, begin, end - begin);
    begin = end + 1;
  }
}

}  // namespace

GestureDecoderImpl::GestureDecoderImpl(const SubDecoderConfig& config) : config_(config) {}

GestureDecoderImpl::~GestureDecoderImpl() = default;

void GestureDecoderImpl::ReloadOnDataOrSettingChanged() {
  LOG(ERROR) << "ReloadOnDataOrSettingChanged is not implemented.";
}

void GestureDecoderImpl::ResetUserId(const char* /*user_id*/, int /*length*/) {
  LOG(ERROR) << "ResetUserId is not implemented.";
}

void GestureDecoderImpl::SetKeyboardLayout(int language_id,
                                           const keyboard::decoder::KeyboardLayout& layout) {
  const int own = config_.language_id();
  const int any = hmm::kUnknownLanguageId;
  // A refused layout returns before anything is touched: with own language 3 and a layout for 7,
  // the old layout, the session and the raw results all stay.
  if (own != any && language_id != own && language_id != any) return;
  keyboard_layout_ = layout;
  Reset();
  // The layout is passed to CreateSession and not to CreateDecoder, so the session has to be made
  // again but the decoder can stay.
  session_.reset();
}

int GestureDecoderImpl::Decode(const keyboard::decoder::TouchData& touch_data,
                               std::vector<SourceTokenSequence>* results) {
  return Decode(touch_data, results, std::string(), std::string());
}

int GestureDecoderImpl::Decode(const keyboard::decoder::TouchData& touch_data,
                               std::vector<SourceTokenSequence>* results,
                               const std::string& context, const std::string& second_context) {
  // DecodeTerms adds to the list it is given, so the results of the last decode have to go first
  // or they would mix with the new ones.
  raw_results_.clear();
  DecodeTerms(touch_data, &raw_results_, context, second_context);
  return BuildResults(std::string(), results);
}

int GestureDecoderImpl::DecodeTerms(const keyboard::decoder::TouchData& touch_data,
                                    std::vector<keyboard::decoder::DecoderResult>* raw_results) {
  return DecodeTerms(touch_data, raw_results, std::string(), std::string());
}

// The count returned is the size of the whole list, entries the caller already had included.
// raw_results_ changes only when it is the list passed in, as Decode does, so a direct call leaves
// GetFilteredResults answering from the last Decode.
int GestureDecoderImpl::DecodeTerms(const keyboard::decoder::TouchData& touch_data,
                                    std::vector<keyboard::decoder::DecoderResult>* raw_results,
                                    const std::string& context, const std::string& second_context) {
  if (session_ == nullptr) {
    if (decoder_ == nullptr) {
      // The decoder borrows the objects; this sub-decoder keeps them.
      std::vector<keyboard::decoder::LexiconInterface*> lexicons;
      for (const auto& lexicon : lexicons_) lexicons.push_back(lexicon.get());
      std::vector<keyboard::decoder::LanguageModelInterface*> models;
      for (const auto& model : language_models_) models.push_back(model.get());
      decoder_.reset(keyboard::decoder::DecoderFactory().CreateDecoder(config_.decoder_params(),
                                                                       lexicons, models));
    }
    session_.reset(decoder_->CreateSession(keyboard_layout_));
    // A missing session is not remembered as a failure: the next call asks the kept decoder again,
    // with the layout set by then.
    if (session_ == nullptr) {
      raw_results->clear();
      return 0;
    }
  }
  session_->SetInput(touch_data, context, second_context);
  session_->Decode(raw_results, nullptr);
  return static_cast<int>(raw_results->size());
}

void GestureDecoderImpl::Reset() { raw_results_.clear(); }

int GestureDecoderImpl::GetFilteredResults(const std::vector<std::string>& words,
                                           std::vector<SourceTokenSequence>* results) {
  std::string prefix;
  // {"new", "york"} becomes "new york", the single-spaced form that BuildResults compares with the
  // raw text. An empty list gives an empty prefix, which keeps every result that has a term.
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) prefix.push_back(' ');
    prefix += words[i];
  }
  return BuildResults(prefix, results);
}

void GestureDecoderImpl::AddLanguageModel(
    std::unique_ptr<keyboard::decoder::LanguageModelInterface> model) {
  // Growing the list moves the unique_ptrs and not the objects they own, so the pointers borrowed
  // by a live decoder still hold until DropDecoder runs.
  language_models_.push_back(std::move(model));
  DropDecoder();
}

void GestureDecoderImpl::AddLexicon(std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon) {
  lexicons_.push_back(std::move(lexicon));
  DropDecoder();
}

void GestureDecoderImpl::DropDecoder() {
  Reset();
  session_.reset();
  decoder_.reset();
}

int GestureDecoderImpl::BuildResults(const std::string& prefix,
                                     std::vector<SourceTokenSequence>* results) const {
  results->clear();
  // Both counts are unsigned: a negative one takes everything.
  const uint32_t num_top = static_cast<uint32_t>(config_.num_top_results());
  const uint32_t num_distinct = static_cast<uint32_t>(config_.num_distinct_first_terms());
  const int32_t language = config_.language_id();
  std::set<std::string> seen_first_terms;
  std::vector<std::string> terms;
  for (const keyboard::decoder::DecoderResult& raw : raw_results_) {
    const std::string& text = raw.word;
    size_t begin = 0;
    if (!prefix.empty()) {
      if (text.compare(0, prefix.size(), prefix) != 0) continue;
      // The prefix has to end at a word border: "new york" takes "new york city", but neither "new
      // yorker" nor a bare "new york", which has nothing after it.
      if (text.size() <= prefix.size() || text[prefix.size()] != ' ') continue;
      begin = prefix.size() + 1;
    }
    SplitTerms(text, begin, &terms);
    // Nothing left after the prefix: no first term to judge it by.
    if (terms.empty()) continue;
    // Below num_top every result goes in. From there on only a result with an unseen first term
    // does, until num_distinct first terms are seen, those of the top results counted. With limits
    // 1 and 5, "x", "y 1", "y 2", "z" give "x", "y 1" and "z"; with 18 and 0 the loop ends after
    // 18 results.
    if (results->size() >= num_top) {
      if (seen_first_terms.size() >= num_distinct) break;
      if (seen_first_terms.count(terms[0]) != 0) continue;
    }
    results->emplace_back();
    SourceTokenSequence& record = results->back();
    record.tokens.reserve(terms.size());
    for (std::string& term : terms) record.tokens.emplace_back(std::move(term), language);
    record.spatial_score = raw.spatial_score;
    record.total_score = raw.spatial_score + raw.language_score;
    // terms[0] was moved into the record above, so the first term has to be read back from there.
    seen_first_terms.insert(record.tokens[0].first);
  }
  return static_cast<int>(results->size());
}

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
