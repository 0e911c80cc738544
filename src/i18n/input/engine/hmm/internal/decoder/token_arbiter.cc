/*
 * Walks a dictionary iterator in step with a backward path of input edges. Push moves the iterator
 * deeper, Pop takes back the latest step, and GetMatch hands out the same iterator, still owned
 * here, as long as it is not at its end. The iterator's depth and the two flags together hold the
 * state of the path, so a walk pairs its pushes with pops or calls Reset.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_arbiter.h"

#include <string>

#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"

namespace i18n_input {
namespace engine {
namespace hmm {

TokenArbiter::TokenArbiter(const TokenDictionaryInterface* dictionary,
                           const SeparatorManager* separators)
    : separators_(separators) {
  SetTokenDictionary(dictionary);
}

TokenArbiter::~TokenArbiter() = default;

void TokenArbiter::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  iterator_.reset(dictionary != nullptr ? dictionary->CreateIterator() : nullptr);
}

bool TokenArbiter::GetMatch(TokenDictionaryIterator** out) {
  if (iterator_ == nullptr || iterator_->IsEnd()) return false;
  *out = iterator_.get();
  return true;
}

bool TokenArbiter::Push(const InputEdge& edge) {
  if (stopped_ || iterator_ == nullptr) return false;
  // Depth 0 also covers a path that holds only an empty edge, so an edge of another input type may
  // still follow that one.
  const bool pushed_before = iterator_->GetDepth() != 0;
  if (pushed_before && edge.input_type != 0) return false;
  if (edge.text.empty()) {
    if (pushed_before || empty_text_) return false;
    empty_text_ = true;
  } else {
    const std::string reversed =
        ReverseUtf8ByCodepoints(edge.text.data(), static_cast<int>(edge.text.size()));
    const int length = static_cast<int>(reversed.size());
    const bool ok =
        edge.input_type == kTargetInputType
            ? iterator_->PushTarget(edge.category, edge.language_id, reversed.data(), length)
            : iterator_->PushSource(edge.category, edge.language_id, reversed.data(), length);
    if (!ok) return false;
  }
  if (edge.start_vertex == 0 || edge.input_type != 0 ||
      (separators_ != nullptr && separators_->GetSeparator(edge.start_vertex) > 0)) {
    iterator_->Start();
    stopped_ = true;
  }
  return true;
}

bool TokenArbiter::Pop() {
  // Push refuses everything once the path has stopped, so only the last accepted edge can have set
  // this flag.
  stopped_ = false;
  if (iterator_ != nullptr && iterator_->GetDepth() != 0) return iterator_->Pop();
  // With nothing in the iterator, only an empty edge can be left to take back.
  empty_text_ = false;
  return false;
}

void TokenArbiter::Reset() {
  if (iterator_ != nullptr) iterator_->Reset();
  stopped_ = false;
  empty_text_ = false;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
