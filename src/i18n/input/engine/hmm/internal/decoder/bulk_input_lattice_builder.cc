/*
 * Build works in a fixed order: check the capacity, settle the first node number to give up, have
 * the delegate truncate there, walk every sequence down from the root, then hand over the ends.
 * Node numbers are indexes into nodes_, and nodes are only appended, so a child always has a
 * higher number than its parent; pruning from the back relies on this. end_nodes_ carries the ends
 * of earlier builds to the next pruning.
 */
#include "i18n/input/engine/hmm/internal/decoder/bulk_input_lattice_builder.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {

BulkInputLatticeBuilder::BulkInputLatticeBuilder(BulkInputLatticeBuilderDelegate* delegate,
                                                 bool prune_trailing_nodes,
                                                 bool best_only_confident)
    : delegate_(delegate),
      prune_trailing_nodes_(prune_trailing_nodes),
      best_only_confident_(best_only_confident) {
  Reset();
}

void BulkInputLatticeBuilder::Reset() {
  nodes_.assign(1, Node());
  end_nodes_.clear();
}

bool BulkInputLatticeBuilder::Build(const std::vector<gesture::SourceTokenSequence>& sequences,
                                    int capacity) {
  uint64_t token_count = 0;
  for (const gesture::SourceTokenSequence& sequence : sequences) {
    token_count += sequence.tokens.size();
  }
  // Tokens are counted before prefixes are shared: "th e", "th ey" and "th" count as 5 but need
  // only 3 token edges. The sign is tested first because a negative capacity would become huge in
  // the cast.
  if (capacity < 0 || token_count > static_cast<uint64_t>(capacity)) {
    LOG(ERROR) << "Failed to append bulk input due to lattice capacity "
               << "limitation.";
    return false;
  }
  int keep = std::max(static_cast<int>(nodes_.size()), 1);
  if (prune_trailing_nodes_) keep = PruneTrailingNodes();
  // Has to come before the first new node, since new nodes reuse the numbers from `keep` on.
  delegate_->TruncateLattice(keep);

  float best = -FLT_MAX;
  for (const gesture::SourceTokenSequence& sequence : sequences) {
    if (sequence.total_score > best) best = sequence.total_score;
  }
  std::vector<SequenceEnd> ends;
  ends.reserve(sequences.size());
  for (const gesture::SourceTokenSequence& sequence : sequences) {
    // `best` is a copy of one of these scores, so exact comparison works, and all sequences tied
    // for the best are confident.
    const bool confident = !best_only_confident_ || sequence.total_score == best;
    int node = 0;
    // A sequence without tokens stays at node 0 and ends at the root.
    for (const Token& token : sequence.tokens) node = FindOrAddChild(token, confident, node);
    ends.push_back(SequenceEnd{node, sequence.spatial_score, sequence.total_score, confident});
    end_nodes_.push_back(node);
  }
  delegate_->AddSequenceEndEdges(ends, keep);
  return true;
}

int BulkInputLatticeBuilder::FindOrAddChild(const Token& token, bool is_confident, int parent) {
  CHECK(parent >= 0 && static_cast<size_t>(parent) < nodes_.size())
      << "parent " << parent << " nodes " << nodes_.size();
  for (int32_t child : nodes_[static_cast<size_t>(parent)].children) {
    const Node& node = nodes_[static_cast<size_t>(child)];
    if (node.text == token.first && node.language_id == token.second &&
        node.is_confident == is_confident) {
      return child;
    }
  }
  const int index = static_cast<int>(nodes_.size());
  delegate_->AddTokenEdge(token, is_confident, parent, index);
  // Done through the index and before nodes_ grows, as the push_back below may move the nodes and
  // leave references dangling.
  nodes_[static_cast<size_t>(parent)].children.push_back(index);
  Node node;
  node.text = token.first;
  node.language_id = token.second;
  node.parent = parent;
  node.is_confident = is_confident;
  nodes_.push_back(std::move(node));
  return index;
}

int BulkInputLatticeBuilder::PruneTrailingNodes() {
  const int count = static_cast<int>(nodes_.size());
  int kept = std::max(count, 1);
  // Sorted so that the highest end is at the back, in step with the downward walk. Ends at the
  // root (0) are never matched and go with the clear below.
  std::sort(end_nodes_.begin(), end_nodes_.end());
  for (int d = count - 1; d >= 1; --d) {
    if (!end_nodes_.empty() && end_nodes_.back() == d) {
      // One entry per node: a second sequence that ended here leaves an entry behind.
      end_nodes_.pop_back();
      kept = d;
    } else if (!nodes_[static_cast<size_t>(d)].children.empty()) {
      // The child lists are still untouched here, so a node whose children were all given up in
      // this walk also stops it.
      kept = d + 1;
      break;
    } else {
      kept = d;
    }
  }
  // A removed node is the last child of its parent, since the higher ones went first.
  for (int d = count - 1; d >= kept; --d) {
    const int parent = nodes_[static_cast<size_t>(d)].parent;
    if (parent >= 0 && parent < count) {
      std::vector<int32_t>& children = nodes_[static_cast<size_t>(parent)].children;
      if (!children.empty()) children.pop_back();
    }
  }
  nodes_.resize(static_cast<size_t>(kept));
  end_nodes_.clear();
  return kept;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
