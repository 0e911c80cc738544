// LexiconWrapper<T>: a keyboard-decoder lexicon over an engine data object (a token dictionary
// or a lexicon dictionary) that offers a traversable lexicon. The wrapper keeps the object alive
// through its data holder, whatever the data manager does with its cache, and forwards every
// lexicon operation to the traversable lexicon it made.

#ifndef I18N_INPUT_ENGINE_GESTURE_INTERNAL_LEXICON_WRAPPER_H_
#define I18N_INPUT_ENGINE_GESTURE_INTERNAL_LEXICON_WRAPPER_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data/ref_holder.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace gesture {

template <class T>
class LexiconWrapper : public keyboard::decoder::LexiconInterface {
 public:
  // Keeps `holder`, whose object must be present. The lexicon is null when the object's class
  // has none (see Create).
  explicit LexiconWrapper(hmm::RefPtr<T> holder)
      : holder_(std::move(holder)), lexicon_(holder_->object->CreateTraversableLexicon()) {}

  // A wrapper over `holder`'s object, or null (the reference dropped) when the holder is null,
  // has no object or the object has no traversable lexicon.
  static std::unique_ptr<LexiconWrapper> Create(hmm::RefPtr<T> holder) {
    if (holder.object() == nullptr) return nullptr;
    std::unique_ptr<LexiconWrapper> wrapper(new LexiconWrapper(std::move(holder)));
    if (wrapper->lexicon_ == nullptr) return nullptr;
    return wrapper;
  }

  ~LexiconWrapper() override = default;
  LexiconWrapper(const LexiconWrapper&) = delete;
  LexiconWrapper& operator=(const LexiconWrapper&) = delete;

  keyboard::decoder::LexiconNode Root() override { return lexicon_->Root(); }
  std::string NodeText(const keyboard::decoder::LexiconNode& node) override {
    return lexicon_->NodeText(node);
  }
  void Children(const keyboard::decoder::LexiconNode& node,
                std::vector<keyboard::decoder::LexiconNode>* children) override {
    lexicon_->Children(node, children);
  }
  bool WordScore(const keyboard::decoder::LexiconNode& node, float* score) override {
    return lexicon_->WordScore(node, score);
  }
  bool PrefixScore(const keyboard::decoder::LexiconNode& node, float* score) override {
    return lexicon_->PrefixScore(node, score);
  }
  bool IsWord(const keyboard::decoder::LexiconNode& node) override {
    return lexicon_->IsWord(node);
  }
  bool HasPrefixScores() override { return lexicon_->HasPrefixScores(); }
  bool IsCodepointLabeled() override { return lexicon_->IsCodepointLabeled(); }

  const hmm::RefPtr<T>& holder() const { return holder_; }

 private:
  const hmm::RefPtr<T> holder_;
  // Declared after the holder, so the lexicon goes before the object it walks.
  const std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon_;
};

extern template class LexiconWrapper<hmm::TokenDictionaryInterface>;
extern template class LexiconWrapper<hmm::DictionaryInterface>;

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_GESTURE_INTERNAL_LEXICON_WRAPPER_H_
