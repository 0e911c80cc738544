// The conversion candidates of one vertex range: single decoding states and groups of state
// sequences from the Viterbi decoder's best paths, merged by text, then ordered and pruned. The
// host reads them by index after every fill.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_CANDIDATE_LIST_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_CANDIDATE_LIST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/segment_token.h"
#include "i18n/input/engine/hmm/internal/decoder/state_compatible_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/vertex_range.h"
#include "i18n/input/engine/hmm/internal/engine/segment.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder_impl.h"

namespace i18n_input {
namespace engine {
namespace hmm {

template <typename State>
class ViterbiDecoder;
class DictionaryInterface;
class Twiddler;

class Candidate {
 public:
  // Bits of flags().
  // The candidate starts at a token boundary.
  static constexpr uint8_t kTokenBoundaryBit = 1 << 0;
  // Copied from the state flag kCorrectedFlag (a group: every visited sequence holds one).
  static constexpr uint8_t kCorrectedBit = 1 << 1;
  // Copied from the state flag kEntryHeaderFlag.
  static constexpr uint8_t kEntryHeaderBit = 1 << 2;

  // Type 1, no origin, score -1000.
  Candidate() = default;
  // A single-state candidate; the state is borrowed.
  Candidate(const DecodingState* state, int type);
  // A candidate over an empty group (borrowed: the list owns its groups).
  explicit Candidate(CandidateStateGroup* group);

  // Adds a sequence scored x to the group.
  void AddSequence(const CandidateStateGroup::Sequence& states, float x);
  // Adds the state as a one-state sequence scored by the state's total score.
  void AddState(const DecodingState* state);

  // Types 1 and 6.
  bool IsGroup() const { return type_ == kStateGroupType || type_ == kCompletionGroupType; }
  int type() const { return type_; }
  float score() const { return score_; }
  int shortest_sequence() const { return shortest_sequence_; }
  uint8_t flags() const { return flags_; }
  bool GetFlag(uint8_t bit) const { return (flags_ & bit) != 0; }
  void SetFlag(uint8_t bit, bool on) {
    flags_ = static_cast<uint8_t>(on ? flags_ | bit : flags_ & ~bit);
  }
  bool duplicated() const { return duplicated_; }
  const DecodingState* state() const { return state_; }
  CandidateStateGroup* group() const { return group_; }

  // The single state, or the group's first sequence (empty without one).
  std::vector<const DecodingState*> GetStates() const;
  // GetStates() in place: its first state and count, valid while the candidate and its group
  // stand.
  std::pair<const DecodingState* const*, size_t> StateSpan() const;
  // The first of GetStates(), or null.
  const DecodingState* GetFirstState() const;
  int GetStartVertex() const;
  int GetEndVertex() const;
  // A single state's provider index; a group's one-state sequence's when its shortest sequence
  // is 1; else -1.
  int GetDataSourceIndex() const;
  // The state mark flag of the single state, or of a state of some one-state sequence.
  bool HasStateMark() const;
  bool IsFromSingleDataSource(bool lenient) const;
  // The first and second path scores of the state, or their sums over the first sequence.
  float GetPathScore() const;
  float GetPathSecondaryScore() const;

 private:
  friend class CandidateList;

  void RecomputeGroupType();
  // Takes N's text, type, origin, score, shortest sequence and flags; drops tokens and details.
  void OverwriteWith(const Candidate& other);

  std::string text_;
  bool has_text_ = false;
  int type_ = kStateGroupType;
  const DecodingState* state_ = nullptr;
  CandidateStateGroup* group_ = nullptr;
  float score_ = -1000.0f;
  int shortest_sequence_ = 0x7fffffff;
  uint8_t flags_ = 0;
  // Set by de-duplication; moves with the candidate.
  bool duplicated_ = false;
  // Built on first request.
  std::vector<SegmentToken> tokens_;
  bool has_tokens_ = false;
  std::vector<Segment> details_;
  bool has_details_ = false;
};

class CandidateList {
 public:
  // candidate_score_threshold equal to 0 means no threshold.
  static constexpr float kNoScoreThreshold = -3.4028235e38f;
  // A data-source slot that was never set.
  static constexpr int32_t kNoLimit = 0x7fffffff;

  // None is owned; the Viterbi decoder may be null.
  CandidateList(const StateLattice* state_lattice, LatticeBestPathToEndRecorder* to_end,
                StateCompatibleFilterInterface* filter, ViterbiDecoder<DecodingState>* viterbi,
                TokenBuilder* token_builder, const SegmentBuilder* segment_builder);
  ~CandidateList();
  CandidateList(const CandidateList&) = delete;
  CandidateList& operator=(const CandidateList&) = delete;

  void ApplySetting(const proto::DecoderSetting& setting);
  void ClearDataSourceLimits() { data_source_limits_.clear(); }
  // Negative indices are ignored.
  void SetDataSourceLimit(int index, int limit);
  void ClearSeparatorRules() { separator_rules_.clear(); }
  void SetSeparatorRule(int language, const std::string& separator) {
    separator_rules_[language] = separator;
  }
  // Borrowed; null detaches.
  void SetTwiddler(Twiddler* twiddler) { twiddler_ = twiddler; }
  void SetEmojiDictionary(DictionaryInterface* dictionary) { emoji_dictionary_ = dictionary; }

  // Gathers, merges, orders and prunes the candidates of the range; whether there is one. False,
  // keeping the list, when the end lies at or beyond the state lattice's vertex count.
  bool Fill(const VertexRange& range);
  void Clear();

  // Queries by index; an index outside the list answers "", (-1, -1), 0, false, 0.0, -1 or null.
  int GetCount() const { return static_cast<int>(candidates_.size()); }
  std::string GetText(int index);
  // (range start, min(range end, the candidate's end vertex)).
  VertexRange GetRange(int index) const;
  int GetType(int index) const;
  bool GetFlagBit1(int index) const;
  bool IsDuplicated(int index) const;
  float GetScore(int index) const;
  float GetPathScore(int index) const;
  float GetPathSecondaryScore(int index) const;
  int GetPrimaryDataSource(int index) const;
  bool IsFromSingleDataSource(int index, bool lenient) const;
  int GetTokenCount(int index);
  // Null outside the candidate's token list.
  const SegmentToken* GetToken(int index, int token_index);
  int GetSegmentCount(int index);
  // Null outside the candidate's detail list.
  const Segment* GetSegment(int index, int detail_index);
  void SetHighlighted(int index) { highlighted_ = index; }
  int GetHighlighted() const { return highlighted_; }
  float GetValue() const { return value_; }
  VertexRange range() const { return range_; }

  // The candidate at an index, or null.
  const Candidate* GetCandidate(int index) const;

  // The concatenated texts of the candidate's details' input units, and the code points of their
  // confident texts.
  std::string GetInputText(int index);
  int GetInputLength(int index);

  // Ordering (true: a goes before b). With RankOrder the rank order, else the coverage order;
  // F is the one-state-sequence flag.
  bool IsBetter(const Candidate& a, const Candidate& b, bool single_sequence_flag) const;
  bool CandidateRankLess(const Candidate& a, const Candidate& b, bool single_sequence_flag,
                         bool completion_bonus, bool confident_bonus) const;
  bool CandidateCoverageLess(const Candidate& a, const Candidate& b,
                             bool single_sequence_flag) const;

  // Exchanges two candidates with everything they hold; false for an index outside the list.
  bool SwapCandidates(int i, int j);
  // Moves the candidate at `from` to `to` (< from); those between move one place later.
  void MoveCandidate(int from, int to);

  // De-duplication entry point (x: the path score, 0 for a single state); whether the candidate
  // entered the list or replaced one.
  bool AddCandidate(Candidate candidate, float x);
  // The de-duplication key of a candidate of the current fill.
  uint16_t GetKey(Candidate* candidate);
  // The 16-bit CRC key of a text.
  static uint16_t TextKey(const std::string& text);

 private:
  // The decoder-setting fields the list reads (setting_fields.h names the numbered ones).
  struct Settings {
    int32_t max_candidates = 0;                    // max_candidate_count
    bool keep_duplicates = false;                  // KeepsDuplicateCandidates
    bool take_compatible_starts = false;           // candidate_start_filter_enabled
    int32_t single_character_after = 0;            // SingleCharactersAfter
    bool single_sequence_bonus = false;            // SingleSequenceBonus
    int32_t group_count = 0;                       // CandidateGroupCount
    int32_t completion_limit = -1;                 // CompletionLimit
    bool take_early_ends = false;                  // candidate_any_end_enabled
    bool compute_token_boundary = false;           // candidate_flag_lookup_enabled
    bool rank_order = true;                        // RankOrder
    float boundary_threshold = kNoScoreThreshold;  // candidate_score_threshold
    bool completion_bonus = true;                  // NonCompletionRankBonus
    int64_t highlight_mode = 0;                    // candidate_list_mode
    float promotion_threshold = 0.0f;              // PromotionThreshold
  };

  Candidate* At(int index);
  const Candidate* At(int index) const;
  const std::string& TextOf(Candidate* candidate);
  std::string BuildText(const Candidate& candidate);
  // The tokens of the candidate's states with the tokens before the first one at the range start
  // dropped.
  std::vector<SegmentToken> BuildTokens(const Candidate& candidate);
  const std::vector<Segment>& DetailsOf(Candidate* candidate);
  static int ClassOf(const Candidate& candidate);
  float ToEndScore(const Candidate& candidate) const;
  int Rank(const Candidate& candidate, bool f, bool b, bool t) const;
  int Coverage(const Candidate& candidate, bool f) const;

  void GatherFromBestPaths();
  void GatherFromStates();
  void RunTwiddler();
  // The ordering, pruning and promotion steps after gathering.
  void OrderAndPrune();
  // The score of promoting candidate 1 over candidate 0; false when the promotion is skipped.
  bool PromotionScore(float* score);
  void PlaceEmoji();
  // Removes the candidates the predicate picks, keeping the order of the others.
  template <typename Predicate>
  void RemoveIf(Predicate pick) {
    size_t kept = 0;
    for (size_t i = 0; i < candidates_.size(); ++i) {
      if (pick(candidates_[i])) continue;
      if (kept != i) candidates_[kept] = std::move(candidates_[i]);
      ++kept;
    }
    candidates_.resize(kept);
  }
  // AddCandidate on a candidate the caller gives up.
  bool Add(Candidate&& candidate, float x);
  bool MergeInto(const Candidate& candidate, float x, Candidate* existing);
  void Insert(Candidate&& candidate, uint16_t key);
  void DropLastGroup(const CandidateStateGroup* group);
  struct KeySlot {
    // The key's first and newest insertion indices; -1 in an empty slot.
    int32_t first = -1;
    int32_t last = -1;
    uint16_t key = 0;
  };
  // The slot of a key in key_slots_: its own, or the empty one where it would go.
  KeySlot* FindKeySlot(uint16_t key);
  void GrowKeySlots();
  void ClearKeySlots();

  const StateLattice* const state_lattice_;
  LatticeBestPathToEndRecorder* const to_end_;
  StateCompatibleFilterInterface* const filter_;
  ViterbiDecoder<DecodingState>* const viterbi_;
  TokenBuilder* const token_builder_;
  const SegmentBuilder* const segment_builder_;
  Twiddler* twiddler_ = nullptr;
  DictionaryInterface* emoji_dictionary_ = nullptr;

  std::vector<Candidate> candidates_;
  // The ordering's scratch, kept for its capacity.
  std::vector<Candidate> sorted_;
  VertexRange range_{0, 0};
  int highlighted_ = 0;
  // The candidates of each key by insertion index: an open-addressed table (a power of two in
  // size, at most half full) of each key's first and newest index, and per index the one
  // inserted before it under the same key (-1 for the first). A key's first entry is visited
  // first, then the newest back to the second. The places in use are listed, so that a clear
  // resets only those.
  std::vector<KeySlot> key_slots_;
  std::vector<uint32_t> used_key_slots_;
  std::vector<int32_t> older_same_key_;
  // The ordering's sort keys, kept for their capacity.
  struct OrderKey {
    int32_t major = 0;
    float score = 0.0f;
    int32_t state_key = 0;
    uint32_t index = 0;
  };
  std::vector<OrderKey> order_keys_;
  // The groups of the candidates, the first `group_count_` in use: the others are kept from
  // earlier fills for their storage.
  std::vector<std::unique_ptr<CandidateStateGroup>> groups_;
  size_t group_count_ = 0;
  // A best path's states from the range start, kept for its storage.
  CandidateStateGroup::Sequence sequence_;
  // GatherFromBestPaths' paths, kept so that a fill reuses their storage.
  std::vector<ViterbiPath<DecodingState>> best_paths_;
  std::vector<int32_t> data_source_limits_;
  std::unordered_map<int, std::string> separator_rules_;
  const float value_ = 0.0f;
  Settings settings_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_CANDIDATE_LIST_H_
