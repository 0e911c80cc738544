// AutoCorrector: adds corrected token edges to the token lattice. For each vertex the token
// decoder decodes, the correction model proposes columns of replacement candidates for the input
// ending there; they go as new columns to the breadth-first iterator of the corrector token
// dictionary, and every state ending in the vertex's column that stands for at least one edit
// gives one edge per token the dictionary generated from the text (id bit 23).
//
// The corrector prunes its iterator: each candidate feeds its edit count as the input score, so
// a state's score is its number of edits, and no state over the maximum is made.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_AUTO_CORRECTOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_AUTO_CORRECTOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/corrector/correction_model_interface.h"
#include "i18n/input/engine/hmm/internal/decoder/input_edge.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/token_edge.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/bfs_pruner_interface.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// The cached result for one iterator state.
struct CorrectionPath {
  TokenDictionaryBFSIterator::StateId state_id;
  int32_t input_path_offset = 0;
  int32_t input_path_length = 0;
  // The sum of the candidate scores along the path.
  float path_score = 0.0f;
  // The sum of the secondary scores of the consumed input edges.
  float secondary_score = 0.0f;
};

class AutoCorrector : public BFSPrunerInterface {
 public:
  // The input-path pool of the token decoder: one row of input-edge indices per end vertex.
  typedef std::vector<std::vector<int16_t>> InputPathPool;
  // The edit count a corrector never exceeds once past this (the table's "none").
  static constexpr int kNoEdits = 0x7fff;

  // Nothing is owned but the model, created by `model_name` with `model_setting` (an unknown
  // name gives none and the corrector adds nothing). The dictionary may be null.
  AutoCorrector(const InputLattice* input_lattice, const SeparatorManager* separators,
                const TokenDictionaryInterface* dictionary, InputPathPool* input_path_pool,
                TokenLattice* token_lattice, const std::string& model_name,
                const proto::CorrectionModelSetting& model_setting, int max_edits,
                bool keep_min_edits);
  ~AutoCorrector() override;
  AutoCorrector(const AutoCorrector&) = delete;
  AutoCorrector& operator=(const AutoCorrector&) = delete;

  // Replaces the iterator; the columns stay (columns added before are not handed to it).
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary);
  // Adds the corrected edges ending at `vertex` (1 to the input lattice's last vertex).
  void Decode(int vertex);
  // Forgets the columns of the vertices from `vertex` on.
  void Truncate(int vertex);
  // One empty column (vertex 0's) and no edit counts beyond vertex 0.
  void Reset();
  // True when the score (the state's edit count) exceeds the maximum.
  bool ShouldPrune(int32_t start_column, int32_t column, float score) override;

  bool has_model() const { return model_ != nullptr; }
  const std::vector<std::vector<CorrectionCandidate>>& columns() const { return columns_; }
  const std::vector<int>& vertex_to_column() const { return vertex_to_column_; }
  const std::vector<int>& column_to_vertex() const { return column_to_vertex_; }
  const std::vector<int>& min_edits() const { return min_edits_; }

 private:
  // Hands column k's candidates to the iterator; whether it holds any.
  bool AddColumn(int k);
  // The smallest edit count at the start of the generated-token edges already ending at d.
  int MinEditsAt(int d) const;
  // The path of the iterator's current state, cached per state; null when it cannot be built.
  const CorrectionPath* GetCurrentCorrection();
  const CorrectionPath* BuildCorrection(const TokenDictionaryBFSIterator::StateId& state);
  void TruncateColumns(int c);
  // The vertex of a column; -1 for none.
  int ColumnVertex(int column) const;

  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  const InputLattice* const input_lattice_;
  InputPathPool* const input_path_pool_;
  TokenLattice* const token_lattice_;
  const SeparatorManager* const separators_;
  const int max_edits_;
  const bool keep_min_edits_;
  std::vector<int> vertex_to_column_;
  std::vector<int> column_to_vertex_;
  std::vector<std::vector<CorrectionCandidate>> columns_;
  TokenDictionaryBFSIteratorPtr bfs_iterator_;
  // Per input vertex: the smallest total edit count known to reach it.
  std::vector<int> min_edits_;
  // The cached path, valid while has_correction_.
  CorrectionPath current_correction_;
  bool has_correction_ = false;
  std::unique_ptr<CorrectionModelInterface> model_;
  // The texts of a group of edges (one start vertex): slots of edge indices, open-addressed,
  // a slot filled when it holds the current group's number.
  class TextSet {
   public:
    // Room for the texts of `count` edges.
    void Reset(size_t count);
    void NextGroup();
    // Whether no edge of the group went in before with the text of edges[index].
    bool Insert(const std::vector<TokenEdge>& edges, uint32_t index);

   private:
    struct Slot {
      uint32_t group = 0;
      uint32_t index = 0;
    };
    std::vector<Slot> slots_;
    uint32_t group_ = 0;
  };
  struct EdgeOrder {
    int16_t start;
    float score;
    uint32_t index;
  };

  std::vector<std::pair<int32_t, int32_t>> path_buffer_;
  std::vector<InputEdgeRef> edge_buffer_;
  std::vector<uint32_t> unit_buffer_;
  // Decode's scratch, kept for its capacity.
  std::vector<TokenEdge> edges_;
  std::vector<EdgeOrder> order_;
  TextSet added_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_CORRECTOR_AUTO_CORRECTOR_H_
