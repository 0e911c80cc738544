// Names for the setting fields whose schema names carry only their number (`flag_12`,
// `viterbi_float_37`, ...). The schema keeps those names: stored settings and their peers rely on
// them. Code reads such a field only through the accessor below, which says what the field does.

#ifndef I18N_INPUT_ENGINE_HMM_PROTO_SETTING_FIELDS_H_
#define I18N_INPUT_ENGINE_HMM_PROTO_SETTING_FIELDS_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/proto/setting.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {

// --- DecoderSetting.

// The engine decodes tokens only; states wait until the candidate list is filled.
inline bool DefersStateDecoding(const proto::DecoderSetting& s) { return s.flag_12(); }
// Added once to a state path holding a token whose matched id has the initial-token bit.
inline float InitialTokenBonus(const proto::DecoderSetting& s) {
  return s.state_decoder_float_21();
}
// Uncertain tokens allowed on a state path.
inline int32_t MaxUncertainTokens(const proto::DecoderSetting& s) { return s.decoder_int_22(); }
// Beam of the state path search; 0 or less switches it off (and the token decoder then reports
// no scores to the second recorder).
inline float StatePathBeam(const proto::DecoderSetting& s) { return s.decoder_float_23(); }
// The candidate list keeps candidates of equal text instead of merging them.
inline bool KeepsDuplicateCandidates(const proto::DecoderSetting& s) {
  return s.candidate_list_flag_25();
}
// After this many multi-character single states the candidate list takes single characters only.
inline int32_t SingleCharactersAfter(const proto::DecoderSetting& s) {
  return s.candidate_list_int_27();
}
// States start only at vertex 0 or at a word boundary.
inline bool StatesStartAtBoundary(const proto::DecoderSetting& s) {
  return s.state_decoder_flag_28();
}
// Candidate order favours groups with a one-state sequence.
inline bool SingleSequenceBonus(const proto::DecoderSetting& s) {
  return s.candidate_list_flag_29();
}
// Groups kept beyond which only groups with a one-state sequence stay.
inline int32_t CandidateGroupCount(const proto::DecoderSetting& s) {
  return s.candidate_list_int_30();
}
// Completions kept (by the candidate list and the state decoder); negative: no limit.
inline int32_t CompletionLimit(const proto::DecoderSetting& s) { return s.decoder_int_31(); }
// Candidates are ordered by rank; unset, by coverage.
inline bool RankOrder(const proto::DecoderSetting& s) { return s.candidate_list_flag_34(); }
// Added to the score of every word a path takes: at every Viterbi junction and to the totals of
// dictionary and completion states.
inline float WordScoreOffset(const proto::DecoderSetting& s) { return s.viterbi_float_37(); }
// Base of the n-gram delegate's path limit per vertex.
inline int32_t NgramPathLimitBase(const proto::DecoderSetting& s) {
  return s.ngram_delegate_int_39();
}
// Viterbi columns drop paths scoring more than this below their best; off unless above 0.
inline float ViterbiBeam(const proto::DecoderSetting& s) { return s.viterbi_float_40(); }
// The best states of a vertex: put first by the state decoder, handed to the Viterbi search.
inline int32_t BestStatesPerVertex(const proto::DecoderSetting& s) {
  return s.state_decoder_int_41();
}
// Predictions follow the Viterbi histories; a deletion then keeps the states, and states of
// direct code point tokens follow the word-start rule.
inline bool UseViterbiHistories(const proto::DecoderSetting& s) {
  return s.prediction_candidate_flag_43();
}
// Candidate rank order puts candidates other than completions above completions.
inline bool NonCompletionRankBonus(const proto::DecoderSetting& s) {
  return s.candidate_list_flag_46();
}
// The composition shows the first confident state of a vertex when the filter accepts it.
inline bool ComposesConfidentState(const proto::DecoderSetting& s) { return s.flag_47(); }
// Selecting and highlighting leave the composition following the first candidate.
inline bool CompositionFollowsFirstCandidate(const proto::DecoderSetting& s) {
  return s.mode_48() == proto::MODE_48_1;
}
// A selected range may end beyond the last state vertex (it is cut to it).
inline bool SelectsPastLastState(const proto::DecoderSetting& s) { return s.flag_50(); }
// Below 0: the second candidate moves first when its promotion score is above this.
inline float PromotionThreshold(const proto::DecoderSetting& s) {
  return s.candidate_list_float_52();
}
// Direct code point tokens are exempt from the word-start rule of UseViterbiHistories.
inline bool DirectTokensExempt(const proto::DecoderSetting& s) { return s.state_decoder_flag_56(); }
// Viterbi beam pruning keeps at least the paths per group.
inline bool ViterbiKeepsMinimum(const proto::DecoderSetting& s) { return s.viterbi_flag_58(); }

// --- SubStateDecoderSetting.

// Auto-completion: prefixes looked up at most.
inline int32_t MaxCompletionPrefixes(const proto::SubStateDecoderSetting& s) {
  return s.auto_completion_int_4();
}
// Auto-completion and breadth-first dictionary: added to the score of a completion.
inline float CompletionBonus(const proto::SubStateDecoderSetting& s) { return s.search_float_5(); }
// Breadth-first dictionary: state expansion accepts uncertain tokens.
inline bool AcceptsUncertainTokens(const proto::SubStateDecoderSetting& s) {
  return s.bfs_flag_7();
}
// Confident: without a lexicon match, a state from the best confident token path.
inline bool ConfidentBestPathFallback(const proto::SubStateDecoderSetting& s) {
  return s.confident_flag_11();
}
// Confident: texts from the confident input texts, and best-path edges without a token value.
inline bool ConfidentInputTexts(const proto::SubStateDecoderSetting& s) {
  return s.confident_flag_13();
}
// Confident: paths are matched against the lexicon; unset, a vertex's scan stops at its first
// confident edge.
inline bool ConfidentLexiconMatch(const proto::SubStateDecoderSetting& s) {
  return s.confident_flag_14();
}
// Confident: word boundaries are kept, and truncating re-matches the vertices after the last.
inline bool ConfidentTracksBoundaries(const proto::SubStateDecoderSetting& s) {
  return s.confident_flag_15();
}
// Confident: best-path states are word states even when a token is not literal.
inline bool ConfidentFallbackWords(const proto::SubStateDecoderSetting& s) {
  return s.confident_flag_16();
}
// Auto-completion: weight of the completion's length.
inline float CompletionLengthWeight(const proto::SubStateDecoderSetting& s) {
  return s.auto_completion_float_17();
}

// --- GenerationModelSetting.DictionarySetting.

// A user dictionary's count offset (counts become scores); absent: the dictionary keeps its own.
inline bool HasCountOffset(const proto::GenerationModelSetting::DictionarySetting& s) {
  return s.has_dictionary_int_2();
}
inline int32_t CountOffset(const proto::GenerationModelSetting::DictionarySetting& s) {
  return s.dictionary_int_2();
}
// Least input length of a breadth-first prefix search over the dictionary.
inline int32_t MinPrefixInputLength(const proto::GenerationModelSetting::DictionarySetting& s) {
  return s.int_3();
}
// Parameter of a user dictionary's word score interpolator.
inline float InterpolationAlpha(const proto::GenerationModelSetting::DictionarySetting& s) {
  return s.interpolation_float_4();
}

// --- CorrectionModelSetting and CorrectorSetting.

// Score of one edit: the Latin model's edit penalty, the Korean model's inserted character.
inline float EditScore(const proto::CorrectionModelSetting& s) { return s.model_float_1(); }
// Latin: substitutions are generated.
inline bool SubstitutionsEnabled(const proto::CorrectionModelSetting& s) {
  return s.latin_flag_3();
}
// Latin: capitalisation candidates are generated, with CapitalizationPenalty.
inline bool CapitalizationEnabled(const proto::CorrectionModelSetting& s) {
  return s.latin_flag_4();
}
inline float CapitalizationPenalty(const proto::CorrectionModelSetting& s) {
  return s.latin_float_5();
}
// Edits per path at most; 0 makes the corrector return without correcting.
inline int32_t MaxEdits(const proto::CorrectorSetting& s) { return s.corrector_int_2(); }
// Only the paths with the fewest edits are kept.
inline bool KeepsMinEdits(const proto::CorrectorSetting& s) { return s.corrector_flag_3(); }

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_PROTO_SETTING_FIELDS_H_
