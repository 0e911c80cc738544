// Setting types: the setting manager's key for one stored setting. A setting scheme is stored
// field by field; its fields 2 to 16 become the setting types 20 to 34 (field number + 18).

#ifndef I18N_INPUT_ENGINE_HMM_PROTO_SETTING_TYPE_H_
#define I18N_INPUT_ENGINE_HMM_PROTO_SETTING_TYPE_H_

#include "i18n/input/engine/hmm/proto/setting.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {

typedef int SettingType;

constexpr int kSchemeFieldToSettingType = 18;
constexpr int kFirstStoredSchemeField = proto::SettingScheme::kTokenDictionaryIdsFieldNumber;
constexpr int kLastStoredSchemeField = proto::SettingScheme::kEmojiDictionaryIdsFieldNumber;
constexpr SettingType kInvalidSettingType = -1;

constexpr SettingType kFirstSchemeSettingType = kFirstStoredSchemeField + kSchemeFieldToSettingType;
constexpr SettingType kLastSchemeSettingType = kLastStoredSchemeField + kSchemeFieldToSettingType;

// The setting type a SettingScheme field is stored under; kInvalidSettingType for a field
// that is not stored (1, or no field of the scheme).
constexpr SettingType SettingTypeOfSchemeField(int scheme_field) {
  if (scheme_field < kFirstStoredSchemeField || scheme_field > kLastStoredSchemeField) {
    return kInvalidSettingType;
  }
  return scheme_field + kSchemeFieldToSettingType;
}

// The SettingScheme field stored under a setting type; 0 when the type is not one of 20 to 34.
constexpr int SchemeFieldOfSettingType(SettingType type) {
  if (type < kFirstSchemeSettingType || type > kLastSchemeSettingType) return 0;
  return type - kSchemeFieldToSettingType;
}

// One constant per stored field of SettingScheme, named after the field.
constexpr SettingType kTokenDictionaryIdsSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kTokenDictionaryIdsFieldNumber);
constexpr SettingType kTokenExpanderIdsSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kTokenExpanderIdsFieldNumber);
constexpr SettingType kDictionarySettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kDictionarySettingFieldNumber);
constexpr SettingType kSecondaryDictionarySettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kSecondaryDictionarySettingFieldNumber);
constexpr SettingType kLanguageModelIdsSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kLanguageModelIdsFieldNumber);
constexpr SettingType kContextModelSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kContextModelSettingFieldNumber);
constexpr SettingType kTwiddlerIdsSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kTwiddlerIdsFieldNumber);
constexpr SettingType kExtraDataIdsSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kExtraDataIdsFieldNumber);
constexpr SettingType kDecoderSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kDecoderSettingFieldNumber);
constexpr SettingType kPredictionLanguageModelIdsSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kPredictionLanguageModelIdsFieldNumber);
constexpr SettingType kGenerationModelSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kGenerationModelSettingFieldNumber);
constexpr SettingType kMutableDictionaryAccessorSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kMutableDictionaryAccessorSettingFieldNumber);
constexpr SettingType kSecondaryTokenDictionaryIdsSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kSecondaryTokenDictionaryIdsFieldNumber);
constexpr SettingType kGestureConfigSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kGestureConfigFieldNumber);
constexpr SettingType kEmojiDictionaryIdsSettingType =
    SettingTypeOfSchemeField(proto::SettingScheme::kEmojiDictionaryIdsFieldNumber);

// The sub-message of `scheme` stored under `type`, or null when that field is absent or the
// type is not one of 20 to 34.
const google::protobuf::MessageLite* FindSchemeSetting(const proto::SettingScheme& scheme,
                                                       SettingType type);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_PROTO_SETTING_TYPE_H_
