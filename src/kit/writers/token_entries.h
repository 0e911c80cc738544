// Builder entries of the token dictionaries the kits write.

#ifndef KIT_WRITERS_TOKEN_ENTRIES_H_
#define KIT_WRITERS_TOKEN_ENTRIES_H_

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace token_writer {

// One token per byte of `characters`: its text that character, its index the character's
// position from 1.
std::vector<TokenDictionaryBuilderInterface::Entry> CharacterEntries(const std::string& characters);

}  // namespace token_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // KIT_WRITERS_TOKEN_ENTRIES_H_
