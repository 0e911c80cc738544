#include "i18n/input/engine/gesture/internal/lexicon_wrapper.h"

namespace i18n_input {
namespace engine {
namespace gesture {

// The two wrappers the gesture decoder manager makes.
template class LexiconWrapper<hmm::TokenDictionaryInterface>;
template class LexiconWrapper<hmm::DictionaryInterface>;

}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
