/*
 * Loads a base model and any number of sub-models from the regions of one chunk and answers
 * language model queries by sending them to the model that owns the words. Each sub-model owns a
 * range of word ids and has a placeholder id that stands for its words in the base model.
 * SubModelIndex makes the choice for scoring and next-word lookup: an owned history word hands the
 * whole query to its sub-model, an owned last word is scored by both models, and the rest goes to
 * the base. LoadFromChunk fills the members these queries share, and until it succeeds they give
 * neutral answers.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/composed_ngram_model_reader.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/lm/bigram_model_reader.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// A letter, then letters, digits and underscores: how every model class and alias is named.
bool IsClassName(const std::string& name) {
  // The casts matter: std::isalpha and std::isalnum are undefined for negative values, which bytes
  // from 0x80 on are where char is signed.
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// The model of one region: a typed blob of a registered reader, else a bare bigram model.
std::unique_ptr<LanguageModelReaderBase> LoadRegion(const MemoryChunk& chunk, uint32_t offset,
                                                    uint32_t size, Status* cause) {
  // Added in 64 bits: in 32 bits an offset of 0xFFFFFFF8 and a size of 16 would wrap to 8 and
  // pass.
  if (static_cast<uint64_t>(offset) + size > chunk.size()) {
    LOG_LOAD_ERROR(cause) << "Composed model region at " << offset << " of " << size
                          << " bytes passes the chunk.";
    return nullptr;
  }
  const MemoryChunk region = chunk.SubChunk(offset, size);
  uint32_t at = 0;
  // Kept apart from `cause`, since a failed typed read is not yet a failed region: the bare bigram
  // reader may still accept it.
  Status typed_cause;
  std::unique_ptr<LanguageModelReaderBase> model(
      ReadLanguageModelFromChunk(region, 8, &at, &typed_cause));
  if (model != nullptr) return model;
  // A region that names a class no registration knows holds no model: a bare bigram model
  // begins with its word count, never with a class name.
  std::string name;
  at = 0;
  const bool named =
      ReadAlignedTypeName(region.data(), region.size(), 8, &at, &name) && IsClassName(name);
  if (named && !Registerer<LanguageModelReaderBase>::HasAlias(name)) {
    LOG_LOAD_ERROR(cause) << "Unknown language model class in composed model region: "
                          << ClassNameForLog(name);
    return nullptr;
  }
  model.reset(new BigramModelReader());
  // For a region that names a registered reader, that reader's refusal is the cause.
  if (model->LoadFromChunk(region, named ? nullptr : cause) == 0) {
    if (named) SetCause(cause, typed_cause);
    return nullptr;
  }
  return model;
}

constexpr char kLoadFromFile[] = "[ComposedNGramModelReader::LoadModelFromFile] ";

}  // namespace

ComposedNGramModelReader::ComposedNGramModelReader() {}
ComposedNGramModelReader::~ComposedNGramModelReader() {}

int ComposedNGramModelReader::LoadFromChunk(const MemoryChunk& chunk, Status* cause) {
  const uint64_t size = chunk.size();
  if (size == 0 || size % 8 != 0 || size < 16) {
    SetCause(cause, Status(Status::kInvalidData, "composed model of " + std::to_string(size) +
                                                     " bytes, not a multiple of 8 from 16 on"));
    return 0;
  }
  const char* data = chunk.data();
  const uint32_t count = DecodeFixed32(data);
  // In 64 bits, as a count of 0x10000000 times 16 would wrap to 0 in 32. The check must come
  // before the loops below, which read the table by this count.
  if (16 + 16 * static_cast<uint64_t>(count) > size) {
    LOG_LOAD_ERROR(cause) << "Composed model table of " << count << " sub-models passes the chunk.";
    return 0;
  }
  // Regions that overlap would have the same bytes parsed again for every sub-model naming
  // them: their sizes must add up to no more than the chunk, which keeps the load linear.
  uint64_t region_bytes = DecodeFixed32(data + 8);
  // Two sub-models that both name the same 600 bytes of a chunk of 1000 add up to 1200 and are
  // refused.
  for (uint32_t i = 0; i < count; ++i) region_bytes += DecodeFixed32(data + 16 + 16 * size_t{i});
  if (region_bytes > size) {
    LOG_LOAD_ERROR(cause) << "Composed model regions of " << region_bytes
                          << " bytes pass the chunk of " << size << ".";
    return 0;
  }
  std::unique_ptr<LanguageModelReaderBase> base =
      LoadRegion(chunk, DecodeFixed32(data + 4), DecodeFixed32(data + 8), cause);
  if (base == nullptr) return 0;
  // Built in locals and moved to the members only when every region has loaded, so a refused chunk
  // leaves the reader as it was.
  std::vector<std::unique_ptr<LanguageModelReaderBase>> sub_models;
  std::vector<Range> ranges;
  std::set<uint32_t> placeholders;
  for (uint32_t i = 0; i < count; ++i) {
    const char* entry = data + 12 + 16 * static_cast<size_t>(i);
    const Range range = {DecodeFixed32(entry + 8), DecodeFixed32(entry + 12),
                         DecodeFixed32(entry + 16)};
    ranges.push_back(range);
    placeholders.insert(range.placeholder);
    std::unique_ptr<LanguageModelReaderBase> model =
        LoadRegion(chunk, DecodeFixed32(entry), DecodeFixed32(entry + 4), cause);
    if (model == nullptr) return 0;
    sub_models.push_back(std::move(model));
  }
  base_ = std::move(base);
  sub_models_ = std::move(sub_models);
  ranges_ = std::move(ranges);
  placeholders_ = std::move(placeholders);
  // With no ranges, the span is the one id UINT32_MAX, which SubModelIndex then refuses.
  lowest_owned_ = highest_owned_ = UINT32_MAX;
  bool any = false;
  for (const Range& range : ranges_) {
    if (range.first > range.last) continue;  // owns nothing
    // The span covers all ranges and the gaps between them: 100 .. 199 and 300 .. 399 give 100 ..
    // 399. It only rules ids out quickly; 250 passes it, and SubModelIndex still finds no owner.
    lowest_owned_ = any ? std::min(lowest_owned_, range.first) : range.first;
    highest_owned_ = any ? std::max(highest_owned_, range.last) : range.last;
    any = true;
  }
  return static_cast<int>(size);
}

bool ComposedNGramModelReader::LoadModelFromFile(const std::string&) {
  LOG(INFO) << kLoadFromFile << "Starting loading composed ngram model.";
  LOG(ERROR) << kLoadFromFile << "Failed to load composed ngram model.";
  return false;
}

int ComposedNGramModelReader::SubModelIndex(int word) const {
  const uint32_t w = static_cast<uint32_t>(word);
  if (w < lowest_owned_ || w > highest_owned_) return -1;
  for (size_t i = 0; i < ranges_.size(); ++i) {
    // Where ranges overlap, the first in table order owns the word.
    if (ranges_[i].first <= w && w <= ranges_[i].last) return static_cast<int>(i);
  }
  return -1;
}

std::string ComposedNGramModelReader::GetWord(int id) const {
  if (base_ == nullptr) return "";
  std::string word = base_->GetWord(id);
  for (size_t i = 0; word.empty() && i < sub_models_.size(); ++i)
    word = sub_models_[i]->GetWord(id);
  return word;
}

int ComposedNGramModelReader::GetWordIdFromChars(const char* chars, int length) const {
  if (base_ == nullptr) return -1;
  const int id = base_->GetWordIdFromChars(chars, length);
  // Only the base's unknown id leads on to the sub-models. They are taken to use the same id for
  // unknown words: one that answers with it is passed over, and the first other answer wins.
  if (id != GetUnknownWordId()) return id;
  for (const auto& model : sub_models_) {
    const int sub_id = model->GetWordIdFromChars(chars, length);
    if (sub_id != id) return sub_id;
  }
  return id;
}

float ComposedNGramModelReader::NGramCost(const int* words, int nwords, uint64_t* new_history,
                                          int* nwords_found) const {
  if (nwords <= 0 || base_ == nullptr) return 0.0f;
  // The first owned history word decides, even if later words belong to other sub-models, and its
  // model gets the sequence unchanged. The last word is left out here because it is the one being
  // scored.
  for (int i = 0; i + 1 < nwords; ++i) {
    const int owner = SubModelIndex(words[i]);
    if (owner >= 0) return sub_models_[owner]->NGramCost(words, nwords, new_history, nwords_found);
  }
  const int owner = SubModelIndex(words[nwords - 1]);
  if (owner < 0) return base_->NGramCost(words, nwords, new_history, nwords_found);
  return PlaceholderCost(owner, words, nwords, new_history, nwords_found);
}

float ComposedNGramModelReader::PlaceholderCost(int owner, const int* words, int nwords,
                                                uint64_t* new_history, int* nwords_found) const {
  // The base model scores the placeholder in the word's place.
  constexpr int kStackWords = 16;
  int stack_words[kStackWords];
  std::vector<int> heap_words;
  int* copy = stack_words;
  if (nwords > kStackWords) {
    heap_words.resize(nwords);
    copy = heap_words.data();
  }
  std::copy(words, words + nwords, copy);
  // With placeholder 9 for the range 100 .. 199, the words {4, 120} cost the base's {4, 9} plus
  // the sub-model's {4, 120}. The copy keeps the caller's words intact for the second call, and up
  // to 16 words need no allocation.
  copy[nwords - 1] = static_cast<int>(ranges_[owner].placeholder);
  const float base = base_->NGramCost(copy, nwords, new_history, nwords_found);
  return base + sub_models_[owner]->NGramCost(words, nwords, new_history, nwords_found);
}

bool ComposedNGramModelReader::HasPackedHistory() const {
  if (!params_.common_params().has_word_id_bits()) return false;
  const int64_t bits = params_.common_params().word_id_bits();
  // A history holds order - 1 words and must fit 64 bits. Order 1 passes with any width and order
  // 2 with 64 bits, which is why HistoryWordCost guards its shifts: shifting a 64-bit value by 64
  // or more is undefined.
  return bits >= 1 && bits * (GetOrder() - 1) <= 64;
}

float ComposedNGramModelReader::HistoryWordCost(const uint64_t* old_history, int word,
                                                uint64_t* new_history, int*) const {
  if (!HasPackedHistory()) return LMBase::HistoryWordCost(old_history, word, new_history, nullptr);
  const int bits = params_.common_params().word_id_bits();
  const uint64_t mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  // At most 64 / bits words fit a history; one more for the word.
  int words[65];
  int count = 0;
  // Each word is stored as its id + 1, so 0 marks the end even after word 0; the newest word is in
  // the low bits. With 8 bits, 1030 = (4 << 8) | 6 unpacks to 5, then 3, and the reversal restores
  // {3, 5}.
  for (uint64_t value = *old_history; value != 0 && count < 64;
       value = bits >= 64 ? 0 : value >> bits) {
    words[count++] = static_cast<int>((value & mask) - 1);
  }
  std::reverse(words, words + count);
  words[count++] = word;
  const float score = NGramCost(words, count, nullptr, nullptr);
  // Only what the next call can use is packed again: at order 3, {3, 5} followed by 7 keeps {5,
  // 7}, stored as (6 << 8) | 8 = 1544.
  const int keep = std::min(count, GetOrder() - 1);
  uint64_t history = 0;
  for (int i = count - keep; i < count; ++i) {
    const uint64_t bound = mask;  // (1 << bits) - 1
    // The id + 1 must fit the field or it would spill into the neighbouring word: with 8 bits 254
    // is the largest id, and 255 ends the process.
    if (static_cast<uint64_t>(static_cast<uint32_t>(words[i])) >= bound) {
      LOG(FATAL) << "Check failed: words[i] < (1ULL << word_id_bits) - 1 "
                 << "Word ID is not less than " << bound;
    }
    history = (bits >= 64 ? 0 : history << bits) | (static_cast<uint32_t>(words[i]) + 1);
  }
  if (new_history != nullptr) *new_history = history;
  return score;
}

void ComposedNGramModelReader::LookupNGramNextWordsContinuedBackoff(
    const int* words, int nwords, int max_results, int* nresults, std::vector<int>* next_words,
    std::vector<float>* costs, std::vector<int>* orders) const {
  if (nresults != nullptr) *nresults = 0;
  if (nwords < 1 || base_ == nullptr) return;
  // Only the last order - 1 words matter: at order 3, five words give c = 2 and a history that
  // starts at words + 3.
  const int c = std::max(0, std::min(nwords, GetOrder() - 1));
  const int* history = words + nwords - c;
  for (int i = 0; i < c; ++i) {
    const int owner = SubModelIndex(history[i]);
    if (owner < 0) continue;
    const LanguageModelReaderBase& model = *sub_models_[owner];
    if (model.SupportsNextWordsLookup()) {
      model.LookupNGramNextWordsContinuedBackoff(history, c, max_results, nresults, next_words,
                                                 costs, orders);
    }
    // An owned history word ends the search for a model: if its sub-model has no lookup, the
    // result stays empty and the base is not asked.
    return;
  }
  if (!base_->SupportsNextWordsLookup()) return;
  int found = 0;
  base_->LookupNGramNextWordsContinuedBackoff(history, c, max_results, &found, next_words, costs,
                                              orders);
  // Placeholders stand for sub-models and are no words to offer. The vectors are compacted in
  // step, so that each cost and order stays with its word: with placeholder 12, {7, 12, 9} becomes
  // {7, 9}. The count is therefore taken from `kept`, not `found`.
  size_t kept = 0;
  for (size_t i = 0; i < next_words->size(); ++i) {
    if (placeholders_.count(static_cast<uint32_t>((*next_words)[i])) != 0) continue;
    (*next_words)[kept] = (*next_words)[i];
    if (i < costs->size()) (*costs)[kept] = (*costs)[i];
    if (orders != nullptr && i < orders->size()) (*orders)[kept] = (*orders)[i];
    ++kept;
  }
  next_words->resize(kept);
  if (costs->size() > kept) costs->resize(kept);
  if (orders != nullptr && orders->size() > kept) orders->resize(kept);
  if (nresults != nullptr) *nresults = static_cast<int>(kept);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
