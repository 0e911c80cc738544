// KeyGenerator: turns a word that is to be stored in the user dictionary into the scored input
// keys under which it is filed: token sequences a user could type for it.
//
// Type-3 expanders (the character iterator) map a character token of the word to candidate key
// tokens; type-4 expanders (the refinement iterator) map those on to further tokens: the tokens
// the user actually typed, and the variant row of every key. The combination of per-position
// alternatives into keys is CombinationGenerator's.
//
// Token sequences run last typed first: element 0 is the last token in typing order, and
// columns and positions count in that order.
//
// Not synchronised: the expander iterators are stateful and shared by every call.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_KEY_GENERATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_KEY_GENERATOR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class TokenExpanderManager;

class KeyGenerator {
 public:
  // One alternative at one position of a key.
  struct ExpandedValue {
    TokenValue token;
    // Natural-log probability: 0 best, more negative worse.
    float score = 0.0f;
    // True for alternatives from the word's own characters or the user's source tokens, false
    // for the variants added by refinement.
    bool primary = false;
  };

  // One generated key.
  struct ScoredKey {
    // The key in stored order (last typed first).
    std::vector<TokenValue> tokens;
    // The `primary` flag of the alternative chosen at each position.
    std::vector<bool> primary_flags;
    // e raised to the sum of the chosen alternatives' scores (1.0 for a key without expansion).
    float score = 0.0f;
    // Every position is primary.
    bool all_primary = false;
    // 0: the key begins (in typing order) with the source tokens of an exact request, or, for a
    // word without source tokens, every position is primary; 1: it begins with the source tokens
    // and every later position is primary; 2: anything else.
    int32_t match_type = 0;
  };

  // The alternatives of one position.
  typedef std::vector<ExpandedValue> Column;

  // Both pointers are borrowed (either may be null) and must outlive the generator or be
  // replaced by Reset. Bytes of `dropped_characters` are removed from a word before it is split.
  KeyGenerator(const TokenDictionaryInterface* token_dictionary,
               const TokenExpanderManager* expander_manager, const std::string& dropped_characters);
  ~KeyGenerator();
  KeyGenerator(const KeyGenerator&) = delete;
  KeyGenerator& operator=(const KeyGenerator&) = delete;

  // A non-null token dictionary replaces the stored one; a non-null expander manager replaces
  // the stored one and the iterators are made anew from it. Null leaves that part unchanged.
  void Reset(const TokenDictionaryInterface* token_dictionary,
             const TokenExpanderManager* expander_manager);

  // One token per UTF-8 character of `text` (less the dropped characters when `drop`) into
  // out->tokens, last first; false when a character has no token.
  bool LookupKey(const std::string& text, bool drop, ScoredKey* out) const;
  // The source tokens as one key (flags true, score 1.0, match type 0); empty when the language
  // ids are refused or a source has no token.
  std::vector<ScoredKey> LookupKeys(const std::vector<std::string>& source_tokens,
                                    const std::vector<int32_t>& language_ids) const;
  // The most tokens a generated key may have: the combination search's vertex limit. A longer
  // word or source is refused with one ERROR line before any expansion.
  static constexpr size_t kMaxKeyTokens = 0x7fff;

  // Keys for a word given only by its text.
  std::vector<ScoredKey> GenerateKeys(const std::string& value);
  // Keys for a word that the user typed with `source_tokens` (first typed first): with `exact`
  // the whole word was typed, else only its beginning.
  std::vector<ScoredKey> GenerateKeys(const std::vector<std::string>& source_tokens,
                                      const std::vector<int32_t>& language_ids,
                                      const std::string& value, bool exact);
  // False, with an ERROR line, when the counts differ, or when the dictionary serves several
  // languages and a source token's language is unknown.
  bool ValidateLanguageIds(const std::vector<std::string>& source_tokens,
                           const std::vector<int32_t>& language_ids) const;

  // The steps, each usable alone.
  //
  // Appends the expansions of `source` through `iterator` to *out, each scored base + its own
  // score. False when *out (with what it held before) is empty, or, unless `allow_identity`,
  // when it holds only the source itself. Null iterator: false.
  bool ExpandToken(TokenExpanderInterface::Iterator* iterator, const TokenValue& source,
                   float base_score, bool primary, Column* out, bool allow_identity) const;
  // ln(e^a + e^b); the larger when they differ by more than 126 binary orders.
  static float LogAdd(float a, float b);
  // Scores become log-probabilities within the column; alternatives below -2.3 go.
  static void NormalizeExpansions(Column* column);
  // Equal tokens (language, id, flag) merge into one (LogAdd of the scores, the first's text);
  // the column is then ordered by language (signed), id (unsigned), flag clear first.
  static void MergeExpansions(Column* column);
  // One column per token, holding that token alone, score 0, primary.
  static std::vector<Column> ColumnsFromTokens(const std::vector<TokenValue>& tokens);
  // Adds the variant row (refinements of every alternative) and searches the combinations.
  void CombineExpansions(const std::vector<Column>& columns, std::vector<ScoredKey>* keys);
  // The match types of keys generated for `source` (m tokens, last typed first).
  static void SetMatchTypes(const std::vector<TokenValue>& source, bool exact,
                            std::vector<ScoredKey>* keys);

 private:
  bool LookupSourceTokens(const std::vector<std::string>& source_tokens,
                          const std::vector<int32_t>& language_ids,
                          std::vector<TokenValue>* out) const;
  // The columns of a word aligned with what the user typed; false when they cannot be aligned.
  bool AlignColumns(const std::vector<TokenValue>& source, const std::vector<TokenValue>& word,
                    std::vector<Column>* columns);

  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  const TokenExpanderManager* expander_manager_ = nullptr;
  // Over the type-3 expanders.
  TokenExpanderIteratorPtr character_iterator_;
  // Over the type-4 expanders.
  TokenExpanderIteratorPtr refinement_iterator_;
  const std::string dropped_characters_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_KEY_GENERATOR_H_
