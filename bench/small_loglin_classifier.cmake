# The quantized classifier beside a float forward pass of the same shape, on a Python-written
# model of the full character model's size (1088 -> 128 -> 13183).
set(loglin_bench_dir "${CMAKE_BINARY_DIR}/bench/loglin")
find_program(HMM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_custom_command(
  OUTPUT "${loglin_bench_dir}/char_model.bin"
  COMMAND "${HMM_PYTHON3}" "${CMAKE_SOURCE_DIR}/tools/gen_compiled_classifiers.py"
          --classes 13183 --out "${loglin_bench_dir}"
  DEPENDS "${CMAKE_SOURCE_DIR}/tools/gen_compiled_classifiers.py"
          "${CMAKE_SOURCE_DIR}/tools/small_loglin_model.py"
  VERBATIM)
add_custom_target(hmm_loglin_bench_model DEPENDS "${loglin_bench_dir}/char_model.bin")
hmm_benchmark(small_loglin_classifier
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/small_loglin_classifier_bench.cc DEPS hmm_handwriting)
add_dependencies(small_loglin_classifier_bench hmm_loglin_bench_model)
target_compile_definitions(small_loglin_classifier_bench PRIVATE
    HMM_LOGLIN_BENCH_MODEL="${loglin_bench_dir}/char_model.bin")
