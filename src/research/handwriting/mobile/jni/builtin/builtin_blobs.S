// The built-in recognizer's data as read-only symbol pairs of the shared library: the serialized
// RecognizerSpec, the serialized InkReaderProto and the character-class text. The assembler
// finds the files on its include path (-Wa,-I).

#define BLOB(name, file)                      \
  .globl _binary_##name##_start;              \
  .type _binary_##name##_start, @object;      \
  .globl _binary_##name##_end;                \
  .type _binary_##name##_end, @object;        \
  .balign 16;                                 \
_binary_##name##_start:                       \
  .incbin file;                               \
_binary_##name##_end:                         \
  .byte 0

  .section .rodata
BLOB(zh20150406_wemoji_i18n_bundle_spec, "zh20150406_wemoji_i18n_bundle_recognizer.pb")
BLOB(zh20150406_wemoji_i18n_bundle_feature_reader, "zh20150406_wemoji_i18n_bundle_feature_reader.pb")
BLOB(zh20150406_wemoji_i18n_bundle_char_classes, "zh20150406_wemoji_i18n_bundle_char_classes.txt")

  .section .note.GNU-stack, "", @progbits
