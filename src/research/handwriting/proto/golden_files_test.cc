// Golden files of the handwriting data: the character language model's trie file and a
// serialized ink, built from fixed input, checked by SHA-256 against the committed table on both
// ABIs (testing/golden_files.h).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/trie_file.h"
#include "testing/golden_files.h"

namespace research_handwriting {
namespace {

// 300 nodes over a 300-symbol vocabulary, so labels are two bytes wide.
std::string TrieFile() {
  TrieParameters parameters;
  for (int i = 0; i <= 4; ++i) parameters.add_quant_factors(0.25f * (i + 1));
  for (int i = 0; i < 300; ++i) parameters.add_vocab("s" + std::to_string(i));
  parameters.set_num_nodes(300);
  parameters.set_depth(4);
  std::vector<uint16_t> labels;
  std::vector<uint8_t> values;
  for (int i = 0; i < 300; ++i) {
    labels.push_back(static_cast<uint16_t>((i * 7) % 300));
    values.push_back(static_cast<uint8_t>(i * 13));
  }
  std::string bytes, error;
  return WriteTrieFile(parameters, std::string("\x0b\x10\x00\x00\x2a\x00\x00\x00", 8), labels,
                       values, &bytes, &error)
             ? bytes
             : std::string();
}

std::string InkFile() {
  Ink ink;
  for (int s = 0; s < 3; ++s) {
    Stroke* stroke = ink.add_strokes();
    for (int p = 0; p < 20; ++p) {
      stroke->add_x(10.5f * s + 0.375f * p);
      stroke->add_y(-2.0f + 1.25f * p);
      stroke->add_t(0.016f * (p + 20 * s));
    }
  }
  ink.mutable_writing_guide()->set_writing_area_width(320.0f);
  ink.mutable_writing_guide()->set_writing_area_height(120.0f);
  ink.set_device("tablet");
  return ink.SerializeAsString();
}

TEST(HandwritingGoldenFilesTest, EveryWrittenFileHasItsCommittedDigest) {
  hmm_testing::ExpectGoldenDigests("handwriting", {{"trie_file", TrieFile()}, {"Ink", InkFile()}});
}

}  // namespace
}  // namespace research_handwriting
