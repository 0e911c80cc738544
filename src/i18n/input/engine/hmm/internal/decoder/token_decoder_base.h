// The base of the token decoders, which turn the input lattice into the token lattice: each token
// edge covers a path of input edges whose texts spell the token. The base owns the token lattice
// and the pool of input paths the edges point into, expands matched tokens through the token
// expanders, filters them, and reports every edge it adds to the two token recorders. A concrete
// decoder only finds the tokens that end at a vertex.
//
// Decoders are created by class name through Registerer<TokenDecoderBase>, whose creators take
// (input lattice, separator marks, first token recorder, second token recorder, token decoder
// setting).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_BASE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_BASE_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/port/callback.h"
#include "i18n/input/engine/hmm/internal/corrector/auto_corrector.h"
#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/least_initial_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/token_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"
#include "i18n/input/engine/hmm/internal/storage/data/token_expander_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class SelectedTokenRecorder;

class TokenDecoderBase : public LatticePathIteratorFactory<TokenEdge, InputLattice> {
 public:
  // One input edge of a path: its end vertex and its index among the visible edges ending there.
  using PathElement = std::pair<int16_t, int32_t>;
  // Latest edge first.
  using Path = std::vector<PathElement>;

  // Keeps the lattice, the marks and the recorders (none owned; recorders may be null). The
  // setting is the subclasses'.
  TokenDecoderBase(const InputLattice& input_lattice, const SeparatorManager& separators,
                   LatticeBestPathToEndRecorder* first_recorder,
                   LatticeBestPathToEndRecorder* second_recorder);
  ~TokenDecoderBase() override;
  TokenDecoderBase(const TokenDecoderBase&) = delete;
  TokenDecoderBase& operator=(const TokenDecoderBase&) = delete;

  // The input path of a token edge of this decoder's lattice.
  LatticePathIterator<InputLattice> CreatePathIterator(const TokenEdge& edge) const override;
  // Rebuilds the token lattice from `start` to the input lattice's last vertex; returns `start`.
  virtual int Decode(int start) = 0;
  // Drops the token edges of the vertices from `vertex` on and truncates the recorders and the
  // filter there. A negative vertex changes nothing.
  virtual void Truncate(int vertex);
  // The dictionary to match against (not owned); null matches nothing.
  virtual void SetTokenDictionary(const TokenDictionaryInterface* dictionary) = 0;
  // The user's token selections (not owned); every new edge must be compatible with them.
  virtual void SetSelectedTokenRecorder(const SelectedTokenRecorder* recorder) = 0;

  // Empties the token lattice and takes the edge limit (max_token_edges_per_vertex), the
  // least-initial filter (least_initial_filter_enabled and _language), the reporting of scores to
  // the second recorder (StatePathBeam above 0) and the corrector (corrector_setting).
  void ApplySetting(const proto::DecoderSetting& setting);
  // Expands matched tokens through the manager's expanders of types 1 and 2, in that order.
  // Null leaves no expansion.
  void SetTokenExpanderManager(const TokenExpanderManager* manager);
  // Takes an expander iterator; what SetTokenExpanderManager does with the manager's iterator.
  // Null leaves no expansion.
  void SetTokenExpanderIterator(TokenExpanderIteratorPtr iterator);
  // The corrector's token dictionary (not owned), kept and passed on to the corrector.
  void SetCorrectorTokenDictionary(const TokenDictionaryInterface* dictionary);
  // Drops inside the range what cannot reach its end; false, changing nothing, unless the range
  // ends at the token lattice's last vertex.
  bool PruneDisconnectedTokens(const VertexRange& range);

  const TokenLattice& token_lattice() const { return token_lattice_; }
  const TokenDictionaryInterface* token_dictionary() const { return token_dictionary_; }
  const TokenDictionaryInterface* corrector_token_dictionary() const {
    return corrector_dictionary_;
  }
  const TokenEdgeFilter* filter() const { return filter_.get(); }
  // Null unless the last setting asked for one.
  AutoCorrector* corrector() const { return corrector_.get(); }
  bool reports_score() const { return reports_score_; }
  // The number of pool rows (one per vertex with stored paths).
  int pool_rows() const { return static_cast<int>(pool_.size()); }

 protected:
  // Adds the edge to the token lattice (unless its start is not below its end) and reports it to
  // the recorders.
  void AddTokenEdge(const TokenEdge& edge);
  // The edges of one end vertex, through the filter when there is one.
  void AddTokenEdges(const std::vector<TokenEdge>& edges);
  // The edge's expansions in *out (the edge itself without an expander iterator); false when
  // there are none.
  bool ExpandTokenEdge(const TokenEdge& edge, std::vector<TokenEdge>* out);
  // The corrector the setting asks for: corrector_setting with both a model class name and a model
  // setting; null otherwise.
  std::unique_ptr<AutoCorrector> CreateAutoCorrector(const proto::DecoderSetting& setting);
  // Appends the path's edge indices to the pool row of `end_vertex`; the offset of the run. -1,
  // with an ERROR line and nothing stored, when the run could not be named by a token edge (over
  // kMaxInputPathLength edges, or an offset at kInputPathOffsetLimit or beyond).
  int StoreInputPath(const Path& path, int end_vertex);

  void set_token_dictionary(const TokenDictionaryInterface* dictionary) {
    token_dictionary_ = dictionary;
  }
  const InputLattice& input_lattice() const { return input_lattice_; }
  const SeparatorManager& separators() const { return separators_; }

 private:
  const InputLattice& input_lattice_;
  // Per end vertex: the input-edge indices of the stored paths, each run latest edge first.
  std::vector<std::vector<int16_t>> pool_;
  const SeparatorManager& separators_;
  TokenLattice token_lattice_;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  const TokenDictionaryInterface* corrector_dictionary_ = nullptr;
  LatticeBestPathToEndRecorder* const first_recorder_;
  LatticeBestPathToEndRecorder* const second_recorder_;
  bool reports_score_ = false;
  TokenExpanderIteratorPtr expander_iterator_;
  std::unique_ptr<TokenEdgeFilter> filter_;
  // The filter's answer for the edges of one end vertex, kept for its storage.
  std::vector<bool> keep_;
  std::unique_ptr<AutoCorrector> corrector_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

// The registry's creators take the five construction arguments of a token decoder.
template <>
struct RegistererCreator<i18n_input::engine::hmm::TokenDecoderBase> {
  typedef ResultCallback5<i18n_input::engine::hmm::TokenDecoderBase*,
                          const i18n_input::engine::hmm::InputLattice&,
                          const i18n_input::engine::hmm::SeparatorManager&,
                          i18n_input::engine::hmm::LatticeBestPathToEndRecorder*,
                          i18n_input::engine::hmm::LatticeBestPathToEndRecorder*,
                          const i18n_input::engine::hmm::proto::TokenDecoderSetting&>
      type;
};

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_BASE_H_
