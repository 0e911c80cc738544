// The breadth-first token decoder: each new vertex's input edges go as one column to the token
// dictionary's breadth-first iterator, which keeps the partial matches of all earlier columns
// and reports the tokens completed at the new column; every reported token becomes a token edge.
// As the iterator's pruner it never prunes.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_DECODER_H_

#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_base.h"
#include "i18n/input/engine/hmm/internal/storage/trie/bfs_pruner_interface.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class BFSTokenDecoder : public TokenDecoderBase, public BFSPrunerInterface {
 public:
  // TokenDecoderSetting bfs_later_vertex_flag: a token may begin only at vertex 0 or after a
  // separator.
  BFSTokenDecoder(const InputLattice& input_lattice, const SeparatorManager& separators,
                  LatticeBestPathToEndRecorder* first_recorder,
                  LatticeBestPathToEndRecorder* second_recorder,
                  const proto::TokenDecoderSetting& setting);
  ~BFSTokenDecoder() override;

  // Truncates at `start`, then adds one column per vertex to the last and makes the edges of
  // the tokens completed there, each vertex followed by the corrector's edges. Without an
  // iterator only the corrector adds edges.
  int Decode(int start) override;
  // The base's, and the iterator's columns from `vertex` on.
  void Truncate(int vertex) override;
  // Takes a new iterator from the dictionary (none for null or a dictionary without one).
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;
  void SetSelectedTokenRecorder(const SelectedTokenRecorder* recorder) override {
    recorder_ = recorder;
  }
  // Never prunes.
  bool ShouldPrune(int32_t start_column, int32_t column, float score) override;

  bool has_iterator() const { return iterator_ != nullptr; }

 private:
  // What a state's input path adds up to.
  struct PathRecord {
    Path path;
    float score = 0.0f;
    float secondary_score = 0.0f;
    bool all_confident = true;
    bool whole_token_input = false;
    bool plain_start = true;
    int start_vertex = 0;
  };

  void AddColumn(int v);
  void CollectTokens(int v);
  // Sums up the path's input edges; false when one is not in the input lattice.
  bool SumPath(PathRecord* record) const;

  TokenDictionaryBFSIteratorPtr iterator_;
  const proto::TokenDecoderSetting setting_;
  const SelectedTokenRecorder* recorder_ = nullptr;
  // Scratch of CollectTokens.
  PathRecord record_;
  std::vector<std::pair<int32_t, int32_t>> state_path_;
  std::vector<TokenEdge> batch_;
  std::vector<TokenEdge> expanded_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

namespace i18n_input {
namespace engine {
namespace hmm {
namespace bfs_token_decoder_internal {

inline TokenDecoderBase* NewBFSTokenDecoder(const InputLattice& input_lattice,
                                            const SeparatorManager& separators,
                                            LatticeBestPathToEndRecorder* first_recorder,
                                            LatticeBestPathToEndRecorder* second_recorder,
                                            const proto::TokenDecoderSetting& setting) {
  return new BFSTokenDecoder(input_lattice, separators, first_recorder, second_recorder, setting);
}

// Registered from this header, so every unit that includes it registers the same path.
static ::Registerer<TokenDecoderBase>::ClassRegistrar bfs_token_decoder_registrar(
    "BFSTokenDecoder", "i18n/input/engine/hmm/internal/decoder/bfs_token_decoder",
    &NewBFSTokenDecoder);

}  // namespace bfs_token_decoder_internal
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_DECODER_H_
