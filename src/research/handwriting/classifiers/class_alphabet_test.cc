#include "research/handwriting/classifiers/class_alphabet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

ClassAlphabet Alphabet(std::initializer_list<const char*> labels,
                       std::initializer_list<int64_t> counts = {}) {
  AlphabetProto proto;
  for (const char* label : labels) proto.add_labels(label);
  ClassAlphabet alphabet;
  alphabet.InitFromProto(proto);
  for (int64_t c : counts) alphabet.mutable_alphabet_count()->Add(c);
  return alphabet;
}

TEST(HwInkReaderClassAlphabetTest, LabelsAndIndices) {
  const ClassAlphabet alphabet = Alphabet({"a", "b", "a"});
  EXPECT_EQ(alphabet.Size(), 3);
  EXPECT_EQ(alphabet.Index("a"), 2);
  EXPECT_EQ(alphabet.Index("b"), 1);
  EXPECT_EQ(alphabet.Index("zz"), -1);
  EXPECT_EQ(alphabet.GetLabel(0), "a");
  AlphabetProto written;
  written.add_labels("stale");
  alphabet.ToProto(&written);
  EXPECT_EQ(std::vector<std::string>(written.labels().begin(), written.labels().end()),
            (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_DEATH(alphabet.GetLabel(3), "Check failed: idx < index_to_name_.size\\(\\)");
  EXPECT_DEATH(alphabet.GetLabel(-1), "Check failed: idx < index_to_name_.size\\(\\)");
}

TEST(HwInkReaderClassAlphabetTest, Priors) {
  std::map<std::string, double> priors = {{"other", 7.0}};
  EXPECT_TRUE(Alphabet({"x", "y"}, {1, 3}).GetPriors(&priors));
  EXPECT_EQ(priors, (std::map<std::string, double>{{"other", 7.0}, {"x", 0.25}, {"y", 0.75}}));
  std::map<std::string, double> none;
  EXPECT_TRUE(Alphabet({}).GetPriors(&none));
  EXPECT_TRUE(none.empty());
  const struct {
    ClassAlphabet alphabet;
    const char* error;
  } kRefused[] = {
      {Alphabet({"x", "y"}, {1, 0}), "Check failed: alphabet_count_.Get(i) > 0"},
      {Alphabet({"x", "y"}, {1}), "Check failed: num == Size()"},
      {Alphabet({"x", "y"}), "Check failed: num == Size()"},
  };
  for (const auto& c : kRefused) {
    hmm_testing::ScopedLogCapture log;
    std::map<std::string, double> untouched;
    EXPECT_FALSE(c.alphabet.GetPriors(&untouched)) << c.error;
    EXPECT_TRUE(untouched.empty());
    EXPECT_NE(log.text().find(c.error), std::string::npos) << log.text();
  }
}

}  // namespace
}  // namespace research_handwriting
