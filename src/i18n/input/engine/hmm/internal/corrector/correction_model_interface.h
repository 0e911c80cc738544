// Correction models: they turn the input edges that end at a vertex into columns of replacement
// candidates for the auto corrector, and name the input edges each candidate stands for. Models
// are created by class name through Registerer<CorrectionModelInterface>, whose creators take the
// CorrectionModelSetting.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/port/callback.h"
#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"
#include "i18n/input/engine/hmm/proto/hmm_languages.pb.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// One entry of a correction column.
struct CorrectionCandidate {
  // The column at which the candidate's text starts; -1 for none.
  int16_t source_column = -1;
  // The column the candidate belongs to.
  int16_t column = 0;
  // Input edge scores plus model penalties; summed along a path.
  float score = 0.0f;
  // The input vertex at which the candidate ends (read by its model only).
  int32_t vertex = 0;
  // The model's own reference to the input edges it consumed.
  uint32_t edge_ref = 0;
  // The input attributes the iterator filters on.
  int32_t input_type = 0;
  int32_t language_id = proto::UNKNOWN_LANGUAGE;
  int32_t category = -1;
  // The replacement text.
  std::string text;
  // The number of edits the candidate stands for.
  float edit_count = 0.0f;
  // A token may begin with this candidate.
  bool can_start = false;
};

// An input edge: the one with this index among the edges ending at this vertex.
struct InputEdgeRef {
  int32_t vertex = 0;
  int32_t edge_index = 0;
};

class CorrectionModelInterface {
 public:
  virtual ~CorrectionModelInterface() {}
  // Appends one or more new columns to *columns (they may stay empty); the last one is the
  // vertex's. `vertex_to_column` maps input vertices to the columns ending there (-1 for none).
  virtual void GenerateCandidates(const InputLattice& lattice, const SeparatorManager& separators,
                                  const std::vector<int>& vertex_to_column, int vertex,
                                  std::vector<std::vector<CorrectionCandidate>>* columns) = 0;
  // Replaces *out with the input edges the candidate consumed, newest first; false when it
  // consumed none (*out is then not read).
  virtual bool GetInputEdges(const InputLattice& lattice, const SeparatorManager& separators,
                             const CorrectionCandidate& candidate,
                             std::vector<InputEdgeRef>* out) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

// The registry's creators take the model's setting.
template <>
struct RegistererCreator<i18n_input::engine::hmm::CorrectionModelInterface> {
  typedef ResultCallback1<i18n_input::engine::hmm::CorrectionModelInterface*,
                          const i18n_input::engine::hmm::proto::CorrectionModelSetting&>
      type;
};

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_INTERFACE_H_
