#include "research/handwriting/segmentation/label_rewrite.h"

#include "base/port/logging.h"
#include "util/utf8/internal/unilib.h"

namespace research_handwriting {

LabelRewriter::~LabelRewriter() {}

void LabelRewriter::SplitIntoSymbols(const std::string& label,
                                     std::vector<std::string>* symbols) const {
  if (!UniLib::IsStructurallyValid(label.data(), static_cast<int>(label.size()))) {
    // Labels are user text: only their length goes into the log.
    LOG(ERROR) << "Invalid UTF8 string of " << label.size() << " bytes";
    return;
  }
  size_t start = 0;
  for (size_t i = 1; i <= label.size(); ++i) {
    if (i == label.size() || !UniLib::IsTrailByte(label[i])) {
      symbols->push_back(label.substr(start, i - start));
      start = i;
    }
  }
}

}  // namespace research_handwriting
