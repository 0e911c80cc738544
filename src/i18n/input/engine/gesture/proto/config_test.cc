#include "i18n/input/engine/gesture/proto/config.pb.h"

#include <gtest/gtest.h>

#include "i18n/input/engine/hmm/proto/wire_test_util.h"

namespace i18n_input {
namespace engine {
namespace gesture {
namespace proto {
namespace {

using hmm_schema_testing::ExpectRoundTrip;
using hmm_schema_testing::ExpectWireFixture;
using hmm_schema_testing::Hex;
using hmm_schema_testing::Unhex;

TEST(GestureConfigTest, OneLengthPrefixedEntryPerSubDecoder) {
  ExpectWireFixture({&Config::default_instance(), "i18n/input/engine/gesture/proto/config.proto",
                     "decoder_config {} decoder_config {}", "1: \"\"\n1: \"\"\n"});
  EXPECT_EQ(Config::default_instance().GetTypeName(), "i18n_input.engine.gesture.proto.Config");
  EXPECT_EQ(Config_SubDecoderConfig::default_instance().GetTypeName(),
            "i18n_input.engine.gesture.proto.Config.SubDecoderConfig");
  EXPECT_EQ(Config_DataInfo::default_instance().GetTypeName(),
            "i18n_input.engine.gesture.proto.Config.DataInfo");
  EXPECT_EQ(Config_TermExpanderConfig::default_instance().GetTypeName(),
            "i18n_input.engine.gesture.proto.Config.TermExpanderConfig");
}

TEST(GestureConfigTest, SubDecoderFieldsAndUnknownFieldsRoundTrip) {
  // Sub decoders carrying fields 1 to 6, then an unknown field of Config.
  const std::string bytes = Unhex(
      "0a 10 0a 02 65 6e 12 00 18 12 20 00 28 1a 32 02 08 01 "
      "0a 00 "
      "10 05");
  auto parsed = ExpectRoundTrip(Config::default_instance(), bytes);
  ASSERT_NE(parsed, nullptr);
  const Config& config = static_cast<const Config&>(*parsed);
  ASSERT_EQ(config.decoder_config_size(), 2);
  EXPECT_EQ(Hex(config.decoder_config(0).SerializeAsString()),
            "0a 02 65 6e 12 00 18 12 20 00 28 1a 32 02 08 01");
  // The same bytes now read as declared fields, each present.
  const Config_SubDecoderConfig& sub = config.decoder_config(0);
  EXPECT_EQ(sub.name(), "en");
  EXPECT_TRUE(sub.has_decoder_params());
  EXPECT_EQ(sub.decoder_params().beam_size(), 100);
  EXPECT_TRUE(sub.has_num_top_results() && sub.has_num_distinct_first_terms() &&
              sub.has_language_id());
  EXPECT_EQ(sub.num_top_results(), 18);
  EXPECT_EQ(sub.num_distinct_first_terms(), 0);
  EXPECT_EQ(sub.language_id(), 26);
  ASSERT_EQ(sub.data_info_size(), 1);
  EXPECT_EQ(sub.data_info(0).role(), Config_DataInfo::ROLE_LANGUAGE_MODEL);
  EXPECT_TRUE(sub.unknown_fields().empty());
  EXPECT_FALSE(config.decoder_config(1).has_name());
  EXPECT_EQ(Hex(config.unknown_fields()), "10 05");
  EXPECT_TRUE(config.IsInitialized());
}

TEST(GestureConfigTest, ClearAndMerge) {
  Config config;
  ASSERT_TRUE(config.ParseFromString(Unhex("0a 00 10 05")));
  Config other;
  ASSERT_TRUE(other.ParseFromString(Unhex("0a 02 18 01 18 07")));
  config.MergeFrom(other);
  EXPECT_EQ(config.decoder_config_size(), 2);
  EXPECT_EQ(Hex(config.SerializeAsString()), "0a 00 0a 02 18 01 10 05 18 07");

  config.Clear();
  EXPECT_EQ(config.decoder_config_size(), 0);
  EXPECT_EQ(config.ByteSizeLong(), 0u);
  EXPECT_EQ(config.SerializeAsString(), "");
}

}  // namespace
}  // namespace proto
}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
