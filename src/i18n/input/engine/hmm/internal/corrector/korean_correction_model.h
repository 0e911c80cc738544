// The correction model of Korean input: at every vertex it offers the inputs other than the best
// one (one edit each when not confident) and, after them, one inserted character from the
// setting's set (one edit). It never deletes input nor rewrites an input's text.
//
// edge_ref of its candidates: the index of the consumed edge among the edges ending at the
// candidate's vertex; -1 for a candidate that consumes none.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_KOREAN_CORRECTION_MODEL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_KOREAN_CORRECTION_MODEL_H_

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/corrector/correction_model_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class KoreanCorrectionModel : public CorrectionModelInterface {
 public:
  // EditScore: the score of an inserted character; characters: the insertable characters.
  explicit KoreanCorrectionModel(const proto::CorrectionModelSetting& setting);

  // Appends column A (the qualifying inputs) and, when it holds any, column B (the empty
  // candidate and one per insertable character).
  void GenerateCandidates(const InputLattice& lattice, const SeparatorManager& separators,
                          const std::vector<int>& vertex_to_column, int vertex,
                          std::vector<std::vector<CorrectionCandidate>>* columns) override;
  // False for a candidate without an input edge (out unchanged); else the one edge.
  bool GetInputEdges(const InputLattice& lattice, const SeparatorManager& separators,
                     const CorrectionCandidate& candidate, std::vector<InputEdgeRef>* out) override;

 private:
  std::vector<std::string> characters_;
  float insertion_score_;
};

namespace korean_correction_internal {

inline CorrectionModelInterface* NewKoreanCorrectionModel(
    const proto::CorrectionModelSetting& setting) {
  return new KoreanCorrectionModel(setting);
}

// Registered from this header, so every unit that includes it registers the same path.
static ::Registerer<CorrectionModelInterface>::ClassRegistrar korean_correction_model_registrar(
    "KoreanCorrectionModel", "i18n/input/engine/hmm/internal/corrector/korean_correction_model",
    &NewKoreanCorrectionModel);

}  // namespace korean_correction_internal
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_KOREAN_CORRECTION_MODEL_H_
