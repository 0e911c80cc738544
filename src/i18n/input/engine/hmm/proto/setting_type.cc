/*
 * Picks one submessage out of a SettingScheme by SettingType. SchemeFieldOfSettingType first turns
 * the type into a field number, then a switch on the generated field constants selects the
 * accessor pair for it. A present field is returned by address; otherwise the result is null.
 */
#include "i18n/input/engine/hmm/proto/setting_type.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The pointer refers into scheme, so the caller does not own it and must not use it after scheme
// is destroyed or changed. Several types yield a DataIdList, so the caller needs the type it asked
// for to cast the result correctly.
const google::protobuf::MessageLite* FindSchemeSetting(const proto::SettingScheme& scheme,
                                                       SettingType type) {
  typedef proto::SettingScheme S;
  switch (SchemeFieldOfSettingType(type)) {
    case S::kTokenDictionaryIdsFieldNumber:
      // The has-check matters because the getter never gives null: an absent field would otherwise
      // look like a present one full of defaults.
      return scheme.has_token_dictionary_ids() ? &scheme.token_dictionary_ids() : nullptr;
    case S::kTokenExpanderIdsFieldNumber:
      return scheme.has_token_expander_ids() ? &scheme.token_expander_ids() : nullptr;
    case S::kDictionarySettingFieldNumber:
      return scheme.has_dictionary_setting() ? &scheme.dictionary_setting() : nullptr;
    case S::kSecondaryDictionarySettingFieldNumber:
      return scheme.has_secondary_dictionary_setting() ? &scheme.secondary_dictionary_setting()
                                                       : nullptr;
    case S::kLanguageModelIdsFieldNumber:
      return scheme.has_language_model_ids() ? &scheme.language_model_ids() : nullptr;
    case S::kContextModelSettingFieldNumber:
      return scheme.has_context_model_setting() ? &scheme.context_model_setting() : nullptr;
    case S::kTwiddlerIdsFieldNumber:
      return scheme.has_twiddler_ids() ? &scheme.twiddler_ids() : nullptr;
    case S::kExtraDataIdsFieldNumber:
      return scheme.has_extra_data_ids() ? &scheme.extra_data_ids() : nullptr;
    case S::kDecoderSettingFieldNumber:
      return scheme.has_decoder_setting() ? &scheme.decoder_setting() : nullptr;
    case S::kPredictionLanguageModelIdsFieldNumber:
      return scheme.has_prediction_language_model_ids() ? &scheme.prediction_language_model_ids()
                                                        : nullptr;
    case S::kGenerationModelSettingFieldNumber:
      return scheme.has_generation_model_setting() ? &scheme.generation_model_setting() : nullptr;
    case S::kMutableDictionaryAccessorSettingFieldNumber:
      return scheme.has_mutable_dictionary_accessor_setting()
                 ? &scheme.mutable_dictionary_accessor_setting()
                 : nullptr;
    case S::kSecondaryTokenDictionaryIdsFieldNumber:
      return scheme.has_secondary_token_dictionary_ids() ? &scheme.secondary_token_dictionary_ids()
                                                         : nullptr;
    // Config comes from another package; MessageLite is the base it shares with the other results.
    case S::kGestureConfigFieldNumber:
      return scheme.has_gesture_config() ? &scheme.gesture_config() : nullptr;
    case S::kEmojiDictionaryIdsFieldNumber:
      return scheme.has_emoji_dictionary_ids() ? &scheme.emoji_dictionary_ids() : nullptr;
    // Reached by any number without a case, such as that of scheme_name, which is a string. The
    // caller cannot tell this null from an absent field.
    default:
      return nullptr;
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
