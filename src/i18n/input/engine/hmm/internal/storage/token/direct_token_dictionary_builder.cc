#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/token/character_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary.h"

namespace i18n_input {
namespace engine {
namespace hmm {

TokenDictionaryInterface* DirectTokenDictionaryBuilder::Build(const Options& options,
                                                              std::vector<Entry>* entries) const {
  if (entries == nullptr) return nullptr;
  std::vector<uint32_t> code_points;
  for (Entry& entry : *entries) {
    uint32_t attributes = 0;
    for (uint32_t attribute : entry.attributes) attributes |= attribute;
    entry.id = (static_cast<uint32_t>(options.category) << kTokenCategoryShift) |
               (attributes << kTokenAttributeShift) | entry.index;
    std::string text = entry.text;
    if (!options.case_sensitive) character_token::AsciiLowercase(&text);
    std::vector<int32_t> ut;
    character_token::DecodeCodePoints(text.data(), static_cast<int>(text.size()), &ut);
    CHECK(1 == ut.size());
    code_points.push_back(static_cast<uint32_t>(ut[0]));
  }
  std::sort(code_points.begin(), code_points.end());
  code_points.erase(std::unique(code_points.begin(), code_points.end()), code_points.end());
  std::vector<uint32_t> starts;
  std::vector<uint32_t> lengths;
  for (size_t i = 0; i < code_points.size(); ++i) {
    if (i > 0 && code_points[i] == code_points[i - 1] + 1) {
      ++lengths.back();
    } else {
      starts.push_back(code_points[i]);
      lengths.push_back(1);
    }
  }
  character_token::Image image;
  image.category = options.category;
  image.language = options.language;
  image.case_sensitive = options.case_sensitive ? 1 : 0;
  image.reversed_token = options.reversed_token ? 1 : 0;
  image.first.reset(new FlatVector<32>());
  image.second.reset(new FlatVector<32>());
  if (!image.first->Build(starts) || !image.second->Build(lengths)) return nullptr;
  return new DirectTokenDictionary(std::move(image));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
