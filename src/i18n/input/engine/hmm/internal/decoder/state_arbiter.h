// The arbiter of the dictionary state decoders' depth-first path search over the token lattice:
// it enforces word boundaries, a limit on uncertain tokens, a score beam, single-token tokens
// and the user's token selections, and feeds the accepted tokens to a token iterator of the
// generation model, which says whether lexicon entries continue.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_ARBITER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_ARBITER_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/lattice_path_matcher.h"
#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/token_edge.h"
#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// A token's text as it stands in a lexicon key. Keys run last typed first, token by token, and
// the depth-first decoders push a path's tokens in that order. The auto corrector's tokens of
// several characters (a private multi-character id, such as a correction over two keys) hold
// them in typing order, so their characters are given last typed first as well, in `scratch`.
// A token matched from the input already holds its text as the token arbiter pushed it, last
// typed first (a whole word of a gesture's bulk input): its text, like any other, and one that
// is no UTF-8 (key codes), is the token's own.
const std::string& LexiconKeyText(const TokenEdge& edge, std::string* scratch);

class KeyScoreBound;

// Asked about the pushes the arbiter is about to take while a key bound is set: true refuses the
// push, as though the iterator had no such key. `start` is the token's start vertex, `path_score`
// the scores of the path's tokens summed from the walk's vertex back to it, and `key_bound` a
// score that no entry under the pushed key beats.
class PushBoundInterface {
 public:
  virtual ~PushBoundInterface() {}
  virtual bool Refuses(int start, float path_score, float key_bound) = 0;
};

class StateArbiter
    : public LatticeTraverseArbiter<TokenEdge, GenerationModelInterface::TokenIterator*> {
 public:
  // The score a vertex's best partial score starts from.
  static constexpr float kNoPartialScore = -10000.0f;

  // The model must not be null; its token iterator (type 0) is owned. Marks and recorder are
  // not owned; either may be null. A beam of 0 switches the beam off.
  StateArbiter(GenerationModelInterface* model, const SeparatorManager* separators,
               const SelectedTokenRecorder* recorder, int max_uncertain_tokens, float beam);
  ~StateArbiter() override;
  StateArbiter(const StateArbiter&) = delete;
  StateArbiter& operator=(const StateArbiter&) = delete;

  // True when entries have exactly the pushed token sequence as key.
  bool GetMatch(GenerationModelInterface::TokenIterator** out) override;
  bool Push(const TokenEdge& edge) override;
  int32_t PushFirst(const TokenEdge* edges, int32_t first, int32_t count) override;
  bool Pop() override;
  void Reset() override;

  // A token that is not confident and was expanded into another token.
  static bool IsUncertain(const TokenEdge& edge) {
    return !edge.is_confident && edge.matched_token.id != edge.token.id;
  }

  // The edges PushFirst is handed come from `lattice` (not owned; null for none): what the
  // arbiter derives from a vertex's edges is then kept across walks while the vertex's edge
  // stamp stays the same, instead of being made again on every walk.
  void KeepVertexDigestsOf(const TokenLattice* lattice) {
    lattice_ = lattice;
    for (std::unique_ptr<VertexDigest>& digest : digests_) digest->edges = nullptr;
  }

  // From the next Reset on, every push is offered to `refuser` with the bound of its key; null
  // for either stops that. Neither is owned.
  void SetPushBound(const KeyScoreBound* bound, PushBoundInterface* refuser) {
    pending_bound_ = bound;
    pending_refuser_ = refuser;
  }

  int boundary() const { return boundary_; }
  int uncertain_count() const { return uncertain_count_; }
  int depth() const { return static_cast<int>(uncertain_.size()); }

 private:
  bool PushEdge(const TokenEdge& edge);
  // The iterator's push of a token's key text, unless the key bound refuses it.
  bool PushKey(int category, const char* text, int length, int start, float score);
  // What a taken push records, past the refusals.
  inline void RecordPush(bool uncertain, bool single, float partial, int start);
  // A NextBytes for the new depth, out of line: the walk seldom goes deeper than before.
  __attribute__((noinline)) void AddNextBytes();

  // What a push reads of a vertex's edges, packed: a walk offers a vertex's edges many times.
  struct EdgeDigest {
    int16_t start;
    uint8_t first_byte;
    uint8_t second_byte;
    bool has_text;
    bool has_second;
    bool uncertain;
    bool single;
    int32_t category;
    // The lexicon key text, in `VertexDigest::texts`.
    uint32_t text_offset;
    uint32_t text_length;
  };
  struct VertexDigest {
    const TokenEdge* edges = nullptr;
    // The lattice's edge stamp of the vertex when the digest was made; 0 when the digest holds
    // for the walk it was made in only.
    uint64_t stamp = 0;
    // The walk `max_boundary_start` was found for.
    uint64_t walk = 0;
    std::vector<EdgeDigest> digests;
    std::string texts;
    // The distinct starts after vertex 0.
    std::vector<int16_t> starts;
    // The greatest start after vertex 0 that is a word boundary (-1 for none): while the
    // boundary is at or past it, no edge of the vertex moves the boundary.
    int max_boundary_start = -1;
    // The edges by the first byte of their text: `words` 64-bit words of edge bits per byte in
    // `bytes` (at slot[byte]), and the edges without text.
    int words = 0;
    uint64_t bytes[4] = {0, 0, 0, 0};
    uint8_t slot[256];
    std::vector<uint64_t> by_byte;
    std::vector<uint64_t> without_text;
    // The uncertain edges, and the single-token-only ones.
    std::vector<uint64_t> uncertain;
    std::vector<uint64_t> single;
  };
  // The digest of the vertex whose edges are given; made, or checked against the lattice, on
  // the vertex's first visit in a walk.
  const VertexDigest& DigestOf(const TokenEdge* edges, int32_t count) {
    const size_t vertex = static_cast<size_t>(std::max<int>(0, edges[0].end_vertex));
    if (vertex < digests_.size()) {
      const VertexDigest& digest = *digests_[vertex];
      // Edges stay as they are during a walk: a digest made or checked in this walk holds.
      if (digest.walk == walk_ && digest.edges == edges &&
          digest.digests.size() == static_cast<size_t>(count)) {
        return digest;
      }
    }
    return RenewDigest(edges, count);
  }
  const VertexDigest& RenewDigest(const TokenEdge* edges, int32_t count);
  // Per end vertex: made in the current walk, or kept while the lattice's stamp holds. Held by
  // pointer, so a depth's NextBytes can point at one.
  std::vector<std::unique_ptr<VertexDigest>> digests_;
  const TokenLattice* lattice_ = nullptr;
  // Counts the walks (Reset).
  uint64_t walk_ = 1;

  // Per path depth, what the iterator tells of the bytes a next token can start with: a token
  // whose first byte, or whose second byte after that first one, it refuses is refused without a
  // push (most tokens tried at a depth are).
  struct NextBytes {
    static bool Has(const uint64_t* bits, uint8_t byte) {
      return (bits[byte >> 6] >> (byte & 63) & 1) != 0;
    }
    bool asked = false;  // since the path last reached this depth by a push
    bool told = false;
    uint64_t first[4] = {0, 0, 0, 0};
    // First bytes whose sets of second bytes are in `second`, at slot[first byte].
    uint64_t seconds_asked[4] = {0, 0, 0, 0};
    uint8_t slot[256];
    std::vector<std::array<uint64_t, 4>> second;
    // The digest of the vertex whose edges start at `digest_of`, and when `candidates_made`,
    // its edges whose first byte is in `first` or that have no text, less those the path's
    // counts refuse.
    const TokenEdge* digest_of = nullptr;
    const VertexDigest* digest = nullptr;
    bool candidates_made = false;
    std::vector<uint64_t> candidates;
  };

  // False when the iterator refuses every token that starts with the token's first two bytes.
  bool MayStartLike(const std::string& token) {
    if (token.empty()) return true;
    NextBytes& next = next_bytes_[uncertain_.size()];
    if (!next.asked) AskFirst(&next);
    if (!next.told) return true;
    const uint8_t first = static_cast<uint8_t>(token[0]);
    if (!NextBytes::Has(next.first, first)) return false;
    return token.size() < 2 || MaySecond(first, static_cast<uint8_t>(token[1]), &next);
  }
  // Whether the told iterator takes a token that starts with `first` (which it takes) and then
  // `second`.
  bool MaySecond(uint8_t first, uint8_t second, NextBytes* next) {
    if (!NextBytes::Has(next->seconds_asked, first)) AskSecond(first, next);
    return NextBytes::Has(next->second[next->slot[first]].data(), second);
  }
  void AskFirst(NextBytes* next);
  void AskSecond(uint8_t first, NextBytes* next);
  // Makes the candidates of `next` over the vertex of `digest`.
  void MakeCandidates(const VertexDigest& digest, NextBytes* next);

  GenerationTokenIteratorPtr iterator_;
  const SeparatorManager* const separators_;
  const SelectedTokenRecorder* const recorder_;
  const int max_uncertain_tokens_;
  int uncertain_count_ = 0;
  // Edges may not start before it.
  int boundary_ = 0;
  const float beam_;
  // Per pushed token: 1 when it is uncertain.
  std::vector<uint8_t> uncertain_;
  // With the beam: per pushed token, the path's partial score and the token's start vertex.
  std::vector<float> partial_scores_;
  std::vector<int16_t> starts_;
  // The path depth at the last reported match.
  int match_depth_ = 0;
  // Per vertex, the best partial score of a matched path starting there.
  std::vector<float> best_scores_;
  // False once the path holds a single-token-only token.
  bool open_ = true;
  // Per path depth (the current one included).
  std::vector<NextBytes> next_bytes_;
  std::string key_text_;
  // While a bound is set: per pushed token, the hash of the key pushed so far, the path score and
  // the key's bound.
  const KeyScoreBound* bound_ = nullptr;
  PushBoundInterface* refuser_ = nullptr;
  const KeyScoreBound* pending_bound_ = nullptr;
  PushBoundInterface* pending_refuser_ = nullptr;
  std::vector<uint64_t> key_hashes_;
  std::vector<float> path_scores_;
  std::vector<float> key_bounds_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_ARBITER_H_
