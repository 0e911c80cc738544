// Term expanders: alternative spellings of a gesture term, from the input engine's token
// expanders.

#ifndef I18N_INPUT_ENGINE_GESTURE_INTERNAL_TERM_EXPANDER_H_
#define I18N_INPUT_ENGINE_GESTURE_INTERNAL_TERM_EXPANDER_H_

#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_expander_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace gesture {

class TermExpanderInterface {
 public:
  virtual ~TermExpanderInterface() {}
  // The texts the term (UTF-8 bytes) expands to, in the expanders' order; empty for none.
  virtual std::vector<std::string> Expand(const char* term, int length) = 0;
};

// Turns the whole term into one token of a token dictionary and returns the texts of the targets
// of the type-2 token expanders that the manager groups.
class TermExpander : public TermExpanderInterface {
 public:
  static constexpr int32_t kExpanderType = 2;

  // Keeps `token_dictionary` (may be null) and the manager.
  TermExpander(hmm::RefPtr<hmm::TokenDictionaryInterface> token_dictionary,
               std::unique_ptr<hmm::TokenExpanderManager> token_expander_manager);
  ~TermExpander() override;
  TermExpander(const TermExpander&) = delete;
  TermExpander& operator=(const TermExpander&) = delete;

  // Nothing when the token dictionary has no breadth-first iterator.
  std::vector<std::string> Expand(const char* term, int length) override;

 private:
  // Destroyed bottom up: the iterator goes before the dictionary it walks.
  const hmm::RefPtr<hmm::TokenDictionaryInterface> token_dictionary_;
  hmm::TokenDictionaryBFSIteratorPtr bfs_iterator_;
  std::unique_ptr<hmm::TokenExpanderManager> token_expander_manager_;
};

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_GESTURE_INTERNAL_TERM_EXPANDER_H_
