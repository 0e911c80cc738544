/*
 * Turns the token edges that leave one lattice vertex into a ranked list of distinct strings. Fill
 * collects the edges, removes duplicates, ranks the rest and groups them by text into entries_;
 * the getters only read entries_, so they answer from the last Fill whose range was accepted, or
 * find nothing after Clear. The lattice, decoder, string provider, recorder and score provider are
 * borrowed and have to outlive their use here.
 */
#include "i18n/input/engine/hmm/internal/engine/token_candidate_list.h"

#include <algorithm>
#include <unordered_map>

#include "base/port/logging.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// The token string of each edge, asked of the wrapped provider once per fill.
class CachedTokenStringProvider : public TokenStringProviderInterface {
 public:
  explicit CachedTokenStringProvider(TokenStringProviderInterface* provider)
      : provider_(provider) {}
  std::string GetInputString(const TokenEdge& edge) override { return Get(edge); }
  // The key is the edge's address, so edges must not move while the cache lives, which is one
  // Fill. A returned reference survives later insertions, because std::unordered_map keeps its
  // elements in place on a rehash; the sort in Fill holds two at once.
  const std::string& Get(const TokenEdge& edge) {
    auto it = cache_.find(&edge);
    if (it == cache_.end()) {
      it = cache_.emplace(&edge, provider_ != nullptr ? provider_->GetInputString(edge) : "").first;
    }
    return it->second;
  }

 private:
  TokenStringProviderInterface* const provider_;
  std::unordered_map<const TokenEdge*, std::string> cache_;
};

// The start vertex is left out because Fill collects edges of a single start. Source token, score
// and input path are ignored too, so among edges with the same end and target only the first one's
// string and score count.
bool IsSameTokenCandidateEdge(const TokenEdge* a, const TokenEdge* b) {
  return a->end_vertex == b->end_vertex && a->matched_token.id == b->matched_token.id &&
         a->matched_token.language == b->matched_token.language &&
         a->matched_token.flag == b->matched_token.flag;
}

// Covers the same four fields as IsSameTokenCandidateEdge, so equal edges become neighbours after
// sorting. A field added to one function has to be added to the other.
bool TokenCandidateEdgeLess(const TokenEdge* a, const TokenEdge* b) {
  if (a->end_vertex != b->end_vertex) return a->end_vertex < b->end_vertex;
  if (a->matched_token.language != b->matched_token.language) {
    return a->matched_token.language < b->matched_token.language;
  }
  if (a->matched_token.id != b->matched_token.id) return a->matched_token.id < b->matched_token.id;
  return !a->matched_token.flag && b->matched_token.flag;
}

void RemoveAdjacentDuplicates(std::vector<const TokenEdge*>* edges) {
  edges->erase(std::unique(edges->begin(), edges->end(), IsSameTokenCandidateEdge), edges->end());
}

}  // namespace

TokenCandidateList::TokenCandidateList(const TokenLattice* token_lattice,
                                       const TokenDecoderBase* token_decoder,
                                       TokenStringProviderInterface* strings,
                                       LatticeBestPathToEndRecorder* to_end,
                                       TokenCandidateStrategyScoreProvider* scores)
    : token_lattice_(token_lattice),
      token_decoder_(token_decoder),
      strings_(strings),
      to_end_(to_end),
      scores_(scores) {}

bool TokenCandidateList::EndsWithTypeOneInput(const TokenEdge& edge) const {
  if (token_decoder_ == nullptr) return false;
  // The path runs from the edge's end backwards, so the first non-empty text met is the last one
  // in the input: "c" of type 1 followed by "" of type 2 gives true.
  for (auto it = token_decoder_->CreatePathIterator(edge); !it.IsEnd(); it.Next()) {
    const InputEdge& input = it.Get();
    if (!input.text.empty()) return input.input_type == 1;
  }
  return false;
}

bool TokenCandidateList::Fill(const VertexRange& range) {
  if (token_lattice_ == nullptr) return false;
  const int count = token_lattice_->GetVertexCount();
  const int last = count == 0 ? 0 : count - 1;
  const int start = range.first;
  const int end = range.second;
  if (end > last || start < 0 || start > end) return false;

  std::vector<const TokenEdge*> edges;
  for (int c = start + 1; c <= last; ++c) {
    if (!token_lattice_->HasDirectConnection(start, c)) continue;
    // An edge into a vertex that cannot reach the last one is a dead end, so it gives no
    // candidate.
    if (c != last && !token_lattice_->IsConnected(c, last)) continue;
    const int k = token_lattice_->GetEdgeCount(c);
    for (int i = 0; i < k; ++i) {
      const TokenEdge& edge = token_lattice_->GetEdge(c, i);
      if (edge.start_vertex != start || edge.end_vertex > end) continue;
      // Exclusion looks at the source language, while duplicates are judged by target. Filtering
      // first keeps a dropped edge from displacing a duplicate that should stay.
      if (std::find(excluded_.begin(), excluded_.end(), edge.token.language) != excluded_.end() &&
          EndsWithTypeOneInput(edge)) {
        continue;
      }
      edges.push_back(&edge);
    }
  }
  RemoveAdjacentDuplicates(&edges);
  // std::unique only compares neighbours, so the second removal needs this order. Stability makes
  // the first edge met in the lattice the survivor.
  std::stable_sort(edges.begin(), edges.end(), TokenCandidateEdgeLess);
  RemoveAdjacentDuplicates(&edges);

  CachedTokenStringProvider strings(strings_);
  auto path_score = [this](const TokenEdge* edge) {
    const float to_end =
        to_end_ != nullptr ? to_end_->GetBestScore(edge->end_vertex) : kNoBestPathScore;
    return edge->secondary_score + to_end;
  };
  std::stable_sort(edges.begin(), edges.end(), [&](const TokenEdge* a, const TokenEdge* b) {
    if (scores_ != nullptr) {
      const float sa = scores_->GetScore(*a);
      const float sb = scores_->GetScore(*b);
      if (sa != sb) return sa > sb;
    }
    const float pa = path_score(a);
    const float pb = path_score(b);
    if (pa != pb) return pa > pb;
    const std::string& ta = strings.Get(*a);
    const std::string& tb = strings.Get(*b);
    if (ta.size() != tb.size()) return ta.size() > tb.size();
    // Edges still equal here keep the end, language, id and flag order of the first sort, which
    // fixes the order of targets inside an entry.
    return ta < tb;
  });

  entries_.clear();
  std::map<std::string, size_t> index;
  for (const TokenEdge* edge : edges) {
    const std::string& text = strings.Get(*edge);
    const VertexRange edge_range(edge->start_vertex, edge->end_vertex);
    auto found = index.find(text);
    if (found == index.end()) {
      index.emplace(text, entries_.size());
      entries_.push_back({text, edge_range, {edge->matched_token}});
      continue;
    }
    TokenCandidate& entry = entries_[found->second];
    // Edges arrive best first, so the better range owns the text: if "a" over (0, 1) ranks above
    // "a" over (0, 2), the second is logged and dropped.
    if (entry.range != edge_range) {
      LOG(ERROR) << "Different range is not expected";
      continue;
    }
    entry.targets.push_back(edge->matched_token);
  }
  return !entries_.empty();
}

std::string TokenCandidateList::GetTokenCandidateString(int index) const {
  if (index < 0 || index >= GetCount()) return std::string();
  return entries_[static_cast<size_t>(index)].text;
}

bool TokenCandidateList::GetTokenCandidate(int index, VertexRange* range,
                                           std::vector<const TokenValue*>* targets) const {
  if (index < 0 || index >= GetCount()) return false;
  const TokenCandidate& entry = entries_[static_cast<size_t>(index)];
  if (entry.targets.empty()) return false;
  if (range != nullptr) *range = entry.range;
  if (targets != nullptr) {
    // Appends without clearing what the caller's vector already holds.
    for (const TokenValue& target : entry.targets) targets->push_back(&target);
  }
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
