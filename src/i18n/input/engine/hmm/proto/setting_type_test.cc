/*
 * Checks the two-way mapping between scheme field numbers and setting types, then the lookup of a
 * stored sub-message by type. One table drives the mapping test and the full lookup test. The
 * schemes are parsed from wire bytes built by hand, so the field numbers are tested as they appear
 * in stored data.
 */
#include "i18n/input/engine/hmm/proto/setting_type.h"

#include <gtest/gtest.h>

#include <string>

#include "i18n/input/engine/gesture/proto/config.pb.h"
#include "i18n/input/engine/hmm/proto/wire_test_util.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using hmm_schema_testing::Hex;
using hmm_schema_testing::Unhex;

// The expected type is a literal and `named` is the header's constant, so a changed offset shows
// as a mismatch and does not move both sides together.
struct StoredField {
  int field;
  SettingType type;
  SettingType named;
  const char* message;
};

const StoredField kStoredFields[] = {
    {2, 20, kTokenDictionaryIdsSettingType, "i18n_input.engine.hmm.proto.DataIdList"},
    {3, 21, kTokenExpanderIdsSettingType, "i18n_input.engine.hmm.proto.DataIdList"},
    {4, 22, kDictionarySettingType, "i18n_input.engine.hmm.proto.DictionaryDataSetting"},
    {5, 23, kSecondaryDictionarySettingType, "i18n_input.engine.hmm.proto.DictionaryDataSetting"},
    {6, 24, kLanguageModelIdsSettingType, "i18n_input.engine.hmm.proto.DataIdList"},
    {7, 25, kContextModelSettingType, "i18n_input.engine.hmm.proto.ContextModelSetting"},
    {8, 26, kTwiddlerIdsSettingType, "i18n_input.engine.hmm.proto.DataIdList"},
    {9, 27, kExtraDataIdsSettingType, "i18n_input.engine.hmm.proto.DataIdList"},
    {10, 28, kDecoderSettingType, "i18n_input.engine.hmm.proto.DecoderSetting"},
    {11, 29, kPredictionLanguageModelIdsSettingType, "i18n_input.engine.hmm.proto.DataIdList"},
    {12, 30, kGenerationModelSettingType, "i18n_input.engine.hmm.proto.GenerationModelSetting"},
    {13, 31, kMutableDictionaryAccessorSettingType,
     "i18n_input.engine.hmm.proto.MutableDictionaryAccessorSetting"},
    {14, 32, kSecondaryTokenDictionaryIdsSettingType, "i18n_input.engine.hmm.proto.DataIdList"},
    {15, 33, kGestureConfigSettingType, "i18n_input.engine.gesture.proto.Config"},
    {16, 34, kEmojiDictionaryIdsSettingType, "i18n_input.engine.hmm.proto.DataIdList"},
};

// Field `field` (wire type 2) holding one unknown field 100 whose varint value is `field`:
// every message type keeps it, so each sub-message's bytes name the field they came from.
std::string TaggedSubMessage(int field) {
  std::string bytes;
  // Field number above three bits of wire type: field 2 gives 0x12 and field 15 gives 0x7a, each a
  // single byte.
  int tag = field << 3 | 2;
  // A tag of 0x80 or more needs a second varint byte, low seven bits first: field 16 gives 130,
  // written 82 01.
  if (tag >= 0x80) {
    bytes.push_back(static_cast<char>((tag & 0x7f) | 0x80));
    bytes.push_back(static_cast<char>(tag >> 7));
  } else {
    bytes.push_back(static_cast<char>(tag));
  }
  // 03 is the length: two bytes for field 100's tag (100 << 3 = 800, written a0 06) and one for
  // the value. The value takes one byte only while `field` is below 128.
  return bytes + Unhex("03 a0 06") + static_cast<char>(field);
}

TEST(SettingTypeTest, SchemeFieldsTwoToSixteenAreTypesTwentyToThirtyFour) {
  for (const StoredField& f : kStoredFields) {
    EXPECT_EQ(SettingTypeOfSchemeField(f.field), f.type) << f.field;
    EXPECT_EQ(SchemeFieldOfSettingType(f.type), f.field) << f.type;
    EXPECT_EQ(f.named, f.type) << f.field;
  }
  EXPECT_EQ(kFirstSchemeSettingType, 20);
  EXPECT_EQ(kLastSchemeSettingType, 34);
  // 1 and 17 lie just outside the stored range; 122 is the tag byte of field 15 (15 << 3 | 2),
  // which must not pass for a field number.
  for (int field : {-1, 0, 1, 17, 122}) {
    EXPECT_EQ(SettingTypeOfSchemeField(field), kInvalidSettingType) << field;
  }
  // Plain subtraction would turn 19 into field 1, so the range check has to answer 0 here.
  for (SettingType type : {-1, 0, 18, 19, 35}) EXPECT_EQ(SchemeFieldOfSettingType(type), 0);
}

TEST(SettingTypeTest, FindsTheSubMessageStoredUnderEachType) {
  std::string bytes = Unhex("0a 01 61");  // scheme_name, never stored
  for (const StoredField& f : kStoredFields) bytes += TaggedSubMessage(f.field);
  proto::SettingScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(bytes));

  for (const StoredField& f : kStoredFields) {
    SCOPED_TRACE(f.type);
    const google::protobuf::MessageLite* setting = FindSchemeSetting(scheme, f.type);
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->GetTypeName(), f.message);
    // The outer tag and length are not part of the setting; what remains is field 100 with the
    // number of the field it came from.
    EXPECT_EQ(Hex(setting->SerializeAsString()), Hex(Unhex("a0 06") + static_cast<char>(f.field)));
  }
  // The type-33 setting is the gesture Config's own serialization, which follows tag 122 and
  // its length inside the scheme.
  const std::string config =
      FindSchemeSetting(scheme, kGestureConfigSettingType)->SerializeAsString();
  EXPECT_NE(bytes.find(Unhex("7a 03") + config), std::string::npos);
  // 19 would be field 1, which is set in this scheme but is not stored.
  EXPECT_EQ(FindSchemeSetting(scheme, 19), nullptr);
  EXPECT_EQ(FindSchemeSetting(scheme, 35), nullptr);
}

TEST(SettingTypeTest, AbsentFieldsHaveNoSetting) {
  proto::SettingScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(""));
  for (SettingType type = kFirstSchemeSettingType; type <= kLastSchemeSettingType; ++type) {
    EXPECT_EQ(FindSchemeSetting(scheme, type), nullptr) << type;
  }

  // Fields 1 and 10 only: type 28 alone is present. An empty sub-message is still present.
  ASSERT_TRUE(scheme.ParseFromString(Unhex("0a 01 61 52 00")));
  // 52 is the tag of field 10 (10 << 3 | 2) and 00 its length, so presence comes from the tag
  // alone, not from any content.
  for (SettingType type = kFirstSchemeSettingType; type <= kLastSchemeSettingType; ++type) {
    const google::protobuf::MessageLite* setting = FindSchemeSetting(scheme, type);
    if (type == kDecoderSettingType) {
      ASSERT_NE(setting, nullptr);
      EXPECT_EQ(setting->SerializeAsString(), "");
    } else {
      EXPECT_EQ(setting, nullptr) << type;
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
