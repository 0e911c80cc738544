/*
 * Builds binary images of n-gram models and their word-id tables in memory, as byte strings. The
 * functions share no state and combine by passing strings: a table image goes in front of the
 * codes in ArrayBigramImage and BigramImage, and a finished image can become the inner part of
 * ClassNGramImage or a region of ComposedImage. Counts come from the sizes of the caller's
 * vectors, so those sizes must agree with each other.
 */
#include "kit/writers/bigram_model_writer.h"

#include <cstdlib>

#include "kit/writers/image_writer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace bigram_writer {

using image_writer::ImageWriter;

std::string TableImage(const std::vector<int32_t>& header) {
  ImageWriter out;
  for (int32_t w : header) out.I32(w);
  return out.U32(0).U32(0).str();
}

std::string KeyIdTableImage(const std::vector<std::string>& words, std::vector<uint32_t>* key_ids) {
  // The trie assigns the key ids, which need not follow the order of `words`, so it is built
  // before the header that quotes them. `words` must hold at least three entries.
  const std::string trie = image_writer::MarisaTrieBlock(words, {}, 0, MARISA_LABEL_ORDER, key_ids);
  return ImageWriter()
      .I32(static_cast<int32_t>(words.size()) - 1)
      .I32(static_cast<int32_t>((*key_ids)[0]))
      .I32(static_cast<int32_t>((*key_ids)[1]))
      .I32(static_cast<int32_t>((*key_ids)[2]))
      .I32(-1)
      .I32(-1)
      .U32(1)
      .U32(0)
      .U64(0)
      .Bytes(trie)
      .str();
}

std::string ArrayBigramImage(const std::string& table,
                             const std::vector<std::vector<uint8_t>>& bigrams,
                             const std::vector<uint8_t>& unigrams,
                             const std::vector<uint8_t>& backoffs) {
  ImageWriter out;
  out.Bytes(table);
  for (const auto& row : bigrams) {
    for (uint8_t c : row) out.U8(c);
  }
  for (uint8_t c : unigrams) out.U8(c);
  for (uint8_t c : backoffs) out.U8(c);
  return out.str();
}

std::string BigramBlock(const BigramSpec& spec) {
  ImageWriter out;
  const uint32_t n = static_cast<uint32_t>(spec.lists.size());
  out.U32(n);
  uint32_t end = 0;
  // Running totals, not sizes: lists of 2, 0 and 3 successors give ends 2, 2 and 5, so an empty
  // list repeats the end before it.
  for (const auto& list : spec.lists) out.U32(end += static_cast<uint32_t>(list.size()));
  out.U8(spec.default_unigram).U8(spec.default_backoff);
  for (uint8_t c : spec.unigrams) out.U8(c);
  for (uint8_t c : spec.backoffs) out.U8(c);
  for (const auto& list : spec.lists) {
    for (const auto& s : list) out.U16(s.first);
  }
  for (const auto& list : spec.lists) {
    for (const auto& s : list) out.U8(s.second);
  }
  return out.Pad8().Bytes(std::string("margib\0\0", 8)).str();
}

std::string BigramImage(const std::string& table, const BigramSpec& spec) {
  return table + BigramBlock(spec);
}

std::string ClassNGramImage(const std::string& inner_type, int32_t class_base, int32_t class_count,
                            const std::vector<int16_t>& offsets,
                            const std::vector<uint8_t>& in_class_codes, const std::string& inner) {
  std::string metadata;
  if (!inner_type.empty()) {
    metadata.push_back(0x0A);
    // The length takes one byte, so `inner_type` must be short enough to fit it.
    metadata.push_back(static_cast<char>(inner_type.size()));
    metadata += inner_type;
  }
  ImageWriter out;
  out.AlignedLengthPrefixed(metadata);
  out.I32(static_cast<int32_t>(offsets.size()) - 1).I32(class_base).I32(class_count);
  for (int16_t o : offsets) out.U16(static_cast<uint16_t>(o));
  for (uint8_t c : in_class_codes) out.U8(c);
  return out.Pad8().Bytes(inner).str();
}

std::string ComposedImage(const std::string& base, const std::vector<SubModel>& subs) {
  const uint32_t k = static_cast<uint32_t>(subs.size());
  // Three header words, 16 bytes per entry and the last placeholder: 12 + 32 + 4 = 48 for two
  // sub-models. As a multiple of 8, it keeps the padded regions aligned in the whole image.
  const uint32_t table = 16 + 16 * k;
  std::string regions;
  auto pad = [&regions]() { regions.append((8 - regions.size() % 8) % 8, '\0'); };
  std::vector<uint32_t> entries;
  for (uint32_t i = 0; i < k; ++i) {
    if (i > 0) {
      const uint32_t at = subs[i - 1].placeholder;
      // Checked before the unsigned subtraction below, which would otherwise wrap. With the table
      // at 48 bytes and a 10-byte first region padded to 16, the second may start at 64, or at 72
      // after 8 zero bytes; 56 aborts.
      if (at % 8 != 0 || at < table + regions.size()) std::abort();
      regions.append(at - table - regions.size(), '\0');
    }
    entries.push_back(table + static_cast<uint32_t>(regions.size()));
    entries.push_back(static_cast<uint32_t>(subs[i].region.size()));
    entries.push_back(subs[i].first);
    entries.push_back(subs[i].last);
    regions += subs[i].region;
    pad();
  }
  const uint32_t base_offset = table + static_cast<uint32_t>(regions.size());
  regions += base;
  pad();
  ImageWriter out;
  out.U32(k).U32(base_offset).U32(static_cast<uint32_t>(base.size()));
  for (uint32_t w : entries) out.U32(w);
  out.U32(k == 0 ? 0 : subs[k - 1].placeholder);
  return out.Bytes(regions).str();
}
}  // namespace bigram_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
