// Parses outside bytes as one of the engine's schema messages (the first byte picks which) and
// checks that whatever parses serializes to bytes that parse back to the same serialization.

#include <cstddef>
#include <cstdint>

#include "i18n/input/engine/gesture/proto/config.pb.h"
#include "i18n/input/engine/hmm/internal/proto/class_ngram_model_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/dictionary_property.pb.h"
#include "i18n/input/engine/hmm/internal/proto/forward_token_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/language_model_params.pb.h"
#include "i18n/input/engine/hmm/internal/proto/louds_ngram_model_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/phonetic_mappings_data.pb.h"
#include "i18n/input/engine/hmm/internal/proto/token_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/proto/user_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/proto/data.pb.h"
#include "i18n/input/engine/hmm/proto/schema_fuzz_check.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-debug.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace {

namespace hp = i18n_input::engine::hmm::proto;

// Maps any byte to a message type by taking it modulo the table length. With 31 entries, byte 33
// gives index 2, SettingScheme, and byte 31 wraps round to DataScheme.
const google::protobuf::MessageLite* Prototype(uint8_t selector) {
  // Built once, on the first call. The pointers refer to default instances that the protobuf
  // library owns, so they must not be deleted or changed. Order matters to saved inputs: inserting
  // an entry shifts the types after it, and even appending one changes the wrap-around, so byte 31
  // would pick the new entry instead of DataScheme.
  static const google::protobuf::MessageLite* const kPrototypes[] = {
      &hp::DataScheme::default_instance(),
      &hp::DataInfo::default_instance(),
      &hp::SettingScheme::default_instance(),
      &hp::DecoderSetting::default_instance(),
      &hp::SubStateDecoderSetting::default_instance(),
      &hp::DictionaryDataSetting::default_instance(),
      &hp::GenerationModelSetting::default_instance(),
      &hp::MutableDictionaryAccessorSetting::default_instance(),
      &hp::CorrectorSetting::default_instance(),
      &hp::ModeTransitionParams::default_instance(),
      &hp::ScriptModelParams::default_instance(),
      &hp::ContextModelSetting::default_instance(),
      &hp::DataIdList::default_instance(),
      &i18n_input::engine::gesture::proto::Config::default_instance(),
      &i18n_input::engine::hmm::internal::proto::DictionaryPropertyProto::default_instance(),
      &hp::MutableDictionaryMetaData::default_instance(),
      &hp::UserDictionaryMetaData::default_instance(),
      &hp::ForwardTokenDictionaryMetaData::default_instance(),
      &hp::TokenExpanderMetaData::default_instance(),
      &hp::TokenDictionaryMetaData::default_instance(),
      &hp::PhoneticMappingsData::default_instance(),
      &hp::ClassNGramModelMetadata::default_instance(),
      &hp::LoudsNGramModelMetadata::default_instance(),
      &hp::DoubleLevelLanguageModelParams::default_instance(),
      &hp::ComposedNGramModelParams::default_instance(),
      &hp::TrigramModelParams::default_instance(),
      &keyboard::decoder::KeyboardLayout::default_instance(),
      &keyboard::decoder::TouchData::default_instance(),
      &keyboard::decoder::DecoderParams::default_instance(),
      &keyboard::decoder::DecoderDebug::default_instance(),
      &keyboard::decoder::DecoderDebugParams::default_instance(),
  };
  // The length comes from the array itself, so the index stays in range when entries are added or
  // removed.
  return kPrototypes[selector % (sizeof(kPrototypes) / sizeof(kPrototypes[0]))];
}

}  // namespace

// The entry point libFuzzer calls for each input; C linkage gives it the unmangled name the
// fuzzer's driver links against.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no type to pick, and size - 1 would wrap round to a huge length.
  if (size == 0) return 0;
  // The selector byte is not part of the message. An input of one byte therefore checks the empty
  // message of the chosen type. Bytes that do not parse return quietly; a failed round trip
  // aborts, which the fuzzer reports as a crash.
  hmm_schema_testing::CheckSchemaRoundTrip(*Prototype(data[0]), data + 1, size - 1);
  return 0;
}
