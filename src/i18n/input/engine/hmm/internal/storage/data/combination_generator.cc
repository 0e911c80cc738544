/*
 * Runs several best-path searches over mixtures of two rows of alternatives and gathers the
 * results in an ordered set. Generate is the driver: Search makes a scored path list, emits the
 * best path at once in the two unmixed searches and queues the rest in pending_; MergePending then
 * draws from those lists by score until the set holds kMaxPaths keys. EmitPath is the one way into
 * the set. The working state is emptied at the end of Generate, so it can run again.
 */
#include "i18n/input/engine/hmm/internal/storage/data/combination_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// A token for the log. The code point of a direct token is a character of the word being
// learned, so its bits stay out.
std::string DescribeToken(const TokenValue& token) {
  uint32_t id = token.id;
  if ((id & kDirectCodePointBit) != 0) id &= ~kTokenIndexMask;
  char text[96];
  snprintf(text, sizeof(text), "Token id: 0x%X, language id: %d, category: %d.", id,
           static_cast<int>(token.language), static_cast<int>((token.id >> 28) & 7));
  return text;
}

}  // namespace

// ---- ViterbiDelegate

float CombinationGenerator::ViterbiDelegate::GetTransitionScore(
    const ViterbiTransition<Value>& transition, uint64_t* /*new_key*/) {
  return transition.value().score;
}

int CombinationGenerator::ViterbiDelegate::GetMaxPathsAt(int /*vertex*/) { return kMaxPaths; }

bool CombinationGenerator::ViterbiDelegate::IsValidTransition(
    const ViterbiTransition<Value>& /*transition*/) {
  return true;
}

uint64_t CombinationGenerator::ViterbiDelegate::GetInitialHistoryKey() { return 0; }

bool CombinationGenerator::ViterbiDelegate::UsesHistoryKey() { return false; }

int CombinationGenerator::ViterbiDelegate::GetOrder() { return 1; }

bool CombinationGenerator::ViterbiDelegate::IsCompletionState(const Value& /*value*/) {
  return false;
}

// ---- TokenSequenceLess

bool CombinationGenerator::TokenSequenceLess::operator()(const ScoredKey& a,
                                                         const ScoredKey& b) const {
  // Deciding on length first also lets the loop index both sequences with the same i.
  if (a.tokens.size() != b.tokens.size()) return a.tokens.size() < b.tokens.size();
  for (size_t i = 0; i < a.tokens.size(); ++i) {
    const uint32_t left = a.tokens[i].id;
    const uint32_t right = b.tokens[i].id;
    if (left == 0 || right == 0) {
      LOG(ERROR) << "Scored key contains invalid token. "
                 << "Left hand side token: " << DescribeToken(a.tokens[i])
                 << ", right hand side token: " << DescribeToken(b.tokens[i]);
    }
    if (left != right) return left < right;
  }
  return false;
}

// ---- CombinationGenerator

CombinationGenerator::CombinationGenerator(const std::vector<Column>& primary,
                                           const std::vector<Column>& variants,
                                           int32_t variant_prefix_limit,
                                           int32_t primary_prefix_limit)
    : primary_(primary),
      variants_(variants),
      variant_prefix_limit_(variant_prefix_limit),
      primary_prefix_limit_(primary_prefix_limit) {}

void CombinationGenerator::Generate(std::vector<ScoredKey>* out) {
  if (primary_.empty()) return;
  const int32_t k = static_cast<int32_t>(primary_.size());
  // A prefix of 0 takes each position from the second argument, so this is the all-primary search.
  // It runs first, so its best path gets a place in the result whatever the other scores are.
  Search(variants_, primary_, 0, true);
  // Equal lengths are needed below, where Search indexes either row by the same position. With a
  // variant row of another length, the all-primary results stand alone.
  if (variants_.size() == primary_.size()) {
    Search(primary_, variants_, 0, true);
    if (k > 1) {
      // j stops at k - 1 because a prefix of k would repeat an unmixed search: with k = 3 and a
      // limit of 5, j is 1 and 2.
      for (int32_t j = 1; j <= std::min(variant_prefix_limit_, k - 1); ++j) {
        Search(variants_, primary_, j, false);
      }
      for (int32_t j = 1; j <= std::min(primary_prefix_limit_, k - 1); ++j) {
        Search(primary_, variants_, j, false);
      }
    }
  }
  MergePending();
  out->assign(keys_.begin(), keys_.end());
  pending_.clear();
  keys_.clear();
  searches_ = 0;
}

void CombinationGenerator::Search(const std::vector<Column>& x, const std::vector<Column>& y,
                                  int32_t x_prefix, bool emit_first) {
  const int32_t positions = static_cast<int32_t>(y.size());
  ViterbiDelegate delegate;
  ViterbiDecoder<Value> decoder;
  ViterbiDecoder<Value>::Options options;
  // Position m is the edge from vertex m to m + 1, so the last vertex equals the number of
  // positions.
  options.max_vertex = positions;
  options.paths_per_group = kMaxPaths;
  options.transition_offset = 0.0f;
  options.beam = 0.0f;
  options.keep_minimum = false;
  decoder.Initialize(options, &delegate);
  // The first path from a column finalises it, so one Decode at the end finalises the rest:
  // a Decode after every position would walk all earlier columns again each time.
  for (int32_t m = 0; m < positions; ++m) {
    const Column& alternatives = m < x_prefix ? x[m] : y[m];
    for (const Value& alternative : alternatives) decoder.AddPath(m, m + 1, &alternative);
  }
  decoder.Decode(positions);
  PathList list;
  list.order = searches_++;
  decoder.GetBestPaths(positions, &list.paths);
  if (emit_first && !list.paths.empty()) {
    EmitPath(list.paths[0]);
    list.next = 1;
  }
  // A used-up list is not queued: the comparison in MergePending reads paths[next], which must
  // exist.
  if (list.next < static_cast<int32_t>(list.paths.size())) pending_.push_back(std::move(list));
}

void CombinationGenerator::MergePending() {
  // A max-heap on the next path's score; equal scores go to the earlier search.
  auto worse = [](const PathList& a, const PathList& b) {
    const float sa = a.paths[a.next].score;
    const float sb = b.paths[b.next].score;
    if (sa != sb) return sa < sb;
    return a.order > b.order;
  };
  std::make_heap(pending_.begin(), pending_.end(), worse);
  // The limit counts distinct keys; a path that repeats a known token sequence is used up without
  // taking a slot.
  while (keys_.size() < static_cast<size_t>(kMaxPaths) && !pending_.empty()) {
    // pop_heap moves the best list to the back, outside the heap, so its next can be advanced
    // without breaking the heap order. push_heap then puts it back by its new score.
    std::pop_heap(pending_.begin(), pending_.end(), worse);
    PathList& list = pending_.back();
    EmitPath(list.paths[list.next]);
    ++list.next;
    if (list.next < static_cast<int32_t>(list.paths.size())) {
      std::push_heap(pending_.begin(), pending_.end(), worse);
    } else {
      pending_.pop_back();
    }
  }
}

void CombinationGenerator::EmitPath(const Path& path) {
  ScoredKey key;
  key.tokens.reserve(path.values.size());
  key.primary_flags.reserve(path.values.size());
  key.all_primary = true;
  for (const Value* value : path.values) {
    key.tokens.push_back(value->token);
    key.primary_flags.push_back(value->primary);
    key.all_primary = key.all_primary && value->primary;
  }
  // Path scores are exponentiated for the key: 0 becomes 1, and lower scores become smaller
  // fractions. The merge compares the scores before this step.
  key.score = static_cast<float>(std::exp(static_cast<double>(path.score)));
  key.match_type = 0;
  // An equal key already in the set is left as it is, so the score and primary flags of the
  // earlier path stay even when this path's differ.
  keys_.insert(std::move(key));
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
