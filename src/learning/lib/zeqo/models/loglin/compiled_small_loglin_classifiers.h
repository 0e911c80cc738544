// The two classifiers of the built-in recognizer bundle, compiled in: LoadModel ignores its
// argument and points the model at read-only tables of the library. Found by name with
// CreateCompiledSmallLogLinClassifier ("zh20150406_wemoji_i18n_bundle_char" and
// "zh20150406_wemoji_i18n_bundle_segmenter").

#ifndef LEARNING_LIB_ZEQO_MODELS_LOGLIN_COMPILED_SMALL_LOGLIN_CLASSIFIERS_H_
#define LEARNING_LIB_ZEQO_MODELS_LOGLIN_COMPILED_SMALL_LOGLIN_CLASSIFIERS_H_

#include <string>

#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"

namespace zeqo {

// 1088 features, one tanh layer of 128 units, the built-in bundle's character classes.
class SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_char : public SmallLogLinClassifier {
 public:
  ~SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_char() override;
  bool LoadModel(const std::string& ignored) override;
};

// 24 cut features, tanh layers of 64 and 8 units, two classes.
class SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_segmenter : public SmallLogLinClassifier {
 public:
  ~SmallLogLinClassifierzh20150406_wemoji_i18n_bundle_segmenter() override;
  bool LoadModel(const std::string& ignored) override;
};

}  // namespace zeqo

#endif  // LEARNING_LIB_ZEQO_MODELS_LOGLIN_COMPILED_SMALL_LOGLIN_CLASSIFIERS_H_
