# One character through the built-in recognizer (RecognizeImpl: preparation, lattice, edge
# recognition, labelling, decoding through an engine of the engine data kit) beside zinnia's
# classify of the same strokes over the Simplified Chinese model of tegaki-zinnia. Build with the
# full-size built-in data (scripts/build sets HMM_HW_BUILTIN_CLASSES to 13183).
execute_process(COMMAND dpkg -L tegaki-zinnia-simplified-chinese
  OUTPUT_VARIABLE zinnia_model_files ERROR_QUIET)
string(REGEX MATCH "[^\n]*/handwriting-zh_CN\\.model" zinnia_model "${zinnia_model_files}")
if(NOT zinnia_model)
  message(FATAL_ERROR "no zinnia model: scripts/install-deps installs tegaki-zinnia-simplified-chinese")
endif()
# The handwriting kit's essay words, in the labels' simplified script (rime-essay is traditional).
find_program(HMM_OPENCC opencc REQUIRED)
set(hw_bench_essay "${CMAKE_BINARY_DIR}/bench/essay_simplified.txt")
add_custom_command(OUTPUT "${hw_bench_essay}"
  COMMAND "${HMM_OPENCC}" -c t2s -i /usr/share/rime-data/essay.txt -o "${hw_bench_essay}"
  DEPENDS /usr/share/rime-data/essay.txt VERBATIM)
add_custom_target(hmm_hw_bench_essay DEPENDS "${hw_bench_essay}")
hmm_benchmark(hw_recognizer SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_recognizer_bench.cc
  DEPS hmm_hw_service hmm_input_engine hmm_data_writers PkgConfig::ZINNIA)
set(hw_builtin_gen "${HMM_GEN_DIR}/research/handwriting/mobile/jni/builtin")
add_dependencies(hw_recognizer_bench hmm_hw_builtin_data hmm_hw_bench_essay)
# Segmenters, rewriters and classifiers are created by name: every registering unit comes along.
target_link_options(hw_recognizer_bench PRIVATE
    "LINKER:--whole-archive" "$<TARGET_FILE:hmm_handwriting>" "LINKER:--no-whole-archive")
target_compile_definitions(hw_recognizer_bench PRIVATE
    "HMM_ZINNIA_MODEL=\"${zinnia_model}\"" "HMM_BENCH_ESSAY=\"${hw_bench_essay}\""
    "HMM_HW_BUILTIN_CLASSES=${HMM_HW_BUILTIN_CLASSES}"
    "HMM_BUILTIN_SPEC_PB=\"${hw_builtin_gen}/zh20150406_wemoji_i18n_bundle_recognizer.pb\""
    "HMM_BUILTIN_READER_PB=\"${hw_builtin_gen}/zh20150406_wemoji_i18n_bundle_feature_reader.pb\""
    "HMM_BUILTIN_CHAR_CLASSES=\"${HMM_SRC_DIR}/research/handwriting/mobile/jni/builtin/zh20150406_wemoji_i18n_bundle_char_classes.txt\"")
