// The class labels of a character classifier and their training counts: label to index and
// back, and class priors from the counts.

#ifndef RESEARCH_HANDWRITING_CLASSIFIERS_CLASS_ALPHABET_H_
#define RESEARCH_HANDWRITING_CLASSIFIERS_CLASS_ALPHABET_H_

#include <google/protobuf/repeated_field.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

class ClassAlphabet {
 public:
  // Replaces the labels (the counts stay); a repeated label maps to its last position.
  void InitFromProto(const AlphabetProto& proto);
  void ToProto(AlphabetProto* proto) const;

  int Size() const { return static_cast<int>(index_to_name_.size()); }
  // Fatal outside 0 .. Size() - 1.
  const std::string& GetLabel(int idx) const;
  // -1 for a label not in the alphabet.
  int Index(const std::string& label) const;

  // Each label's count over the total. False, with the failed check at ERROR and `priors`
  // untouched, when the counts are not one positive value per label.
  bool GetPriors(std::map<std::string, double>* priors) const;

  google::protobuf::RepeatedField<int64_t>* mutable_alphabet_count() { return &alphabet_count_; }
  const google::protobuf::RepeatedField<int64_t>& alphabet_count() const { return alphabet_count_; }

 private:
  std::map<std::string, int32_t> name_to_index_;
  std::vector<std::string> index_to_name_;
  google::protobuf::RepeatedField<int64_t> alphabet_count_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_CLASSIFIERS_CLASS_ALPHABET_H_
