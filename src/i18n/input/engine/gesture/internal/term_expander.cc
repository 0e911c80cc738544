/*
 * Looks up alternative spellings by turning a term into a dictionary token, running the token
 * expanders on it and turning their targets back into text. The breadth-first iterator is made
 * once and reused, so each lookup first clears its columns and two lookups on one expander must
 * not overlap.
 */
#include "i18n/input/engine/gesture/internal/term_expander.h"

#include <utility>

#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"

namespace i18n_input {
namespace engine {
namespace gesture {

using hmm::TokenDictionaryInterface;
using hmm::TokenValue;

// A null dictionary, or one that makes no iterator, leaves the iterator null, and Expand then
// returns an empty list.
TermExpander::TermExpander(hmm::RefPtr<TokenDictionaryInterface> token_dictionary,
                           std::unique_ptr<hmm::TokenExpanderManager> token_expander_manager)
    : token_dictionary_(std::move(token_dictionary)),
      token_expander_manager_(std::move(token_expander_manager)) {
  if (token_dictionary_.object() != nullptr) {
    bfs_iterator_.reset(token_dictionary_.object()->CreateBFSIterator());
  }
}

TermExpander::~TermExpander() = default;

std::vector<std::string> TermExpander::Expand(const char* term, int length) {
  std::vector<std::string> result;
  // A non-null iterator also proves that the dictionary object exists, which the dereference below
  // depends on.
  if (bfs_iterator_ == nullptr || token_expander_manager_ == nullptr) return result;
  const TokenDictionaryInterface& dictionary = *token_dictionary_.object();

  // One column holding the whole term, any category and language.
  bfs_iterator_->TruncateColumns(0);
  hmm::BFSColumnInput piece;
  piece.source_column = 0;
  piece.target_column = 1;
  piece.text = term;
  piece.text_length = length;
  piece.unit_count = 1;
  piece.start_from_root = true;
  piece.extend_states = true;
  piece.extendable = true;
  piece.category = hmm::kAnyTokenCategory;
  piece.language = hmm::kUnknownLanguageId;
  bfs_iterator_->AddColumn(piece);
  bfs_iterator_->SelectColumn(1);
  // Goes on without a token: the expanders then see the empty token.
  TokenValue token;
  bfs_iterator_->GetToken(&token);

  hmm::TokenExpanderIteratorPtr iterator(token_expander_manager_->CreateIterator({kExpanderType}));
  std::string text;
  for (iterator->Find(token); !iterator->IsEnd(); iterator->Next()) {
    TokenValue target;
    // A position without a target is skipped; the others keep the iterator's order, and repeated
    // texts are not merged.
    if (!iterator->GetTarget(&target, nullptr)) continue;
    text.clear();
    dictionary.GetTokenString(target, &text);
    result.push_back(text);
  }
  return result;
}

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
