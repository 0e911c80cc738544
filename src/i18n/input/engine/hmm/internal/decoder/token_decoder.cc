/*
 * Matches backward paths of input edges against the token dictionary and builds token edges from
 * the tokens found. For each end vertex the matcher drives the arbiter, which moves the dictionary
 * iterator, and reports matches to the delegate. The delegate sums up the path, makes the edges
 * and either adds them at once or holds them until OnEnd. The corrector, if there is one, then
 * runs on the same vertex. SetTokenDictionary has to come before Decode, or only the corrector
 * does any work.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoder.h"

#include <iterator>

namespace i18n_input {
namespace engine {
namespace hmm {
TokenDecoder::TokenDecoder(const InputLattice& input_lattice, const SeparatorManager& separators,
                           LatticeBestPathToEndRecorder* first_recorder,
                           LatticeBestPathToEndRecorder* second_recorder,
                           const proto::TokenDecoderSetting& /*setting*/)
    : TokenDecoderBase(input_lattice, separators, first_recorder, second_recorder),
      delegate_(new InputLatticeMatcherDelegate(this)) {}

TokenDecoder::~TokenDecoder() {
  delegate_.reset();
  arbiter_.reset();
  matcher_.reset();
}

void TokenDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  if (arbiter_ == nullptr) {
    arbiter_.reset(new TokenArbiter(dictionary, &separators()));
  } else {
    arbiter_->SetTokenDictionary(dictionary);
  }
  // Made after the arbiter because it takes the raw pointer; the arbiter itself is kept from one
  // dictionary to the next.
  matcher_.reset(new Matcher(&input_lattice(), delegate_.get(), arbiter_.get()));
  set_token_dictionary(dictionary);
}

int TokenDecoder::Decode(int start) {
  Truncate(start);
  if (start < 0) return start;
  const bool matching = matcher_ != nullptr && token_dictionary() != nullptr;
  if (!matching && corrector() == nullptr) return start;
  // Vertices go upwards because OnMatch drops a path whose start is not yet connected to 0 in the
  // token lattice: a token from 1 to 2 needs an edge from 0 to 1 to be there already.
  for (int v = start; v < input_lattice().GetVertexCount(); ++v) {
    if (matching) matcher_->Run(v);
    if (corrector() != nullptr) corrector()->Decode(v);
  }
  return start;
}

void TokenDecoder::InputLatticeMatcherDelegate::OnEnd() {
  decoder_->AddTokenEdges(pending_);
  // Emptied so that the next walk does not add the same edges again.
  pending_.clear();
}

bool TokenDecoder::InputLatticeMatcherDelegate::OnMatch(TokenDictionaryIterator* iterator,
                                                        const Matcher& matcher) {
  if (iterator->IsEnd()) return true;
  const Matcher::Path& path = matcher.path();
  const InputLattice& input = matcher.lattice();
  // The path runs from the latest edge to the earliest, so its front gives the end and its back
  // the start.
  const int end = path.front().first;
  const InputEdge& earliest = input.GetEdge(path.back().first, path.back().second);
  const int start = earliest.start_vertex;
  const TokenLattice& tokens = decoder_->token_lattice();
  if (start < 0 || start > tokens.GetLastVertex()) return true;
  if (start != 0 && !tokens.IsConnected(0, start)) return true;

  float score = 0.0f;
  float secondary_score = 0.0f;
  bool confident = true;
  bool bulk = false;
  for (const Matcher::PathElement& element : path) {
    const InputEdge& edge = input.GetEdge(element.first, element.second);
    score += edge.score;
    secondary_score += edge.secondary_score;
    confident = confident && edge.is_confident;
    bulk = bulk || edge.input_type == kBulkInputType;
  }
  // Stored once and shared: the edges of this match refer to it by the same offset and length. A
  // negative offset drops the match but lets the walk go on.
  const int offset = decoder_->StoreInputPath(path, end);
  if (offset < 0) return true;

  TokenValue token;
  for (; !iterator->IsEnd(); iterator->Next()) {
    if (!iterator->GetToken(&token)) continue;
    // Only the earliest edge decides this, whereas bulk is set by any edge on the path.
    if (earliest.input_type == kBulkInputType && earliest.language_id == kSingleTokenLanguage) {
      token.id |= kSingleTokenOnlyBit;
    }
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(start);
    edge.end_vertex = static_cast<int16_t>(end);
    edge.score = iterator->GetScore() + score;
    edge.token = token;
    edge.matched_token = token;
    edge.input_path_offset = static_cast<uint32_t>(offset);
    edge.input_path_length = static_cast<uint32_t>(path.size());
    edge.secondary_score = secondary_score;
    edge.is_confident = confident;
    // Checked before expansion, so a token that does not fit the recorder yields no expanded edges
    // either.
    if (recorder_ != nullptr && !recorder_->IsTokenEdgeCompatible(edge)) continue;
    decoder_->ExpandTokenEdge(edge, &expanded_);
    if (bulk) {
      for (const TokenEdge& e : expanded_) decoder_->AddTokenEdge(e);
    } else {
      pending_.insert(pending_.end(), std::make_move_iterator(expanded_.begin()),
                      std::make_move_iterator(expanded_.end()));
    }
  }
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
