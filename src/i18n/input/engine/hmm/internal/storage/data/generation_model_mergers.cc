#include "i18n/input/engine/hmm/internal/storage/data/generation_model_mergers.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace generation_model_internal {

void AppendColumnInput(int32_t category, const BFSColumnInput& input, std::string* out) {
  const auto append = [out](const auto& field) {
    out->append(reinterpret_cast<const char*>(&field), sizeof(field));
  };
  append(category);
  append(input.source_column);
  append(input.target_column);
  append(input.score);
  append(input.unit_count);
  append(input.tag);
  append(input.input_type);
  append(input.category);
  append(input.language);
  const char flags[3] = {input.start_from_root, input.extend_states, input.extendable};
  out->append(flags, sizeof(flags));
  const int32_t length = input.text == nullptr ? -1 : input.text_length;
  append(length);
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
