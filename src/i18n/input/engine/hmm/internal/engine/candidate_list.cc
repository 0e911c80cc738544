/*
 * Builds the ordered list of conversion candidates for one vertex range of the state lattice. Fill
 * gathers groups from the Viterbi paths first, lets the twiddler adjust them, then adds single
 * lattice states, and finally sorts, prunes and rearranges the result. Both gathering passes go
 * through Add, which finds equal texts by a 16-bit key and merges, replaces or drops them. Groups
 * come from a pool owned by the list and are held by candidates as plain pointers, so a new Fill
 * or a Clear ends the life of earlier candidates. Texts, tokens and segments are built on first
 * request and cached in the candidate.
 */
#include "i18n/input/engine/hmm/internal/engine/candidate_list.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "i18n/input/engine/hmm/internal/storage/data/twiddler.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"
#include "util/hash/crc.h"
#include "util/utf8/internal/unicodetext.h"
#include "util/utf8/rune.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr int kCompletion = StateInfoProviderInterface::kCompletionState;
constexpr int kConfident = StateInfoProviderInterface::kConfidentState;

// Carries two state flags over to the candidate's own bit layout. Group candidates don't use it:
// they derive these bits from their sequences as sequences are added.
uint8_t StateBits(const DecodingState& state) {
  uint8_t bits = 0;
  if (state.flags & DecodingState::kCorrectedFlag) bits |= Candidate::kCorrectedBit;
  if (state.flags & DecodingState::kEntryHeaderFlag) bits |= Candidate::kEntryHeaderBit;
  return bits;
}

// Counts code points rather than bytes, so a three-byte character adds 1 to a length.
int CodepointCount(const std::string& text) {
  UnicodeText unicode;
  unicode.WrapUtf8(text.data(), static_cast<int>(text.size()));
  return unicode.CodepointCount();
}

// The low 32 bits of the entry id of the candidate's first state, signed.
int32_t StateKey(const Candidate& candidate) {
  const DecodingState* state = candidate.GetFirstState();
  // The signed cast puts ids with bit 31 set before the others when the key breaks a tie. A
  // candidate without states gets 0.
  return state != nullptr ? static_cast<int32_t>(static_cast<uint32_t>(state->entry_id)) : 0;
}

}  // namespace

// The state is dereferenced here, so it must not be null, and it is kept by pointer, so it must
// outlive the candidate. A sequence length of 1 lets later checks treat a single state like a
// one-state sequence.
Candidate::Candidate(const DecodingState* state, int type)
    : type_(type),
      state_(state),
      score_(state->total_score + state->extra_score),
      shortest_sequence_(1),
      flags_(StateBits(*state)) {}

// Binds the group without reading it. Score, type and flags come from the sequences, so
// AddSequence or AddState has to follow before the candidate is compared.
Candidate::Candidate(CandidateStateGroup* group) : group_(group) {}

// Adds one reading to the group. The candidate's score is the group's score after the addition
// plus the mean extra score of the new sequence, and it can rise but not fall. With extra scores 1
// and 3 and a group score of -10, the new value is -10 + 2 = -8, kept if it beats the old score.
void Candidate::AddSequence(const CandidateStateGroup::Sequence& states, float x) {
  group_->AddSequence(states, x);
  float offsets = 0.0f;
  for (const DecodingState* s : states) offsets += s->extra_score;
  // The empty case is split off to avoid dividing by zero.
  const float mean = states.empty() ? 0.0f : offsets / static_cast<float>(states.size());
  score_ = std::max(score_, group_->score() + mean);
  shortest_sequence_ = std::min(shortest_sequence_, static_cast<int>(states.size()));
  RecomputeGroupType();
  // The header bit can come from a one-state sequence alone; once set, later sequences leave it as
  // it is.
  if (!GetFlag(kEntryHeaderBit) && states.size() == 1) {
    SetFlag(kEntryHeaderBit, (states[0]->flags & DecodingState::kEntryHeaderFlag) != 0);
  }
}

// The one-state form of AddSequence: the mean of a single extra score is that score itself, and
// the state's own total score stands in for the path score.
void Candidate::AddState(const DecodingState* state) {
  group_->AddSequence({state}, state->total_score);
  score_ = std::max(score_, group_->score() + state->extra_score);
  shortest_sequence_ = 1;
  RecomputeGroupType();
  if (state->flags & DecodingState::kEntryHeaderFlag) SetFlag(kEntryHeaderBit, true);
}

// A group counts as a completion group when every one of its sequences ends in a completion state.
// The first sequence that does not settles it as a plain group, so the scan can stop there.
void Candidate::RecomputeGroupType() {
  if (group_ == nullptr || group_->sequences().empty()) return;
  bool corrected = true;
  for (const CandidateStateGroup::Sequence& sequence : group_->sequences()) {
    if (corrected) {
      // One corrected state is enough to make its sequence a corrected one.
      corrected = std::any_of(sequence.begin(), sequence.end(), [](const DecodingState* s) {
        return (s->flags & DecodingState::kCorrectedFlag) != 0;
      });
    }
    // The emptiness test has to come first because back() needs an element. A last state without a
    // provider counts as not being a completion.
    if (sequence.empty() || sequence.back()->provider == nullptr ||
        sequence.back()->GetStateType() != kCompletion) {
      type_ = kStateGroupType;
      SetFlag(kCorrectedBit, corrected);
      return;
    }
  }
  type_ = kCompletionGroupType;
  SetFlag(kCorrectedBit, corrected);
}

// Replaces an entry in place, so its position and its key chain stay valid; Add calls this for
// entries found under the same key. The group pointer is shared afterwards, which is why Add
// reports true and the caller does not recycle that group. The duplicated mark is left as it was.
void Candidate::OverwriteWith(const Candidate& other) {
  text_ = other.text_;
  has_text_ = other.has_text_;
  type_ = other.type_;
  state_ = other.state_;
  group_ = other.group_;
  score_ = other.score_;
  shortest_sequence_ = other.shortest_sequence_;
  flags_ = other.flags_;
  // Cached tokens and segments describe the replaced states, so they are dropped and rebuilt on
  // the next request. The text is copied together with its cache flag.
  tokens_.clear();
  has_tokens_ = false;
  details_.clear();
  has_details_ = false;
}

std::vector<const DecodingState*> Candidate::GetStates() const {
  const auto span = StateSpan();
  // An empty span is a null pointer with size 0; adding zero to it is allowed and yields an empty
  // vector.
  return std::vector<const DecodingState*>(span.first, span.first + span.second);
}

// Gives the candidate's states without copying. A group is represented by its first sequence, so
// text, tokens and path scores follow that one even when other sequences were merged in later.
std::pair<const DecodingState* const*, size_t> Candidate::StateSpan() const {
  if (group_ != nullptr && IsGroup()) {
    if (group_->sequences().empty()) return {nullptr, 0};
    const CandidateStateGroup::Sequence& first = group_->sequences()[0];
    return {first.data(), first.size()};
  }
  // This span points at a member of the candidate itself, so it must not be used after the
  // candidate is moved or overwritten.
  if (state_ != nullptr) return {&state_, 1};
  return {nullptr, 0};
}

const DecodingState* Candidate::GetFirstState() const {
  const auto span = StateSpan();
  return span.second != 0 ? span.first[0] : nullptr;
}

int Candidate::GetStartVertex() const {
  if (IsGroup()) return group_ != nullptr ? group_->GetStartVertex() : 0;
  return state_ != nullptr ? state_->start_vertex : 0;
}

int Candidate::GetEndVertex() const {
  if (IsGroup()) return group_ != nullptr ? group_->GetEndVertex() : 0;
  return state_ != nullptr ? state_->end_vertex : 0;
}

// Returns -1 when no one source can be named. A group takes the source of its first one-state
// sequence; the shortest length tells cheaply whether there is one to look for.
int Candidate::GetDataSourceIndex() const {
  if (!IsGroup()) return state_ != nullptr ? GetStateDataSourceIndex(*state_) : -1;
  if (group_ == nullptr || shortest_sequence_ != 1) return -1;
  for (const CandidateStateGroup::Sequence& sequence : group_->sequences()) {
    if (sequence.size() == 1) return GetStateDataSourceIndex(*sequence[0]);
  }
  return -1;
}

// For a group, one marked one-state sequence is enough. Marks inside longer sequences do not
// count.
bool Candidate::HasStateMark() const {
  if (!IsGroup()) {
    return state_ != nullptr && (state_->flags & DecodingState::kSecondSourceScoreFlag) != 0;
  }
  if (group_ == nullptr) return false;
  for (const CandidateStateGroup::Sequence& sequence : group_->sequences()) {
    if (sequence.size() == 1 && (sequence[0]->flags & DecodingState::kSecondSourceScoreFlag)) {
      return true;
    }
  }
  return false;
}

// The lenient switch has an effect on groups alone; a single state answers from its flag.
bool Candidate::IsFromSingleDataSource(bool lenient) const {
  if (!IsGroup()) {
    return state_ != nullptr && (state_->flags & DecodingState::kSingleSourceFlag) != 0;
  }
  return group_ == nullptr || group_->IsFromSingleDataSource(lenient);
}

// Sums over the representative sequence, so for a group this can differ from score(), which keeps
// the best value over its sequences.
float Candidate::GetPathScore() const {
  const auto states = StateSpan();
  float sum = 0.0f;
  for (size_t i = 0; i < states.second; ++i) sum += states.first[i]->path_score;
  return sum;
}

float Candidate::GetPathSecondaryScore() const {
  const auto states = StateSpan();
  float sum = 0.0f;
  for (size_t i = 0; i < states.second; ++i) sum += states.first[i]->entry_score;
  return sum;
}

// The list stores these collaborators as plain pointers and does not delete them, so they must
// outlive it. Each may be null: a null lattice makes Fill fail, and the others switch off the step
// that needs them.
CandidateList::CandidateList(const StateLattice* state_lattice,
                             LatticeBestPathToEndRecorder* to_end,
                             StateCompatibleFilterInterface* filter,
                             ViterbiDecoder<DecodingState>* viterbi, TokenBuilder* token_builder,
                             const SegmentBuilder* segment_builder)
    : state_lattice_(state_lattice),
      to_end_(to_end),
      filter_(filter),
      viterbi_(viterbi),
      token_builder_(token_builder),
      segment_builder_(segment_builder) {
  // The size has to be a power of two because FindKeySlot turns a hash into a position with size -
  // 1 as a mask.
  key_slots_.resize(256);
  // The table is at most half full.
  used_key_slots_.reserve(key_slots_.size() / 2);
  Clear();
}

CandidateList::~CandidateList() {}

// Copies the settings in. A list that is already filled is not reordered; the new values count
// from the next Fill.
void CandidateList::ApplySetting(const proto::DecoderSetting& setting) {
  settings_.max_candidates = setting.max_candidate_count();
  settings_.keep_duplicates = KeepsDuplicateCandidates(setting);
  settings_.take_compatible_starts = setting.candidate_start_filter_enabled();
  settings_.single_character_after = SingleCharactersAfter(setting);
  settings_.single_sequence_bonus = SingleSequenceBonus(setting);
  settings_.group_count = CandidateGroupCount(setting);
  settings_.completion_limit = CompletionLimit(setting);
  settings_.take_early_ends = setting.candidate_any_end_enabled();
  settings_.compute_token_boundary = setting.candidate_flag_lookup_enabled();
  settings_.rank_order = RankOrder(setting);
  // A threshold of exactly 0 means that none was set.
  settings_.boundary_threshold = setting.candidate_score_threshold() == 0.0f
                                     ? kNoScoreThreshold
                                     : setting.candidate_score_threshold();
  settings_.completion_bonus = NonCompletionRankBonus(setting);
  settings_.highlight_mode = setting.candidate_list_mode();
  settings_.promotion_threshold = PromotionThreshold(setting);
}

// Sources without a limit of their own are filled in with kNoLimit: setting index 3 on an empty
// table creates four entries, of which the first three are unlimited. A negative index is ignored.
void CandidateList::SetDataSourceLimit(int index, int limit) {
  if (index < 0) return;
  if (data_source_limits_.size() <= static_cast<size_t>(index)) {
    data_source_limits_.resize(static_cast<size_t>(index) + 1, kNoLimit);
  }
  data_source_limits_[static_cast<size_t>(index)] = limit;
}

// The groups stay allocated and resetting the count hands them out again, so the candidates that
// point at them have to go at the same time. Settings and data source limits survive.
void CandidateList::Clear() {
  candidates_.clear();
  group_count_ = 0;
  ClearKeySlots();
  range_ = VertexRange(0, 0);
  highlighted_ = 0;
}

// An index out of range gives null, which the getters turn into a neutral value. The pointer may
// go stale once candidates are added, moved or removed.
Candidate* CandidateList::At(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &candidates_[static_cast<size_t>(index)];
}

const Candidate* CandidateList::At(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &candidates_[static_cast<size_t>(index)];
}

const Candidate* CandidateList::GetCandidate(int index) const { return At(index); }

bool CandidateList::Fill(const VertexRange& range) {
  // A rejected range returns before Clear, so the previous list is still there. The end is a
  // vertex index and must lie below the vertex count.
  if (state_lattice_ == nullptr || range.first < 0 || range.second < range.first ||
      range.second >= state_lattice_->GetVertexCount()) {
    return false;
  }
  Clear();
  range_ = range;
  // Best paths go in first: the stable sort keeps this order among equals, and a single state
  // gathered later can then join a group with the same text.
  if (viterbi_ != nullptr) GatherFromBestPaths();
  // Runs before the single states are gathered, so the twiddler sees the candidates from the best
  // paths alone.
  if (twiddler_ != nullptr && !candidates_.empty()) RunTwiddler();
  GatherFromStates();
  OrderAndPrune();
  return !candidates_.empty();
}

void CandidateList::GatherFromBestPaths() {
  const int s = range_.first;
  const int e = range_.second;
  viterbi_->GetBestPaths(e, &best_paths_);
  for (const ViterbiPath<DecodingState>& path : best_paths_) {
    if (path.values.empty()) continue;
    // A path that stops short of the range end is of use only when early ends are wanted.
    if (path.values.back()->end_vertex != e && !settings_.take_early_ends) continue;
    // Skips the part of the path that lies before the range. With s = 4 and states over 0-2, 2-4
    // and 4-6, the first two end at or before 4 and the candidate starts with the third.
    size_t first = 0;
    while (first < path.values.size() && path.values[first]->end_vertex <= s) ++first;
    if (first == path.values.size()) continue;
    const DecodingState* c = path.values[first];
    // A state may straddle the range start only if the setting allows it and the filter accepts
    // it; without a filter such a state is refused. With the setting off, the state must begin
    // exactly at s.
    if (settings_.take_compatible_starts) {
      if (c->start_vertex < s && (filter_ == nullptr || !filter_->IsCompatible(*c))) continue;
    } else if (c->start_vertex != s) {
      continue;
    }
    sequence_.assign(path.values.begin() + first, path.values.end());
    // Takes the next group from the pool and grows the pool when all are in use. The groups are
    // allocated one by one, so the pointers held by earlier candidates survive the growth.
    if (group_count_ == groups_.size()) groups_.emplace_back(new CandidateStateGroup());
    CandidateStateGroup* group = groups_[group_count_++].get();
    // A reused group still holds the sequences of an earlier fill.
    group->Clear();
    Candidate candidate(group);
    candidate.AddSequence(sequence_, path.score);
    // The boundary lookup is made only for candidates that reach more than 3 vertices past the
    // start or score above the threshold. With s = 2, an end vertex of 6 qualifies by length and 5
    // does not.
    if (settings_.compute_token_boundary && token_builder_ != nullptr &&
        (candidate.GetEndVertex() - s > 3 || candidate.score() > settings_.boundary_threshold)) {
      candidate.SetFlag(Candidate::kTokenBoundaryBit,
                        token_builder_->IsTokenBoundaryInLastState(s, sequence_));
    }
    // When the candidate was dropped or merged into another entry, nothing in the list refers to
    // this group and it can be handed out again.
    if (!Add(std::move(candidate), path.score)) DropLastGroup(group);
  }
}

// Gives back a group only if it is the last one handed out, so a group in use further down the
// pool can't be released.
void CandidateList::DropLastGroup(const CandidateStateGroup* group) {
  if (group_count_ != 0 && groups_[group_count_ - 1].get() == group) --group_count_;
}

// Adds the lattice states that reach back to the range start, including those the best paths did
// not contain. With early ends the end vertex runs from s + 1 to e, otherwise it is e alone.
void CandidateList::GatherFromStates() {
  const int s = range_.first;
  const int e = range_.second;
  const int count = state_lattice_->GetVertexCount();
  if (settings_.take_early_ends && e < s + 1) return;
  for (int v = settings_.take_early_ends ? s + 1 : e; v <= e; ++v) {
    // If even the earliest start at v lies after s, no state ending there can cover the range
    // start.
    if (state_lattice_->GetEarliestStartVertex(v) > s) continue;
    if (e > count || v > e) continue;
    // A state ending early is worth offering only if the lattice still leads on from its end to
    // the range end.
    if (!(e == 0 || v == e || state_lattice_->IsConnected(v, e))) continue;
    if (v >= count) continue;
    const int n = state_lattice_->GetEdgeCount(v);
    for (int k = 0; k < n; ++k) {
      const DecodingState& t = state_lattice_->GetEdge(v, k);
      // A state without a provider is treated as a plain dictionary state.
      const int type = t.provider != nullptr ? t.provider->GetStateType(t)
                                             : StateInfoProviderInterface::kDictionaryState;
      // Completions are offered for the whole range, not for a prefix of it.
      if (type == kCompletion && t.end_vertex != e) continue;
      if (t.start_vertex != s) {
        if (!(t.start_vertex < s && settings_.take_compatible_starts && filter_ != nullptr &&
              filter_->IsCompatible(t))) {
          continue;
        }
      }
      Candidate candidate(&t, type);
      if (settings_.compute_token_boundary && token_builder_ != nullptr &&
          (candidate.GetEndVertex() - s > 3 || candidate.score() > settings_.boundary_threshold)) {
        candidate.SetFlag(Candidate::kTokenBoundaryBit, token_builder_->IsTokenBoundary(s, t));
      }
      // The path score of 0 has no effect: when a single state joins a group, AddState uses the
      // state's own total score.
      Add(std::move(candidate), 0.0f);
    }
  }
}

// Texts are rebuilt rather than taken from the cache before the twiddler gets the list. The input
// passed along is that of the first candidate, so the list must not be empty; Fill checks this.
void CandidateList::RunTwiddler() {
  for (Candidate& candidate : candidates_) {
    candidate.has_text_ = false;
    TextOf(&candidate);
  }
  std::string joined;
  for (const SegmentToken& token : BuildTokens(candidates_[0])) {
    joined += JoinInputUnitTexts(token, true);
  }
  twiddler_->Adjust(joined, this);
}

// Orders candidates of equal text by kind; the higher value wins in Add. Completions give 0, other
// corrected candidates 0 and uncorrected ones 0x100, while confident states give 0x1000 when
// corrected and 0x1100 when not.
int CandidateList::ClassOf(const Candidate& candidate) {
  const int type = candidate.type();
  if (type == kCompletion || type == kCompletionGroupType) return 0;
  const int clear_bit1 = candidate.GetFlag(Candidate::kCorrectedBit) ? 0 : 0x100;
  return type == kConfident ? 0x1000 + clear_bit1 : clear_bit1;
}

// A 16-bit checksum lets different texts collide, so an equal key is a hint and Add still compares
// the texts.
uint16_t CandidateList::TextKey(const std::string& text) {
  // The shared default object lives as long as the process; look it up once.
  static const CRC* const crc = CRC::Default(16, 0);
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->GetPolynomial(&lo, &hi);
  crc->Extend(&lo, &hi, text.data(), text.size());
  return static_cast<uint16_t>(lo & 0xffff);
}

// Prefers data stored with the state's entry, which saves building the text. Signed data is taken
// bit for bit: -1 becomes key 0xffff. Groups and states starting elsewhere use the text's
// checksum. Add compares candidates only within one key.
uint16_t CandidateList::GetKey(Candidate* candidate) {
  const DecodingState* state = candidate->state();
  int16_t data = 0;
  if (!candidate->IsGroup() && state != nullptr && state->start_vertex == range_.first &&
      state->GetEntryData(&data)) {
    return static_cast<uint16_t>(data);
  }
  return TextKey(TextOf(candidate));
}

bool CandidateList::AddCandidate(Candidate candidate, float x) {
  return Add(std::move(candidate), x);
}

// Returns true when n is stored, as a new entry or in place of an old one, and false when it was
// dropped or absorbed into a group. GatherFromBestPaths relies on this to decide whether n's group
// is still in use.
bool CandidateList::Add(Candidate&& n, float x) {
  const uint16_t key = GetKey(&n);
  const KeySlot* const slot = FindKeySlot(key);
  if (slot->first < 0) {
    Insert(std::move(n), key);
    return true;
  }
  // Nothing below adds to the key's entries before the loop ends.
  const int first = slot->first;
  // The entry inserted before `index` under the key, -1 once that is the first.
  const auto older = [this, first](int index) {
    // Links run from newer to older entries. For entries 3, 7 and 9 under one key, the slot holds
    // first 3 and last 9, and the links lead 9 to 7 to 3. The loop visits 3, 9, 7; ending at the
    // first entry keeps it from being visited twice.
    const int before = older_same_key_[static_cast<size_t>(index)];
    return before == first ? -1 : before;
  };
  std::vector<int> remembered;
  // The key's first entry, then the newest back to the second.
  for (int index = first, next = slot->last == first ? -1 : slot->last; index >= 0;
       index = next, next = index < 0 ? -1 : older(index)) {
    Candidate& e = candidates_[static_cast<size_t>(index)];
    // A group that already holds exactly this state as a reading of its own makes n redundant,
    // whatever the texts and classes say.
    if (e.IsGroup() && !n.IsGroup() && e.group() != nullptr) {
      for (const CandidateStateGroup::Sequence& sequence : e.group()->sequences()) {
        if (sequence.size() == 1 && sequence[0] == n.state()) return false;
      }
    }
    const bool same_end = e.GetEndVertex() == n.GetEndVertex();
    // Candidates with different texts can share a key.
    if (TextOf(&e) != TextOf(&n)) continue;
    const int v = ClassOf(e);
    const int w = ClassOf(n);
    if (same_end) {
      // Same text, same end and same class: these are two readings of one candidate.
      if (v == w) return MergeInto(n, x, &e);
      if (v < w) {
        // The better class takes over the entry, but a confident state without the header bit
        // inherits it from the entry it replaces, so that information is not lost.
        const bool former_bit2 = e.GetFlag(Candidate::kEntryHeaderBit);
        e.OverwriteWith(n);
        if (n.type() == kConfident && !n.GetFlag(Candidate::kEntryHeaderBit)) {
          e.SetFlag(Candidate::kEntryHeaderBit, former_bit2);
        }
        return true;
      }
      // The mirror case: n is dropped, and a confident entry without the header bit takes over
      // n's.
      if (e.type() == kConfident && !e.GetFlag(Candidate::kEntryHeaderBit)) {
        e.SetFlag(Candidate::kEntryHeaderBit, n.GetFlag(Candidate::kEntryHeaderBit));
      }
      return false;
    }
    if (settings_.keep_duplicates) {
      // Marking waits until the loop is done, because a later entry with the same end may still
      // absorb n, and then no additional candidate exists.
      remembered.push_back(index);
      continue;
    }
    // A correction over the whole range outranks a reading of a shorter input with the same
    // text, whatever its class: dropping a key typed once too often at the end spells the input
    // before that key, which must not hide the correction behind that prefix's own reading.
    if (n.GetFlag(Candidate::kCorrectedBit) && n.GetEndVertex() == range_.second &&
        e.GetEndVertex() < range_.second) {
      e.OverwriteWith(n);
      return true;
    }
    // Across different ends the class decides first and the ordering second. The comparison is
    // strict, so on a tie the existing entry stays.
    if (v > w) return false;
    if (v == w && !IsBetter(n, e, settings_.single_sequence_bonus)) return false;
    e.OverwriteWith(n);
    return true;
  }
  if (!remembered.empty()) {
    // Both sides of a kept duplicate are marked, the older entries as well as the new one.
    for (const int index : remembered) candidates_[static_cast<size_t>(index)].duplicated_ = true;
    n.duplicated_ = true;
  }
  Insert(std::move(n), key);
  return true;
}

// Returns true only when n took the entry's place. Absorbing n into a group returns false, so the
// caller may recycle n's own group.
bool CandidateList::MergeInto(const Candidate& n, float x, Candidate* e) {
  if (e->IsGroup()) {
    if (e->group() == nullptr) return false;
    if (n.IsGroup()) {
      if (n.group() != nullptr && !n.group()->sequences().empty()) {
        // Takes the first sequence of n, which is the whole group for candidates built from a best
        // path.
        e->AddSequence(n.group()->sequences()[0], x);
      }
    } else if (n.state() != nullptr) {
      e->AddState(n.state());
    }
    return false;
  }
  // Two readings without a group to hold them: the higher score stays, and on a tie the older
  // entry does.
  if (n.score() > e->score()) {
    e->OverwriteWith(n);
    return true;
  }
  return false;
}

void CandidateList::Insert(Candidate&& candidate, uint16_t key) {
  // Growth has to come before the lookup, since it moves the slots and would leave the slot
  // pointer dangling. With 256 slots, the 129th distinct key triggers it: (128 + 1) * 2 = 258
  // exceeds 256.
  if ((used_key_slots_.size() + 1) * 2 > key_slots_.size()) GrowKeySlots();
  KeySlot* slot = FindKeySlot(key);
  const int32_t index = GetCount();
  // One link per candidate, in insertion order.
  older_same_key_.resize(static_cast<size_t>(index));
  if (slot->first < 0) {
    slot->key = key;
    slot->first = index;
    older_same_key_.push_back(-1);
    // Remembering the occupied positions lets ClearKeySlots reset just those.
    used_key_slots_.push_back(static_cast<uint32_t>(slot - key_slots_.data()));
  } else {
    older_same_key_.push_back(slot->last);
  }
  slot->last = index;
  candidates_.push_back(std::move(candidate));
}

// Returns the key's slot, or the empty one where it belongs, found by linear probing. The search
// ends because at least half of the slots are empty. A negative first index marks an empty slot,
// and the pointer holds until the table grows.
CandidateList::KeySlot* CandidateList::FindKeySlot(uint16_t key) {
  const size_t mask = key_slots_.size() - 1;
  // Fibonacci hashing spreads the 16-bit keys over the table's high bits.
  size_t at = (static_cast<uint32_t>(key) * 0x9e3779b1u >> 16) & mask;
  while (key_slots_[at].first >= 0 && key_slots_[at].key != key) at = (at + 1) & mask;
  return &key_slots_[at];
}

void CandidateList::GrowKeySlots() {
  std::vector<KeySlot> old(key_slots_.size() * 2);
  // The larger table must be in place first, because FindKeySlot probes key_slots_ and takes its
  // mask from that size.
  old.swap(key_slots_);
  used_key_slots_.clear();
  used_key_slots_.reserve(key_slots_.size() / 2);
  for (const KeySlot& slot : old) {
    if (slot.first < 0) continue;
    // Positions depend on the table size, so each occupied slot is looked up anew. Its first and
    // last indices are copied unchanged, as they refer to candidates and not to slots.
    KeySlot* place = FindKeySlot(slot.key);
    *place = slot;
    used_key_slots_.push_back(static_cast<uint32_t>(place - key_slots_.data()));
  }
}

// Resets the slots in use instead of the whole table, so the cost follows the number of keys. The
// links go with them, since both hold positions in the candidate list.
void CandidateList::ClearKeySlots() {
  for (const uint32_t at : used_key_slots_) key_slots_[at] = KeySlot();
  used_key_slots_.clear();
  older_same_key_.clear();
}

// The reference points into the candidate's cache and should not be held across a move or an
// overwrite of that candidate.
const std::string& CandidateList::TextOf(Candidate* candidate) {
  if (!candidate->has_text_) {
    candidate->text_ = BuildText(*candidate);
    candidate->has_text_ = true;
  }
  return candidate->text_;
}

std::string CandidateList::BuildText(const Candidate& candidate) {
  auto state_text = [this](const DecodingState& state) {
    // With a filter present, the text comes from it and not from the state's own string.
    if (filter_ != nullptr) return filter_->GetUnconvertedText(state);
    std::string text;
    state.GetString(&text);
    return text;
  };
  if (!candidate.IsGroup()) {
    return candidate.state() != nullptr ? state_text(*candidate.state()) : std::string();
  }
  std::string text;
  const auto span = candidate.StateSpan();
  const DecodingState* const* const states = span.first;
  if (separator_rules_.empty() || token_builder_ == nullptr) {
    for (size_t i = 0; i < span.second; ++i) text += state_text(*states[i]);
    return text;
  }
  // A separator goes between two neighbouring states when the last token of one and the first
  // token of the next have the same language and that language has a rule. With a rule of one
  // space, "new" and "york" in one language become "new york"; with different languages they are
  // joined directly.
  int previous = kUnknownLanguageId;
  std::vector<SegmentToken> tokens;
  for (size_t i = 0; i < span.second; ++i) {
    const DecodingState* state = states[i];
    // The vector is reused for each state and AppendStateTokens appends to it.
    tokens.clear();
    token_builder_->AppendStateTokens(*state, &tokens);
    if (!tokens.empty() && tokens.front().source.language == previous) {
      auto rule = separator_rules_.find(previous);
      if (rule != separator_rules_.end()) text += rule->second;
    }
    text += state_text(*state);
    previous = tokens.empty() ? kUnknownLanguageId : tokens.back().source.language;
  }
  return text;
}

std::vector<SegmentToken> CandidateList::BuildTokens(const Candidate& candidate) {
  std::vector<SegmentToken> tokens;
  if (token_builder_ == nullptr) return tokens;
  for (const DecodingState* state : candidate.GetStates()) {
    token_builder_->AppendStateTokens(*state, &tokens);
  }
  // A candidate may begin with a state that straddles the range start. For a range starting at 4
  // and tokens starting at 2, 4 and 6, the first is cut off. If no token starts exactly at the
  // range start, the tokens are left complete.
  if (!tokens.empty() && tokens[0].start_vertex != range_.first) {
    auto first = std::find_if(tokens.begin(), tokens.end(), [this](const SegmentToken& token) {
      return token.start_vertex == range_.first;
    });
    if (first != tokens.end()) tokens.erase(tokens.begin(), first);
  }
  return tokens;
}

// Makes one segment per state. Without a segment builder the result is an empty list, which is
// cached like any other.
const std::vector<Segment>& CandidateList::DetailsOf(Candidate* candidate) {
  if (!candidate->has_details_) {
    candidate->details_.clear();
    if (segment_builder_ != nullptr) {
      for (const DecodingState* state : candidate->GetStates()) {
        candidate->details_.push_back(segment_builder_->BuildFromState(*state));
      }
    }
    candidate->has_details_ = true;
  }
  return candidate->details_;
}

std::string CandidateList::GetText(int index) {
  Candidate* candidate = At(index);
  return candidate != nullptr ? TextOf(candidate) : std::string();
}

VertexRange CandidateList::GetRange(int index) const {
  const Candidate* candidate = At(index);
  if (candidate == nullptr) return VertexRange(-1, -1);
  // The start is the range start even if the first state begins earlier, and the end is clipped to
  // the range.
  return VertexRange(range_.first, std::min(range_.second, candidate->GetEndVertex()));
}

int CandidateList::GetType(int index) const {
  const Candidate* candidate = At(index);
  return candidate != nullptr ? candidate->type() : 0;
}

bool CandidateList::GetFlagBit1(int index) const {
  const Candidate* candidate = At(index);
  return candidate != nullptr && candidate->GetFlag(Candidate::kCorrectedBit);
}

bool CandidateList::IsDuplicated(int index) const {
  const Candidate* candidate = At(index);
  return candidate != nullptr && candidate->duplicated();
}

float CandidateList::GetScore(int index) const {
  const Candidate* candidate = At(index);
  return candidate != nullptr ? candidate->score() : 0.0f;
}

float CandidateList::GetPathScore(int index) const {
  const Candidate* candidate = At(index);
  return candidate != nullptr ? candidate->GetPathScore() : 0.0f;
}

float CandidateList::GetPathSecondaryScore(int index) const {
  const Candidate* candidate = At(index);
  return candidate != nullptr ? candidate->GetPathSecondaryScore() : 0.0f;
}

int CandidateList::GetPrimaryDataSource(int index) const {
  const Candidate* candidate = At(index);
  return candidate != nullptr ? candidate->GetDataSourceIndex() : -1;
}

bool CandidateList::IsFromSingleDataSource(int index, bool lenient) const {
  const Candidate* candidate = At(index);
  return candidate != nullptr && candidate->IsFromSingleDataSource(lenient);
}

int CandidateList::GetTokenCount(int index) {
  Candidate* candidate = At(index);
  if (candidate == nullptr) return 0;
  if (!candidate->has_tokens_) {
    candidate->tokens_ = BuildTokens(*candidate);
    candidate->has_tokens_ = true;
  }
  return static_cast<int>(candidate->tokens_.size());
}

const SegmentToken* CandidateList::GetToken(int index, int token_index) {
  // The count call does more than check the bound: it fills the token cache and gives 0 for a bad
  // candidate index, so At below cannot return null.
  if (token_index < 0 || token_index >= GetTokenCount(index)) return nullptr;
  return &At(index)->tokens_[static_cast<size_t>(token_index)];
}

int CandidateList::GetSegmentCount(int index) {
  Candidate* candidate = At(index);
  return candidate != nullptr ? static_cast<int>(DetailsOf(candidate).size()) : 0;
}

const Segment* CandidateList::GetSegment(int index, int detail_index) {
  // As in GetToken, the count call builds the segments and rejects a bad candidate index.
  if (detail_index < 0 || detail_index >= GetSegmentCount(index)) return nullptr;
  return &At(index)->details_[static_cast<size_t>(detail_index)];
}

std::string CandidateList::GetInputText(int index) {
  Candidate* candidate = At(index);
  std::string text;
  if (candidate == nullptr) return text;
  for (const Segment& segment : DetailsOf(candidate)) {
    for (const SegmentToken& token : segment.tokens) text += JoinInputUnitTexts(token, false);
  }
  return text;
}

int CandidateList::GetInputLength(int index) {
  Candidate* candidate = At(index);
  int length = 0;
  if (candidate == nullptr) return length;
  for (const Segment& segment : DetailsOf(candidate)) {
    for (const SegmentToken& token : segment.tokens) {
      for (const InputEdge* unit : token.input_units) {
        if (unit != nullptr) length += CodepointCount(unit->confident_text);
      }
    }
  }
  return length;
}

// Adds the recorder's best score from the candidate's end vertex, so that candidates ending at
// different vertices can be compared.
float CandidateList::ToEndScore(const Candidate& candidate) const {
  const float to_end = to_end_ != nullptr ? to_end_->GetBestScore(candidate.GetEndVertex()) : 0.0f;
  return candidate.score() + to_end;
}

// Candidates that stop before the range end rank 0, below those that reach it. A confident single
// state with b and t gets 1 + 2 + 3 = 6, the same as a group with a one-state sequence, the
// boundary bit, f and b: 2 + 2 + 2.
int CandidateList::Rank(const Candidate& c, bool f, bool b, bool t) const {
  if (c.GetEndVertex() < range_.second) return 0;
  int rank = f && c.IsGroup() && c.shortest_sequence() == 1 ? 2 : 1;
  if (c.GetFlag(Candidate::kTokenBoundaryBit)) rank += 2;
  if (c.type() != kCompletion && c.type() != kCompletionGroupType) {
    if (b) rank += 2;
    if (c.type() == kConfident && t) rank += 3;
  }
  return rank;
}

// Counts the vertices covered, clipped to the range. For a range from 0 to 5, a group reaching 5
// covers 5, or 6 with f if it has a one-state sequence.
int CandidateList::Coverage(const Candidate& c, bool f) const {
  int coverage = std::min(c.GetEndVertex(), range_.second) - range_.first;
  if (f && c.IsGroup() && c.shortest_sequence() == 1) ++coverage;
  return coverage;
}

// True means that a comes before b: higher rank, then higher score including the way to the end.
// The state key settles equal scores, which keeps the order repeatable.
bool CandidateList::CandidateRankLess(const Candidate& a, const Candidate& b, bool f, bool bonus,
                                      bool confident_bonus) const {
  const int ra = Rank(a, f, bonus, confident_bonus);
  const int rb = Rank(b, f, bonus, confident_bonus);
  if (ra != rb) return ra > rb;
  const float sa = ToEndScore(a);
  const float sb = ToEndScore(b);
  if (sa != sb) return sa > sb;
  return StateKey(a) < StateKey(b);
}

// Compares by coverage and by the candidate's own score, without the score to the end.
bool CandidateList::CandidateCoverageLess(const Candidate& a, const Candidate& b, bool f) const {
  const int ca = Coverage(a, f);
  const int cb = Coverage(b, f);
  if (ca != cb) return ca > cb;
  if (a.score() != b.score()) return a.score() > b.score();
  return StateKey(a) < StateKey(b);
}

bool CandidateList::IsBetter(const Candidate& a, const Candidate& b, bool f) const {
  if (settings_.rank_order) return CandidateRankLess(a, b, f, settings_.completion_bonus, true);
  return CandidateCoverageLess(a, b, f);
}

bool CandidateList::SwapCandidates(int i, int j) {
  if (At(i) == nullptr || At(j) == nullptr) return false;
  std::swap(candidates_[static_cast<size_t>(i)], candidates_[static_cast<size_t>(j)]);
  return true;
}

// Moves a candidate towards the front and shifts those in between back by one: moving 4 to 1 turns
// A B C D E into A E B C D. Other directions and bad indices are ignored.
void CandidateList::MoveCandidate(int from, int to) {
  if (to < 0 || to >= from || from >= GetCount()) return;
  std::rotate(candidates_.begin() + to, candidates_.begin() + from, candidates_.begin() + from + 1);
}

namespace {

// The text is exactly one UTF-8 character by its first byte.
bool IsSingleCharacter(const std::string& text) {
  return !text.empty() && Utf8LengthFromLeadByte(static_cast<unsigned char>(text[0])) ==
                              static_cast<int>(text.size());
}

// The highlight rule's bound on the second candidate's secondary path score.
constexpr double kHighlightScoreBound = -9.337361557593976;

}  // namespace

// The order of the steps matters. The limits drop from the back of a sorted list, so sorting comes
// first, and their counting predicates need the candidates visited once each in list order.
// Truncation comes before steps 8 to 10, so a candidate that was cut off can't be highlighted or
// promoted. Step 6 comes before truncation, so a marked second candidate can survive a limit of 1.
void CandidateList::OrderAndPrune() {
  const bool f = settings_.single_sequence_bonus;
  // 1. Order. Stable, so candidates that compare equal keep their gathered order. Their
  // indices are sorted, then each candidate moves once.
  // Each candidate's keys are computed once; the comparison is CandidateRankLess's (or
  // CandidateCoverageLess's) over them.
  order_keys_.resize(candidates_.size());
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const Candidate& c = candidates_[i];
    OrderKey& key = order_keys_[i];
    if (settings_.rank_order) {
      // The arguments must match those in IsBetter, or Add and the final order would disagree
      // about which candidate is better.
      key.major = Rank(c, f, settings_.completion_bonus, true);
      key.score = ToEndScore(c);
    } else {
      key.major = Coverage(c, f);
      key.score = c.score();
    }
    key.state_key = StateKey(c);
    key.index = static_cast<uint32_t>(i);
  }
  std::stable_sort(order_keys_.begin(), order_keys_.end(),
                   [](const OrderKey& a, const OrderKey& b) {
                     if (a.major != b.major) return a.major > b.major;
                     if (a.score != b.score) return a.score > b.score;
                     return a.state_key < b.state_key;
                   });
  sorted_.clear();
  sorted_.reserve(candidates_.size());
  // The indices refer to positions before sorting, so the candidates are moved into a second
  // vector instead of within the first.
  for (const OrderKey& key : order_keys_) sorted_.push_back(std::move(candidates_[key.index]));
  candidates_.swap(sorted_);
  sorted_.clear();
  // 2. Groups beyond CandidateGroupCount, unless one of their sequences is a single state.
  int groups = 0;
  RemoveIf([this, &groups](Candidate& c) {
    if (!c.IsGroup()) return false;
    ++groups;
    // Groups with a one-state sequence are exempt from removal but still counted. With a limit of
    // 2, a third group is dropped unless its shortest sequence is 1.
    return groups > settings_.group_count && c.shortest_sequence() != 1;
  });
  // 3. Per-data-source limits.
  if (!data_source_limits_.empty() && GetCount() >= 16) {
    std::vector<int32_t> counts(data_source_limits_.size(), 0);
    RemoveIf([this, &counts](Candidate& c) {
      const int index = c.GetDataSourceIndex();
      // Candidates without a single source, or with one beyond the table, are not limited.
      if (index < 0 || static_cast<size_t>(index) >= counts.size()) return false;
      int32_t& count = counts[static_cast<size_t>(index)];
      if (count >= data_source_limits_[static_cast<size_t>(index)]) return true;
      ++count;
      return false;
    });
  }
  // 4. After SingleCharactersAfter multi-character single states, only single characters.
  if (settings_.single_character_after < GetCount()) {
    int count = 0;
    for (size_t p = 0; p < candidates_.size(); ++p) {
      Candidate& c = candidates_[p];
      if (c.IsGroup() || IsSingleCharacter(TextOf(&c))) continue;
      // With a limit of 2, the third multi-character single state ends the search. It is dropped
      // itself, and of what follows only single characters remain, so longer groups after it go
      // too.
      if (++count < settings_.single_character_after + 1) continue;
      std::vector<Candidate> tail;
      for (size_t q = p + 1; q < candidates_.size(); ++q) {
        if (IsSingleCharacter(TextOf(&candidates_[q]))) tail.push_back(std::move(candidates_[q]));
      }
      // The survivors were moved to tail beforehand, since this destroys everything from p on.
      candidates_.resize(p);
      for (Candidate& t : tail) candidates_.push_back(std::move(t));
      break;
    }
  }
  // 5. At most CompletionLimit completions.
  if (settings_.completion_limit >= 0) {
    // A negative limit means no limit; 0 removes all completions.
    int completions = 0;
    RemoveIf([this, &completions](Candidate& c) {
      if (c.type() != kCompletion && c.type() != kCompletionGroupType) return false;
      return ++completions > settings_.completion_limit;
    });
  }
  // 6. A marked second candidate over an unmarked first.
  if (GetCount() >= 2 && !candidates_[0].HasStateMark() && candidates_[1].HasStateMark() &&
      IsBetter(candidates_[1], candidates_[0], false)) {
    // The list is sorted with the one-state bonus as set, so the second can beat the first here
    // only when that bonus, which this comparison leaves out, had decided their order.
    SwapCandidates(0, 1);
  }
  // 7. Truncation.
  if (settings_.max_candidates > 0 && settings_.max_candidates < GetCount()) {
    candidates_.resize(static_cast<size_t>(settings_.max_candidates));
  }
  // 8. Highlight the second candidate.
  if (settings_.highlight_mode == 1 && GetCount() >= 2) {
    // The comparison leaves out the bonus of 3 for confident states, so a confident first
    // candidate can lose its lead. Only the highlighted index changes; the order stays.
    const Candidate& first = candidates_[0];
    const Candidate& second = candidates_[1];
    if (!first.GetFlag(Candidate::kEntryHeaderBit) && !second.IsGroup() &&
        second.state() != nullptr &&
        static_cast<double>(second.state()->entry_score) > kHighlightScoreBound &&
        CandidateRankLess(second, first, f, settings_.completion_bonus, false)) {
      highlighted_ = 1;
    }
  }
  // 9. Promote the second candidate over a confident first.
  if (settings_.promotion_threshold < 0.0f && GetCount() >= 2 &&
      candidates_[0].type() == kConfident && !candidates_[0].GetFlag(Candidate::kEntryHeaderBit)) {
    float score = 0.0f;
    // The score is capped at 0, so only a negative threshold can be exceeded. With -2, a gain of 5
    // becomes 0 and swaps, while a gain of -3 does not.
    if (PromotionScore(&score) && score > settings_.promotion_threshold) SwapCandidates(0, 1);
  }
  // 10. A verbatim second candidate over a first that is not its own input.
  if (GetCount() >= 2 && candidates_[1].type() == kConfident &&
      candidates_[1].GetFlag(Candidate::kEntryHeaderBit) && GetInputText(0) != GetText(0) &&
      GetInputText(1) == GetText(1)) {
    // The second candidate spells its own input exactly and the first does not, so the verbatim
    // one goes to the front.
    SwapCandidates(0, 1);
  }
  // 11. Emoji next to their keywords.
  if (emoji_dictionary_ != nullptr) PlaceEmoji();
}

// Returns false when the second candidate must not be promoted at all; otherwise *score tells how
// strongly it competes, with 0 as the best value.
bool CandidateList::PromotionScore(float* score) {
  const Candidate& second = candidates_[1];
  if (second.type() == kCompletion || second.type() == kCompletionGroupType) {
    const int d = GetInputLength(1);
    const int n = CodepointCount(GetText(1));
    // For short inputs a completion may differ in length by at most half the input. With 4 input
    // characters, a text of 6 passes and one of 7 is refused.
    if (d <= 4 && std::abs(static_cast<double>(n - d)) > 0.5 * d) return false;
  }
  const int d0 = GetInputLength(0);
  // An input length of 0 makes the penalty infinite: no promotion.
  if (d0 == 0) return false;
  const double d = d0;
  // Longer input lowers this value and so makes promotion easier: 4 characters give 1.38 - 4.8 -
  // 19 = -22.42, and 10 give about -30.45.
  const float penalty = static_cast<float>(5.52 / d - 1.2 * d - 19.0);
  // The second candidate is charged its secondary score as well, the first its path score alone.
  // With -12 and -8 against -10 at 4 characters, the gain is -10 + 22.42 = 12.42, capped to 0.
  const float gain = candidates_[1].GetPathScore() + candidates_[1].GetPathSecondaryScore() -
                     candidates_[0].GetPathScore() - penalty;
  *score = std::min(0.0f, gain);
  return true;
}

namespace {

// Reads a 256-bit set held in four words: byte 200 is bit 8 of word 3.
bool HasByte(const uint64_t* bits, unsigned char byte) {
  return (bits[byte / 64] >> (byte % 64)) & 1;
}

// Which texts a fresh emoji key iterator refuses by their first two bytes, from what it tells of
// its next bytes: a refused push finds nothing and leaves nothing to undo.
class RefusedTexts {
 public:
  // Keeps a reference to the iterator and asks it again later, so the iterator must outlive this
  // object and be back at its start at each call of Refuses.
  explicit RefusedTexts(const DictionaryInterface::Iterator& keys) : keys_(keys) {
    told_ = keys.GetNextBytes(nullptr, 0, first_);
  }

  bool Refuses(const std::string& text) {
    // False means only that the text can't be ruled out; the caller still has to push it.
    if (!told_ || text.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (!HasByte(first_, first)) return true;
    if (text.size() == 1) return false;
    if (!HasByte(asked_, first)) {
      asked_[first / 64] |= uint64_t{1} << (first % 64);
      // Asked once per first byte. If the iterator can't tell, the text is not refused.
      second_told_[first] = keys_.GetNextBytes(text.data(), 1, second_[first]);
    }
    return second_told_[first] && !HasByte(second_[first], static_cast<unsigned char>(text[1]));
  }

 private:
  const DictionaryInterface::Iterator& keys_;
  bool told_ = false;
  uint64_t first_[4] = {};
  // The bytes after each first byte, asked on first need.
  uint64_t asked_[4] = {};
  bool second_told_[256] = {};
  // Left uninitialized; a row is read only after second_told_ is true for its first byte.
  uint64_t second_[256][4];
};

// The text's length and first bytes in one word: texts with different prints differ.
uint64_t TextPrint(const std::string& text) {
  // The size sits above bit 40 and up to five bytes lie below it. Equal prints don't prove equal
  // texts: "abcdef" and "abcdeg" have the same one, so a match is followed by a full comparison.
  uint64_t print = static_cast<uint64_t>(text.size()) << 40;
  for (size_t i = 0; i < text.size() && i < 5; ++i) {
    print |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return print;
}

}  // namespace

// Works in two passes. The first looks up each candidate's text as a keyword and brings one
// matching emoji candidate next to it; the second removes the emoji candidates that were not
// placed beside or matched to a keyword.
void CandidateList::PlaceEmoji() {
  std::set<std::string> placed;
  DictionaryIteratorPtr keys(emoji_dictionary_->CreateKeyIterator(0));
  if (keys != nullptr) {
    RefusedTexts refused(*keys);
    // The values of the keyword's entries; a keyword has few.
    std::vector<std::string> emoji;
    std::string value;
    // Every candidate's text print, made when an emoji is first looked for and again after a
    // move.
    std::vector<uint64_t> prints;
    std::vector<uint64_t> emoji_prints;
    for (int i = 0; i < GetCount(); ++i) {
      const std::string& text = TextOf(&candidates_[static_cast<size_t>(i)]);
      if (refused.Refuses(text)) continue;
      if (keys->Push(text.data(), static_cast<int32_t>(text.size())) && !keys->IsEnd()) {
        for (; !keys->IsEnd(); keys->Next()) {
          if (keys->GetValueString(&value)) emoji.push_back(value);
        }
      }
      // Each lookup has to start afresh, and the refusal test also asks the iterator from its
      // start.
      keys->Reset();
      if (emoji.empty()) continue;
      if (prints.empty()) {
        for (Candidate& c : candidates_) prints.push_back(TextPrint(TextOf(&c)));
      }
      emoji_prints.clear();
      for (const std::string& e : emoji) emoji_prints.push_back(TextPrint(e));
      // The first candidate whose text is one of the emoji not placed yet.
      for (int j = 0; j < GetCount(); ++j) {
        const uint64_t print = prints[static_cast<size_t>(j)];
        // The cached text can be read directly because computing the prints has called TextOf on
        // every candidate, and a move carries the cache along.
        const std::string& candidate = candidates_[static_cast<size_t>(j)].text_;
        bool found = false;
        for (size_t k = 0; k < emoji.size() && !found; ++k) {
          found = emoji_prints[k] == print && emoji[k] == candidate;
        }
        // An emoji is placed once, at the first keyword that claims it; a later keyword looks on
        // for another one.
        if (!found || placed.count(candidate) != 0) continue;
        // The emoji's own text is placed, read before anything moves.
        placed.insert(candidate);
        // An emoji further down moves up to just behind its keyword: with the keyword at 1 and the
        // emoji at 5, it goes to 2.
        if (i + 1 < j) {
          MoveCandidate(j, i + 1);
          prints.clear();
        } else if (j + 1 < i) {
          // An emoji that already stands higher stays, and the keyword moves up behind it: with
          // the emoji at 0 and the keyword at 3, the keyword goes to 1. Position i then holds a
          // candidate visited before, so the loop skips none.
          MoveCandidate(i, j + 1);
          prints.clear();
        }
        break;
      }
      emoji.clear();
    }
  }
  DictionaryIteratorPtr values(emoji_dictionary_->CreateValueIterator(0));
  if (values == nullptr) return;
  // Here texts are looked up as emoji values. If the first pass had no key iterator, placed is
  // empty and all candidates found as values are removed.
  RemoveIf([this, &values, &placed](Candidate& c) {
    const std::string& text = TextOf(&c);
    const bool found =
        values->Push(text.data(), static_cast<int32_t>(text.size())) && !values->IsEnd();
    // The next candidate's push needs a fresh iterator, so this runs whether or not the text was
    // found.
    values->Reset();
    return found && placed.count(text) == 0;
  });
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
