/*
 * Counts n-grams in text and writes their costs as the model file that HwrTrie loads. CountCharLm
 * makes the cost map that WriteCharLmFile takes. The writer numbers the strings, builds a pointer
 * tree of reversed n-grams and walks it breadth first, emitting bits, labels and values in the
 * same node order. That shared order is what lets the reader use one node number for all three
 * arrays.
 */
#include "research/handwriting/language/trie_writer.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "research/handwriting/language/succinct.h"
#include "research/handwriting/language/trie.h"
#include "research/handwriting/proto/trie.pb.h"
#include "research/handwriting/proto/trie_file.h"

namespace research_handwriting {
namespace {

// A node without a cost exists merely as a step towards a longer n-gram and is written as
// kNoValue.
struct Node {
  bool has_cost = false;
  double cost = 0;
  std::map<int, std::unique_ptr<Node>> children;  // by id: the order labels are written in
};

bool Fail(const std::string& reason, std::string* error) {
  *error = "char LM writer: " + reason;
  return false;
}

}  // namespace

bool WriteCharLmFile(const CharLmCosts& costs, std::string* bytes, std::string* error) {
  std::map<std::string, int> ids;
  size_t depth = 0;
  for (const auto& entry : costs) {
    if (!std::isfinite(entry.second) || entry.second < 0) return Fail("cost not >= 0", error);
    for (const std::string& s : entry.first) ids[s] = 0;
    depth = std::max(depth, entry.first.size());
  }
  // Ids then run up to 65535, the largest that a 16-bit label can hold.
  if (ids.size() > 65536) return Fail(std::to_string(ids.size()) + " strings", error);
  TrieParameters parameters;
  int next_id = 0;
  // The map iterates in byte order, so the ids follow it, and add_vocab puts each string at the
  // index equal to its id.
  for (auto& id : ids) {
    id.second = next_id++;
    parameters.add_vocab(id.first);
  }
  Node root;
  std::vector<double> max_cost(depth + 1, 0);
  for (const auto& entry : costs) {
    Node* node = &root;
    // Going from the last string back turns (a, b, c) into the path c, b, a, the newest-first
    // order in which Lookup descends.
    for (auto s = entry.first.rbegin(); s != entry.first.rend(); ++s) {
      std::unique_ptr<Node>& child = node->children[ids[*s]];
      if (child == nullptr) child.reset(new Node);
      node = child.get();
    }
    node->has_cost = true;
    node->cost = entry.second;
    max_cost[entry.first.size()] = std::max(max_cost[entry.first.size()], entry.second);
  }
  std::vector<float> scales;
  scales.reserve(max_cost.size());
  // The largest cost of a depth maps to 254, leaving 255 for "no cost". With a maximum of 5.08 the
  // scale is 0.02, and a cost of 1.0 is stored as 50.
  for (double m : max_cost) scales.push_back(static_cast<float>(m / 254.0));

  // Breadth first: the virtual parent's "0 1", then per node one 0 per child and a 1.
  std::vector<bool> bits = {false, true};
  std::vector<uint16_t> labels;
  std::vector<uint8_t> values;
  std::vector<std::pair<const Node*, size_t>> queue = {{&root, 0}};  // node, depth
  // The root has no label; this placeholder keeps labels[i] in step with node i.
  labels.push_back(0);
  // The queue grows inside the loop, so it is indexed, and the entry is copied out before
  // emplace_back can move the storage. A root with two leaves gives 0 1, 0 0 1, 1, 1: three nodes
  // and four ones.
  for (size_t i = 0; i < queue.size(); ++i) {
    const Node* node = queue[i].first;
    const size_t k = queue[i].second;
    uint8_t value = HwrTrie::kNoValue;
    if (node->has_cost) {
      // When every cost of a depth is 0 the scale is 0 as well, and the test avoids dividing by
      // it.
      const double scaled = scales[k] > 0 ? node->cost / static_cast<double>(scales[k]) : 0.0;
      value = static_cast<uint8_t>(std::min(254.0, std::round(scaled)));
    }
    values.push_back(value);
    for (const auto& child : node->children) {
      bits.push_back(false);
      labels.push_back(static_cast<uint16_t>(child.first));
      queue.emplace_back(child.second.get(), k + 1);
    }
    bits.push_back(true);
    if (queue.size() > static_cast<size_t>(INT32_MAX) - 1) return Fail("too many nodes", error);
  }
  for (float scale : scales) parameters.add_quant_factors(scale);
  parameters.set_num_nodes(static_cast<int32_t>(queue.size()));
  parameters.set_depth(static_cast<int32_t>(depth));
  const std::string bit_vector = SerializeHwrSuccinctBitVector(
      bits, kCharLmOnesPerBlock, kCharLmOnesPerEntry, kCharLmSparseSpan);
  return WriteTrieFile(parameters, bit_vector, labels, values, bytes, error);
}

CharLmCosts CountCharLm(const std::vector<std::string>& lines, int order) {
  std::map<std::vector<std::string>, uint64_t> counts;    // (h..., w)
  std::map<std::vector<std::string>, uint64_t> contexts;  // h
  uint64_t total = 0;
  for (const std::string& line : lines) {
    std::vector<std::string> symbols = {"<S>"};
    for (size_t i = 0; i < line.size();) {
      // The minimum stops a character cut off at the end of the line from reaching past it.
      const size_t n =
          std::min(LeadByteLength(static_cast<unsigned char>(line[i])), line.size() - i);
      symbols.push_back(line.substr(i, n));
      i += n;
    }
    symbols.push_back("</S>");
    for (size_t i = 0; i < symbols.size(); ++i) {
      // For the text "ab" and order 3, i = 2 counts (b), (a, b) and (<S>, a, b); k <= i + 1 stops
      // the window at the start of the line.
      for (size_t k = 1; k <= static_cast<size_t>(order) && k <= i + 1; ++k) {
        std::vector<std::string> gram(symbols.begin() + (i + 1 - k), symbols.begin() + (i + 1));
        ++counts[gram];
        gram.pop_back();
        // A history is counted only together with a string that follows it, so the probabilities
        // after one history add up to 1.
        ++contexts[gram];
        if (k == 1) ++total;
      }
    }
  }
  CharLmCosts costs;
  // The added 1 makes the root dearer than any counted unigram, whose cost is at most ln(T), and
  // gives 0 rather than the log of 0 when there are no lines.
  costs[{}] = std::log(static_cast<double>(total) + 1.0);
  for (const auto& gram : counts) {
    std::vector<std::string> history(gram.first.begin(), gram.first.end() - 1);
    // The history was counted with every occurrence of the n-gram, so the divisor is not 0 and the
    // ratio is at most 1, which keeps costs from going below 0. One occurrence in four costs ln 4,
    // about 1.386.
    costs[gram.first] =
        -std::log(static_cast<double>(gram.second) / static_cast<double>(contexts[history]));
  }
  return costs;
}

}  // namespace research_handwriting
