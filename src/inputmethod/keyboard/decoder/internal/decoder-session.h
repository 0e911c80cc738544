// A decoder session turns one touch sequence on one keyboard into scored words by a
// token-passing search. A token is one hypothesis: the points up to its row spell the words of a
// history and a word prefix whose last letter is aligned with a key. At each point the live
// tokens are pruned to a beam, each survivor consumes the point (staying on its key, or growing
// a letter onto every key that types it), words may end and next words start, and the best copy
// of each distinct hypothesis is kept. The session keeps its search between calls, so that a
// growing gesture costs only its new points.

#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_SESSION_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_SESSION_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "inputmethod/keyboard/decoder/decoder-interface.h"
#include "inputmethod/keyboard/decoder/internal/codepoint-node.h"
#include "inputmethod/keyboard/decoder/internal/keyboard.h"
#include "inputmethod/keyboard/decoder/internal/lru-map.h"
#include "inputmethod/keyboard/decoder/internal/touch-path.h"

namespace keyboard {
namespace decoder {

class Decoder;

struct Token {
  // The lexicon positions that spell the current word prefix.
  std::vector<CodepointNode> nodes;
  int16_t key = -1;
  int16_t previous_key = -1;
  // Tap input: key of a letter added without a tap, on which the next tap is scored.
  int16_t pending_key = -1;
  float prefix_score = 0.0f;
  float history_score = 0.0f;
  int32_t history_id = -1;
  // The point the alignment scores belong to, and the scores with the point on `key` and on
  // the way from `previous_key` to `key`.
  int16_t row = -1;
  float on_key_score = 0.0f;
  float transit_score = 0.0f;
  // The same being built for the next point.
  int16_t next_row = -1;
  float next_on_key_score = 0.0f;
  float next_transit_score = 0.0f;
  // Children of all nodes grouped by code point; built on first use, shared by copies.
  std::shared_ptr<const CodepointChildren> children;
  // The second letter of a double drawn as a loop: its point comes after the first letter's,
  // over a move from the key to itself, which costs nothing. A hypothesis of its own beside the
  // one whose two letters share a point.
  bool loop = false;

  // Bookkeeping of the live map: the token's slot in entry order (-1 outside the map) and
  // whether it survived the current beam.
  int32_t live_slot = -1;
  bool active = false;

  float Score() const;
  float NextScore() const;
  // Moves the next point's alignment into place; the next scores start over.
  void TakeNext();
};

// The identity under which a live token is found again.
struct TokenKey {
  uint8_t lexicon = 0;
  int32_t node = 0;
  int32_t position = 0;
  int32_t history_id = -1;
  int16_t key = -1;
  bool loop = false;
  bool operator==(const TokenKey& o) const {
    return lexicon == o.lexicon && node == o.node && position == o.position &&
           history_id == o.history_id && key == o.key && loop == o.loop;
  }
};

struct TokenKeyHash {
  size_t operator()(const TokenKey& k) const;
};

// Tokens made once per session and reused; Get pops the last free token, Put returns one.
class TokenPool {
 public:
  explicit TokenPool(int size);
  Token* Get();
  void Put(Token* token);
  // Puts every token back, in pool order.
  void Reset();
  int size() const { return static_cast<int>(tokens_.size()); }
  int free_count() const { return static_cast<int>(free_.size()); }

 private:
  std::vector<Token> tokens_;
  std::deque<Token*> free_;
};

class DecoderSession : public DecoderSessionInterface {
 public:
  // Takes ownership of the keyboard and the pool.
  DecoderSession(const Decoder* decoder, Keyboard* keyboard, TokenPool* token_pool);
  ~DecoderSession() override;

  void Decode(std::vector<DecoderResult>* results, DecoderDebug* debug) override;
  void SetInput(const TouchData& touch_data, const std::string& context,
                const std::string& second_context) override;

  const TouchPath* path() const { return path_.get(); }
  int last_row() const { return last_row_; }
  int live_token_count() const { return static_cast<int>(live_.size()); }
  int free_token_count() const { return token_pool_->free_count(); }

 private:
  enum Mode { kActive, kInserted, kNewWord };
  struct ByScore {
    bool operator()(const Token& a, const Token& b) const { return a.Score() > b.Score(); }
  };
  class TokenList;

  void Reset();
  void CreateScorers();

  // The search.
  void BeginStep(int row);
  void Step(int row, DecoderDebug* debug);
  void ReleaseInactiveTokens();
  Token* GetOrCreateChildToken(const std::vector<CodepointNode>& child_nodes, const Token& parent,
                               int16_t key, bool loop = false);
  Token* FindToken(const std::vector<CodepointNode>& nodes, int16_t key, int32_t history_id);
  void AddLiveToken(Token* token);
  void EraseLiveToken(Token* token);
  template <typename Visit>
  void ForEachLiveToken(const Visit& visit);
  // The lexicon's index among the decoder's lexicons; -1 when it is none of them.
  int LexiconIndex(const LexiconInterface* lexicon) const;
  TokenKey KeyOf(const std::vector<CodepointNode>& nodes, int32_t history_id, int16_t key,
                 bool loop) const;
  void StartNextWord(const Token& ended, float offset, int16_t key, Token* out);
  // The id of a history (its words, oldest first), an existing one when equal.
  int32_t InternHistory(std::vector<std::string> words);
  // The score of the token's word after the history `terms` (TokenTerms of the token).
  float WordScore(const Token& token, const std::vector<std::string>& terms);
  float CombinedLanguageScore(const std::vector<std::string>& terms);
  float LexiconWordScore(const Token& token);
  std::vector<std::string> TokenTerms(const Token& token);
  std::string TokenText(const Token& token);
  static std::string JoinTerms(const std::vector<std::string>& terms);
  void InitRootToken(Token* out);
  // The weighted best score of the nodes: a prefix's language score.
  float PrefixScore(const std::vector<CodepointNode>& nodes) const;
  // Whether any node of the token ends a word.
  static bool EndsWord(const Token& token);
  // When the token ends a word: the next word's start (StartNextWord) into the list.
  void PushWordEnd(const Token& t, float offset, int16_t key, TokenList* list);
  // The live token of t's hypothesis takes t when t's next score is better, keeping its place.
  static void MergeIntoLive(const Token& t, Token* live);

  // Expansion.
  void ExpandGestureToken(int row, Token* token, Mode mode, TokenList* list, int temp_depth,
                          int double_depth);
  void ExpandTapToken(int row, Mode mode, Token* token, TokenList* list, int temp_depth);
  bool AdvanceGestureAlignment(const Token& parent, int row, Token* target);
  bool AdvanceTapAlignment(const Token& parent, int row, int16_t key, Token* target);
  // Tap input: a copy of `t` that took the tap on the space key, starting the next word.
  void PlaceSeparator(const Token& t, int row, float space_score);
  static int32_t LowerTapLetter(int32_t codepoint);
  void UpdateGestureThreshold(int row);
  bool MayEndWord(const Token& token) const;
  bool MayGrowLetter(const Token& token) const;
  const std::vector<int16_t>& CachedKeysForCodepoint(int32_t codepoint);
  float Spatial(int row, int key) const;
  // The move of a loop from a key back to itself at a point: free near the key, costly far away.
  float LoopTransitScore(int row, int key) const;
  // The children of a node list, grouped by code point; kept for the session's life (the most
  // recently used up to a bound), since the same lexicon positions are met at every point.
  std::shared_ptr<const CodepointChildren> ChildrenOf(const std::vector<CodepointNode>& nodes);
  Token MakeTemporaryToken(const Token& parent, const std::vector<CodepointNode>& child_nodes);

  // Results.
  void FinalizeToken(const Token& token, std::vector<DecoderResult>* results, TokenList* list);
  void AddWordResult(const Token& token, std::vector<DecoderResult>* results);
  void AddOrMergeResult(const DecoderResult& result, std::vector<DecoderResult>* results);
  void PredictNextWords(const std::vector<std::string>& terms, int count,
                        std::map<std::string, float>* map);
  void CompleteResults(TokenList* list, std::vector<DecoderResult>* results);
  void CollectCompletions(const CodepointNode& node, int count, std::map<std::string, float>* map);
  // CollectCompletions (node, 20), kept for the session's life (the most recently used up to a
  // bound); valid until the next call.
  const std::map<std::string, float>& CompletionsOf(const CodepointNode& node);
  // The bytes that identify a lexicon position and its score.
  std::string NodeKey(const CodepointNode& node) const;
  void AdjustResultScores(std::vector<DecoderResult>* results, DecoderDebug* debug);
  void SelectTopResults(std::vector<DecoderResult>* results);

  // The debug record.
  void WriteDebugTouchData(DecoderDebug* debug);
  void WriteDebugIteration(const std::vector<Token*>& tokens, DecoderDebug* debug);
  DecoderDebug_Result* WriteDebugResult(const DecoderResult& result, float raw, float adjustment,
                                        DecoderDebug* debug);
  void FinishDebugRecord(DecoderDebug* debug);
  std::string KeyText(int16_t key) const;

  // Parameters read on every step, with their safe forms.
  int beam_size() const;
  int count_param(int32_t value) const { return value < 0 ? 0 : value; }

  TouchData touch_data_;
  std::unique_ptr<TouchPath> path_;
  const Decoder* decoder_;
  std::unique_ptr<Keyboard> keyboard_;
  DecoderParams params_;
  std::string context_;
  std::string second_context_;
  std::vector<std::unique_ptr<LanguageModelScorerInterface>> scorers_;

  std::unordered_map<TokenKey, Token*, TokenKeyHash> live_;
  // Live tokens in order of entry into the map (null where one left it).
  std::vector<Token*> live_order_;
  int live_holes_ = 0;
  std::unique_ptr<TokenPool> token_pool_;
  float best_score_;
  int32_t last_row_ = 0;
  std::map<int32_t, std::vector<std::string>> histories_;
  int32_t history_counter_ = 0;
  std::vector<Token*> active_tokens_;
  std::vector<float> score_buffer_;
  float gesture_threshold_;
  std::unordered_map<int32_t, std::vector<int16_t>> keys_by_codepoint_;
  std::unique_ptr<Token> root_token_;
  std::map<std::string, float> predictions_;
  int16_t space_key_;
  // Word -> position in the results being merged.
  std::unordered_map<std::string, size_t> result_index_;
  static constexpr size_t kMaxCachedChildren = 20000;
  LruMap<std::shared_ptr<const CodepointChildren>> children_cache_{kMaxCachedChildren};
  static constexpr size_t kMaxCachedCompletions = 2000;
  LruMap<std::map<std::string, float>> completion_cache_{kMaxCachedCompletions};
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_SESSION_H_
