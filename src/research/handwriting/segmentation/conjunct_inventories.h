// Conjunct inventories of the script rewriters, as blank-separated entries, longest first.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_CONJUNCT_INVENTORIES_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_CONJUNCT_INVENTORIES_H_

#include <string>
#include <vector>

namespace research_handwriting {

extern const char kMalayalamTraditionalConjuncts[];
extern const char kMalayalamReformedConjuncts[];
extern const char kBengaliConjuncts[];

// The entries of an inventory, in order.
std::vector<std::string> SplitInventory(const char* inventory);

// "(" + the entries, each followed by `suffix`, joined by "|" + ")".
std::string InventoryAlternation(const char* inventory, const std::string& suffix);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_CONJUNCT_INVENTORIES_H_
