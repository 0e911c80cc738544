/*
 * Turns a word, and optionally the tokens typed for it, into scored keys. Text is first looked up
 * as dictionary tokens, each token is then expanded into a column of alternatives, a second row of
 * variants is derived from those columns, and CombinationGenerator picks combinations from both.
 * When source tokens are given, the word is aligned with them first, and each key is graded
 * afterwards by how it matches them. The two iterators made in Reset are shared by these steps, so
 * one expansion has to finish before the same iterator is used again. Refused or failed lookups
 * give an empty result.
 */
#include "i18n/input/engine/hmm/internal/storage/data/key_generator.h"

#include <algorithm>
#include <tuple>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/data/combination_generator.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_expander_manager.h"
#include "i18n/input/engine/hmm/internal/storage/lm/log_add.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "strings/util.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// Expander types of the two iterators.
constexpr int32_t kCharacterExpanderType = 3;
constexpr int32_t kRefinementExpanderType = 4;
// Alternatives this far below the best of their column are dropped (after normalisation).
constexpr float kMinNormalizedScore = -2.3f;
// The search's limits on mixed rows: how many leading positions may come from the other row.
constexpr int32_t kVariantPrefixLimit = 2;
constexpr int32_t kPrimaryPrefixLimit = 1;

// False, with one ERROR line, for more than kMaxKeyTokens tokens (or characters).
bool KeyLengthAllowed(size_t tokens, const char* what) {
  if (tokens <= KeyGenerator::kMaxKeyTokens) return true;
  LOG(ERROR) << "Key generation refused: " << what << " of " << tokens << " tokens, more than "
             << KeyGenerator::kMaxKeyTokens;
  return false;
}

}  // namespace

KeyGenerator::KeyGenerator(const TokenDictionaryInterface* token_dictionary,
                           const TokenExpanderManager* expander_manager,
                           const std::string& dropped_characters)
    : dropped_characters_(dropped_characters) {
  // Reset skips null arguments, so a generator built with nulls keeps the null member defaults.
  // Lookups and expansions then return false until a later Reset supplies the missing part.
  Reset(token_dictionary, expander_manager);
}

KeyGenerator::~KeyGenerator() = default;

void KeyGenerator::Reset(const TokenDictionaryInterface* token_dictionary,
                         const TokenExpanderManager* expander_manager) {
  if (token_dictionary != nullptr) token_dictionary_ = token_dictionary;
  if (expander_manager != nullptr) {
    expander_manager_ = expander_manager;
    // Iterators are rebuilt only along with a new manager. Replacing just the dictionary keeps the
    // current ones.
    character_iterator_.reset(expander_manager_->CreateIterator({kCharacterExpanderType}));
    refinement_iterator_.reset(expander_manager_->CreateIterator({kRefinementExpanderType}));
  }
}

bool KeyGenerator::LookupKey(const std::string& text, bool drop, ScoredKey* out) const {
  if (token_dictionary_ == nullptr || out == nullptr) return false;
  std::string copy = text;
  // Characters are removed from a copy, so the caller's text stays as it was. Only out->tokens is
  // handed to the lookup; the score, flags and match type are left for the caller.
  if (drop) RemoveCharsInPlace(&copy, dropped_characters_);
  return LookupScoredKeyTokens(*token_dictionary_, copy, &out->tokens);
}

bool KeyGenerator::ValidateLanguageIds(const std::vector<std::string>& source_tokens,
                                       const std::vector<int32_t>& language_ids) const {
  if (language_ids.size() != source_tokens.size()) {
    LOG(ERROR) << "The size of language_ids and source tokens are not equal.("
               << language_ids.size() << " vs " << source_tokens.size() << ")";
    return false;
  }
  // Without a dictionary this test is skipped and validation can still succeed, so
  // LookupSourceTokens makes its own null check before it dereferences the pointer.
  if (token_dictionary_ != nullptr && token_dictionary_->GetLanguageId() == kUnknownLanguageId &&
      std::find(language_ids.begin(), language_ids.end(), kUnknownLanguageId) !=
          language_ids.end()) {
    LOG(ERROR) << "Token dictionary manager contains multi dictionaries "
               << "but the source token language id is: UNKNOWN_LANGUAGE.";
    return false;
  }
  return true;
}

bool KeyGenerator::LookupSourceTokens(const std::vector<std::string>& source_tokens,
                                      const std::vector<int32_t>& language_ids,
                                      std::vector<TokenValue>* out) const {
  if (!ValidateLanguageIds(source_tokens, language_ids) || token_dictionary_ == nullptr) {
    return false;
  }
  const std::vector<int> languages(language_ids.begin(), language_ids.end());
  return LookupTokens(*token_dictionary_, token_dictionary_->IsUsingReversedToken(), source_tokens,
                      languages, out);
}

std::vector<KeyGenerator::ScoredKey> KeyGenerator::LookupKeys(
    const std::vector<std::string>& source_tokens, const std::vector<int32_t>& language_ids) const {
  std::vector<ScoredKey> keys;
  ScoredKey key;
  if (!LookupSourceTokens(source_tokens, language_ids, &key.tokens)) return keys;
  key.primary_flags.assign(key.tokens.size(), true);
  // With no expansion the log scores would sum to 0, and e^0 is 1.
  key.score = 1.0f;
  key.all_primary = true;
  key.match_type = 0;
  keys.push_back(std::move(key));
  return keys;
}

bool KeyGenerator::ExpandToken(TokenExpanderInterface::Iterator* iterator, const TokenValue& source,
                               float base_score, bool primary, Column* out,
                               bool allow_identity) const {
  if (iterator == nullptr) return false;
  // Find positions the shared iterator anew, so nothing from an earlier source carries over. The
  // loop then runs it to its end before returning, which lets callers reuse it for the next token.
  iterator->Find(source);
  for (; !iterator->IsEnd(); iterator->Next()) {
    ExpandedValue value;
    float score = 0.0f;
    if (iterator->GetTarget(&value.token, &score)) {
      if (token_dictionary_ != nullptr) token_dictionary_->FillTokenText(&value.token);
      // Log scores add where probabilities multiply: a base of -0.5 and an expansion of -0.2 give
      // -0.7.
      value.score = base_score + score;
      value.primary = primary;
      out->push_back(std::move(value));
    }
  }
  if (out->empty()) return false;
  // A lone result equal to the source means nothing was really expanded. Two results pass even if
  // one of them is the source.
  if (!allow_identity && out->size() == 1 && (*out)[0].token == source) return false;
  return true;
}

// The qualification is needed: inside the class the plain name finds this member, which would call
// itself without end.
float KeyGenerator::LogAdd(float a, float b) { return hmm::LogAdd(a, b); }

void KeyGenerator::NormalizeExpansions(Column* column) {
  if (column->empty()) return;
  // The sum starts from the first score because a probability of zero has no finite logarithm to
  // start from.
  float total = (*column)[0].score;
  for (size_t i = 1; i < column->size(); ++i) total = LogAdd(total, (*column)[i].score);
  Column kept;
  kept.reserve(column->size());
  for (ExpandedValue& value : *column) {
    value.score -= total;
    // The limit applies to the share of the column's total, and e^-2.3 is about 0.1, so
    // alternatives under roughly a tenth go. Two equal scores become -0.69 each and both stay.
    if (!(value.score < kMinNormalizedScore)) kept.push_back(std::move(value));
  }
  column->swap(kept);
}

// Sorting brings equal tokens together, so comparing with the last merged entry is enough to find
// duplicates. Two equal tokens scored -1 merge into one of about -0.31. The merged entry keeps the
// first one's primary flag.
void KeyGenerator::MergeExpansions(Column* column) {
  auto key = [](const ExpandedValue& value) {
    return std::make_tuple(value.token.language, value.token.id, value.token.flag);
  };
  // Stable, so that the first of equal tokens stays first and keeps its text.
  std::stable_sort(
      column->begin(), column->end(),
      [&key](const ExpandedValue& a, const ExpandedValue& b) { return key(a) < key(b); });
  Column merged;
  merged.reserve(column->size());
  for (ExpandedValue& value : *column) {
    if (!merged.empty() && merged.back().token == value.token) {
      merged.back().score = LogAdd(merged.back().score, value.score);
    } else {
      merged.push_back(std::move(value));
    }
  }
  column->swap(merged);
}

std::vector<KeyGenerator::Column> KeyGenerator::ColumnsFromTokens(
    const std::vector<TokenValue>& tokens) {
  std::vector<Column> columns(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    ExpandedValue value;
    value.token = tokens[i];
    value.score = 0.0f;
    value.primary = true;
    columns[i].push_back(std::move(value));
  }
  return columns;
}

void KeyGenerator::CombineExpansions(const std::vector<Column>& columns,
                                     std::vector<ScoredKey>* keys) {
  std::vector<Column> variants(columns.size());
  bool complete = true;
  for (size_t i = 0; i < columns.size() && complete; ++i) {
    for (const ExpandedValue& value : columns[i]) {
      // Refinements of all alternatives at a position gather in one column, each starting from the
      // score of the alternative it came from. Identity is allowed, so a token that refines only
      // to itself still supplies a variant.
      if (!ExpandToken(refinement_iterator_.get(), value.token, value.score, false, &variants[i],
                       true)) {
        complete = false;
        break;
      }
    }
    MergeExpansions(&variants[i]);
  }
  // The variant row is used whole or not at all: a failure at one position discards the variants
  // already built for the others.
  if (!complete) variants.clear();
  CombinationGenerator generator(columns, variants, kVariantPrefixLimit, kPrimaryPrefixLimit);
  generator.Generate(keys);
}

// Tokens are stored last typed first, so the beginning of the typing is at the end of both
// sequences and they are compared from there. For a source stored as [b, a] and a key [c, b, a], a
// meets a, b meets b, and c is a later position.
void KeyGenerator::SetMatchTypes(const std::vector<TokenValue>& source, bool exact,
                                 std::vector<ScoredKey>* keys) {
  const size_t m = source.size();
  for (ScoredKey& key : *keys) {
    const size_t n = key.tokens.size();
    // A key shorter than the source cannot begin with it.
    bool matches = n >= m;
    for (size_t j = 1; matches && j <= m; ++j) matches = source[m - j] == key.tokens[n - j];
    if (!matches) {
      key.match_type = 2;
      continue;
    }
    if (exact) {
      key.match_type = 0;
      continue;
    }
    // An empty source matches every key trivially, so it is graded 2 here rather than 1.
    key.match_type = m == 0 ? 2 : 1;
    // Indexes 0 to n - m - 1 are the positions typed after the source. One variant among them
    // lowers the grade to 2; a position without a recorded flag does not.
    for (size_t i = 0; i + m < n; ++i) {
      if (i < key.primary_flags.size() && !key.primary_flags[i]) key.match_type = 2;
    }
  }
}

std::vector<KeyGenerator::ScoredKey> KeyGenerator::GenerateKeys(const std::string& value) {
  std::vector<ScoredKey> keys;
  ScoredKey word;
  // A character is at most 4 bytes: a longer value is refused before it is looked up.
  if (!KeyLengthAllowed(value.size() / 4, "a word")) return keys;
  // Size divided by 4 is only a lower bound on the characters, so the real token count is checked
  // again. For example, 100000 one-byte characters count as 25000 in the first check but may give
  // 100000 tokens.
  if (!LookupKey(value, true, &word) || !KeyLengthAllowed(word.tokens.size(), "a word")) {
    return keys;
  }
  std::vector<Column> columns(word.tokens.size());
  for (size_t i = 0; i < word.tokens.size(); ++i) {
    // One character without a real expansion ends the whole word with no keys, since every
    // position needs a column.
    if (!ExpandToken(character_iterator_.get(), word.tokens[i], 0.0f, true, &columns[i], false)) {
      return keys;
    }
  }
  CombineExpansions(columns, &keys);
  // There is no source to compare with here, so the grade rests on the primary flags alone.
  for (ScoredKey& key : keys) key.match_type = key.all_primary ? 0 : 2;
  return keys;
}

// Needs m <= k, because k - j and k - m are unsigned and would wrap around; GenerateKeys ensures
// it before calling. On false, the columns may be partly filled and are not to be used.
bool KeyGenerator::AlignColumns(const std::vector<TokenValue>& source,
                                const std::vector<TokenValue>& word, std::vector<Column>* columns) {
  const size_t m = source.size();
  const size_t k = word.size();
  columns->assign(k, Column());
  // The j-th typed source token against the word's j-th character.
  for (size_t j = 1; j <= m; ++j) {
    const TokenValue& typed = source[m - j];
    Column expansions;
    if (!ExpandToken(character_iterator_.get(), word[k - j], 0.0f, true, &expansions, false)) {
      return false;
    }
    Column& column = (*columns)[k - j];
    bool direct = false;
    Column recorded;
    for (const ExpandedValue& expansion : expansions) {
      // A typed token found among the character's own expansions settles the position: it becomes
      // the sole alternative with score 0, and anything recorded before it is ignored.
      if (expansion.token == typed) {
        direct = true;
        break;
      }
      // The expansions that refine into the typed token stand for it, with their own scores.
      Column refined;
      // The refined column is new for each expansion, so a failure concerns that expansion alone
      // and the search goes on with the next.
      if (!ExpandToken(refinement_iterator_.get(), expansion.token, expansion.score, false,
                       &refined, true)) {
        continue;
      }
      for (const ExpandedValue& refinement : refined) {
        if (refinement.token == typed) recorded.push_back(expansion);
      }
    }
    if (direct) {
      ExpandedValue value;
      value.token = typed;
      value.score = 0.0f;
      value.primary = true;
      column.assign(1, value);
      continue;
    }
    if (recorded.empty()) return false;
    // The recorded alternatives are a subset, so their scores are rescaled to sum to one among
    // themselves: -1 and -2 become about -0.31 and -1.31.
    NormalizeExpansions(&recorded);
    column.swap(recorded);
  }
  // The characters typed after the aligned ones take their own expansions.
  for (size_t i = k - m; i-- > 0;) {
    if (!ExpandToken(character_iterator_.get(), word[i], 0.0f, true, &(*columns)[i], false)) {
      return false;
    }
  }
  return true;
}

std::vector<KeyGenerator::ScoredKey> KeyGenerator::GenerateKeys(
    const std::vector<std::string>& source_tokens, const std::vector<int32_t>& language_ids,
    const std::string& value, bool exact) {
  std::vector<ScoredKey> keys;
  std::vector<TokenValue> source;
  if (!KeyLengthAllowed(source_tokens.size(), "a source") ||
      !KeyLengthAllowed(value.size() / 4, "a word") ||
      !LookupSourceTokens(source_tokens, language_ids, &source)) {
    return keys;
  }
  ScoredKey word;
  const bool found = LookupKey(value, true, &word);
  if (found && !KeyLengthAllowed(word.tokens.size(), "a word")) return keys;
  const size_t m = source.size();
  const size_t k = word.tokens.size();
  bool aligned = false;
  // An exact request needs one character per typed token. With 2 source tokens and a 3-character
  // word, alignment is skipped and the source tokens themselves form the key columns.
  if (found && !(exact && k != m)) {
    // A beginning cannot be longer than its word, so this gives no keys. It also protects the
    // unsigned subtractions in AlignColumns.
    if (!exact && k < m) return keys;
    std::vector<Column> columns;
    aligned = AlignColumns(source, word.tokens, &columns);
    if (aligned) {
      CombineExpansions(columns, &keys);
    } else if (!exact) {
      return keys;
    }
  }
  // Reached when the word has no tokens in the dictionary, or when an exact request could not be
  // aligned. A prefix request whose word was found but not aligned has already returned empty.
  if (!aligned) CombineExpansions(ColumnsFromTokens(source), &keys);
  // Grading comes last because it compares finished keys, including those with variants, against
  // the source.
  SetMatchTypes(source, exact, &keys);
  return keys;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
