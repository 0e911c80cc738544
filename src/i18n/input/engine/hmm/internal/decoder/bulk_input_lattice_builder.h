// Turns the candidate token sequences of a gesture into input edges in one go: the sequences are
// laid into a prefix tree whose nodes are lattice vertices, one edge per branch, and the end node
// of every sequence is joined to one final vertex. The same bulk input can be built again from
// the same start with a new list; the tree is kept between builds, so shared prefixes keep their
// vertices and only what follows them is rebuilt.
//
// The builder knows nothing of the lattice: it speaks to its delegate, with node numbers relative
// to the start vertex of the bulk input (node i is vertex start + i; node 0 is the root).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BULK_INPUT_LATTICE_BUILDER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BULK_INPUT_LATTICE_BUILDER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/source_token_sequence.h"
#include "i18n/input/engine/hmm/proto/hmm_languages.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class BulkInputLatticeBuilderDelegate;

class BulkInputLatticeBuilder {
 public:
  // A token string and its language id.
  using Token = std::pair<std::string, int32_t>;

  struct Node {
    // The token string of the edge into this node; empty for the root.
    std::string text;
    int32_t language_id = proto::UNKNOWN_LANGUAGE;  // Any language.
    // Child nodes in creation order.
    std::vector<int32_t> children;
    // -1 for the root.
    int32_t parent = -1;
    // The confident flag of the edge into this node.
    bool is_confident = false;
  };

  struct SequenceEnd {
    int32_t node;
    float score;
    float secondary_score;
    bool is_confident;
  };

  // The delegate is not owned.
  BulkInputLatticeBuilder(BulkInputLatticeBuilderDelegate* delegate, bool prune_trailing_nodes,
                          bool best_only_confident);

  // Starts a new bulk input: only the root remains.
  void Reset();

  // Lays the sequences into the tree and has the delegate add their edges. False, with an ERROR
  // line and nothing changed, when the sequences hold more tokens than `capacity`.
  bool Build(const std::vector<gesture::SourceTokenSequence>& sequences, int capacity);

  // The child of `parent` for the token with the given flag, made (and its edge added) when it
  // does not exist yet.
  int FindOrAddChild(const Token& token, bool is_confident, int parent);

  // Removes the most recent nodes as long as each ends a recorded sequence or has no children;
  // returns the number of nodes kept (the root always stays).
  int PruneTrailingNodes();

  void set_prune_trailing_nodes(bool prune) { prune_trailing_nodes_ = prune; }
  void set_best_only_confident(bool best_only) { best_only_confident_ = best_only; }
  bool prune_trailing_nodes() const { return prune_trailing_nodes_; }
  bool best_only_confident() const { return best_only_confident_; }
  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<int32_t>& end_nodes() const { return end_nodes_; }

 private:
  BulkInputLatticeBuilderDelegate* delegate_;
  std::vector<Node> nodes_;
  // The end node of every sequence built since the last reset or pruning, in build order.
  std::vector<int32_t> end_nodes_;
  bool prune_trailing_nodes_;
  bool best_only_confident_;
};

// What the builder asks of the lattice's owner.
class BulkInputLatticeBuilderDelegate {
 public:
  virtual ~BulkInputLatticeBuilderDelegate() {}
  // Adds the edge of a new tree node.
  virtual void AddTokenEdge(const BulkInputLatticeBuilder::Token& token, bool is_confident,
                            int from_node, int to_node) = 0;
  // Adds the edges that end the sequences, in order; `first_changed_node` is the first node whose
  // vertex the build changed.
  virtual void AddSequenceEndEdges(const std::vector<BulkInputLatticeBuilder::SequenceEnd>& ends,
                                   int first_changed_node) = 0;
  // Drops the lattice from the vertex of this node on.
  virtual void TruncateLattice(int node) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BULK_INPUT_LATTICE_BUILDER_H_
