/*
 * Turns a string into token dictionary entries, one per byte and in string order.
 */
#include "kit/writers/token_entries.h"

#include <cstdint>

namespace i18n_input {
namespace engine {
namespace hmm {
namespace token_writer {

std::vector<TokenDictionaryBuilderInterface::Entry> CharacterEntries(
    const std::string& characters) {
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (size_t i = 0; i < characters.size(); ++i) {
    TokenDictionaryBuilderInterface::Entry entry;
    entry.text = characters.substr(i, 1);
    // A repeated byte gets a new entry under its own index: "aa" gives indexes 1 and 2. A
    // multi-byte UTF-8 character is split across entries.
    entry.index = static_cast<uint32_t>(i + 1);
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace token_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
