/*
 * Matches a state's text against the joined text of the converted states over the same vertices.
 * IsCompatible and GetUnconvertedText both cut the state's range at the converted end and ask
 * GetConvertedText for the text to compare with. That text is cached per range, and the cache is
 * tied to the recorder's change count, so both answers follow a new conversion without a call to
 * ClearCache.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_compatible_filter.h"

#include <algorithm>
#include <vector>

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  // The compare clamps its count to the text's length, so a text shorter than the prefix is simply
  // unequal. An empty prefix would match every text, which is why callers test for an empty
  // converted text first.
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

StateCompatibleFilter::StateCompatibleFilter(const ConvertedStateRecorder* recorder)
    : recorder_(recorder),
      cached_change_count_(recorder != nullptr ? recorder->change_count() : 0) {}

void StateCompatibleFilter::ClearCache() { converted_texts_.clear(); }

const std::string& StateCompatibleFilter::GetConvertedText(int start, int end) {
  // A text cached before the conversion changed may belong to other states.
  if (recorder_->change_count() != cached_change_count_) {
    converted_texts_.clear();
    cached_change_count_ = recorder_->change_count();
  }
  const VertexRange range(start, end);
  auto found = converted_texts_.find(range);
  if (found != converted_texts_.end()) return found->second;
  // The entry is made before the path is looked up, so a range without a path, or with a missing
  // text, is remembered as empty. Map insertions leave returned references valid; clearing the
  // cache ends them.
  std::string& text = converted_texts_[range];
  std::vector<const DecodingState*> states;
  if (recorder_->GetConvertedStatePath(range, &states)) {
    std::string piece;
    for (const DecodingState* state : states) {
      piece.clear();
      if (!state->GetString(&piece)) {
        // A partly joined text would match states it should not, so one missing piece empties the
        // whole.
        text.clear();
        break;
      }
      text += piece;
    }
  }
  return text;
}

bool StateCompatibleFilter::IsCompatible(const DecodingState& state) {
  if (recorder_ == nullptr) return false;
  const int converted_end = recorder_->GetConvertedRange().second;
  const int start = state.start_vertex;
  const int end = state.end_vertex;
  if (converted_end == start) return true;
  if (converted_end < start || !recorder_->IsRangeConvertible(VertexRange(start, end))) {
    return false;
  }
  const std::string& converted = GetConvertedText(start, std::min(converted_end, end));
  if (converted.empty()) return false;
  std::string text;
  if (!state.GetString(&text) || !StartsWith(text, converted)) return false;
  // With "ab" converted over (0, 2), a state (0, 3) reading "ab" fails because 3 > 2, while one
  // reading "abc" passes.
  if (text.size() == converted.size()) return end <= converted_end;
  return true;
}

std::string StateCompatibleFilter::GetUnconvertedText(const DecodingState& state) {
  std::string text;
  if (!state.GetString(&text)) text.clear();
  if (recorder_ == nullptr) return text;
  const int converted_end = recorder_->GetConvertedRange().second;
  if (state.start_vertex >= converted_end) return text;
  const std::string& converted =
      GetConvertedText(state.start_vertex, std::min<int>(converted_end, state.end_vertex));
  if (!converted.empty() && StartsWith(text, converted)) return text.substr(converted.size());
  return std::string();
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
