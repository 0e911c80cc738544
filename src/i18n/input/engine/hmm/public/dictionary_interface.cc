/*
 * Default answers for dictionaries that do not override the by-version calls: both ignore their
 * arguments, log an error and return 0, which to a caller of LoadByVersion means that nothing was
 * loaded.
 */
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {

int32_t DictionaryInterface::LoadByVersion(const MemoryChunk& /*data*/,
                                           const DictionaryVersion& /*version*/) {
  LOG(ERROR) << "Load by version is not supported by the dictionary.";
  return 0;
}

int32_t DictionaryInterface::GetSerializedSizeByVersion(
    const DictionaryVersion& /*version*/) const {
  LOG(ERROR) << "Get size by version is not supported by the dictionary.";
  return 0;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
