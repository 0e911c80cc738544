/*
 * Decides edge by edge whether a lattice path may grow, keeping a token iterator of the generation
 * model in step with the path. PushEdge tests one edge and hands its key text to PushKey;
 * PushFirst finds the first acceptable edge in a run, using per-vertex digests and the bytes the
 * iterator can take next. RecordPush and Pop keep the per-depth stacks the same height as the
 * path. The word boundary and the best scores belong to the whole walk, so Pop does not take them
 * back. Reset starts the next walk and brings in a pending score bound.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_arbiter.h"

#include <algorithm>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/lm/key_score_bound.h"
#include "i18n/input/engine/hmm/internal/storage/token/character_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// Returns the text under which an edge's token is looked up. For a corrected edge whose token
// index lies at or above the private codes, that is the text reversed, so "ab" becomes "ba";
// otherwise it is the token's own text. The result may refer to *scratch, so it holds only until
// the scratch is used again.
const std::string& LexiconKeyText(const TokenEdge& edge, std::string* scratch) {
  const TokenValue& token = edge.token;
  if (!edge.is_corrected || (token.id & kDirectCodePointBit) != 0 ||
      (token.id & kTokenIndexMask) < character_token::kFirstPrivateCode || token.text.size() < 2) {
    return token.text;
  }
  const std::string& text = token.text;
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    // ASCII, the corrections of Latin keys: the bytes reversed, into the scratch's capacity.
    scratch->assign(text.rbegin(), text.rend());
    return *scratch;
  }
  const int length = static_cast<int>(text.size());
  *scratch = ReverseUtf8ByCodepoints(text.data(), length);
  // Invalid UTF-8 would come back repaired.
  if (ReverseUtf8ByCodepoints(scratch->data(), static_cast<int>(scratch->size())) != token.text) {
    return token.text;
  }
  return *scratch;
}

// The arbiter owns the iterator, while the separators and the recorder are only pointed to and may
// be null. A beam of 0 turns the partial-score pruning off.
StateArbiter::StateArbiter(GenerationModelInterface* model, const SeparatorManager* separators,
                           const SelectedTokenRecorder* recorder, int max_uncertain_tokens,
                           float beam)
    : separators_(separators),
      recorder_(recorder),
      max_uncertain_tokens_(max_uncertain_tokens),
      beam_(beam) {
  CHECK(model != nullptr);
  iterator_.reset(model->CreateTokenIterator(0));
  // Entry 0 belongs to the empty path, so the list has one entry more than the path has edges.
  next_bytes_.resize(1);
}

StateArbiter::~StateArbiter() = default;

// Hands out the arbiter's own iterator, which later pushes and pops move on. The depth noted here
// tells Pop which edges were part of a match.
bool StateArbiter::GetMatch(GenerationModelInterface::TokenIterator** out) {
  if (iterator_ == nullptr || iterator_->IsEnd()) return false;
  *out = iterator_.get();
  match_depth_ = depth();
  return true;
}

// Called only after the iterator has taken the key, so that Pop can undo one entry of each stack
// together with one iterator step.
void StateArbiter::RecordPush(bool uncertain, bool single, float partial, int start) {
  uncertain_.push_back(uncertain);
  if (uncertain) ++uncertain_count_;
  if (__builtin_expect(next_bytes_.size() <= uncertain_.size(), 0)) AddNextBytes();
  // Another path may have stood at this depth before, so its answers no longer apply.
  next_bytes_[uncertain_.size()].asked = false;
  if (beam_ != 0.0f) {
    partial_scores_.push_back(partial);
    starts_.push_back(static_cast<int16_t>(start));
  }
  // A single-only token closes the path: nothing can follow it until it is popped.
  open_ = !single;
}

// May move the entries, so a reference into next_bytes_ must not be used after a push.
void StateArbiter::AddNextBytes() { next_bytes_.resize(uncertain_.size() + 1); }

// Tests one edge and pushes it if all tests pass. Even a refused edge can raise boundary_, so the
// order of the tests matters: the boundary step comes before the refusals for uncertainty, score,
// a closed path or text.
bool StateArbiter::PushEdge(const TokenEdge& edge) {
  if (iterator_ == nullptr) return false;
  const int s = edge.start_vertex;
  if (s < boundary_) return false;
  // Once an edge starting at a word boundary has been seen, edges starting before that vertex are
  // refused for the rest of the walk.
  if (s > boundary_ && separators_ != nullptr && separators_->IsWordBoundary(s)) {
    boundary_ = s;
  }
  const bool uncertain = IsUncertain(edge);
  if (uncertain && uncertain_count_ >= max_uncertain_tokens_) return false;
  float partial = 0.0f;
  if (beam_ != 0.0f) {
    if (edge.end_vertex >= 0 && best_scores_.size() < static_cast<size_t>(edge.end_vertex) + 1) {
      best_scores_.resize(static_cast<size_t>(edge.end_vertex) + 1, kNoPartialScore);
    }
    partial = (partial_scores_.empty() ? 0.0f : partial_scores_.back()) + edge.score;
    // Higher scores are better. With beam 5 and a best score of -3 at this vertex, a partial score
    // of -9 is refused because -3 > -4, while -8 is kept.
    if (s >= 0 && static_cast<size_t>(s) < best_scores_.size() &&
        best_scores_[s] > beam_ + partial) {
      return false;
    }
  }
  if (!open_) return false;
  const std::string& text = LexiconKeyText(edge, &key_text_);
  const bool single = (edge.token.id & kSingleTokenOnlyBit) != 0;
  if (single && depth() != 0) return false;
  if (!MayStartLike(text)) return false;
  if (recorder_ != nullptr && !recorder_->IsTokenEdgeCompatible(edge)) return false;
  // The iterator is pushed last, so a refusal by the tests above leaves nothing to pop.
  if (!PushKey(TokenCategoryOf(edge.token.id), text.data(), static_cast<int>(text.size()), s,
               edge.score)) {
    return false;
  }
  RecordPush(uncertain, single, partial, s);
  return true;
}

// Pushes one key on the iterator and, with a score bound set, on the three score stacks as well.
// On failure the iterator and the stacks are as before.
bool StateArbiter::PushKey(int category, const char* text, int length, int start, float score) {
  if (bound_ == nullptr) return iterator_->Push(category, text, length);
  const float path = (path_scores_.empty() ? 0.0f : path_scores_.back()) + score;
  // A key's bound is no higher than its prefix's: a push that the prefix's bound refuses is not
  // made.
  const float prefix_bound = key_bounds_.empty() ? bound_->best() : key_bounds_.back();
  if (refuser_->Refuses(start, path, prefix_bound)) return false;
  if (!iterator_->Push(category, text, length)) return false;
  const uint64_t hash =
      KeyScoreBound::Extend(key_hashes_.empty() ? KeyScoreBound::kEmptyHash : key_hashes_.back(),
                            text, static_cast<size_t>(length));
  // The minimum keeps the bound from rising as the key grows: with a prefix bound of -5, a
  // looked-up -4 still leaves -5.
  const float key_bound = std::min(prefix_bound, bound_->Get(hash));
  // With an unchanged bound the refuser would get the same question as before the push, so it is
  // asked again only when the bound dropped.
  if (key_bound < prefix_bound && refuser_->Refuses(start, path, key_bound)) {
    iterator_->Pop();
    return false;
  }
  key_hashes_.push_back(hash);
  path_scores_.push_back(path);
  key_bounds_.push_back(key_bound);
  return true;
}

bool StateArbiter::Push(const TokenEdge& edge) { return PushEdge(edge); }

// Pushes the first acceptable edge at or after `first` and returns its index, or -1 for none. A
// caller can pop and go on from the next index; the answers cached for this depth then still hold,
// as the path below is the same.
int32_t StateArbiter::PushFirst(const TokenEdge* edges, int32_t first, int32_t count) {
  if (first >= count) return -1;
  NextBytes& next = next_bytes_[uncertain_.size()];
  if (iterator_ != nullptr && !next.asked) AskFirst(&next);
  if (iterator_ == nullptr || !next.told || beam_ != 0.0f) {
    return LatticeTraverseArbiter::PushFirst(edges, first, count);
  }
  // Without a beam the word boundary is the only thing a refused edge changes: the edges whose
  // first byte the iterator refuses are passed over here, each with the boundary's step.
  if (next.digest_of != edges) {
    // Candidates depend on the edges as well as on the path, so other edges need new ones.
    next.digest = &DigestOf(edges, count);
    next.digest_of = edges;
    next.candidates_made = false;
  }
  const VertexDigest& digest = *next.digest;
  const std::vector<EdgeDigest>& digests = digest.digests;
  if (digest.max_boundary_start <= boundary_) {
    // No edge moves the boundary, so a refusal changes nothing: a closed path takes no edge,
    // only the edges that the iterator's first bytes take and that the path's uncertain and
    // single-token counts allow are looked at, in order, and each is refused as PushEdge would
    // refuse it, from what the digest holds.
    if (!open_) return -1;
    if (!next.candidates_made) MakeCandidates(digest, &next);
    const std::vector<uint64_t>& candidates = next.candidates;
    for (size_t w = static_cast<size_t>(first) / 64; w < candidates.size(); ++w) {
      uint64_t bits = candidates[w];
      // Drops the edges before `first` in its word: first = 70 starts in word 1 and clears bits 0
      // to 5, the edges 64 to 69. Bits are then taken from the lowest up, which keeps the edge
      // order.
      if (w == static_cast<size_t>(first) / 64) bits &= ~uint64_t{0} << (first % 64);
      for (; bits != 0; bits &= bits - 1) {
        const int32_t i = static_cast<int32_t>(64 * w) + __builtin_ctzll(bits);
        const EdgeDigest& d = digests[static_cast<size_t>(i)];
        // The candidate bits know nothing of the boundary, which may have risen since they were
        // made.
        if (d.start < boundary_) continue;
        if (d.has_second && !MaySecond(d.first_byte, d.second_byte, &next)) continue;
        if (recorder_ != nullptr && !recorder_->IsTokenEdgeCompatible(edges[i])) continue;
        if (!PushKey(d.category, digest.texts.data() + d.text_offset,
                     static_cast<int>(d.text_length), d.start, edges[i].score)) {
          continue;
        }
        // The partial score is not stored, since this path is reached only without a beam. The
        // return follows at once because the push may move `next`.
        RecordPush(d.uncertain, d.single, 0.0f, d.start);
        return i;
      }
    }
    return -1;
  }
  // Here some edge can raise the boundary, so the edges are taken one by one. If vertex 3 is a
  // word boundary and the starts are 1, 3, 2, the edge from 3 makes the one from 2 fall away.
  for (int32_t i = first; i < count; ++i) {
    const EdgeDigest& d = digests[static_cast<size_t>(i)];
    const int s = d.start;
    if (s < boundary_) continue;
    if (s > boundary_ && separators_ != nullptr && separators_->IsWordBoundary(s)) boundary_ = s;
    if (d.has_text && !NextBytes::Has(next.first, d.first_byte)) continue;
    if (PushEdge(edges[i])) return i;
  }
  return -1;
}

// Returns the digest of the edges ending at one vertex, rebuilding it only when needed. There must
// be at least one edge, as edges[0] names the vertex. Within a walk the same array and count are
// enough for reuse; across walks the lattice's edge stamp must match too, and a stamp of 0 never
// does.
const StateArbiter::VertexDigest& StateArbiter::RenewDigest(const TokenEdge* edges, int32_t count) {
  const int end = std::max<int>(0, edges[0].end_vertex);
  const size_t vertex = static_cast<size_t>(end);
  while (digests_.size() <= vertex) digests_.emplace_back(new VertexDigest);
  // Each digest is allocated on its own, so pointers to it stay valid when digests_ grows.
  VertexDigest& digest = *digests_[vertex];
  if (digest.edges == edges && digest.digests.size() == static_cast<size_t>(count)) {
    if (digest.walk == walk_) return digest;
    if (digest.stamp != 0 && digest.stamp == lattice_->GetEdgeStamp(end)) {
      // The same edges; the separators may have moved since the last walk.
      digest.walk = walk_;
      // -1 means that no edge starts at a word boundary above vertex 0.
      digest.max_boundary_start = -1;
      if (separators_ != nullptr) {
        // The distinct starts are enough to find the highest boundary again without going through
        // the edges.
        for (const int16_t start : digest.starts) {
          if (start > digest.max_boundary_start && separators_->IsWordBoundary(start)) {
            digest.max_boundary_start = start;
          }
        }
      }
      return digest;
    }
  }
  digest.edges = edges;
  // Kept past this walk only when the edges are the lattice's edges of their end vertex.
  digest.stamp = lattice_ != nullptr && lattice_->GetEdgeCount(end) == count &&
                         &lattice_->GetEdge(end, 0) == edges
                     ? lattice_->GetEdgeStamp(end)
                     : 0;
  digest.walk = walk_;
  digest.digests.resize(static_cast<size_t>(count));
  digest.texts.clear();
  digest.starts.clear();
  digest.max_boundary_start = -1;
  // One bit per edge, rounded up to whole words: 130 edges take 3 words.
  digest.words = (count + 63) / 64;
  std::fill(digest.bytes, digest.bytes + 4, 0);
  digest.by_byte.clear();
  digest.without_text.assign(static_cast<size_t>(digest.words), 0);
  digest.uncertain.assign(static_cast<size_t>(digest.words), 0);
  digest.single.assign(static_cast<size_t>(digest.words), 0);
  for (int32_t i = 0; i < count; ++i) {
    const TokenEdge& edge = edges[i];
    EdgeDigest& d = digest.digests[static_cast<size_t>(i)];
    d.start = edge.start_vertex;
    const std::string& text = LexiconKeyText(edge, &key_text_);
    d.has_text = !text.empty();
    d.first_byte = d.has_text ? static_cast<uint8_t>(text[0]) : 0;
    d.has_second = text.size() >= 2;
    d.second_byte = d.has_second ? static_cast<uint8_t>(text[1]) : 0;
    d.uncertain = IsUncertain(edge);
    d.single = (edge.token.id & kSingleTokenOnlyBit) != 0;
    d.category = TokenCategoryOf(edge.token.id);
    // An offset, not a pointer, because appending further texts may move the buffer. The text is
    // copied since the next edge may overwrite key_text_.
    d.text_offset = static_cast<uint32_t>(digest.texts.size());
    d.text_length = static_cast<uint32_t>(text.size());
    digest.texts += text;
    // Start 0 is left out: the boundary begins at 0 and only a higher start can raise it.
    if (d.start > 0 &&
        std::find(digest.starts.begin(), digest.starts.end(), d.start) == digest.starts.end()) {
      digest.starts.push_back(d.start);
    }
    if (d.start > 0 && d.start > digest.max_boundary_start && separators_ != nullptr &&
        separators_->IsWordBoundary(d.start)) {
      digest.max_boundary_start = d.start;
    }
    const uint64_t bit = uint64_t{1} << (i % 64);
    if (d.uncertain) digest.uncertain[static_cast<size_t>(i / 64)] |= bit;
    if (d.single) digest.single[static_cast<size_t>(i / 64)] |= bit;
    if (!d.has_text) {
      digest.without_text[static_cast<size_t>(i / 64)] |= bit;
      continue;
    }
    const uint8_t byte = d.first_byte;
    if (!NextBytes::Has(digest.bytes, byte)) {
      digest.bytes[byte >> 6] |= uint64_t{1} << (byte & 63);
      // Slots are numbered in order of first appearance, so the number is taken before by_byte
      // grows. At most 256 distinct bytes exist, so it fits in 8 bits.
      digest.slot[byte] = static_cast<uint8_t>(digest.by_byte.size() / digest.words);
      digest.by_byte.resize(digest.by_byte.size() + static_cast<size_t>(digest.words), 0);
    }
    // Each slot is a row of `words` words. With 3 words per row, edge 70 in slot 1 sets bit 6 of
    // word 1 * 3 + 1 = 4.
    digest.by_byte[size_t{digest.slot[byte]} * digest.words + i / 64] |= bit;
  }
  return digest;
}

// Collects the edges worth trying at this depth as a bit set: those without text, plus those whose
// first byte the iterator takes. If edges 0 to 2 begin with a, b, a and only a is taken, bits 0
// and 2 are set.
void StateArbiter::MakeCandidates(const VertexDigest& digest, NextBytes* next) {
  next->candidates_made = true;
  const size_t words = static_cast<size_t>(digest.words);
  next->candidates.resize(words);
  // The path below this depth stays while the candidates are kept: so does what it refuses.
  const bool may_uncertain = uncertain_count_ < max_uncertain_tokens_;
  const bool at_root = uncertain_.empty();
  if (words == 1) {
    // Most vertices have at most 64 edges: one word, in a register.
    uint64_t candidates = digest.without_text[0];
    for (int k = 0; k < 4; ++k) {
      // Only bytes present on both sides are visited, so `slot` is read just for bytes that have
      // one.
      for (uint64_t taken = digest.bytes[k] & next->first[k]; taken != 0; taken &= taken - 1) {
        candidates |= digest.by_byte[digest.slot[64 * k + __builtin_ctzll(taken)]];
      }
    }
    // With the allowance of uncertain tokens used up, no further one can be pushed; a single-only
    // token fits only on an empty path.
    if (!may_uncertain) candidates &= ~digest.uncertain[0];
    if (!at_root) candidates &= ~digest.single[0];
    next->candidates[0] = candidates;
    return;
  }
  uint64_t* out = next->candidates.data();
  std::copy(digest.without_text.begin(), digest.without_text.end(), out);
  for (int k = 0; k < 4; ++k) {
    for (uint64_t taken = digest.bytes[k] & next->first[k]; taken != 0; taken &= taken - 1) {
      const int byte = 64 * k + __builtin_ctzll(taken);
      const uint64_t* bits = &digest.by_byte[size_t{digest.slot[byte]} * words];
      for (size_t w = 0; w < words; ++w) out[w] |= bits[w];
    }
  }
  for (size_t w = 0; w < words; ++w) {
    if (!may_uncertain) out[w] &= ~digest.uncertain[w];
    if (!at_root) out[w] &= ~digest.single[w];
  }
}

// Takes back the last edge, or returns false on an empty path. Answers kept for shallower depths
// stay valid, as the path up to them is unchanged.
bool StateArbiter::Pop() {
  if (uncertain_.empty()) return false;
  iterator_->Pop();
  if (uncertain_.back()) --uncertain_count_;
  if (beam_ != 0.0f && !partial_scores_.empty()) {
    const int start = starts_.back();
    // Only edges of a matched path count towards the best scores. After a match at depth 3, the
    // pops at depths 3, 2 and 1 each record a score; a fresh edge tried at depth 3 in between does
    // not.
    if (match_depth_ >= depth()) {
      if (start >= 0 && static_cast<size_t>(start) < best_scores_.size()) {
        best_scores_[start] = std::max(best_scores_[start], partial_scores_.back());
      }
      --match_depth_;
    }
    partial_scores_.pop_back();
    starts_.pop_back();
  }
  uncertain_.pop_back();
  if (bound_ != nullptr) {
    key_hashes_.pop_back();
    path_scores_.pop_back();
    key_bounds_.pop_back();
  }
  // An edge is pushed only on an open path, so the path below the popped edge was open.
  open_ = true;
  return true;
}

// Must run between walks: the boundary, the best scores and the score bound last for a whole walk.
void StateArbiter::Reset() {
  if (iterator_ != nullptr) iterator_->Reset();
  uncertain_count_ = 0;
  uncertain_.clear();
  boundary_ = 0;
  partial_scores_.clear();
  starts_.clear();
  match_depth_ = 0;
  best_scores_.clear();
  // A bound is used only along with a refuser, since PushKey calls refuser_ whenever bound_ is
  // set. Both change only with the stacks empty, which keeps the stacks in step with the path.
  bound_ = pending_refuser_ != nullptr ? pending_bound_ : nullptr;
  refuser_ = pending_refuser_;
  key_hashes_.clear();
  path_scores_.clear();
  key_bounds_.clear();
  open_ = true;
  next_bytes_.resize(1);
  next_bytes_[0].asked = false;
  // Digests without a stamp are dropped with the walk's end.
  ++walk_;
}

// Asks which first bytes can follow the current path. If the iterator cannot tell, `told` is false
// and PushFirst falls back to the base class.
void StateArbiter::AskFirst(NextBytes* next) {
  next->told = iterator_->GetNextBytes(nullptr, 0, next->first);
  next->asked = true;
  // Candidates made from the former first bytes must not be reused.
  next->digest_of = nullptr;
  std::fill(next->seconds_asked, next->seconds_asked + 4, 0);
  next->second.clear();
}

// Asks which second bytes can follow `first` and keeps the answer for this depth. If the iterator
// cannot tell, every bit is set, so that no edge is refused for its second byte.
void StateArbiter::AskSecond(uint8_t first, NextBytes* next) {
  std::array<uint64_t, 4> bits;
  const char byte = static_cast<char>(first);
  if (!iterator_->GetNextBytes(&byte, 1, bits.data())) bits.fill(~uint64_t{0});
  next->seconds_asked[first >> 6] |= uint64_t{1} << (first & 63);
  // The index is taken before the append, so it names the new entry.
  next->slot[first] = static_cast<uint8_t>(next->second.size());
  next->second.push_back(bits);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
