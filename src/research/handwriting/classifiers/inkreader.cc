/*
 * Loads a stored feature reader, answers questions about its classes and feature vector, and
 * writes it back. Loading checks the whole proto first, builds the extractor and alphabet aside,
 * and only then replaces the members, so a refused proto costs nothing. The two produce flags
 * decide what a class index means, and they are read at each query, so a setter takes effect at
 * once without reloading. The feature subset depends on the extractor, whose vector length bounds
 * the intervals, so the extractor has to be in place before the subset is set.
 */
#include "research/handwriting/classifiers/inkreader.h"

#include <utility>

#include "base/port/logging.h"
#include "research/handwriting/proto/config_checks.h"
#include "research/handwriting/util/interval_set.h"

namespace research_handwriting {

// Read at each NumClasses and ClassIndex call, so a change also affects readers that are already
// loaded.
bool FLAGS_inkreader_allow_garbage_char = false;
// Read only by the constructor; a later change leaves existing readers alone.
bool inkreader_default_bool_option = false;

namespace {

constexpr char kGarbage[] = "\xe2\x8a\xa5";
constexpr char kNonGarbage[] = "kNonGarbage";

// Label -> geometry from one entry per class (none: an empty map).
std::map<std::string, CharacterGeometry> LoadCharacterGeometries(
    const google::protobuf::RepeatedPtrField<CharacterGeometry>& geometries,
    const ClassAlphabet& class_alphabet) {
  // Entry i belongs to the label of class i. If a label occurred twice, the later entry would win.
  std::map<std::string, CharacterGeometry> map;
  for (int i = 0; i < geometries.size(); ++i) map[class_alphabet.GetLabel(i)] = geometries.Get(i);
  return map;
}

// Walks the alphabet and not the map, because the map is sorted by label bytes: for labels "b",
// "a" the map yields "a" first, but the output must start with "b". Once the map is not empty,
// at() needs an entry for each label.
void SaveCharacterGeometries(const std::map<std::string, CharacterGeometry>& map,
                             const ClassAlphabet& class_alphabet,
                             google::protobuf::RepeatedPtrField<CharacterGeometry>* out) {
  if (map.empty()) return;
  for (int i = 0; i < class_alphabet.Size(); ++i) *out->Add() = map.at(class_alphabet.GetLabel(i));
}

}  // namespace

InkReader::InkReader() : bool_option_(inkreader_default_bool_option) {}

InkReader::~InkReader() = default;

// Steps that can refuse the proto work on locals, so each early return leaves the loaded reader as
// it was.
bool InkReader::InitFromProto(const InkReaderProto& proto) {
  std::string error;
  if (!CheckInkReaderProto(proto, &error)) {
    LOG(ERROR) << "Feature reader refused: " << error;
    return false;
  }
  auto extractor = std::make_unique<FeatureExtractor>();
  if (!extractor->InitFromProto(proto.feature_extractor())) return false;
  ClassAlphabet alphabet;
  alphabet.InitFromProto(proto.alphabet());
  alphabet.mutable_alphabet_count()->CopyFrom(proto.alphabet_count());
  // The alphabet moves in before the geometries are loaded, since their labels are looked up in
  // it.
  class_alphabet_ = std::move(alphabet);
  char_geometries_ = LoadCharacterGeometries(proto.char_geometries(), class_alphabet_);
  backwards_char_geometries_ =
      LoadCharacterGeometries(proto.backwards_char_geometries(), class_alphabet_);
  // Must precede SetFeatureSubset, which would otherwise measure the intervals against the
  // previous extractor's vector.
  feature_extractor_ = std::move(extractor);
  produce_garbage_ = proto.produce_garbage();
  produce_characters_ = proto.produce_characters();
  feature_subset_.clear();
  selected_features_.clear();
  const bool subset = SetFeatureSubset(proto.feature_subset());
  // The members are already replaced here, so a refusal could no longer be undone; the check at
  // the top must have covered the subset.
  CHECK(subset) << "the checked subset parses";
  feature_vector_description_ = proto.feature_vector_description();
  return true;
}

void InkReader::ToProto(InkReaderProto* proto) const {
  class_alphabet_.ToProto(proto->mutable_alphabet());
  proto->mutable_alphabet_count()->CopyFrom(class_alphabet_.alphabet_count());
  // The save helper appends, so without clearing, a reused proto would collect the geometries of
  // several calls. The bool and string options are not written.
  proto->clear_char_geometries();
  proto->clear_backwards_char_geometries();
  SaveCharacterGeometries(char_geometries_, class_alphabet_, proto->mutable_char_geometries());
  SaveCharacterGeometries(backwards_char_geometries_, class_alphabet_,
                          proto->mutable_backwards_char_geometries());
  if (feature_extractor_ != nullptr) {
    feature_extractor_->ToProto(proto->mutable_feature_extractor());
  } else {
    proto->mutable_feature_extractor()->Clear();
  }
  proto->set_produce_garbage(produce_garbage_);
  proto->set_produce_characters(produce_characters_);
  proto->set_feature_subset(feature_subset_);
  *proto->mutable_feature_vector_description() = feature_vector_description_;
}

// For the labels "a", "b" and the garbage label: garbage alone gives 2, both flags give 3, and
// characters alone give 2, because the garbage label is left out unless the global flag allows it.
int InkReader::NumClasses() const {
  if (produce_garbage_ && !produce_characters_) return 2;
  if (produce_garbage_ && produce_characters_) return class_alphabet_.Size();
  if (produce_characters_) {
    if (!FLAGS_inkreader_allow_garbage_char && class_alphabet_.Index(kGarbage) >= 0) {
      return class_alphabet_.Size() - 1;
    }
    return class_alphabet_.Size();
  }
  LOG(FATAL) << "Invalid feature reader: produce_characters_ = " << produce_characters_
             << " produce_garbage_ = " << produce_garbage_;
  return 0;
}

// With garbage alone the alphabet is not consulted, and each index other than 0 names the
// non-garbage class.
std::string InkReader::ClassLabel(int index) const {
  if (produce_garbage_ && !produce_characters_) return index == 0 ? kGarbage : kNonGarbage;
  return class_alphabet_.GetLabel(index);
}

// With garbage alone, a label missing from the alphabet gives 1, not -1.
int InkReader::ClassIndex(const std::string& label) const {
  if (produce_garbage_ && !produce_characters_) return label == kGarbage ? 0 : 1;
  // With characters alone NumClasses does not count the garbage label, so asking for its index is
  // fatal unless the flag allows it.
  CHECK(FLAGS_inkreader_allow_garbage_char || produce_garbage_ || label != kGarbage);
  return class_alphabet_.Index(label);
}

// An empty selection means no subset. On a vector of 5, "[0,2)" gives 2 and "" gives 5; a reader
// that was never loaded and has no subset gives 0.
int InkReader::FeatureDimensionality() const {
  if (!selected_features_.empty()) return static_cast<int>(selected_features_.size());
  return feature_extractor_ == nullptr ? 0 : feature_extractor_->FeatureVectorDimensionality();
}

bool InkReader::SetFeatureSubset(const std::string& subset) {
  const int64_t dimensionality = feature_extractor_ != nullptr
                                     ? feature_extractor_->FeatureVectorDimensionality()
                                     : kMaxFeatureVectorLength;
  std::vector<std::pair<int64_t, int64_t>> intervals;
  int64_t selected = 0;
  std::string error;
  // The whole text is parsed before a member changes, so a bad last interval also keeps the old
  // subset.
  if (!ParseFeatureSubset(subset, dimensionality, &intervals, &selected, &error)) {
    LOG(ERROR) << error;
    return false;
  }
  IntervalSet set;
  for (const auto& interval : intervals) {
    LOG(INFO) << "Interval " << interval.first << " - " << interval.second << " added.";
    set.Add({static_cast<int>(interval.first), static_cast<int>(interval.second)});
  }
  feature_subset_ = subset;
  selected_features_.clear();
  // The set orders and merges the intervals: "[1,3) [2,4)" becomes 1, 2, 3, with 2 listed once.
  set.ToVector(&selected_features_);
  return true;
}

bool InkReader::GetClassPriors(std::map<std::string, double>* priors) const {
  return class_alphabet_.GetPriors(priors);
}

}  // namespace research_handwriting
