#include "i18n/input/engine/hmm/internal/storage/data/generation_model_mergers.h"

#include <cstring>

namespace i18n_input {
namespace engine {
namespace hmm {
namespace generation_model_internal {

void AppendColumnInput(int32_t category, const BFSColumnInput& input, std::string* out) {
  // The fixed fields go into one buffer and are appended at once.
  const char flags[3] = {input.start_from_root, input.extend_states, input.extendable};
  const int32_t length = input.text == nullptr ? -1 : input.text_length;
  char bytes[10 * sizeof(int32_t) + sizeof(flags)];
  size_t at = 0;
  const auto put = [&bytes, &at](const auto& field) {
    static_assert(sizeof(field) == sizeof(int32_t) || sizeof(field) == sizeof(flags), "a field");
    // Folded away while the fields fit; a field added without growing `bytes` stops here.
    CHECK_LE(at + sizeof(field), sizeof(bytes));
    std::memcpy(bytes + at, &field, sizeof(field));
    at += sizeof(field);
  };
  put(category);
  put(input.source_column);
  put(input.target_column);
  put(input.score);
  put(input.unit_count);
  put(input.tag);
  put(input.input_type);
  put(input.category);
  put(input.language);
  put(flags);
  put(length);
  out->append(bytes, at);
  if (length > 0) out->append(input.text, static_cast<size_t>(length));
}

// Whether the n floats are the same bit for bit: a NaN weight is the same weight.
bool SameBits(const float* a, const float* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t x;
    uint32_t y;
    std::memcpy(&x, a + i, sizeof(x));
    std::memcpy(&y, b + i, sizeof(y));
    if (x != y) return false;
  }
  return true;
}

// The user-dictionary rule, shared by every merge. In key mode the user score is relative to the
// main entry's payload score.
void MergeUser(bool key_mode, float payload, float score, uint32_t word, uint64_t id, int source,
               uint8_t header_flag, GenerationEntry* e) {
  if (key_mode) {
    e->user_payload_score = payload;
    score = payload - e->payload_score;
  }
  e->user_score = score;
  if (e->entry_id == kUnsetEntryId) e->entry_id = id;
  if (e->value_word == 0) e->value_word = word;
  e->header_flag = header_flag;
  e->user_source = source;
}

// The secondary-dictionary rule: the best secondary score.
void MergeSecondary(bool key_mode, float payload, float score, uint64_t id, uint8_t header_flag,
                    GenerationEntry* e) {
  if (key_mode) {
    if (e->secondary_payload_score == kNoScore || payload > e->secondary_payload_score) {
      e->secondary_payload_score = payload;
      e->secondary_score = payload - e->payload_score;
    }
  } else if (e->secondary_score == kNoScore || score > e->secondary_score) {
    e->secondary_score = score;
  }
  if (e->entry_id == kUnsetEntryId) e->entry_id = id;
  e->header_flag = header_flag;
}

}  // namespace generation_model_internal
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
