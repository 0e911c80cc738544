/*
 * Pins the wire format and defaults of the decoder option messages. The text fixture pairs field
 * names with field numbers, while the default checks share ExpectBeamDefaults and
 * ExpectOptionsDefaults, so fresh, parsed and cleared messages must satisfy the same expectations.
 * The weight table is encoded twice, through the generated setters and through ProtocEncode, and
 * both byte strings have to agree before the parsed copy is compared bit by bit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "research/ocr/proto/decoder_options.pb.h"

namespace varkel {
namespace {

using hmm_schema_testing::ExpectRoundTrip;
using hmm_schema_testing::ExpectWireFixture;
using hmm_schema_testing::Hex;
using hmm_schema_testing::ProtocEncode;
using hmm_schema_testing::Unhex;

constexpr char kProto[] = "research/ocr/proto/decoder_options.proto";
// Expected default of double_2 and double_10 in the beam options and of double_1 in the lattice
// options.
const double kInf = std::numeric_limits<double>::infinity();

uint64_t Bits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof(bits));
  return bits;
}

// Pairs a message in text format with its expected dump by field number. Negative int32 and int64
// values are sign-extended to 64 bits on the wire, so -3 shows as 18446744073709551613, which is
// 2^64 - 3. Doubles and floats appear as raw bits: 5 is 0x4014000000000000 and the float 2 is
// 0x40000000. The explicit default_weight of 0 must still be written, because presence and not the
// value decides.
TEST(DecoderOptionsSchemaWireTest, TextFixturesMatchFieldNumbersAndRoundTrip) {
  ExpectWireFixture({&DecoderOptionsList::default_instance(), kProto, R"(
config_setting {
  string_1: "c"
  decoder_options {
    string_1: "a" string_2: "b"
    decoder_beam_options { int32_1: 1 double_2: 2 int32_3: -3 int64_8: 4 double_10: 5 }
    lattice_options { float_4: 2 }
    feature_function { string_1: "f" string_2: "g" }
    decoder_weights { weight { name: "lm1" weight: 0.5 } default_weight: 0 }
    bool_16: true string_17: "r" bool_18: true string_19: "s" int64_20: -1
  }
}
)",
                     R"(1 {
  1: "c"
  2 {
    1: "a"
    2: "b"
    12 {
      1: 1
      2: 0x4000000000000000
      3: 18446744073709551613
      8: 4
      10: 0x4014000000000000
    }
    13 {
      4: 0x40000000
    }
    14 {
      1: "f"
      2: "g"
    }
    15 {
      1 {
        1: "lm1"
        2: 0x3fe0000000000000
      }
      2: 0x0000000000000000
    }
    16: 1
    17: "r"
    18: 1
    19: "s"
    20: 18446744073709551615
  }
}
)"});
}

// A nested message has an underscore in its C++ class name but a dot in its schema name, as in
// DecoderWeights_Weight and varkel.DecoderWeights.Weight.
TEST(DecoderOptionsSchemaWireTest, TypeNames) {
  EXPECT_EQ(DecoderWeights::default_instance().GetTypeName(), "varkel.DecoderWeights");
  EXPECT_EQ(DecoderWeights_Weight::default_instance().GetTypeName(),
            "varkel.DecoderWeights.Weight");
  EXPECT_EQ(DecoderBeamOptions::default_instance().GetTypeName(), "varkel.DecoderBeamOptions");
  EXPECT_EQ(DecoderOptions::default_instance().GetTypeName(), "varkel.DecoderOptions");
  EXPECT_EQ(DecoderOptions_FeatureFunction::default_instance().GetTypeName(),
            "varkel.DecoderOptions.FeatureFunction");
  EXPECT_EQ(DecoderOptionsList::default_instance().GetTypeName(), "varkel.DecoderOptionsList");
  EXPECT_EQ(DecoderOptionsList_ConfigSetting::default_instance().GetTypeName(),
            "varkel.DecoderOptionsList.ConfigSetting");
}

// Works for a beam message however it came to be empty. Several defaults are not zero, so a reset
// that merely zeroed the fields would fail here.
void ExpectBeamDefaults(const DecoderBeamOptions& b) {
  EXPECT_EQ(b.int32_1(), 200);
  EXPECT_EQ(b.double_2(), kInf);
  EXPECT_EQ(b.int32_3(), 0);
  EXPECT_EQ(b.double_4(), 1.0);
  EXPECT_EQ(b.double_5(), 2.0);
  EXPECT_EQ(b.double_6(), 10.0);
  EXPECT_EQ(b.double_7(), 200.0);
  EXPECT_EQ(b.int64_8(), 256);
  EXPECT_EQ(b.double_9(), 0.0);
  EXPECT_EQ(b.double_10(), kInf);
  // An unset field reads its default but is not written, so the non-zero defaults above add no
  // bytes.
  EXPECT_EQ(b.SerializeAsString(), "");
}

void ExpectOptionsDefaults(const DecoderOptions& o) {
  EXPECT_EQ(o.string_1(), "varkel");
  EXPECT_EQ(o.string_2(), "");
  EXPECT_EQ(o.string_17(), "StandardTextReorderer");
  EXPECT_EQ(o.string_19(), "");
  EXPECT_EQ(o.int64_20(), std::numeric_limits<int64_t>::max());
  EXPECT_FALSE(o.bool_16() || o.bool_18());
  // Presence is checked apart from value: string_1 reads "varkel" while has_string_1() stays
  // false.
  EXPECT_FALSE(o.has_string_1() || o.has_string_17() || o.has_int64_20() ||
               o.has_decoder_beam_options() || o.has_lattice_options() || o.has_decoder_weights());
  EXPECT_EQ(o.feature_function_size(), 0);
  // Reading an unset submessage through a const reference yields its default instance and does not
  // create the field, which the empty serialization at the end confirms.
  ExpectBeamDefaults(o.decoder_beam_options());
  EXPECT_EQ(o.lattice_options().double_1(), kInf);
  EXPECT_TRUE(o.lattice_options().n_best_options().bool_2());
  EXPECT_EQ(o.decoder_weights().default_weight(), 1.0);
  EXPECT_EQ(o.decoder_weights().weight_size(), 0);
  EXPECT_EQ(o.SerializeAsString(), "");
}

// Brings messages to the empty state in three ways: construction, parsing zero bytes, and Clear()
// after setting fields. Parsing zero bytes succeeds because the has_ checks, and not required
// fields, tell what is present.
TEST(DecoderOptionsSchemaWireTest, FreshParsedAndClearedMessagesReadTheirDefaults) {
  DecoderWeights weights;
  EXPECT_EQ(weights.default_weight(), 1.0);
  EXPECT_FALSE(weights.has_default_weight());
  DecoderWeights_Weight weight;
  EXPECT_EQ(weight.weight(), 1.0);
  EXPECT_FALSE(weight.has_weight());
  ExpectBeamDefaults(DecoderBeamOptions());
  ExpectOptionsDefaults(DecoderOptions());

  DecoderOptions parsed;
  ASSERT_TRUE(parsed.ParseFromString(""));
  ExpectOptionsDefaults(parsed);
  DecoderBeamOptions beam;
  ASSERT_TRUE(beam.ParseFromString(""));
  ExpectBeamDefaults(beam);

  // Zero differs from the default of 1.0, so the check after Clear() can tell a restored default
  // from a leftover value.
  weights.set_default_weight(0);
  weights.add_weight()->set_weight(3);
  weights.Clear();
  EXPECT_EQ(weights.default_weight(), 1.0);
  EXPECT_FALSE(weights.has_default_weight());
  EXPECT_EQ(weights.weight_size(), 0);
  EXPECT_EQ(weights.SerializeAsString(), "");
  weight.set_name("x");
  weight.set_weight(2);
  weight.Clear();
  EXPECT_EQ(weight.weight(), 1.0);
  EXPECT_EQ(weight.SerializeAsString(), "");

  // Values are chosen to differ from the defaults, for example 1 against 200 for int32_1 and 9
  // against 256 for int64_8. A field that Clear() missed would therefore show up.
  beam.set_int32_1(1);
  beam.set_double_2(1);
  beam.set_int32_3(1);
  beam.set_double_4(9);
  beam.set_double_5(9);
  beam.set_double_6(9);
  beam.set_double_7(9);
  beam.set_int64_8(9);
  beam.set_double_9(9);
  beam.set_double_10(9);
  beam.Clear();
  ExpectBeamDefaults(beam);

  DecoderOptions options;
  options.set_string_1("x");
  options.set_string_2("y");
  options.mutable_decoder_beam_options()->set_int32_1(1);
  options.mutable_lattice_options()->set_double_1(1);
  // Even an element with no fields set counts towards feature_function_size() and takes bytes, so
  // Clear() has to drop it.
  options.add_feature_function();
  options.mutable_decoder_weights()->set_default_weight(0);
  options.set_bool_16(true);
  options.set_string_17("z");
  options.set_bool_18(true);
  options.set_string_19("w");
  options.set_int64_20(1);
  options.Clear();
  ExpectOptionsDefaults(options);
}

TEST(DecoderOptionsSchemaWireTest, VarintWhereADoubleIsDeclaredStaysUnknown) {
  DecoderWeights weights;
  // Tag 10 means field 2 with wire type 0, a varint, though default_weight is a double and needs
  // wire type 1. The parse still succeeds and keeps 10 05 as unknown data. The rest, 0a 03 0a 01
  // 61, is one weight entry named "a".
  ASSERT_TRUE(weights.ParseFromString(Unhex("10 05 0a 03 0a 01 61")));
  EXPECT_FALSE(weights.has_default_weight());
  EXPECT_EQ(weights.default_weight(), 1.0);
  ASSERT_EQ(weights.weight_size(), 1);
  // Known fields are written first, so the unknown pair moves from the front of the input to the
  // end.
  EXPECT_EQ(Hex(weights.SerializeAsString()), "0a 03 0a 01 61 10 05");
}

// The weights of the built-in RecognizerSpec compiled into the library.
struct BuiltInWeight {
  const char* name;
  double weight;
};
// Row order matters: entries are added in this order and matched by index with kDecimals in the
// test below. A new row needs a decimal at the same position there and a change to the literal
// count of 13.
constexpr BuiltInWeight kBuiltInWeights[] = {
    {"Character0", 3.23520009536},
    {"Cut8", 1.783410942454},
    {"Garbage0", -0.656965243106},
    {"GarbageNotFound0", -1.883342382272},
    {"LengthBonus", 5.62695387318},
    {"PartialStrokeOther", 200000.0},
    {"WordlmDigitChange", 0.0},
    {"char_prior", -0.489340293376},
    {"lm1", 0.621496156826},
    {"lm1_end", -0.360344276994},
    {"lower_", 0.0},
    {"unwanted_", 200000.0},
    {"upper_", 0.0},
};

TEST(DecoderOptionsSchemaWireTest, BuiltInWeightsMatchProtocAndRoundTripBitExactly) {
  DecoderWeights weights;
  for (const BuiltInWeight& w : kBuiltInWeights) {
    DecoderWeights_Weight* entry = weights.add_weight();
    entry->set_name(w.name);
    entry->set_weight(w.weight);
  }
  // Set explicitly although it is zero, so that the field is present and matches the
  // "default_weight: 0" line in the text.
  weights.set_default_weight(0.0);
  // protoc reads the same decimals from text as the compiler does from the table above.
  const char* const kDecimals[] = {"3.23520009536",
                                   "1.783410942454",
                                   "-0.656965243106",
                                   "-1.883342382272",
                                   "5.62695387318",
                                   "200000.0",
                                   "0.0",
                                   "-0.489340293376",
                                   "0.621496156826",
                                   "-0.360344276994",
                                   "0.0",
                                   "200000.0",
                                   "0.0"};
  std::string text;
  for (size_t i = 0; i < sizeof(kDecimals) / sizeof(kDecimals[0]); ++i) {
    // Builds one text entry per row, such as weight { name: "Character0" weight: 3.23520009536 }.
    // Names go between the quotes unescaped, so they must not contain quotes or backslashes.
    text += std::string("weight { name: \"") + kBuiltInWeights[i].name +
            "\" weight: " + kDecimals[i] + " }\n";
  }
  text += "default_weight: 0\n";
  const std::string bytes = weights.SerializeAsString();
  EXPECT_EQ(Hex(bytes), Hex(ProtocEncode(kProto, "varkel.DecoderWeights", text)));

  auto parsed = ExpectRoundTrip(DecoderWeights::default_instance(), bytes);
  ASSERT_NE(parsed, nullptr);
  // The reference points into the object held by parsed, which has to outlive it. The cast relies
  // on the message having the type of the prototype passed above.
  const DecoderWeights& back = static_cast<const DecoderWeights&>(*parsed);
  ASSERT_EQ(back.weight_size(), 13);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(back.weight(i).name(), kBuiltInWeights[i].name);
    // Rows with weight 0.0, such as "lower_", must come back as present and not merely read as
    // zero.
    EXPECT_TRUE(back.weight(i).has_weight());
    EXPECT_EQ(Bits(back.weight(i).weight()), Bits(kBuiltInWeights[i].weight));
  }
  EXPECT_TRUE(back.has_default_weight());
  EXPECT_EQ(Bits(back.default_weight()), Bits(0.0));
}

}  // namespace
}  // namespace varkel
