// ForwardTokenDictionary: a read-only token dictionary whose token trie maps source texts to
// ranges of candidate tokens. Each candidate has a token id, an optional quantized score and the
// byte length of its full source text, so a key shorter than a candidate's source yields the
// candidate as a partial (forward) match. Lookups go through a depth-first iterator (pushed
// pieces) or a lattice-driven breadth-first iterator; tokens get their key texts in one of three
// forms (encode types); and the dictionary serves as the gesture decoder's lexicon.
//
// Stored form (little-endian; every block starts at a multiple of 8 and padding is zero):
//   1. the token trie in the MarisaTrie form, padding to 8
//   2. u32 M, M bytes of ForwardTokenDictionaryMetaData, padding (4 + M to a multiple of 8)
//   3. five FlatVector<32>s, each padded to 8:
//        candidate token ids, candidate score levels, candidate source lengths,
//        reverse-lookup token indexes (id bits 0-20, ascending), reverse-lookup trie key ids
//   4. encode type 2 only: the token encoding as a typed blob (name, padding, body, padding)
//   5. the prefix scores: u64 S, S bytes (one score level per trie node id), padding to 8
// A trie key's u32 value holds the first candidate index in its low 16 bits and the end
// (exclusive) in its high 16 bits; a trie without values gives key id k the one candidate k.
//
// The metadata fields are named as the schema names them: has_word_scores (candidates carry
// score levels), string_2 (the wildcard text of breadth-first columns), strings_3 (the texts a
// wildcard stands for), flag_8 (target pieces are looked up as source pieces) and
// hidden_token_text (the source text of the token whose key text is empty).
//
// Everything read from the file is checked at load: a range that is reversed or passes the
// candidate vectors, a key id past the trie, vectors of unequal length, or a trie without
// values holding more keys than there are candidates (or than 16-bit indexes reach) is refused.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_FORWARD_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_FORWARD_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/proto/forward_token_dictionary_metadata.pb.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/score_quantizer.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class ForwardTokenDictionary : public TokenDictionaryInterface {
 public:
  // One candidate of a lookup.
  struct Candidate {
    uint16_t index;       // into the candidate vectors
    uint32_t key_length;  // byte length of the matched trie key
    float ranking;        // orders the candidates when there are more than the limit
    int32_t state;        // the trie state (breadth-first), -1 (depth-first)
    bool complete;        // the candidate's source length is the key's
  };
  template <typename TrieIterator>
  class IteratorBase;
  class DFSIterator;
  class BFSIterator;
  class TraversableLexiconImpl;

  // The most candidates one lookup keeps.
  static constexpr int kCandidateLimit = 128;

  ForwardTokenDictionary();
  ~ForwardTokenDictionary() override;
  ForwardTokenDictionary(const ForwardTokenDictionary&) = delete;
  ForwardTokenDictionary& operator=(const ForwardTokenDictionary&) = delete;

  std::string GetName() const override { return "ForwardTokenDictionary"; }
  int Load(const MemoryChunk& chunk) override;
  bool Save(StoragePersisterInterface* out) const override;
  int GetSerializedSize() const override;
  int GetTokenCategory() const override;
  int GetLanguageId() const override;
  // Null when not loaded, or (logging an ERROR) when the token trie is encoded.
  TokenDictionaryIterator* CreateIterator() const override;
  TokenDictionaryBFSIterator* CreateBFSIterator() const override;
  bool FillTokenText(TokenValue* token) const override;
  bool GetTokenString(const TokenValue& token, std::string* out) const override;
  bool Tokenize(int category, const std::string& key, int* offset,
                std::vector<std::string>* strings, std::vector<int>* languages) const override;
  bool IsUsingReversedToken() const override { return false; }
  keyboard::decoder::LexiconInterface* CreateTraversableLexicon() const override;

  bool loaded() const { return loaded_; }
  const proto::ForwardTokenDictionaryMetaData& metadata() const { return tables_.metadata; }
  // The id of the token whose key text is rendered empty; 0 when none.
  uint32_t special_token_id() const { return special_token_id_; }
  const MarisaTrie* trie() const { return tables_.trie.get(); }

 private:
  // NOLINTNEXTLINE(bugprone-reserved-identifier): clang names the implicit move's array index __i0
  struct Tables {
    std::unique_ptr<MarisaTrie> trie;
    // The metadata as stored (written back unchanged) and parsed.
    std::string metadata_bytes;
    proto::ForwardTokenDictionaryMetaData metadata;
    std::unique_ptr<FlatVector<32>> vectors[5];
    std::unique_ptr<TokenEncodingInterface> encoding;
    std::string encoding_name;
    MemoryChunk prefix_scores;
  };
  enum Vector { kTokenIds, kScoreLevels, kSourceLengths, kReverseIndexes, kReverseKeyIds };

  // Checks every index the tables hold; logs one ERROR line and answers false on a fault.
  static bool Validate(const Tables& tables);
  void FindSpecialToken();

  const FlatVector<32>& vector(Vector v) const { return *tables_.vectors[v]; }
  // The candidate range [*begin, *end) of a trie key.
  void CandidateRange(uint32_t key_id, uint32_t* begin, uint32_t* end) const;
  // -cost of a stored score level.
  float LevelScore(uint32_t level) const { return -quantizer_.GetLevel(level); }
  // The candidate's stored score: its level's, or 0 without scores.
  float CandidateScore(uint32_t index) const;
  // Appends the candidates of a matched key (key length in bytes) to *out.
  void AddCandidates(uint32_t key_id, uint32_t key_length, int32_t state,
                     std::vector<Candidate>* out) const;
  // Keeps the best kCandidateLimit candidates when there are more.
  static void LimitCandidates(std::vector<Candidate>* candidates);
  // The candidate's token, with its text; false when the text cannot be made.
  bool CandidateToken(const Candidate& candidate, TokenValue* out) const;
  float CandidateGetScore(const Candidate& candidate) const;
  // The target token of a one-character piece; logs and answers false otherwise.
  bool TargetToken(const std::string& text, int language, TokenValue* out) const;
  bool MatchesQuery(int category, int language) const;
  // The trie key id of the token with this index (reverse lookup).
  bool FindKeyIdOfIndex(uint32_t index, uint32_t* key_id) const;
  bool Encoded() const { return tables_.metadata.encoded_token_trie(); }
  bool RefuseEncoded() const;

  bool loaded_ = false;
  Tables tables_;
  uint32_t special_token_id_ = 0;
  ScoreQuantizer quantizer_;
};

static ::Registerer<TokenDictionaryInterface>::ClassRegistrar forward_token_dictionary_registrar(
    "ForwardTokenDictionary", "i18n/input/engine/hmm/internal/storage/forward_token_dictionary.h",
    &::registration_internal::NewObject<TokenDictionaryInterface, ForwardTokenDictionary>);
static ::Registerer<TokenDictionaryInterface>::AliasRegistrar
    forward_token_dictionary_alias_registrar(
        "ForwardTokenDictionary",
        "i18n/input/engine/hmm/internal/storage/forward_token_dictionary.h",
        "ForwardTokenDictionary");

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_FORWARD_TOKEN_DICTIONARY_H_
