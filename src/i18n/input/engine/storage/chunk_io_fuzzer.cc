// Drives every chunk reader over random bytes at random offsets. The input is a script followed
// by the data: the first byte gives the script length, each 6-byte script step picks a reader, an
// offset mode and a length. Any overread shows under the sanitizers; the checks below abort when
// a reader breaks its contract.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/memory_chunk.h"

using i18n_input::engine::MemoryChunk;

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

// A view must lie inside its source.
void RequireInside(const MemoryChunk& view, const MemoryChunk& source) {
  if (view.size() == 0) return;
  Require(view.data() >= source.data() &&
          view.data() + view.size() <= source.data() + source.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  if (input_size == 0) return 0;
  const size_t script_size = std::min<size_t>(input[0] * 6u, input_size - 1);
  const uint8_t* script = input + 1;
  const std::string bytes(reinterpret_cast<const char*>(input + 1 + script_size),
                          input_size - 1 - script_size);
  MemoryChunk chunk;
  if (!bytes.empty()) {
    chunk.Resize(static_cast<uint32_t>(bytes.size()));
    memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  const uint32_t size = chunk.size();
  const char* data = chunk.data();

  uint32_t running = 0;
  for (size_t step = 0; step + 6 <= script_size; step += 6) {
    const uint8_t op = script[step] % 10;
    const uint32_t alignment = 1u << (script[step + 1] % 5);
    uint32_t value;
    memcpy(&value, script + step + 2, 4);
    // Half the steps read at the running offset, the other half anywhere (even far past the end).
    uint32_t offset = (script[step + 1] & 0x80) ? value : running;
    const uint32_t length = value % 300;
    const uint32_t before = offset;
    bool ok = false;
    std::string text = "unchanged";
    MemoryChunk view;
    char buffer[300];
    switch (op) {
      case 0:
        ok = i18n_input::engine::ReadBytes(data, size, length, &offset, buffer);
        break;
      case 1:
        ok = i18n_input::engine::ReadAlignedBytes(data, size, length, alignment, &offset, buffer);
        break;
      case 2:
        ok = i18n_input::engine::ReadLengthPrefixedString(data, size, &offset, &text);
        break;
      case 3:
        ok = i18n_input::engine::ReadAlignedLengthPrefixedString(data, size, alignment, &offset,
                                                                 &text);
        break;
      case 4:
        ok = i18n_input::engine::ReadAlignedTypeName(data, size, alignment, &offset, &text);
        if (ok) Require(text.size() <= 128);
        break;
      case 5:
        ok = i18n_input::engine::ReadSubChunk(chunk, length, &offset, &view);
        break;
      case 6:
        ok = i18n_input::engine::ReadAlignedSubChunk(chunk, length, alignment, &offset, &view);
        break;
      case 7:
        ok = i18n_input::engine::ReadAlignedSizedChunk(chunk, alignment, &offset, &view);
        break;
      case 8: {
        int32_t number;
        ok = i18n_input::engine::ReadVarint32(bytes, &offset, &number);
        break;
      }
      case 9: {
        MemoryChunk sub = chunk.SubChunk(offset, length);
        Require(sub.size() == 0 || sub.size() == length);
        RequireInside(sub, chunk);
        Require(chunk.GetSubChunk(offset, length, &view) == (sub.size() != 0));
        break;
      }
    }
    RequireInside(view, chunk);
    if (op == 9) continue;
    if (ok) {
      Require(offset >= before);
      // Only missing trailing padding may take the offset past the end.
      Require(offset <= static_cast<uint64_t>(size) + alignment);
      running = offset;
    } else {
      Require(offset == before);
      if (op != 4) Require(text == "unchanged");
    }
  }
  std::vector<int32_t> values;
  i18n_input::engine::DecodeVarint32Array(bytes, &values);
  Require(values.size() <= bytes.size());
  return 0;
}
