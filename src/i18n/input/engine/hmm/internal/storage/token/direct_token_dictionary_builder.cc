/*
 * Turns a list of entries into a loaded dictionary by collecting their code points, sorting them
 * and folding neighbours into runs. The entries are updated in place as their ids are assigned,
 * and the caller receives a newly allocated dictionary, or null when the list is null or the image
 * cannot be built.
 */
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"

#include <algorithm>
#include <memory>
#include <string>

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
    code_points.push_back(character_token::AssignEntryId(options, &entry));
  }
  std::sort(code_points.begin(), code_points.end());
  // Duplicates must go before the runs are formed: in {97, 97, 98} the second 97 would otherwise
  // open an overlapping run.
  code_points.erase(std::unique(code_points.begin(), code_points.end()), code_points.end());
  std::vector<uint32_t> starts;
  std::vector<uint32_t> lengths;
  for (size_t i = 0; i < code_points.size(); ++i) {
    // {97, 98, 99, 0x4E00} gives starts {97, 0x4E00} and lengths {3, 1}.
    if (i > 0 && code_points[i] == code_points[i - 1] + 1) {
      ++lengths.back();
    } else {
      starts.push_back(code_points[i]);
      lengths.push_back(1);
    }
  }
  character_token::Image image;
  if (!character_token::BuildImage(options, starts, lengths, &image)) return nullptr;
  return new DirectTokenDictionary(std::move(image));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
