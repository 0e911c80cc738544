/*
 * Pins the wire format of the classifier messages: field numbers, wire types, enum values,
 * defaults, required fields and the handling of unknown data. The fixtures compare a text-format
 * message with a dump of its encoded fields, while the other tests parse or write short hex
 * strings through Unhex and Hex. In those strings a tag is the field number times 8 plus the wire
 * type, so 10 is field 2 as a varint and 0a is field 1 with a length. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "learning/lib/zeqo/base/classifier.pb.h"
#include "learning/lib/zeqo/base/classifier_data_info.pb.h"
#include "learning/lib/zeqo/base/pipeline.pb.h"

namespace zeqo {
namespace {

using hmm_schema_testing::ExpectRoundTrip;
using hmm_schema_testing::ExpectWireFixture;
using hmm_schema_testing::Hex;
using hmm_schema_testing::Unhex;

constexpr char kClassifierProto[] = "learning/lib/zeqo/base/classifier.proto";

// Sets the fields to distinct values where it can, so that swapped field numbers show up in the
// dump. A negative int32 is sign-extended to 64 bits on the wire, which is why -2 appears as
// 18446744073709551614, or 2^64 - 2. Doubles appear as their IEEE bits, with 1 as
// 0x3ff0000000000000. ENUM2_0 is written although its number is 0, because a field that was set
// explicitly is present whatever its value.
TEST(ClassifierSchemaWireTest, TextFixtureMatchesFieldNumbersAndRoundTrips) {
  ExpectWireFixture({&ClassifierProto::default_instance(), kClassifierProto, R"(
classifier_info {
  classifier_data_info {
    bool_1: true int32_2: -2 int64_3: 3 int64_4: 4 string_5: "a" string_5: "b"
    string_6: "c" string_7: "d" int64_8: 8 enum_9: ENUM9_2
    feature_schema {
      feature_info { int64_1: 1 enum_2: ENUM2_0 int64_3: 3 }
      enum_2: ENUM2_2 enum_3: ENUM3_1
    }
    double_11: 1 double_11: 2
  }
  bool_2: true
  classifier_spec {
    string_1: "s1" string_2: "s2" bool_3: true bool_4: true bool_5: true
    double_6: 0.5 double_6: 0.25 enum_7: ENUM7_1 string_8: "s8"
    postprocessing_pipeline { postprocessor { string_1: "p" bool_2: true } }
  }
  int32_4: 4 string_5: "e" string_6: "f" string_7: "g"
}
bool_2: true
)",
                     R"(1 {
  1 {
    1: 1
    2: 18446744073709551614
    3: 3
    4: 4
    5: "a"
    5: "b"
    6: "c"
    7: "d"
    8: 8
    9: 2
    10 {
      1 {
        1: 1
        2: 0
        3: 3
      }
      2: 2
      3: 1
    }
    11: 0x3ff0000000000000
    11: 0x4000000000000000
  }
  2: 1
  3 {
    1: "s1"
    2: "s2"
    3: 1
    4: 1
    5: 1
    6: 0x3fe0000000000000
    6: 0x3fd0000000000000
    7: 1
    8: "s8"
    9 {
      1 {
        1: "p"
        2: 1
      }
    }
  }
  4: 4
  5: "e"
  6: "f"
  7: "g"
}
2: 1
)"});
  // The description is a separate top-level message that ClassifierProto does not reach, so it
  // needs a fixture of its own.
  ExpectWireFixture({&ClassifierDescription::default_instance(), kClassifierProto,
                     R"(classifier_parameter_description { string_1: "x" double_2: -1 })",
                     R"(1 {
  1: "x"
  2: 0xbff0000000000000
}
)"});
}

// The full type name includes the proto package, so moving a message to another package or nesting
// it in another message fails here. The table can hold references because default instances live
// as long as the program.
TEST(ClassifierSchemaWireTest, TypeNames) {
  const struct {
    const google::protobuf::MessageLite& message;
    const char* name;
  } kCases[] = {
      {ClassifierProto::default_instance(), "zeqo.ClassifierProto"},
      {ClassifierInfo::default_instance(), "zeqo.ClassifierInfo"},
      {ClassifierSpec::default_instance(), "zeqo.ClassifierSpec"},
      {ClassifierDescription::default_instance(), "zeqo.ClassifierDescription"},
      {ClassifierParameterDescription::default_instance(), "zeqo.ClassifierParameterDescription"},
      {ClassifierDataInfoProto::default_instance(), "zeqo.ClassifierDataInfoProto"},
      {FeatureSchemaProto::default_instance(), "zeqo.FeatureSchemaProto"},
      {FeatureInfoProto::default_instance(), "zeqo.FeatureInfoProto"},
      {PostprocessingPipelineProto::default_instance(), "zeqo.PostprocessingPipelineProto"},
      {PostprocessorProto::default_instance(), "zeqo.PostprocessorProto"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.message.GetTypeName(), c.name);
}

// The declared default of enum_2 is 1 and not the usual first number 0, in both FeatureInfoProto
// and FeatureSchemaProto. A reader that took an absent field for 0 would get the wrong value.
TEST(ClassifierSchemaWireTest, EnumTwoDefaultsToOne) {
  FeatureInfoProto info;
  ASSERT_TRUE(info.ParseFromString(""));
  EXPECT_EQ(info.enum_2(), FeatureInfoProto::ENUM2_1);
  EXPECT_FALSE(info.has_enum_2());
  EXPECT_EQ(info.SerializeAsString(), "");
  // Setting a field to its default still marks it present, so it is written: tag 10 (field 2,
  // varint), then 01.
  info.set_enum_2(FeatureInfoProto::ENUM2_1);
  EXPECT_EQ(Hex(info.SerializeAsString()), "10 01");
  info.set_int64_1(5);
  // Clear has to restore the declared default, 1, instead of zeroing the field.
  info.Clear();
  EXPECT_EQ(info.enum_2(), FeatureInfoProto::ENUM2_1);
  EXPECT_EQ(info.SerializeAsString(), "");

  FeatureSchemaProto schema;
  EXPECT_EQ(schema.enum_2(), FeatureSchemaProto::ENUM2_1);
  EXPECT_EQ(schema.enum_3(), FeatureSchemaProto::ENUM3_0);
  // ENUM2_0 differs from the default, so the check after Clear can tell a reset from a value left
  // behind.
  schema.set_enum_2(FeatureSchemaProto::ENUM2_0);
  schema.add_feature_info();
  schema.Clear();
  EXPECT_EQ(schema.enum_2(), FeatureSchemaProto::ENUM2_1);
  EXPECT_FALSE(schema.has_enum_2());
  EXPECT_EQ(schema.feature_info_size(), 0);
  EXPECT_EQ(schema.SerializeAsString(), "");
}

// Values outside an enumeration and fields in an open extension range are kept as unknown data
// and written after the known fields and the extensions.
TEST(ClassifierSchemaWireTest, UnknownDataIsKeptAndWrittenLast) {
  // The tag c0 3e is a two-byte varint: 0x40 + (0x3e << 7) = 8000, which is field 1000 with wire
  // type 0. In the last case the two lengths, 5 and 6, end before the final c0 3e 03, so that
  // field belongs to the pipeline itself and not to a postprocessor.
  const struct {
    const google::protobuf::MessageLite& prototype;
    const char* in;
    const char* out;
  } kCases[] = {
      // ClassifierSpec: field 1000, then fields 1 and 2.
      {ClassifierSpec::default_instance(), "c0 3e 01 0a 01 61 12 00", "0a 01 61 12 00 c0 3e 01"},
      // ClassifierSpec: enum_7 = 2 before field 9; unknown data keeps its arrival order.
      {ClassifierSpec::default_instance(), "38 02 0a 00 12 00 4a 00 c0 3e 07",
       "0a 00 12 00 4a 00 38 02 c0 3e 07"},
      // ClassifierProto: field 1000 before field 2.
      {ClassifierProto::default_instance(), "c0 3e 02 10 01", "10 01 c0 3e 02"},
      // ClassifierDataInfoProto: enum_9 = 3 before field 10 and field 1000.
      {ClassifierDataInfoProto::default_instance(), "48 03 52 00 c0 3e 01", "52 00 48 03 c0 3e 01"},
      // FeatureSchemaProto: enum_3 = 3 is not a value.
      {FeatureSchemaProto::default_instance(), "18 03 10 00", "10 00 18 03"},
      // Postprocessors keep field 1000 each.
      {PostprocessingPipelineProto::default_instance(),
       "0a 05 c0 3e 01 10 01 0a 06 0a 01 62 c0 3e 02 c0 3e 03",
       "0a 05 10 01 c0 3e 01 0a 06 0a 01 62 c0 3e 02 c0 3e 03"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    // New makes an empty message of the prototype's concrete type, which lets one loop serve all
    // the message types. The partial calls skip the required-field check, so only the order of the
    // bytes is tested.
    std::unique_ptr<google::protobuf::MessageLite> message(c.prototype.New());
    ASSERT_TRUE(message->ParsePartialFromString(Unhex(c.in)));
    EXPECT_EQ(Hex(message->SerializePartialAsString()), c.out);
  }

  ClassifierSpec spec;
  // 38 02 is enum_7 = 2, which the enum does not define. The parse still succeeds, but the field
  // reads as absent and the getter gives the default.
  ASSERT_TRUE(spec.ParseFromString(Unhex("38 02 0a 00 12 00")));
  EXPECT_FALSE(spec.has_enum_7());
  EXPECT_EQ(spec.enum_7(), ClassifierSpec::ENUM7_0);
  // ParseFromString clears the message first, so the unknown value from the previous parse is
  // gone. The known value 1 is then written in field order, after fields 1 and 2, although it
  // arrived first.
  ASSERT_TRUE(spec.ParseFromString(Unhex("38 01 0a 00 12 00")));
  EXPECT_EQ(spec.enum_7(), ClassifierSpec::ENUM7_1);
  EXPECT_EQ(Hex(spec.SerializeAsString()), "0a 00 12 00 38 01");

  ClassifierDataInfoProto data_info;
  ASSERT_TRUE(data_info.ParseFromString(Unhex("48 03")));
  EXPECT_FALSE(data_info.has_enum_9());
  EXPECT_EQ(data_info.enum_9(), ClassifierDataInfoProto::ENUM9_0);

  FeatureSchemaProto schema;
  // 2 is a defined value of enum_3 and 3 is not, so the second parse leaves the field absent.
  ASSERT_TRUE(schema.ParseFromString(Unhex("18 02")));
  EXPECT_TRUE(schema.has_enum_3());
  EXPECT_EQ(schema.enum_3(), FeatureSchemaProto::ENUM3_2);
  ASSERT_TRUE(schema.ParseFromString(Unhex("18 03")));
  EXPECT_FALSE(schema.has_enum_3());

  // A varint where a double is declared.
  ClassifierParameterDescription description;
  // Tag 10 is field 2 with wire type 0, while a double needs wire type 1. The mismatch does not
  // fail the parse; the bytes are kept as unknown data and written back.
  ASSERT_TRUE(description.ParseFromString(Unhex("10 05")));
  EXPECT_FALSE(description.has_double_2());
  EXPECT_EQ(Hex(description.SerializeAsString()), "10 05");
}

// A parser must accept both encodings of a repeated double, even mixed in one message, and append
// the elements in arrival order. For field 6, tag 31 carries one 8-byte double, and tag 32 with
// length 10 (hex, 16 bytes) carries two. The output repeats tag 31 for each element, so the packed
// run does not survive a round trip.
TEST(ClassifierSchemaWireTest, UnpackedDoublesAcceptPackedRunsAndWriteUnpacked) {
  // Three unpacked elements, then a packed run of two.
  const std::string k10 = "00 00 00 00 00 00 24 40";
  // The strings are little-endian IEEE doubles: 20 is 0x4034000000000000, so its last bytes are 34
  // 40.
  const std::string k20 = "00 00 00 00 00 00 34 40";
  const std::string k30 = "00 00 00 00 00 00 3e 40";
  const std::string k40 = "00 00 00 00 00 00 44 40";
  const std::string k50 = "00 00 00 00 00 00 49 40";
  const double kExpected[] = {10, 20, 30, 40, 50};

  ClassifierSpec spec;
  ASSERT_TRUE(spec.ParseFromString(
      Unhex("0a 00 12 00 31 " + k10 + " 31 " + k20 + " 31 " + k30 + " 32 10 " + k40 + k50)));
  ASSERT_EQ(spec.double_6_size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(spec.double_6(i), kExpected[i]);
  EXPECT_EQ(Hex(spec.SerializeAsString()), Hex(Unhex("0a 00 12 00 31 " + k10 + " 31 " + k20 +
                                                     " 31 " + k30 + " 31 " + k40 + " 31 " + k50)));

  // The same check for field 11, whose tags are 59 for a single double and 5a for a packed run.
  ClassifierDataInfoProto info;
  ASSERT_TRUE(info.ParseFromString(
      Unhex("59 " + k10 + " 59 " + k20 + " 59 " + k30 + " 5a 10 " + k40 + k50)));
  ASSERT_EQ(info.double_11_size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(info.double_11(i), kExpected[i]);
  EXPECT_EQ(Hex(info.SerializeAsString()),
            Hex(Unhex("59 " + k10 + " 59 " + k20 + " 59 " + k30 + " 59 " + k40 + " 59 " + k50)));
}

// Required means present, not filled in: empty strings pass once they have been set. The check
// also descends into sub-messages that are present, so an incomplete spec makes the info and the
// proto around it incomplete too.
TEST(ClassifierSchemaWireTest, SpecNeedsBothRequiredStrings) {
  ClassifierSpec only_first;
  only_first.set_string_1("a");
  ClassifierSpec both_empty;
  both_empty.set_string_1("");
  both_empty.set_string_2("");
  ClassifierSpec with_pipeline = both_empty;
  with_pipeline.mutable_postprocessing_pipeline()->add_postprocessor();

  ClassifierInfo info_without_second;
  info_without_second.mutable_classifier_spec()->set_string_1("a");
  ClassifierProto proto_without_second;
  *proto_without_second.mutable_classifier_info() = info_without_second;
  ClassifierInfo info_complete;
  *info_complete.mutable_classifier_spec() = both_empty;
  // With classifier_info absent there is no spec to check, so the proto counts as complete.
  ClassifierProto proto_without_info;

  // The table holds references to the messages above, so they must stay alive until the loop ends.
  const struct {
    const char* name;
    const google::protobuf::MessageLite& message;
    bool initialized;
  } kCases[] = {
      {"spec with field 1 only", only_first, false},
      {"spec with empty fields 1 and 2", both_empty, true},
      {"spec with a pipeline", with_pipeline, true},
      {"default spec", ClassifierSpec::default_instance(), false},
      {"info holding a spec without field 2", info_without_second, false},
      {"proto holding that info", proto_without_second, false},
      {"info holding a complete spec", info_complete, true},
      {"proto without info", proto_without_info, true},
      {"data info", ClassifierDataInfoProto::default_instance(), true},
      {"description", ClassifierDescription::default_instance(), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message.IsInitialized(), c.initialized);
    // A completeness-checked parse of the same bytes agrees.
    std::unique_ptr<google::protobuf::MessageLite> parsed(c.message.New());
    // The partial serializer writes the bytes even when a required field is absent, and the full
    // parse then reports that as false.
    EXPECT_EQ(parsed->ParseFromString(c.message.SerializePartialAsString()), c.initialized);
  }
}

// Merging appends repeated fields after the target's own elements and copies just those singular
// fields that the source has set. string_2 is unset in the source, so it stays absent in the
// target.
TEST(ClassifierSchemaWireTest, MergeAppendsListsAndCreatesSubMessages) {
  ClassifierSpec target, source;
  target.add_double_6(1);
  source.add_double_6(2);
  source.set_string_1("s");
  source.mutable_postprocessing_pipeline()->add_postprocessor()->set_string_1("p");
  target.MergeFrom(source);
  ASSERT_EQ(target.double_6_size(), 2);
  EXPECT_EQ(target.double_6(0), 1);
  EXPECT_EQ(target.double_6(1), 2);
  EXPECT_EQ(target.string_1(), "s");
  EXPECT_FALSE(target.has_string_2());
  ASSERT_EQ(target.postprocessing_pipeline().postprocessor_size(), 1);

  // A sub-message present on both sides is merged field by field and not replaced: the
  // feature_info of the target survives beside the enum_3 of the source. Since enum_2 was set on
  // neither side, it still reads as its default, 1.
  ClassifierDataInfoProto into, from;
  from.mutable_feature_schema()->set_enum_3(FeatureSchemaProto::ENUM3_2);
  into.mutable_feature_schema()->add_feature_info();
  into.MergeFrom(from);
  EXPECT_EQ(into.feature_schema().feature_info_size(), 1);
  EXPECT_EQ(into.feature_schema().enum_3(), FeatureSchemaProto::ENUM3_2);
  EXPECT_EQ(into.feature_schema().enum_2(), FeatureSchemaProto::ENUM2_1);
}

// A getter for an unset sub-message returns that type's default instance, so a chain of getters
// needs no presence checks and creates nothing.
TEST(ClassifierSchemaWireTest, UnsetSubMessagesReadDefaults) {
  ClassifierProto proto;
  EXPECT_FALSE(proto.classifier_info().has_classifier_spec());
  EXPECT_EQ(proto.classifier_info().classifier_data_info().feature_schema().enum_2(),
            FeatureSchemaProto::ENUM2_1);
  EXPECT_EQ(
      proto.classifier_info().classifier_spec().postprocessing_pipeline().postprocessor_size(), 0);
  ExpectRoundTrip(ClassifierProto::default_instance(), "");
}

}  // namespace
}  // namespace zeqo
