#include "i18n/input/engine/hmm/internal/storage/data/generation_model_mergers.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace generation_model_internal {
namespace {

uint32_t ReadLittleEndian32(const char* bytes, uint32_t available) {
  if (available >= 4) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4 && i < available; ++i) {
    v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return v;
}

}  // namespace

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

// Minus the level of a score code; -0 for a code above the quantizer's top one.
float CodeScore(const ScoreQuantizer& quantizer, uint32_t code) {
  return -quantizer.GetLevel(code);
}

// The first 8 bytes of value data as two little-endian words w0, w1 (missing bytes are 0):
// score code w0 & 0xFF, word w0 >> 8, flag byte w1 & 0xFF, second word w1 >> 8.
ValueParts DecodeValueBytes(const ScoreQuantizer& quantizer, const char* bytes, uint32_t size) {
  const uint32_t w0 = ReadLittleEndian32(bytes, size);
  const uint32_t w1 = size > 4 ? ReadLittleEndian32(bytes + 4, size - 4) : 0;
  ValueParts parts;
  parts.score = CodeScore(quantizer, w0 & 0xFF);
  parts.word = w0 >> 8;
  parts.flags = w1 & 0xFF;
  parts.word2 = w1 >> 8;
  return parts;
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

// A new main payload score moves the user and secondary scores that are relative to it.
void SetPayloadScore(float payload, GenerationEntry* e) {
  e->payload_score = payload;
  if (e->user_payload_score != kNoScore) e->user_score = e->user_payload_score - payload;
  if (e->secondary_payload_score != kNoScore) {
    e->secondary_score = e->secondary_payload_score - payload;
  }
}

}  // namespace generation_model_internal
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
