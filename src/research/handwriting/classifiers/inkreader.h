// The feature reader of a character classifier: its class alphabet and counts, per-class
// geometries, the feature extractor, an optional subset of feature indices and whether the
// classes are characters, a garbage class ("⊥"), or both.

#ifndef RESEARCH_HANDWRITING_CLASSIFIERS_INKREADER_H_
#define RESEARCH_HANDWRITING_CLASSIFIERS_INKREADER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "research/handwriting/classifiers/class_alphabet.h"
#include "research/handwriting/features/feature_extractor.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// Whether a character classifier may carry the garbage label as a class of its own, and the
// initial bool option of a reader. Both false; the library never changes them.
extern bool FLAGS_inkreader_allow_garbage_char;
extern bool inkreader_default_bool_option;

class InkReader {
 public:
  InkReader();
  virtual ~InkReader();
  InkReader(const InkReader&) = delete;
  InkReader& operator=(const InkReader&) = delete;

  // Loads a stored reader; false with one ERROR line, the reader unchanged, for data the checks
  // of stored configurations refuse.
  virtual bool InitFromProto(const InkReaderProto& proto);
  // Writes the reader as loaded: labels, counts, geometries in class order, the extractor, the
  // flags, the subset and the loaded vector description.
  virtual void ToProto(InkReaderProto* proto) const;
  virtual int NumClasses() const;
  virtual bool bool_option() const { return bool_option_; }
  virtual void set_bool_option(bool value) { bool_option_ = value; }
  virtual void set_string_option(const std::string& value) { string_option_ = value; }
  virtual std::string ClassLabel(int index) const;
  // -1 for a label not in the alphabet.
  virtual int ClassIndex(const std::string& label) const;
  // The selected feature count, or the extractor's vector length without a subset.
  virtual int FeatureDimensionality() const;
  // Intervals "[a,b)" one after another (commas between them allowed); "" selects the whole
  // vector. False with one ERROR line, the old subset kept, for text that does not parse or
  // leaves the feature vector.
  virtual bool SetFeatureSubset(const std::string& subset);
  virtual std::string feature_subset() const { return feature_subset_; }
  // False with the failed check at ERROR when the counts are not one positive value per label.
  virtual bool GetClassPriors(std::map<std::string, double>* priors) const;
  virtual void set_produce_garbage(bool value) { produce_garbage_ = value; }
  virtual bool produce_garbage() const { return produce_garbage_; }
  virtual void set_produce_characters(bool value) { produce_characters_ = value; }
  virtual bool produce_characters() const { return produce_characters_; }

  const FeatureExtractor* feature_extractor() const { return feature_extractor_.get(); }
  const std::vector<int>& selected_features() const { return selected_features_; }
  const ClassAlphabet& class_alphabet() const { return class_alphabet_; }
  // Character boxes by label, in the writing order and in the backwards order; empty when the
  // stored reader has none.
  const std::map<std::string, CharacterGeometry>& char_geometries() const {
    return char_geometries_;
  }
  const std::map<std::string, CharacterGeometry>& backwards_char_geometries() const {
    return backwards_char_geometries_;
  }

 private:
  ClassAlphabet class_alphabet_;
  std::map<std::string, CharacterGeometry> char_geometries_;
  std::map<std::string, CharacterGeometry> backwards_char_geometries_;
  bool produce_garbage_ = false;
  bool produce_characters_ = true;
  std::string feature_subset_;
  std::vector<int> selected_features_;
  std::unique_ptr<FeatureExtractor> feature_extractor_;
  std::string string_option_;
  FeatureVectorDescription feature_vector_description_;
  bool bool_option_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_CLASSIFIERS_INKREADER_H_
