hmm_benchmark(engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cc
  ${HMM_SRC_DIR}/inputmethod/keyboard/decoder/internal/decoder_testing.cc
  DEPS hmm_input_engine hmm_gesture hmm_data_writers)
target_compile_definitions(engine_bench PRIVATE HMM_PROTOC="${PROTOC_EXECUTABLE}"
  HMM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
