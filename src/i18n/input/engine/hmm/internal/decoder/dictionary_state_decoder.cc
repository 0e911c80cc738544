#include "i18n/input/engine/hmm/internal/decoder/dictionary_state_decoder.h"

#include <algorithm>

#include "strings/util.h"

namespace i18n_input {
namespace engine {
namespace hmm {

DictionaryStateDecoder::DictionaryStateDecoder(const Context& context,
                                               GenerationModelInterface* model)
    : context_(context), delegate_(new TokenLatticeMatcherDelegate(this)) {
  SetGenerationModel(model);
}

DictionaryStateDecoder::~DictionaryStateDecoder() {
  matcher_.reset();
  arbiter_.reset();
}

bool EntryStateDecoderBase::GetString(const DecodingState& state, std::string* out) {
  return model_ != nullptr && out != nullptr && model_->GetValueString(state.entry_id, out);
}

bool EntryStateDecoderBase::GetEntryData(const DecodingState& state, int16_t* out) {
  return model_ != nullptr && out != nullptr && model_->GetValueAttribute(state.entry_id, out);
}

int EntryStateDecoderBase::GetDataSourceIndex(const DecodingState& state) {
  return model_ != nullptr ? model_->GetDictionaryIndexOfEntry(state.entry_id)
                           : static_cast<int>(state.entry_id & 0xff);
}

void DictionaryStateDecoder::Decode(int vertex) {
  Truncate(vertex);
  if (matcher_ != nullptr) matcher_->Run(vertex);
}

void DictionaryStateDecoder::GetEarliestUpdatedVertex(int, int* out) {
  if (out != nullptr) *out = StateDecoder::kNoVertex;
}

void DictionaryStateDecoder::SetGenerationModel(GenerationModelInterface* model) {
  model_ = model;
  matcher_.reset();
  arbiter_.reset();
  if (model == nullptr) return;
  arbiter_.reset(new StateArbiter(model, context_.separators, context_.selections,
                                  context_.settings.max_uncertain_tokens, context_.settings.beam));
  arbiter_->KeepVertexDigestsOf(context_.token_lattice);
  matcher_.reset(new Matcher(context_.token_lattice, delegate_.get(), arbiter_.get()));
}

bool T13nDictionaryStateDecoder::GetString(const DecodingState& state, std::string* out) {
  if (!DictionaryStateDecoder::GetString(state, out)) return false;
  ReplaceAllInPlace("%", 1, "", 0, out);
  return true;
}

void DictionaryStateDecoder::TokenLatticeMatcherDelegate::OnBegin() {
  valid_ = 0;
  sums_.clear();
  indices_.clear();
}

void DictionaryStateDecoder::TokenLatticeMatcherDelegate::UpdatePathInfo(const Matcher& matcher) {
  const Matcher::Path& path = matcher.path();
  const size_t depth = path.size();
  // `sums_` only grows; its first `depth` elements are the path's.
  if (sums_.size() < depth) sums_.resize(depth);
  indices_.resize(depth);
  const TokenLattice& lattice = matcher.lattice();
  for (size_t k = std::min(valid_, depth); k < depth; ++k) {
    const TokenEdge& edge = lattice.GetEdge(path[k].first, path[k].second);
    const bool initial = (edge.matched_token.id & kInitialTokenBit) != 0;
    if (k == 0) {
      // 0 + score, as a sum from nothing: a score of -0 counts as 0.
      sums_[k] = {0.0f + edge.score, initial, edge.is_corrected != 0};
    } else {
      const PathSums& last = sums_[k - 1];
      sums_[k] = {last.score + edge.score, last.initial || initial,
                  last.corrected || edge.is_corrected};
    }
    indices_[k] = static_cast<int16_t>(path[k].second);
  }
  valid_ = depth;
}

bool DictionaryStateDecoder::TokenLatticeMatcherDelegate::OnMatch(
    GenerationModelInterface::TokenIterator* iterator, const Matcher& matcher) {
  // Whatever this match makes, the sums are good only as deep as the walk kept the path.
  valid_ = std::min(valid_, matcher.kept_depth());
  const Context& context = decoder_->context_;
  const Matcher::Path& path = matcher.path();
  const int end = path.front().first;
  const int c = matcher.last_start();
  if (c < 0) return true;
  if (c != 0 && !context.state_lattice->IsConnected(0, c)) return true;
  if (context.settings.start_at_boundary &&
      (context.separators == nullptr || !context.separators->IsWordBoundary(c))) {
    return true;
  }
  UpdatePathInfo(matcher);
  const PathSums& sums = sums_[path.size() - 1];
  float g = sums.score;
  if (sums.initial) g += context.settings.initial_token_bonus;
  const bool corrected = sums.corrected;
  const int offset = StoreTokenPath(indices_, end, context.pool);
  if (offset < 0) return true;
  const float from_start =
      context.state_from_start != nullptr ? context.state_from_start->GetBestScore(c) : 0.0f;
  for (; !iterator->IsEnd(); iterator->Next()) {
    GenerationEntry entry;
    if (!iterator->GetEntry(&entry)) continue;
    if (corrected && (entry.flags & 1) != 0) continue;
    DecodingState state;
    state.entry_id = entry.entry_id;
    state.provider = decoder_;
    state.word_id = static_cast<int32_t>(entry.value_word);
    state.aux_value = static_cast<int32_t>(entry.value_word2);
    state.flags = EntryStateFlags(entry) | DecodingState::kWordStateFlag |
                  (entry.exact_match != 0 ? DecodingState::kCompleteKeyFlag : 0) |
                  (corrected ? DecodingState::kCorrectedFlag : 0);
    state.set_token_path(static_cast<uint32_t>(offset), static_cast<uint32_t>(indices_.size()));
    state.start_vertex = static_cast<int16_t>(c);
    state.end_vertex = static_cast<int16_t>(end);
    state.path_score = g + entry.payload_score;
    state.entry_score = entry.score;
    state.total_score =
        from_start + (state.entry_score + state.path_score) + context.settings.total_bonus;
    state.extra_score = 0.0f;
    context.state_lattice->AddEdge(state);
    RecordStateEdge(state, state.entry_score + state.path_score + context.settings.total_bonus,
                    context.state_from_start, context.state_to_end);
  }
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
