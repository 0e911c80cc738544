# The sixth stroke of incremental recognition beside recognizing exactly its new sub-inks, and
# each of strokes 1 to 6; over the built-in recognizer's data made at build time.
hmm_benchmark(hw_incremental_recognition
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_incremental_recognition_bench.cc DEPS hmm_hw_service)
set(hw_builtin_gen "${HMM_GEN_DIR}/research/handwriting/mobile/jni/builtin")
add_dependencies(hw_incremental_recognition_bench hmm_hw_builtin_data)
# Segmenters, rewriters and classifiers are created by name: every registering unit comes along.
target_link_options(hw_incremental_recognition_bench PRIVATE
    "LINKER:--whole-archive" "$<TARGET_FILE:hmm_handwriting>" "LINKER:--no-whole-archive")
target_compile_definitions(hw_incremental_recognition_bench PRIVATE
    "HMM_BUILTIN_SPEC_PB=\"${hw_builtin_gen}/zh20150406_wemoji_i18n_bundle_recognizer.pb\""
    "HMM_BUILTIN_READER_PB=\"${hw_builtin_gen}/zh20150406_wemoji_i18n_bundle_feature_reader.pb\""
    "HMM_BUILTIN_CHAR_CLASSES=\"${HMM_SRC_DIR}/research/handwriting/mobile/jni/builtin/zh20150406_wemoji_i18n_bundle_char_classes.txt\"")
