// Test support for the token lattice: trie token dictionaries over a list of token texts, and
// input edges in short form.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_TESTING_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace token_decoder_testing {

// A trie token dictionary of the given source texts (stored reversed, as the decoders push
// them); token i gets index i + 1 | extra_bits[i] (when given) in `category`. Ids by text in
// *ids when given.
inline std::unique_ptr<TokenDictionaryInterface> BuildDictionary(
    const std::vector<std::string>& texts, std::map<std::string, uint32_t>* ids = nullptr,
    const std::vector<uint32_t>& attributes = {}, int32_t category = 0) {
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (size_t i = 0; i < texts.size(); ++i) {
    TokenDictionaryBuilderInterface::Entry entry;
    entry.text = ReverseUtf8ByCodepoints(texts[i].data(), static_cast<int>(texts[i].size()));
    entry.index = static_cast<uint32_t>(i + 1);
    if (i < attributes.size() && attributes[i] != 0) entry.attributes.push_back(attributes[i]);
    entries.push_back(entry);
  }
  TokenDictionaryBuilderInterface::Options options;
  options.category = category;
  std::unique_ptr<TokenDictionaryInterface> dictionary(
      TokenDictionaryBuilder().Build(options, &entries));
  EXPECT_NE(nullptr, dictionary);
  if (ids != nullptr) {
    for (size_t i = 0; i < texts.size(); ++i) (*ids)[texts[i]] = entries[i].id;
  }
  return dictionary;
}

// A direct token dictionary (category 0, any language) accepting the letters; its tokens are
// generated from the text (id bit 23).
inline std::unique_ptr<TokenDictionaryInterface> BuildLetterDictionary(const std::string& letters) {
  TokenDictionaryBuilderInterface::Options options;
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (char c : letters) {
    TokenDictionaryBuilderInterface::Entry entry;
    entry.text = std::string(1, c);
    entry.index = static_cast<uint32_t>(static_cast<unsigned char>(c));
    entries.push_back(entry);
  }
  return std::unique_ptr<TokenDictionaryInterface>(
      DirectTokenDictionaryBuilder().Build(options, &entries));
}

// A confident input edge of type `type`.
inline InputEdge Input(int start, int end, const std::string& text, float score = 0.0f,
                       int32_t type = 0, float secondary = 0.0f, bool confident = true,
                       int32_t language = kUnknownLanguageId) {
  return InputEdge(score, secondary, confident, type, text, text, InputEdge::kAnyCategory, language,
                   static_cast<int16_t>(start), static_cast<int16_t>(end));
}

}  // namespace token_decoder_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_TESTING_H_
