// The correction model of alphabetic scripts: from the confident key input that ends at a vertex
// it proposes one-edit corrections (a character typed too many, two characters swapped, one left
// out, a wrong one, wrong capitalisation), each scored by its input scores plus a penalty. The
// inserted and substituted characters come from a fixed alphabet in the setting.
//
// edge_ref of its candidates: low 16 bits 2 + the index of the consumed edge at the candidate's
// vertex; high 16 bits 2 + the index of a second consumed edge at that edge's start vertex, or 1
// for none; 0 stands for the chain of best edges back to the start of the word.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_LATIN_CORRECTION_MODEL_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_LATIN_CORRECTION_MODEL_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/corrector/correction_model_interface.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class LatinCorrectionModel : public CorrectionModelInterface {
 public:
  // EditScore, the alphabet (characters), SubstitutionsEnabled, CapitalizationEnabled and
  // CapitalizationPenalty (setting_fields.h).
  explicit LatinCorrectionModel(const proto::CorrectionModelSetting& setting);
  ~LatinCorrectionModel() override;

  // Appends exactly one column.
  void GenerateCandidates(const InputLattice& lattice, const SeparatorManager& separators,
                          const std::vector<int>& vertex_to_column, int vertex,
                          std::vector<std::vector<CorrectionCandidate>>* columns) override;
  // Always true.
  bool GetInputEdges(const InputLattice& lattice, const SeparatorManager& separators,
                     const CorrectionCandidate& candidate, std::vector<InputEdgeRef>* out) override;

  // The first edge among the visible edges of `vertex` that is confident and of input type 0;
  // false for a vertex of 0 or less, beyond the last one, without edges or without such an edge.
  static bool FindBestInputEdge(const InputLattice& lattice, int vertex, int* index);

 private:
  void AddSubstitutions(const InputLattice& lattice, const SeparatorManager& separators,
                        const std::vector<int>& vertex_to_column, int vertex, int index,
                        std::vector<CorrectionCandidate>* column, int k);
  void AddCapitalizations(const InputLattice& lattice, const SeparatorManager& separators,
                          const std::vector<int>& vertex_to_column, int vertex, int index,
                          std::vector<CorrectionCandidate>* column, int k);

  std::vector<std::string> alphabet_;
  // The texts of every edge at the vertex being decoded.
  std::set<std::string> vertex_texts_;
  float edit_penalty_;
  float capitalization_penalty_;
  bool substitutions_enabled_;
  bool capitalization_enabled_;
  // The upper-case form of the current word up to its vertex.
  std::unique_ptr<CorrectionCandidate> running_capitalization_;
};

CorrectionModelInterface* CreateLatinCorrectionModel(const proto::CorrectionModelSetting& setting);

// Registered from this header, so every unit that includes it registers the same path.
static ::Registerer<CorrectionModelInterface>::ClassRegistrar latin_correction_model_registrar(
    "LatinCorrectionModel", "i18n/input/engine/hmm/internal/corrector/latin_correction_model",
    &CreateLatinCorrectionModel);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_LATIN_CORRECTION_MODEL_H_
