/*
 * Runs a beam search that fits a tapped or drawn touch path to words of the lexicons, weighs them
 * with the language models and returns the best ones. SetInput stores path and context and decides
 * whether the search can go on from where it stopped; Decode then calls Step for each new row. A
 * step reads a token's current scores and writes next scores, which the following BeginStep makes
 * current. Tokens live in a pool and are indexed by a map and an entry order, which have to change
 * together. After the last row, surviving tokens become results, are completed, adjusted and cut
 * to the limit.
 */
#include "inputmethod/keyboard/decoder/internal/decoder-session.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/port/logging.h"
#include "inputmethod/keyboard/decoder/internal/decoder.h"
#include "util/gtl/top_n.h"

namespace keyboard {
namespace decoder {
namespace {

const float kMinusInfinity = -std::numeric_limits<float>::infinity();
// The test score >= kLowest asks whether a score is real: it fails for minus infinity, which marks
// a state that can't be reached.
const float kLowest = -std::numeric_limits<float>::max();
// Temporary tokens (letters without a key, '-', apostrophes) nest at most this deep, and double
// letters recurse at most this deep, so that no word walks whole subtrees or the stack.
const int kMaxTemporaryDepth = 3;
const int kMaxDoubleLetterDepth = 32;
// The last points of a gesture in progress whose tables can still change: the last one itself
// and the three before it, whose marks look at it.
const int kUnsettledGesturePoints = 4;
// A loop drawn for a double letter stays this close to its key (key widths) for free.
const float kLoopReach = 0.6f;

bool IsPunctuation(int32_t c) { return c == '-' || c == '\''; }

// Extracts the kept elements of a best-N list, best first; ties keep no particular order.
template <typename T, typename Better>
std::vector<T> Extract(gtl::TopN<T, Better>* top) {
  // The elements are moved out, so the list must be cleared before it is used again.
  // CollectCompletions relies on that: it refills its frontier while it loops over the extracted
  // vector.
  std::vector<T> elements = std::move(*top->mutable_elements());
  if (elements.size() > top->limit()) elements.resize(top->limit());
  std::stable_sort(elements.begin(), elements.end(), top->better());
  top->Clear();
  return elements;
}

}  // namespace

// A token stands either on its key or on the way to it, and the better of the two alignments
// counts. AddWordResult, in contrast, takes the on-key score alone.
float Token::Score() const {
  return prefix_score + history_score + std::max(on_key_score, transit_score);
}

float Token::NextScore() const {
  return prefix_score + history_score + std::max(next_on_key_score, next_transit_score);
}

// Makes the scores written during the last step current. The next scores go back to minus
// infinity, so that any finite score of the coming step beats them.
void Token::TakeNext() {
  row = next_row;
  on_key_score = next_on_key_score;
  transit_score = next_transit_score;
  next_on_key_score = kMinusInfinity;
  next_transit_score = kMinusInfinity;
}

size_t TokenKeyHash::operator()(const TokenKey& k) const {
  uint64_t h = k.lexicon;
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(k.node);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(k.position);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(k.history_id);
  h = h * 0x9E3779B97F4A7C15ull + static_cast<uint16_t>(k.key);
  h = h * 0x9E3779B97F4A7C15ull + (k.loop ? 1 : 0);
  // Folds the high bits into the low ones, so that differences which the multiplications carried
  // upward also reach the bits that are left when a table reduces the hash.
  return static_cast<size_t>(h ^ (h >> 29));
}

// The free list, the live map and the entry order all hold pointers into tokens_, so this vector
// must keep its size for the life of the pool.
TokenPool::TokenPool(int size) : tokens_(size > 0 ? size : 0) { Reset(); }

// Returns null when the pool is used up. A token comes back with whatever its last user left in
// it, so the caller has to fill in every field it relies on.
Token* TokenPool::Get() {
  if (free_.empty()) return nullptr;
  Token* token = free_.back();
  free_.pop_back();
  return token;
}

// Each token may be put back only once per Get; otherwise two later callers would be handed the
// same one.
void TokenPool::Put(Token* token) { free_.push_back(token); }

// Takes back all tokens, even those still in use, so pointers held elsewhere become stale.
// DecoderSession::Reset therefore empties the live map, the entry order and the active list
// together with it.
void TokenPool::Reset() {
  free_.clear();
  for (Token& token : tokens_) {
    token.children.reset();
    token.live_slot = -1;
    token.active = false;
    free_.push_back(&token);
  }
}

// Keeps copies of the best tokens, not pointers into the pool, so its elements outlive the release
// of the tokens they came from. A negative limit counts as 0.
class DecoderSession::TokenList : public gtl::TopN<Token, ByScore> {
 public:
  explicit TokenList(int limit) : gtl::TopN<Token, ByScore>(limit > 0 ? limit : 0) {}
};

DecoderSession::DecoderSession(const Decoder* decoder, Keyboard* keyboard, TokenPool* token_pool)
    : decoder_(decoder),
      keyboard_(keyboard),
      token_pool_(token_pool),
      best_score_(kMinusInfinity),
      gesture_threshold_(kMinusInfinity) {
  if (decoder == nullptr) LOG(FATAL) << "'decoder' Must be non NULL";
  if (keyboard == nullptr) LOG(FATAL) << "'keyboard' Must be non NULL";
  if (token_pool == nullptr) LOG(FATAL) << "'token_pool' Must be non NULL";
  params_.MergeFrom(decoder->params());
  space_key_ = static_cast<int16_t>(keyboard_->KeyIndexOf(' '));
  CreateScorers();
}

DecoderSession::~DecoderSession() = default;

// The scorers are bound to the context they are created with, so SetInput calls this again when
// either context changes. A model that gives no scorer is skipped and doesn't count in the average
// of CombinedLanguageScore.
void DecoderSession::CreateScorers() {
  scorers_.clear();
  for (LanguageModelInterface* model : decoder_->language_models()) {
    LanguageModelScorerInterface* scorer = model->CreateScorer(context_, second_context_);
    if (scorer != nullptr) scorers_.emplace_back(scorer);
  }
}

// At least 1, so that BeginStep can always keep the best token.
int DecoderSession::beam_size() const { return std::max(params_.beam_size(), 1); }

// If five points were stored and the same five arrive with three more, the path is extended from
// index 5 and the tokens are kept, so Decode only has to do the new rows. One moved point, fewer
// points, another kind of input or a new context starts the search over.
void DecoderSession::SetInput(const TouchData& touch_data, const std::string& context,
                              const std::string& second_context) {
  // The path grows only when the same kind of input resends its points with more after them.
  bool extend = touch_data_.points_size() > 1 && path_ != nullptr &&
                touch_data.is_gesture() == path_->is_gesture() &&
                touch_data.points_size() >= touch_data_.points_size();
  for (int i = 0; extend && i < touch_data_.points_size(); ++i) {
    extend = touch_data.points(i).x() == touch_data_.points(i).x() &&
             touch_data.points(i).y() == touch_data_.points(i).y();
  }
  if (context == context_ && second_context == second_context_) {
    if (!extend) Reset();
  } else {
    Reset();
    // The predictions hold scores for the old context. CompleteResults fills them again when it
    // finds them empty.
    predictions_.clear();
    context_ = context;
    second_context_ = second_context;
    CreateScorers();
  }
  const float min_distance = params_.min_point_distance() * keyboard_->key_width();
  if (extend) {
    // Needs the old touch_data_, whose size says where the new points begin; it may be overwritten
    // only after this.
    path_->Extend(touch_data, touch_data_.points_size(), min_distance);
  } else {
    path_.reset(new TouchPath(touch_data, 0, min_distance));
  }
  path_->Update(*keyboard_, params_);
  touch_data_.Clear();
  touch_data_.MergeFrom(touch_data);
}

// Setting last_row_ to 0 makes the next Decode start from a fresh root token. The caches for
// children, completions and keys stay, as they depend on the lexicons and the keyboard and not on
// the input.
void DecoderSession::Reset() {
  token_pool_->Reset();
  live_.clear();
  live_order_.clear();
  live_holes_ = 0;
  histories_.clear();
  active_tokens_.clear();
  history_counter_ = 0;
  last_row_ = 0;
}

void DecoderSession::Decode(std::vector<DecoderResult>* caller_results, DecoderDebug* debug) {
  std::vector<DecoderResult> results;
  // Holds positions in the local results vector, so it must start empty in each call. The caller's
  // vector may already have entries and is only appended to at the end.
  result_index_.clear();
  if (debug != nullptr) WriteDebugTouchData(debug);
  // Without points there is nothing to align: the words are the models' predictions for the
  // context, with a spatial score of 0.
  if (path_ == nullptr || path_->num_points() == 0) {
    std::map<std::string, float> predictions;
    PredictNextWords({}, count_param(params_.max_results()), &predictions);
    for (const auto& entry : predictions) results.push_back({entry.first, 0.0f, entry.second});
    std::stable_sort(
        results.begin(), results.end(), [](const DecoderResult& a, const DecoderResult& b) {
          return a.spatial_score + a.language_score > b.spatial_score + b.language_score;
        });
    if (debug != nullptr) {
      for (const DecoderResult& result : results) {
        WriteDebugResult(result, 0.0f, 0.0f, debug)->set_returned(true);
      }
      debug->set_prediction_only(true);
    }
    caller_results->insert(caller_results->end(), results.begin(), results.end());
    return;
  }
  // After rows 0 to 4 last_row_ is 4 and the search goes on at row 5. A value of 0 means that no
  // row or only row 0 was done; then the search restarts, which repeats one row at most.
  int start = last_row_;
  if (start < 1) {
    Reset();
    Token* root = token_pool_->Get();
    // Only a pool without tokens gets here, as Reset has just freed them all. There are then no
    // results.
    if (root == nullptr) return;
    InitRootToken(root);
    if (root->nodes.empty()) {
      token_pool_->Put(root);
      return;
    }
    AddLiveToken(root);
    start = 0;
  } else {
    start = last_row_ + 1;
  }
  // While a gesture goes on, its last point may still be replaced by the up point, and a
  // point's direction, corner and pause marks reach three points further: the search stops
  // before the points whose tables can still change, and takes them up once they are settled,
  // so that a trace fed point by point ends as the whole trace fed at once.
  const int n = path_->IsGestureInProgress()
                    ? std::max(path_->num_points() - kUnsettledGesturePoints, 0)
                    : path_->num_points();
  if (start < n) {
    for (int row = start; row < n; ++row) Step(row, debug);
    // No BeginStep follows the last row, so its scores are made current here. A later Decode finds
    // these tokens already at row n - 1 and goes on from them.
    ForEachLiveToken([](Token* token) { token->TakeNext(); });
    if (debug != nullptr) {
      std::vector<Token*> last;
      ForEachLiveToken([&](Token* token) {
        if (token->row == n - 1) last.push_back(token);
      });
      WriteDebugIteration(last, debug);
    }
  }
  TokenList prefixes(count_param(params_.completion_prefix_count()));
  ForEachLiveToken([&](Token* token) {
    if (token->row == n - 1) FinalizeToken(*token, &results, &prefixes);
  });
  // The order matters. Completions merge with words by their raw spatial scores, so the adjustment
  // has to wait until all results are in, and the cut has to follow the adjustment because that
  // changes the ranking.
  CompleteResults(&prefixes, &results);
  AdjustResultScores(&results, debug);
  SelectTopResults(&results);
  if (debug != nullptr) FinishDebugRecord(debug);
  caller_results->insert(caller_results->end(), results.begin(), results.end());
}

// ---- The live map, in order of entry.

template <typename Visit>
void DecoderSession::ForEachLiveToken(const Visit& visit) {
  // Tokens entering during the walk are visited too; ones leaving are skipped.
  for (size_t i = 0; i < live_order_.size(); ++i) {
    // Access by index stays valid when a visit appends and the vector moves its storage. Erasing a
    // token only nulls its slot, so no entry shifts during the walk.
    if (live_order_[i] != nullptr) visit(live_order_[i]);
  }
}

int DecoderSession::LexiconIndex(const LexiconInterface* lexicon) const {
  const std::vector<LexiconInterface*>& lexicons = decoder_->lexicons();
  const auto found = std::find(lexicons.begin(), lexicons.end(), lexicon);
  return found == lexicons.end() ? -1 : static_cast<int>(found - lexicons.begin());
}

// Two tokens with equal keys are the same hypothesis and can't both be live. The first node stands
// for the whole set, so nodes must not be empty.
TokenKey DecoderSession::KeyOf(const std::vector<CodepointNode>& nodes, int32_t history_id,
                               int16_t key, bool loop) const {
  TokenKey k;
  const CodepointNode& first = nodes.front();
  const int lexicon = LexiconIndex(first.lexicon);
  CHECK(lexicon >= 0) << "Lexicon not found.";
  k.lexicon = static_cast<uint8_t>(lexicon);
  k.node = first.node.node;
  k.position = first.node.position;
  k.history_id = history_id;
  // For taps the key is left out, so paths that reach the same letters by different keys meet in
  // one token. That also lets AdvanceTapAlignment change the key of a live token without making
  // its map entry stale.
  k.key = path_->is_gesture() ? key : -1;
  k.loop = loop;
  return k;
}

// Takes a filled pool token that is not live yet. If the hypothesis exists already, the new token
// takes over its map entry but gets a new slot at the end of the order.
void DecoderSession::AddLiveToken(Token* token) {
  const TokenKey key = KeyOf(token->nodes, token->history_id, token->key, token->loop);
  auto inserted = live_.emplace(key, token);
  if (!inserted.second) {
    Token* old = inserted.first->second;
    if (old == token) return;
    // The old token leaves the map; it goes back to the pool rather than being lost.
    live_order_[old->live_slot] = nullptr;
    ++live_holes_;
    old->live_slot = -1;
    old->active = false;
    token_pool_->Put(old);
    inserted.first->second = token;
  }
  token->live_slot = static_cast<int32_t>(live_order_.size());
  live_order_.push_back(token);
}

// The map key is computed again from the token, so nodes, history, loop mark and, for gestures,
// key must not change while it is live. After this call the pointer must not be used, since the
// next Get may hand the token out again.
void DecoderSession::EraseLiveToken(Token* token) {
  live_.erase(KeyOf(token->nodes, token->history_id, token->key, token->loop));
  live_order_[token->live_slot] = nullptr;
  ++live_holes_;
  token->live_slot = -1;
  token->active = false;
  token->children.reset();
  token_pool_->Put(token);
}

// Finds ordinary tokens only; the loop form of a double letter has a map key of its own.
Token* DecoderSession::FindToken(const std::vector<CodepointNode>& nodes, int16_t key,
                                 int32_t history_id) {
  auto found = live_.find(KeyOf(nodes, history_id, key, false));
  return found == live_.end() ? nullptr : found->second;
}

// ---- The step loop.

void DecoderSession::BeginStep(int row) {
  last_row_ = row;
  best_score_ = kMinusInfinity;
  score_buffer_.clear();
  for (Token* token : active_tokens_) token->active = false;
  active_tokens_.clear();
  std::vector<int32_t> used_histories;
  ForEachLiveToken([&](Token* token) {
    // In the step for row 5, a token with row 3 and next_row 4 was reached in the last step and
    // moves to row 4. One that was not reached fails the next test and is erased.
    if (token->row < row - 1 && token->next_row == row - 1) token->TakeNext();
    if (token->row != row - 1) {
      EraseLiveToken(token);
      return;
    }
    const float score = token->Score();
    score_buffer_.push_back(score);
    if (token->history_id >= 0) used_histories.push_back(token->history_id);
    if (score > best_score_) best_score_ = score;
  });
  // Compact the entry order once it is half holes.
  if (live_holes_ > 64 && live_holes_ * 2 > static_cast<int>(live_order_.size())) {
    size_t kept = 0;
    for (Token* token : live_order_) {
      if (token == nullptr) continue;
      // The slot has to follow the token, because erasing goes by live_slot. Writing in place
      // works since kept never gets ahead of the element being read.
      token->live_slot = static_cast<int32_t>(kept);
      live_order_[kept++] = token;
    }
    live_order_.resize(kept);
    live_holes_ = 0;
  }
  // Sorted for the binary search below. The cleanup happens before this step makes any word
  // starts, so no history is dropped that only a token outside the live map refers to.
  std::sort(used_histories.begin(), used_histories.end());
  for (auto it = histories_.begin(); it != histories_.end();) {
    if (std::binary_search(used_histories.begin(), used_histories.end(), it->first)) {
      ++it;
    } else {
      it = histories_.erase(it);
    }
  }
  float threshold = params_.min_token_score();
  const size_t beam = static_cast<size_t>(beam_size());
  if (score_buffer_.size() > beam) {
    // With 10 scores and a beam of 4 this points at index 6, where nth_element puts the fourth
    // best score. Tokens equal to it pass too, so ties can make more than 4 active.
    auto nth = score_buffer_.begin() + (score_buffer_.size() - beam);
    std::nth_element(score_buffer_.begin(), nth, score_buffer_.end());
    if (*nth > threshold) threshold = *nth;
  }
  ForEachLiveToken([&](Token* token) {
    if (token->Score() >= threshold) {
      token->active = true;
      active_tokens_.push_back(token);
    }
  });
}

// Expands the active tokens first and gathers the word ends they offer, then expands the best of
// these as starts of new words on the same row.
void DecoderSession::Step(int row, DecoderDebug* debug) {
  BeginStep(row);
  if (debug != nullptr) WriteDebugIteration(active_tokens_, debug);
  TokenList word_starts(count_param(params_.max_word_starts()));
  const bool gesture = path_->is_gesture();
  // Must run before any expansion: it advances the tokens that stay with their key and sets the
  // threshold that MayGrowLetter tests.
  if (gesture) UpdateGestureThreshold(row);
  const float beam_floor = best_score_ + params_.beam_threshold();
  for (size_t i = 0; i < active_tokens_.size(); ++i) {
    Token* token = active_tokens_[i];
    ReleaseInactiveTokens();
    if (gesture) {
      if (token->Score() >= beam_floor) ExpandGestureToken(row, token, kActive, &word_starts, 0, 0);
    } else {
      ExpandTapToken(row, kActive, token, &word_starts, 0);
    }
  }
  // Word starts are copies outside the pool. They are expanded without a list, so a new word can't
  // end again on the row where it began.
  for (Token& token : Extract(&word_starts)) {
    ReleaseInactiveTokens();
    if (gesture) {
      ExpandGestureToken(row, &token, kNewWord, nullptr, 0, 0);
    } else {
      ExpandTapToken(row, kNewWord, &token, nullptr, 0);
    }
  }
}

// Makes room when at most a tenth of the pool is free, for example 100 of 1000 tokens. Active
// tokens are spared, because the step loop still holds pointers to them.
void DecoderSession::ReleaseInactiveTokens() {
  if (token_pool_->free_count() > 0.1 * token_pool_->size()) return;
  const auto score_of = [](const Token* token) {
    const float next = token->NextScore();
    // A token already reached in this step is judged by its next score, others by their current
    // one.
    return next >= kLowest ? next : token->Score();
  };
  std::vector<float> scores;
  ForEachLiveToken([&](Token* token) {
    if (!token->active) scores.push_back(score_of(token));
  });
  if (scores.empty()) return;
  // For the scores -9, -7, -5 and -3 the middle is index 2, so the median is -5 and the tokens at
  // -9 and -7 go. Tokens equal to the median stay, so nothing is freed when all scores are the
  // same.
  auto middle = scores.begin() + static_cast<size_t>(scores.size() * 0.5);
  std::nth_element(scores.begin(), middle, scores.end());
  const float median = *middle;
  ForEachLiveToken([&](Token* token) {
    if (!token->active && score_of(token) < median) EraseLiveToken(token);
  });
}

// An existing token is returned with its scores untouched, and the advance functions then replace
// them only by better ones. Returns null when the pool is empty, which callers treat as a dropped
// hypothesis.
Token* DecoderSession::GetOrCreateChildToken(const std::vector<CodepointNode>& child_nodes,
                                             const Token& parent, int16_t key, bool loop) {
  // One lookup finds the live token or makes the entry for a new one.
  auto entry = live_.emplace(KeyOf(child_nodes, parent.history_id, key, loop), nullptr);
  if (!entry.second) return entry.first->second;
  Token* token = token_pool_->Get();
  if (token == nullptr) {
    // The entry was made with a null token. Left in the map, it would be visible to later lookups
    // as a live hypothesis without a token.
    live_.erase(entry.first);
    return nullptr;
  }
  token->nodes = child_nodes;
  token->key = key;
  token->previous_key = parent.key;
  token->pending_key = parent.pending_key;
  token->history_score = parent.history_score;
  token->history_id = parent.history_id;
  token->row = parent.row;
  token->next_row = parent.next_row;
  token->children.reset();
  token->loop = loop;
  token->prefix_score = PrefixScore(child_nodes);
  // With minus infinity in place, the first finite score of an advance wins.
  token->on_key_score = kMinusInfinity;
  token->transit_score = kMinusInfinity;
  token->next_on_key_score = kMinusInfinity;
  token->next_transit_score = kMinusInfinity;
  token->active = false;
  entry.first->second = token;
  token->live_slot = static_cast<int32_t>(live_order_.size());
  live_order_.push_back(token);
  return token;
}

// The nodes of a token spell the same letters in different lexicons, and the best one counts: with
// -2 and -3 and a weight of 0.5 the result is -1. For no nodes the maximum stays minus infinity,
// which is why InitRootToken handles that case itself.
float DecoderSession::PrefixScore(const std::vector<CodepointNode>& nodes) const {
  float best = kMinusInfinity;
  for (const CodepointNode& node : nodes) best = std::max(best, node.score);
  return best * params_.prefix_score_weight();
}

void DecoderSession::InitRootToken(Token* out) {
  if (root_token_ == nullptr) {
    root_token_.reset(new Token);
    for (LexiconInterface* lexicon : decoder_->lexicons()) {
      root_token_->nodes.push_back(CodepointNode::Root(lexicon));
    }
    root_token_->prefix_score = root_token_->nodes.empty() ? 0.0f : PrefixScore(root_token_->nodes);
  }
  // The slot belongs to the place the token occupies and not to the root being copied, so it is
  // saved over the assignment.
  const int32_t slot = out->live_slot;
  *out = *root_token_;
  out->live_slot = slot;
  out->active = false;
}

// ---- Words, histories and scores.

std::vector<std::string> DecoderSession::TokenTerms(const Token& token) {
  // The finished words come from the history, the last term is the text of the current node. Any
  // node would do for the text, as they are grouped by code point, and the last one is used.
  std::vector<std::string> terms;
  if (token.history_id >= 0) {
    auto found = histories_.find(token.history_id);
    if (found != histories_.end()) terms = found->second;
  }
  if (!token.nodes.empty()) {
    const CodepointNode& last = token.nodes.back();
    terms.push_back(last.lexicon->NodeText(last.node));
  }
  return terms;
}

std::string DecoderSession::TokenText(const Token& token) { return JoinTerms(TokenTerms(token)); }

std::string DecoderSession::JoinTerms(const std::vector<std::string>& terms) {
  std::string text;
  for (const std::string& term : terms) {
    if (!text.empty()) text.push_back(' ');
    text += term;
  }
  return text;
}

float DecoderSession::CombinedLanguageScore(const std::vector<std::string>& terms) {
  if (scorers_.empty()) return kMinusInfinity;
  if (scorers_.size() == 1) return scorers_[0]->TermsLogProb(terms);
  float sum = 0.0f;
  for (const auto& scorer : scorers_) sum += std::exp(scorer->TermsLogProb(terms));
  // Either no model knows the terms or all the probabilities are too small for a float; WordScore
  // then falls back to the lexicon.
  if (sum == 0.0f) return kMinusInfinity;
  return std::log(sum / static_cast<float>(scorers_.size()));
}

float DecoderSession::LexiconWordScore(const Token& token) {
  float best = kMinusInfinity;
  for (const CodepointNode& node : token.nodes) {
    float score;
    if (node.lexicon->WordScore(node.node, &score)) best = std::max(best, score);
  }
  return best;
}

// The language models decide as long as they give a finite score. Otherwise the lexicon's score
// counts, with the unknown word penalty added; without any models the lexicon's score is used as
// it is.
float DecoderSession::WordScore(const Token& token, const std::vector<std::string>& terms) {
  if (!scorers_.empty()) {
    const float score = CombinedLanguageScore(terms);
    if (score >= kLowest) return score;
    return LexiconWordScore(token) + params_.unknown_word_penalty();
  }
  return LexiconWordScore(token);
}

// Equal word lists get the same id, so tokens that reached the same words by different paths share
// a map key and merge. Ids only count up until Reset, so an id dropped by BeginStep is not given
// to other words.
int32_t DecoderSession::InternHistory(std::vector<std::string> words) {
  for (const auto& entry : histories_) {
    const std::vector<std::string>& stored = entry.second;
    if (stored.size() != words.size()) continue;
    bool equal = true;
    // Compares from the last word back, so histories that differ in their newest word are told
    // apart at the first comparison.
    for (size_t i = words.size(); equal && i-- > 0;) equal = stored[i] == words[i];
    if (equal) return entry.first;
  }
  ++history_counter_;
  histories_[history_counter_] = std::move(words);
  return history_counter_;
}

// Makes the token that follows a finished word. A key of -1 lets the new word start from the
// alignment of the ended one; another key, such as the space key, makes a token that still has to
// travel there. The two tokens must be different objects, since out is overwritten before ended is
// read for the last time.
void DecoderSession::StartNextWord(const Token& ended, float offset, int16_t key, Token* out) {
  // The history with the ended word: scored, then kept as the next word's history.
  std::vector<std::string> terms = TokenTerms(ended);
  const float score = WordScore(ended, terms);
  const int32_t id = InternHistory(std::move(terms));
  InitRootToken(out);
  out->live_slot = -1;
  out->pending_key = -1;
  out->prefix_score = 0.0f;
  out->history_score = ended.history_score + score;
  out->history_id = id;
  if (key == -1) {
    out->key = ended.key;
    out->previous_key = ended.previous_key;
    out->row = ended.row;
    out->on_key_score = ended.on_key_score;
    out->next_row = ended.next_row;
    out->next_on_key_score = ended.next_on_key_score;
    out->transit_score = kMinusInfinity;
    out->next_transit_score = kMinusInfinity;
  } else {
    out->key = key;
    out->previous_key = ended.key;
    out->row = ended.row;
    out->on_key_score = kMinusInfinity;
    // The way to the new key starts from the ended word's last key, so only the on-key score is
    // carried over.
    out->transit_score = ended.on_key_score;
    out->next_on_key_score = kMinusInfinity;
    out->next_transit_score = kMinusInfinity;
  }
  if (offset != 0.0f) {
    out->on_key_score += offset;
    out->transit_score += offset;
  }
}

bool DecoderSession::EndsWord(const Token& token) {
  for (const CodepointNode& node : token.nodes) {
    if (node.lexicon->IsWord(node.node)) return true;
  }
  return false;
}

void DecoderSession::PushWordEnd(const Token& t, float offset, int16_t key, TokenList* list) {
  if (!EndsWord(t)) return;
  Token next;
  StartNextWord(t, offset, key, &next);
  list->Push(next);
}

// Both tokens must have the same map key. The live one is replaced as a whole when the other has
// the better next score, but it keeps its slot and active mark, which describe its place in the
// session and not the hypothesis.
void DecoderSession::MergeIntoLive(const Token& t, Token* live) {
  if (!(t.NextScore() > live->NextScore())) return;
  const int32_t slot = live->live_slot;
  const bool active = live->active;
  *live = t;
  live->live_slot = slot;
  live->active = active;
}

// ---- Gesture expansion.

float DecoderSession::Spatial(int row, int key) const {
  // Rows and keys out of range give minus infinity, so callers may pass row - 1 or a missing key
  // of -1 and simply see a score that fails their thresholds.
  if (row < 0 || key < 0 || row >= path_->num_points()) return kMinusInfinity;
  return path_->key_score(row, key);
}

// ExpandGestureToken holds the returned reference while its recursion adds further letters, so the
// container must keep references valid when it grows.
const std::vector<int16_t>& DecoderSession::CachedKeysForCodepoint(int32_t codepoint) {
  auto found = keys_by_codepoint_.find(codepoint);
  if (found != keys_by_codepoint_.end()) return found->second;
  return keys_by_codepoint_.emplace(codepoint, keyboard_->KeysForCodepoint(codepoint))
      .first->second;
}

bool DecoderSession::MayEndWord(const Token& token) const {
  const bool allowed = path_->is_gesture()
                           ? params_.gesture_spatial_params().allow_word_boundaries()
                           : params_.tap_spatial_params().allow_word_boundaries();
  return token.key >= 0 && allowed && token.Score() >= best_score_ + params_.word_end_threshold();
}

// Limits which gesture tokens may go on to the next letter: the path has to be close enough to the
// key, and the on-key score has to count by itself, without the transit score that Score() would
// also accept. Taps, tokens without a key and those on the space key pass freely.
bool DecoderSession::MayGrowLetter(const Token& token) const {
  if (!path_->is_gesture() || token.key < 0 || token.key == space_key_) return true;
  return Spatial(token.row, token.key) >= params_.gesture_spatial_params().min_key_score() &&
         token.prefix_score + token.history_score + token.on_key_score >= gesture_threshold_;
}

// With a full beam the threshold is the lowest next score among the active tokens that stay with
// their key, but no higher than its starting value. From a start of -2 and next scores of -4, -6
// and -5 it ends at -6. With fewer tokens it stays at minus infinity.
void DecoderSession::UpdateGestureThreshold(int row) {
  gesture_threshold_ = kMinusInfinity;
  if (static_cast<int>(active_tokens_.size()) >= beam_size()) {
    gesture_threshold_ = params_.gesture_spatial_params().allow_word_boundaries()
                             ? best_score_ + params_.word_end_threshold()
                             : 0.0f;
  }
  for (Token* token : active_tokens_) {
    if (token->key < 0 || token->transit_score < kLowest) {
      // Once this happens the threshold remains at minus infinity, as the minimum below can't
      // raise it. The loop still goes on, because the other tokens need their advance.
      gesture_threshold_ = kMinusInfinity;
      continue;
    }
    AdvanceGestureAlignment(*token, row, token);
    gesture_threshold_ = std::min(gesture_threshold_, token->NextScore());
  }
}

// Aligns target with the point of this row, coming from parent, and writes its next scores. It
// returns false if the row is past the end or target already has a score at least as good.
bool DecoderSession::AdvanceGestureAlignment(const Token& parent, int row, Token* target) {
  if (row >= path_->num_points()) return false;
  const int16_t k = target->key;
  float on = Spatial(row, k);
  if (target->previous_key == -1) {
    // A token without a previous key is the first letter, which has to lie at the first point of
    // the gesture: a key score of -0.5 with a weight of 2 gives -1 on row 0, and any later row
    // gives minus infinity.
    on = row == 0 ? on * params_.gesture_spatial_params().first_point_weight() : kMinusInfinity;
    target->next_row = static_cast<int16_t>(row);
    target->next_on_key_score = on;
    target->next_transit_score = kMinusInfinity;
    return true;
  }
  // A move from a key to itself is a loop's (however the token came to it).
  float segment = k < 0                       ? kMinusInfinity
                  : target->previous_key == k ? LoopTransitScore(row, k)
                                              : path_->segment_score(row, target->previous_key, k);
  // Staying on the way to the key, or (but for a loop's second letter, which leaves the first
  // letter's point) sharing the parent's place; else moving on from the parent's key.
  const bool same_place =
      target == &parent ||
      (!target->loop &&
       (k == parent.key || (parent.key >= 0 && k >= 0 && keyboard_->distance(parent.key, k) == 0)));
  // Staying continues the transit, while moving on leaves from the parent's key. With an on-key
  // score of -1.2 on the parent, a key score of -0.3 and a segment score of -0.1, the child gets
  // -1.5 on the key and -1.3 on the way.
  const float prior = same_place ? parent.transit_score : parent.on_key_score;
  on += prior;
  segment += prior;
  if (!(std::max(on, segment) > std::max(target->next_on_key_score, target->next_transit_score))) {
    return false;
  }
  // The two scores are replaced as a pair, so both belong to the same parent.
  target->next_row = static_cast<int16_t>(row);
  target->next_on_key_score = on;
  target->next_transit_score = segment;
  return true;
}

float DecoderSession::LoopTransitScore(int row, int key) const {
  // The key score is -(d / (sigma key width))^2: d within kLoopReach key widths costs nothing,
  // farther on it costs as a key score from that ring would.
  const float sigma = params_.gesture_spatial_params().spatial_sigma();
  // With a sigma of 0.5 and a key score of -4, d is 2 and the free ring ends at 0.6 / 0.5 = 1.2.
  // The excess of 0.8 costs -0.64.
  const float d = std::sqrt(-Spatial(row, key));
  const float excess = sigma > 0.0f ? d - kLoopReach / sigma : d;
  return excess > 0.0f ? -(excess * excess) : 0.0f;
}

// Stands for a letter passed without touching a key. It keeps the parent's key, scores and
// history, and changes the nodes and prefix score. It is neither in the pool nor live, so only the
// children expanded from it last.
Token DecoderSession::MakeTemporaryToken(const Token& parent,
                                         const std::vector<CodepointNode>& child_nodes) {
  Token temp = parent;
  temp.nodes = child_nodes;
  temp.children.reset();
  temp.live_slot = -1;
  temp.active = false;
  temp.loop = false;
  temp.prefix_score = PrefixScore(child_nodes);
  return temp;
}

// Passes a token on to its possible successors on this row: word ends, the second key of an
// expanded letter, and the next letters. A null list means that no word may end here.
void DecoderSession::ExpandGestureToken(int row, Token* t, Mode mode, TokenList* list,
                                        int temp_depth, int double_depth) {
  if (!MayGrowLetter(*t)) return;
  const GestureSpatialParams& gesture = params_.gesture_spatial_params();
  if (gesture.allow_word_boundaries()) {
    const bool sep = space_key_ >= 0 && gesture.word_boundary_at_space_key();
    if (list != nullptr && MayEndWord(*t)) {
      PushWordEnd(*t, gesture.word_boundary_score(), sep ? space_key_ : -1, list);
    }
    if (sep && t->key == space_key_) {
      if (mode == kNewWord) {
        // The advance comes before the lookup because MergeIntoLive compares next scores. The
        // token is then kept for later rows, where it may leave the space key.
        AdvanceGestureAlignment(*t, row, t);
        Token* live = FindToken(t->nodes, space_key_, t->history_id);
        if (live != nullptr) {
          MergeIntoLive(*t, live);
        } else if (Token* copy = token_pool_->Get()) {
          *copy = *t;
          copy->active = false;
          AddLiveToken(copy);
        }
        return;
      }
      // The next word waits until the path no longer gets closer to the space key. If its key
      // scores on rows 4, 5 and 6 are -0.9, -0.4 and -0.6, the token is held back on row 5 and may
      // go on at row 6, provided that -0.6 reaches the minimum.
      const float here = Spatial(row, space_key_);
      if (row > 1 &&
          (here < gesture.space_key_min_score() || here > Spatial(row - 1, space_key_))) {
        return;
      }
    }
  }
  if (!t->nodes.empty()) {
    const int32_t letter = t->nodes.back().codepoint;
    const int32_t k2 = keyboard_->SecondKeyOfExpansion(letter, t->key);
    if (k2 != -1) {
      // The second key gets a token with the same nodes. If the first key doesn't stand for the
      // letter by itself, the following letters can be reached only through that second token.
      if (Token* second = GetOrCreateChildToken(t->nodes, *t, static_cast<int16_t>(k2))) {
        AdvanceGestureAlignment(*t, row, second);
      }
      if (!keyboard_->KeyMatchesCodepoint(letter, t->key)) return;
    }
  }
  if (t->children == nullptr) t->children = ChildrenOf(t->nodes);
  // Hold the children: expanding a double letter may reuse the pool token that owns them.
  const std::shared_ptr<const CodepointChildren> children = t->children;
  const float beam_floor = best_score_ + params_.beam_threshold();
  for (const auto& group : *children) {
    const int32_t c = group.first;
    const std::vector<CodepointNode>& child_nodes = group.second;
    const std::vector<int16_t>& keys = CachedKeysForCodepoint(c);
    for (int16_t k : keys) {
      if (k != t->key && (t->key < 0 || keyboard_->distance(t->key, k) != 0)) {
        if (Token* child = GetOrCreateChildToken(child_nodes, *t, k)) {
          AdvanceGestureAlignment(*t, row, child);
        }
        continue;
      }
      // The same key again (a double letter) drawn as a loop: the second letter leaves the
      // first one's point and comes back to the key later, the way between free.
      if (k == t->key && t->on_key_score >= kLowest) {
        if (Token* looped = GetOrCreateChildToken(child_nodes, *t, k, true)) {
          AdvanceGestureAlignment(*t, row, looped);
        }
      }
      // Drawn with a pause or not at all: the child takes over the alignment at once.
      Token* child = GetOrCreateChildToken(child_nodes, *t, k);
      if (child == nullptr) continue;
      // The child was created with the parent's key as its previous key, which would make its
      // moves count as loops. It takes over the parent's alignment and therefore also where that
      // came from.
      child->previous_key = t->previous_key;
      if (t->NextScore() > child->NextScore()) {
        child->next_row = t->next_row;
        child->next_on_key_score = t->next_on_key_score;
        child->next_transit_score = t->next_transit_score;
      }
      if (std::max(t->transit_score, t->on_key_score) >=
          std::max(child->transit_score, child->on_key_score)) {
        child->row = t->row;
        child->on_key_score = t->on_key_score;
        child->transit_score = t->transit_score;
        if (double_depth < kMaxDoubleLetterDepth) {
          // The child now stands on the same row as its parent, so it is expanded at once: after
          // the second l of "hello" the o may be the next key reached from this very point.
          ExpandGestureToken(row, child, kActive, list, temp_depth, double_depth + 1);
        }
      }
    }
    if (IsPunctuation(c) || keys.empty()) {
      if (temp_depth >= kMaxTemporaryDepth || t->Score() < beam_floor) continue;
      // Lets a gesture pass over a character that needn't be drawn, such as the apostrophe in
      // "don't". Punctuation costs nothing here; a letter without a key adds the untyped score.
      Token temp = MakeTemporaryToken(*t, child_nodes);
      if (!IsPunctuation(c)) {
        const float untyped = params_.tap_spatial_params().untyped_letter_score();
        temp.on_key_score += untyped;
        temp.transit_score += untyped;
      }
      AdvanceGestureAlignment(temp, row, &temp);
      ExpandGestureToken(row, &temp, kActive, list, temp_depth + 1, double_depth);
    }
  }
}

// ---- Tap expansion.

bool DecoderSession::AdvanceTapAlignment(const Token& parent, int row, int16_t key, Token* target) {
  // When target is the parent itself, the tap adds no letter: it pays for a pending key, repeats
  // the current one or lies on another key. Otherwise the tap is the child's letter. A negative x
  // means that the tap has no position.
  const TapSpatialParams& tap = params_.tap_spatial_params();
  const bool no_position = path_->xs()[row] < 0.0f;
  float a;
  if (target == &parent) {
    if (no_position) return false;
    a = parent.pending_key >= 0 ? Spatial(row, parent.pending_key)
        : key == parent.key     ? tap.repeated_tap_score()
                                : Spatial(row, key);
  } else {
    // The floor limits the cost of one distant tap: a key score of -9 with a floor of -6 counts as
    // -6. A tap without a position was matched by its code and costs nothing.
    a = no_position ? 0.0f : std::max(Spatial(row, key), tap.spatial_score_floor());
  }
  if (path_->typed_codes()[row] == ' ') a += tap.space_tap_score();
  const float score = a + parent.on_key_score;
  if (!(target->next_on_key_score < score)) return false;
  target->next_row = static_cast<int16_t>(row);
  target->next_on_key_score = score;
  target->next_transit_score = kMinusInfinity;
  target->key = key;
  return true;
}

// Uses up this tap as the space before a new word. The token keeps the nodes of the word start, so
// the first letter comes with a later tap.
void DecoderSession::PlaceSeparator(const Token& t, int row, float space_score) {
  Token* separator = token_pool_->Get();
  if (separator == nullptr) return;
  *separator = t;
  separator->live_slot = -1;
  separator->active = false;
  separator->next_transit_score = t.transit_score;
  separator->next_row = static_cast<int16_t>(row);
  separator->next_on_key_score = space_score + t.on_key_score;
  // A live token of the same hypothesis keeps its place and takes the better next scores, so
  // that no token is lost from both the map and the pool.
  Token* live = FindToken(separator->nodes, separator->key, separator->history_id);
  if (live != nullptr) {
    MergeIntoLive(*separator, live);
    separator->children.reset();
    token_pool_->Put(separator);
    return;
  }
  AddLiveToken(separator);
}

void DecoderSession::ExpandTapToken(int row, Mode mode, Token* t, TokenList* list, int temp_depth) {
  const TapSpatialParams& tap = params_.tap_spatial_params();
  const bool space = path_->typed_codes()[row] == ' ';
  const float score = t->Score();
  const bool strong = score >= best_score_ + params_.word_end_threshold();
  const float beam_floor = best_score_ + params_.beam_threshold();
  const bool in_beam = score >= beam_floor;
  bool may_end;
  // Below the beam floor a token is carried on only by a typed space, and then mainly so that its
  // word can end.
  if (in_beam) {
    may_end = list != nullptr && (space || MayEndWord(*t));
  } else {
    if (!space) return;
    may_end = list != nullptr;
  }
  bool strong_token = mode == kActive && strong;
  bool letters_only = false;  // step A.3 goes straight to the letters
  if (mode != kActive) {
    strong_token = false;
    if (mode == kNewWord) {
      // Without a space key this is minus infinity and no separator is placed. A tap near the
      // space key may be read both as a separator and as a letter, but a typed space ends the
      // matter here.
      const float d = Spatial(row, space_key_);
      if (d >= tap.min_key_score()) PlaceSeparator(*t, row, d);
      if (space) return;
      if (!may_end) {
        if (t->key >= 0 && t->pending_key >= 0 && AdvanceTapAlignment(*t, row, t->key, t)) {
          t->pending_key = -1;
        }
        letters_only = true;
      }
    }
  }
  if (!letters_only) {
    // A typed space ends the word for free. Without one the boundary is only a guess and costs the
    // unspaced score.
    if (may_end) PushWordEnd(*t, space ? 0.0f : tap.unspaced_word_boundary_score(), -1, list);
    if (space && !(score + tap.space_tap_score() >= beam_floor)) return;
    if (t->key >= 0 && (strong_token || t->pending_key >= 0) &&
        AdvanceTapAlignment(*t, row, t->key, t)) {
      t->pending_key = -1;
    }
  }

  // The letters.
  const int32_t nearest = keyboard_->KeyIndexOf(path_->nearest_codes()[row]);
  if (!t->nodes.empty()) {
    const int32_t letter = t->nodes.back().codepoint;
    const int32_t k2 = keyboard_->SecondKeyOfExpansion(letter, t->key);
    if (k2 != -1) {
      // The tap on the second key advances the token itself and moves it to that key, so the next
      // tap goes on from there to the following letters.
      AdvanceTapAlignment(*t, row, static_cast<int16_t>(k2), t);
      if (!keyboard_->KeyMatchesCodepoint(letter, t->key)) return;
    }
  }
  if (t->children == nullptr) t->children = ChildrenOf(t->nodes);
  const std::shared_ptr<const CodepointChildren> children = t->children;
  const bool no_position = path_->xs()[row] < 0.0f;
  const bool may_insert = temp_depth < kMaxTemporaryDepth && score >= beam_floor;
  for (const auto& group : *children) {
    const int32_t c = group.first;
    const std::vector<CodepointNode>& child_nodes = group.second;
    if (no_position) {
      // The tap names its letter: it matches in either case.
      const int32_t typed = path_->typed_codes()[row];
      if (typed >= 0 && LowerTapLetter(typed) == LowerTapLetter(c)) {
        if (Token* child = GetOrCreateChildToken(child_nodes, *t, t->key)) {
          AdvanceTapAlignment(*t, row, child->key, child);
        }
      }
      continue;
    }
    const std::vector<int16_t>& keys = CachedKeysForCodepoint(c);
    const bool weak = space || !strong_token;
    for (int16_t k : keys) {
      // Weak tokens try only keys near the tap. Strong ones try every key, with the cost of
      // distant ones limited by the floor in AdvanceTapAlignment.
      if (weak && Spatial(row, k) < tap.min_key_score()) continue;
      Token* child = GetOrCreateChildToken(child_nodes, *t, k);
      if (child != nullptr && AdvanceTapAlignment(*t, row, k, child)) {
        child->pending_key = t->pending_key;
      }
    }
    if (!weak && may_insert &&
        std::find(keys.begin(), keys.end(), static_cast<int16_t>(nearest)) == keys.end()) {
      Token temp = MakeTemporaryToken(*t, child_nodes);
      // Remembers the key of the skipped letter. For the taps w, r, o, d the o of "word" is
      // skipped at the second tap and stays pending while r is matched; the third tap then pays
      // for it, so swapped letters are found.
      temp.pending_key = keys.empty() ? -1 : keys[0];
      temp.on_key_score += tap.untyped_letter_score();
      temp.transit_score += tap.untyped_letter_score();
      // With kInserted the same tap is offered to the letters behind the skipped one. For the taps
      // w, r, d the r thus matches behind the untyped o of "word".
      ExpandTapToken(row, kInserted, &temp, list, temp_depth + 1);
    }
    if (IsPunctuation(c) && may_insert) {
      // Taps of "dont" reach "don't" this way, at the untyped punctuation score.
      Token temp = MakeTemporaryToken(*t, child_nodes);
      temp.pending_key = -1;
      temp.on_key_score += tap.untyped_punctuation_score();
      temp.transit_score += tap.untyped_punctuation_score();
      ExpandTapToken(row, kInserted, &temp, list, temp_depth + 1);
    }
  }
}

int32_t DecoderSession::LowerTapLetter(int32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 128) return c;
  return Keyboard::LowercaseCodepoint(c);
}

// Each node gives exactly 16 bytes, three 32-bit numbers and a float, so the keys of several nodes
// can be joined without separators and stay unambiguous.
std::string DecoderSession::NodeKey(const CodepointNode& node) const {
  const int32_t words[3] = {LexiconIndex(node.lexicon), node.node.node, node.node.position};
  std::string key(reinterpret_cast<const char*>(words), sizeof(words));
  key.append(reinterpret_cast<const char*>(&node.score), sizeof(node.score));
  return key;
}

std::shared_ptr<const CodepointChildren> DecoderSession::ChildrenOf(
    const std::vector<CodepointNode>& nodes) {
  // The nodes with their scores (which their children may inherit) make the key.
  std::string key;
  key.reserve(nodes.size() * 16);
  for (const CodepointNode& node : nodes) key += NodeKey(node);
  if (const auto* found = children_cache_.Find(key)) return *found;
  return children_cache_.Insert(std::move(key), GroupChildrenByCodepoint(nodes));
}

// ---- Results.

void DecoderSession::FinalizeToken(const Token& token, std::vector<DecoderResult>* results,
                                   TokenList* list) {
  // A word can also be the start of a longer one, so the same token may give a result here and be
  // pushed for completion below.
  if (EndsWord(token)) AddWordResult(token, results);
  // Only hypotheses of a single word are completed; a token with a history stops here.
  if (token.history_id >= 0 || list->limit() == 0) return;
  // A full list drops a token no better than its worst: then its children need no look.
  if (list->is_heap() && !list->better()(token, list->elements()[0])) return;
  if (!ChildrenOf(token.nodes)->empty()) list->Push(token);
}

void DecoderSession::AddWordResult(const Token& token, std::vector<DecoderResult>* results) {
  const std::vector<std::string> terms = TokenTerms(token);
  const float language = WordScore(token, terms) + token.history_score;
  const float spatial = token.on_key_score;
  if (language < kLowest) return;
  const float total = spatial + language;
  // An unreachable on-key score makes the total minus infinity, so a gesture still on its way to
  // the last letter gives no word. A total of exactly 0 is dropped as well.
  if (total < kLowest || total == 0.0f) return;
  AddOrMergeResult({JoinTerms(terms), spatial, language}, results);
}

// The stored positions hold only while nothing reorders or shortens results. Sorting therefore
// waits until the last merge of a Decode.
void DecoderSession::AddOrMergeResult(const DecoderResult& result,
                                      std::vector<DecoderResult>* results) {
  // The index of each word in `results` (which only this merge appends to during a Decode).
  auto inserted = result_index_.emplace(result.word, results->size());
  if (inserted.second) {
    results->push_back(result);
    return;
  }
  DecoderResult& existing = (*results)[inserted.first->second];
  if (result.spatial_score + result.language_score >
      existing.spatial_score + existing.language_score) {
    existing.spatial_score = result.spatial_score;
    existing.language_score = result.language_score;
  }
}

// When several models predict a word, the highest of their scores is kept.
void DecoderSession::PredictNextWords(const std::vector<std::string>& terms, int count,
                                      std::map<std::string, float>* map) {
  for (const auto& scorer : scorers_) {
    std::vector<std::pair<std::string, float>> next;
    scorer->NextTermLogProbs(terms, count, &next);
    for (const auto& entry : next) {
      auto found = map->find(entry.first);
      if (found != map->end() && found->second > entry.second) continue;
      (*map)[entry.first] = entry.second;
    }
  }
}

void DecoderSession::CompleteResults(TokenList* list, std::vector<DecoderResult>* results) {
  if (predictions_.empty()) PredictNextWords({}, 100, &predictions_);
  const float penalty = path_->is_gesture() ? params_.gesture_spatial_params().completion_penalty()
                                            : params_.tap_spatial_params().completion_penalty();
  int matches = 0;
  for (const Token& token : Extract(list)) {
    const CodepointNode& last = token.nodes.back();
    const std::string text = last.lexicon->NodeText(last.node);
    const float spatial = penalty + token.on_key_score;
    // The map is sorted, so the words with a given prefix lie next to each other: for "th" the
    // loop passes "than" and "the" and stops at "to".
    for (auto it = predictions_.lower_bound(text);
         it != predictions_.end() && it->first.compare(0, text.size(), text) == 0; ++it) {
      AddOrMergeResult({it->first, spatial, it->second}, results);
      ++matches;
    }
    // The count runs over all the prefixes. From the third match on, the lexicon walk is skipped
    // for this prefix and the ones after it.
    if (matches >= 3) continue;
    for (const CodepointNode& node : token.nodes) {
      for (const auto& entry : CompletionsOf(node)) {
        float language = CombinedLanguageScore({entry.first});
        if (language < kLowest) language = entry.second;
        AddOrMergeResult({entry.first, spatial, language}, results);
      }
    }
  }
}

const std::map<std::string, float>& DecoderSession::CompletionsOf(const CodepointNode& node) {
  // A lexicon position always completes to the same words: the walk is done once per session.
  std::string key = NodeKey(node);
  if (const auto* found = completion_cache_.Find(key)) return *found;
  std::map<std::string, float> completions;
  CollectCompletions(node, 20, &completions);
  return completion_cache_.Insert(std::move(key), std::move(completions));
}

// Walks down from a node level by level, keeping at most count nodes per level and the count best
// words. Cutting by bound finds the right words only where a node's score is no lower than those
// of the words below it.
void DecoderSession::CollectCompletions(const CodepointNode& node, int count,
                                        std::map<std::string, float>* map) {
  struct ByNodeScore {
    bool operator()(const CodepointNode& a, const CodepointNode& b) const {
      return a.score > b.score;
    }
  };
  struct ByWordScore {
    bool operator()(const std::pair<CodepointNode, float>& a,
                    const std::pair<CodepointNode, float>& b) const {
      return a.second > b.second;
    }
  };
  gtl::TopN<CodepointNode, ByNodeScore> frontier(count);
  gtl::TopN<std::pair<CodepointNode, float>, ByWordScore> words(count);
  float bound = kMinusInfinity;
  frontier.Push(node);
  std::vector<CodepointNode> children;
  while (!frontier.elements().empty()) {
    for (const CodepointNode& current : Extract(&frontier)) {
      // If the worst of 20 kept words has -7, a node at -7.5 is skipped together with everything
      // below it. Until the list is full the bound is minus infinity and cuts no finite score.
      if (bound >= current.score) continue;
      float score;
      if (current.lexicon->WordScore(current.node, &score)) {
        words.Push({current, score});
        if (words.elements().size() >= static_cast<size_t>(count)) {
          // The worst kept word: the heap top once full.
          float worst = words.elements()[0].second;
          for (size_t i = 0; i < std::min(words.elements().size(), static_cast<size_t>(count));
               ++i) {
            worst = std::min(worst, words.elements()[i].second);
          }
          bound = worst;
        }
      }
      children.clear();
      ExpandChildren(current, &children);
      for (const CodepointNode& child : children) {
        if (child.score > bound) frontier.Push(child);
      }
    }
  }
  for (const auto& entry : Extract(&words)) {
    (*map)[entry.first.lexicon->NodeText(entry.first.node)] = entry.second;
  }
}

void DecoderSession::AdjustResultScores(std::vector<DecoderResult>* results, DecoderDebug* debug) {
  if (path_->is_gesture()) {
    const float knee = params_.gesture_spatial_params().result_spatial_knee();
    const float penalty = params_.gesture_spatial_params().result_spatial_penalty();
    for (DecoderResult& result : *results) {
      const float s = result.spatial_score;
      // With a knee of -4 and a penalty of -2, a score of -1 adds -0.5, and anything from -4 down
      // adds the full -2. Good gestures thus lose less, and there is no jump at the knee.
      const float added = s > knee ? penalty * (s / knee) : penalty;
      result.spatial_score = s + added;
      if (debug != nullptr) WriteDebugResult(result, s, added, debug);
    }
    return;
  }
  // Taps: a result that spells exactly the letters nearest to the taps costs nothing.
  const std::vector<int32_t> typed = path_->LiteralCodepoints();
  const float non_literal = params_.tap_spatial_params().non_literal_penalty();
  std::vector<int32_t> letters;
  for (DecoderResult& result : *results) {
    Utf8ToCodepoints(result.word.data(), static_cast<int>(result.word.size()), &letters);
    size_t next = 0;
    bool walked = true;
    for (int32_t c : letters) {
      if (c < 0x500) c = Keyboard::BaseLetter(c);
      c = LowerTapLetter(c);
      // For the typed letters d, o, n, t the result "don't" counts as literal, because its
      // apostrophe may be passed over without a match.
      if (next < typed.size() && c == typed[next]) {
        ++next;
      } else if (!IsPunctuation(c)) {
        walked = false;
        break;
      }
    }
    // All typed letters have to be used up: "do" matches only two of the four in "dont" and gets
    // the penalty.
    const bool literal = walked && !letters.empty() && !typed.empty() && next == typed.size();
    const float s = result.spatial_score;
    const float added = literal ? 0.0f : non_literal;
    result.spatial_score = s + added;
    if (debug != nullptr) WriteDebugResult(result, s, added, debug);
  }
}

// ---- The debug record.

void DecoderSession::WriteDebugTouchData(DecoderDebug* debug) {
  // Results are rebuilt by each Decode, so those of an earlier call go first.
  for (DecoderDebug_Result& result : *debug->mutable_results()) result.Clear();
  debug->mutable_results()->Clear();
  if (path_ == nullptr || !path_->is_gesture()) return;
  TouchData* touch = debug->mutable_touch_data();
  touch->set_is_gesture(true);
  const int n = path_->num_points();
  for (int i = 0; i < n; ++i) {
    TouchPoint* point = touch->add_points();
    // The action is derived from the position in the path, with the down test first, so a path of
    // one point is written as down.
    point->set_action(i == 0       ? TouchPoint::ACTION_DOWN
                      : i == n - 1 ? TouchPoint::ACTION_UP
                                   : TouchPoint::ACTION_MOVE);
    point->set_pointer_id(path_->pointer_id());
    point->set_x(path_->xs()[i]);
    point->set_y(path_->ys()[i]);
    point->set_time(0);
  }
}

// The key indexes the keyboard's codes directly and must not be negative; WriteDebugIteration
// tests this before each call.
std::string DecoderSession::KeyText(int16_t key) const {
  char buffer[4];
  return std::string(buffer, EncodeCodepointUtf8(keyboard_->codes()[key], buffer));
}

void DecoderSession::WriteDebugIteration(const std::vector<Token*>& tokens, DecoderDebug* debug) {
  DecoderDebug_Iteration* iteration = debug->add_iterations();
  // The best score is the one found by the last BeginStep. In the closing call from Decode the
  // tokens have already taken their next scores, so the two belong to different rows.
  iteration->set_best_score(best_score_);
  iteration->set_beam_threshold(best_score_ + params_.beam_threshold());
  iteration->set_word_end_threshold(best_score_ + params_.word_end_threshold());
  iteration->set_word_end_threshold_2(best_score_ + params_.word_end_threshold());
  for (const Token* token : tokens) {
    DecoderDebug_Token* entry = iteration->add_tokens();
    entry->set_prefix(TokenText(*token));
    if (token->key >= 0) entry->set_key(KeyText(token->key));
    if (token->previous_key >= 0) entry->set_previous_key(KeyText(token->previous_key));
    entry->set_total_score(token->Score());
    entry->set_language_score(token->prefix_score + token->history_score);
    entry->set_prefix_score(token->prefix_score);
    entry->set_prefix_score_weight(params_.prefix_score_weight());
    entry->set_history_score(token->history_score);
    entry->set_spatial_score(std::max(token->on_key_score, token->transit_score));
    entry->set_on_key_score(token->on_key_score);
    entry->set_transit_score(token->transit_score);
  }
}

DecoderDebug_Result* DecoderSession::WriteDebugResult(const DecoderResult& result, float raw,
                                                      float adjustment, DecoderDebug* debug) {
  DecoderDebug_Result* entry = debug->add_results();
  entry->set_word(result.word);
  entry->set_score(result.spatial_score + result.language_score);
  entry->set_language_score(result.language_score);
  entry->set_raw_spatial_score(raw);
  entry->set_spatial_adjustment(adjustment);
  entry->set_spatial_score(result.spatial_score);
  return entry;
}

void DecoderSession::FinishDebugRecord(DecoderDebug* debug) {
  auto* results = debug->mutable_results();
  // Uses the same order as SelectTopResults, and both sorts are stable, so the entries marked as
  // returned are the ones the caller gets.
  std::stable_sort(results->begin(), results->end(),
                   [](const DecoderDebug_Result& a, const DecoderDebug_Result& b) {
                     return a.score() > b.score();
                   });
  const int returned = std::min(count_param(params_.max_results()), results->size());
  for (int i = 0; i < returned; ++i) results->Mutable(i)->set_returned(true);
  std::map<std::string, std::pair<int, int>> seen;
  for (int i = 0; i < debug->iterations_size(); ++i) {
    for (const DecoderDebug_Token& token : debug->iterations(i).tokens()) {
      // Only the first sighting of a prefix is inserted, and each later one moves the end: seen in
      // iterations 2, 3 and 5, it is recorded as 2 to 5.
      auto inserted = seen.emplace(token.prefix(), std::make_pair(i, i));
      inserted.first->second.second = i;
    }
  }
  for (const auto& entry : seen) {
    DecoderDebug_Candidate* candidate = debug->add_candidates();
    candidate->set_prefix(entry.first);
    candidate->set_first_iteration(entry.second.first);
    candidate->set_last_iteration(entry.second.second);
  }
}

void DecoderSession::SelectTopResults(std::vector<DecoderResult>* results) {
  // Results with equal totals keep the order in which they were found, so the cut below gives the
  // same words for the same search.
  std::stable_sort(results->begin(), results->end(),
                   [](const DecoderResult& a, const DecoderResult& b) {
                     return a.spatial_score + a.language_score > b.spatial_score + b.language_score;
                   });
  const size_t keep = static_cast<size_t>(count_param(params_.max_results()));
  if (results->size() > keep) results->resize(keep);
}

}  // namespace decoder
}  // namespace keyboard
