#include "research/handwriting/classifiers/class_alphabet.h"

#include "base/port/logging.h"

namespace research_handwriting {

void ClassAlphabet::InitFromProto(const AlphabetProto& proto) {
  name_to_index_.clear();
  index_to_name_.clear();
  for (int i = 0; i < proto.labels_size(); ++i) {
    name_to_index_[proto.labels(i)] = i;
    index_to_name_.push_back(proto.labels(i));
  }
}

void ClassAlphabet::ToProto(AlphabetProto* proto) const {
  proto->clear_labels();
  for (const std::string& label : index_to_name_) proto->add_labels(label);
}

const std::string& ClassAlphabet::GetLabel(int idx) const {
  if (idx < 0 || static_cast<size_t>(idx) >= index_to_name_.size()) {
    LOG(FATAL) << "Check failed: idx < index_to_name_.size() ";
  }
  return index_to_name_[idx];
}

int ClassAlphabet::Index(const std::string& label) const {
  const auto it = name_to_index_.find(label);
  return it == name_to_index_.end() ? -1 : it->second;
}

bool ClassAlphabet::GetPriors(std::map<std::string, double>* priors) const {
  const int num = alphabet_count_.size();
  if (num != Size()) {
    LOG(ERROR) << "Check failed: num == Size() ";
    return false;
  }
  if (num == 0) return true;
  int64_t total = 0;
  for (int i = 0; i < num; ++i) {
    if (!(alphabet_count_.Get(i) > 0)) {
      LOG(ERROR) << "Check failed: alphabet_count_.Get(i) > 0 ";
      return false;
    }
    // Saturates instead of overflowing on stored counts.
    total = alphabet_count_.Get(i) > INT64_MAX - total ? INT64_MAX : total + alphabet_count_.Get(i);
  }
  const double scale = total > 0 ? 1.0 / static_cast<double>(total) : 1.0;
  for (int i = 0; i < num; ++i) {
    (*priors)[GetLabel(i)] = static_cast<double>(alphabet_count_.Get(i)) * scale;
  }
  return true;
}

}  // namespace research_handwriting
