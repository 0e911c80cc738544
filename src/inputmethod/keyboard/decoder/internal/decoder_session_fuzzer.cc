// Outside bytes as a keyboard layout, a touch sequence and decoder parameters, decoded by a
// session over a small lexicon, first half the points and then all. Input: three messages,
// each after a little-endian 16-bit length (0xffff: the rest).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/decoder.h"
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"
#include "inputmethod/keyboard/decoder/proto/decoder-debug.pb.h"

namespace {

using keyboard::decoder::Decoder;
using keyboard::decoder::DecoderParams;
using keyboard::decoder::DecoderResult;
using keyboard::decoder::DecoderSessionInterface;
using keyboard::decoder::KeyboardLayout;
using keyboard::decoder::TouchData;

bool Take(const uint8_t** data, size_t* size, std::string* out) {
  if (*size < 2) return false;
  size_t length = (*data)[0] | ((*data)[1] << 8);
  *data += 2;
  *size -= 2;
  if (length == 0xffff) length = *size;
  if (length > *size) length = *size;
  out->assign(reinterpret_cast<const char*>(*data), length);
  *data += length;
  *size -= length;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static keyboard::decoder::decoder_testing::TestLexicon* const lexicon =
      new keyboard::decoder::decoder_testing::TestLexicon({{"a", -1},
                                                           {"ab", -2},
                                                           {"co-op", -3},
                                                           {"don't", -2},
                                                           {"\xc3\xa4rger", -4},
                                                           {"new", -1},
                                                           {"york", -1},
                                                           {"qwerty", -5},
                                                           {"zz", -2}},
                                                          true, true);
  std::string layout_bytes, touch_bytes, params_bytes;
  if (!Take(&data, &size, &layout_bytes) || !Take(&data, &size, &touch_bytes)) return 0;
  Take(&data, &size, &params_bytes);
  KeyboardLayout layout;
  TouchData touch;
  DecoderParams params;
  if (!layout.ParseFromString(layout_bytes) || !touch.ParseFromString(touch_bytes) ||
      !params.ParseFromString(params_bytes)) {
    return 0;
  }
  // Keep one run cheap; sizes beyond these are covered by the caps inside the decoder.
  if (params.token_pool_size() > 5000) params.set_token_pool_size(5000);
  Decoder decoder(params, {lexicon}, {});
  std::unique_ptr<DecoderSessionInterface> session(decoder.CreateSession(layout));
  if (session == nullptr) return 0;
  std::vector<DecoderResult> results;
  // The first half of the points, then all of them into a debug record, then the same points
  // again: the incremental path and the search kept between calls.
  TouchData half = touch;
  half.mutable_points()->DeleteSubrange(touch.points_size() / 2,
                                        touch.points_size() - touch.points_size() / 2);
  session->SetInput(half, "", "");
  session->Decode(&results, nullptr);
  keyboard::decoder::DecoderDebug debug;
  session->SetInput(touch, "", "");
  session->Decode(&results, &debug);
  session->SetInput(touch, "", "");
  session->Decode(&results, nullptr);
  return 0;
}
