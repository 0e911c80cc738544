// The engine the handwriting decoder drives when its RecognizerSpec names no engine of the host:
// one built from an engine id and serialized data and setting schemes, over a factory of its
// own. This library's own function, called directly; an outside library's function of the
// same name is never looked up.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_VANTREL_HMM_ENGINE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_VANTREL_HMM_ENGINE_H_

#include <cstdint>

#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// A new engine (owned by the caller; it owns its factory) whose factory enrolled `data_scheme`
// and, under the engine id, `setting_scheme`; null when a scheme is refused or leaves the engine
// uninitialised. Lengths below 0 or null pointers with a length are refused.
HmmEngineInterface* CreateVantrelHmmEngine(const char* engine_id, int32_t engine_id_length,
                                           const char* data_scheme, int32_t data_scheme_length,
                                           const char* setting_scheme,
                                           int32_t setting_scheme_length);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_VANTREL_HMM_ENGINE_H_
