// Packs a recognizer bundle file from its parts.
//
//   pack_recognizer_bundle OUTPUT SPEC READER CHAR_MODEL CHAR_CLASSES SEGMENTER_MODEL
//
// SPEC is a serialized RecognizerSpec, READER a serialized InkReaderProto, CHAR_CLASSES the
// character-class text; the two models are copied as they are. The output replaces OUTPUT only
// when the whole bundle was written.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "i18n/input/engine/storage/storage_persister.h"
#include "research/handwriting/proto/recognizer_bundle_packer.h"

namespace {

bool ReadFile(const char* path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "pack_recognizer_bundle: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    return Fail(
        "usage: pack_recognizer_bundle OUTPUT SPEC READER CHAR_MODEL CHAR_CLASSES "
        "SEGMENTER_MODEL");
  }
  research_handwriting::RecognizerBundleParts parts;
  std::string spec, reader;
  for (int i = 2; i < 7; ++i) {
    std::string* target = i == 2   ? &spec
                          : i == 3 ? &reader
                          : i == 4 ? &parts.char_classifier
                          : i == 5 ? &parts.char_classes
                                   : &parts.segmenter_classifier;
    if (!ReadFile(argv[i], target)) return Fail(std::string("cannot read ") + argv[i]);
  }
  if (!parts.spec.ParsePartialFromString(spec)) return Fail("SPEC is not a RecognizerSpec");
  if (!parts.ink_reader.ParsePartialFromString(reader)) {
    return Fail("READER is not an InkReaderProto");
  }
  std::string bundle, error;
  if (!research_handwriting::PackRecognizerBundle(parts, &bundle, &error)) return Fail(error);
  i18n_input::engine::FileStoragePersister persister;
  if (!persister.Open(argv[1]) ||
      !persister.Write(bundle.data(), static_cast<uint32_t>(bundle.size())) || !persister.Close()) {
    return Fail(std::string("cannot write ") + argv[1]);
  }
  return 0;
}
