/*
 * Turns token edges and plain vertex ranges into segment tokens whose input units are pointers to
 * lattice edges, not copies, so the edges must outlive the tokens. The path iterators of both
 * decoders run from the last edge to the first, and so does the matcher's path. The code that
 * lists edges therefore turns the order round, while the boundary check simply reads the first
 * edge it is given as the last of the input.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_builder.h"

namespace i18n_input {
namespace engine {
namespace hmm {

void SegmentToken::Build(SegmentToken* token, TokenBuilder* builder, const VertexRange& range) {
  *token = SegmentToken();
  if (builder != nullptr) builder->BuildForRange(range, token);
}

bool TokenBuilder::BuildFromTokenEdge(const TokenEdge& edge, SegmentToken* token) {
  token->start_vertex = edge.start_vertex;
  token->end_vertex = edge.end_vertex;
  token->has_source_token = true;
  token->selected = selections_ != nullptr && selections_->IsTokenEdgeSelected(edge);
  token->input_units.clear();
  LatticePathIterator<InputLattice> it = token_decoder_->CreatePathIterator(edge);
  // A run that is not in the pool reads as no units.
  token->input_units.resize(static_cast<size_t>(it.length()));
  // Filled from the back: for the edges "a" and "bc" the size is 2, so "bc" goes to slot 1 and
  // then "a" to slot 0.
  for (size_t slot = token->input_units.size(); !it.IsEnd(); it.Next()) {
    token->input_units[--slot] = &it.Get();
  }
  token->source = edge.token;
  token->target = edge.matched_token;
  token->confident = edge.is_confident;
  return edge.is_confident;
}

void TokenBuilder::AppendStateTokens(const DecodingState& state, std::vector<SegmentToken>* out) {
  LatticePathIterator<TokenLattice> it = state_decoder_->CreatePathIterator(state);
  const size_t n = static_cast<size_t>(it.length());
  if (n == 0) return;
  const size_t first = out->size();
  // Tokens already in the list stay in front; the new ones take the slots from first on.
  out->resize(first + n);
  for (size_t slot = first + n; !it.IsEnd(); it.Next())
    BuildFromTokenEdge(it.Get(), &(*out)[--slot]);
}

void TokenBuilder::BuildForRange(const VertexRange& range, SegmentToken* token) {
  token->start_vertex = range.first;
  token->end_vertex = range.second;
  token->has_source_token = false;
  token->selected = false;
  PathRangeArbiter<InputEdge> arbiter(range);
  FirstMatchedPathSaver<InputLattice> saver;
  LatticePathMatcher<InputLattice, void*> matcher(input_lattice_, &saver, &arbiter);
  matcher.Run(range.second);
  token->input_units.clear();
  const auto& path = saver.path();
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const InputEdge& edge = input_lattice_->GetEdge(it->first, it->second);
    token->input_units.push_back(&edge);
    // Only ever lowered here, so the token must come in with true, as Build's reset leaves it.
    if (!edge.is_confident) token->confident = false;
  }
}

bool TokenBuilder::IsTokenBoundary(int vertex, const DecodingState& state) const {
  LatticePathIterator<TokenLattice> it = state_decoder_->CreatePathIterator(state);
  if (it.IsEnd()) return false;
  const TokenEdge& last = it.Get();
  return last.start_vertex == vertex && !last.token.flag;
}

bool TokenBuilder::IsTokenBoundaryInLastState(int vertex,
                                              const std::vector<const DecodingState*>& path) const {
  if (path.empty() || path.back() == nullptr) return false;
  const DecodingState& last = *path.back();
  // A state covers its start but not its end: for 0 to 3, the vertices 0, 1 and 2 pass and 3 does
  // not.
  if (last.start_vertex > vertex || vertex >= last.end_vertex) return false;
  return IsTokenBoundary(vertex, last);
}

std::string TokenStringProvider::GetInputString(const TokenEdge& edge) {
  std::string out;
  for (auto it = token_decoder_->CreatePathIterator(edge); !it.IsEnd(); it.Next()) {
    // Put in front because the walk goes backwards: "bc" comes first, then "a" makes it "abc".
    out.insert(0, it.Get().text);
  }
  return out;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
