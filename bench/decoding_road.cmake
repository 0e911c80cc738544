hmm_benchmark(decoding_road SOURCES ${CMAKE_CURRENT_LIST_DIR}/decoding_road_bench.cc
  DEPS hmm_input_engine hmm_kit_writers)
target_compile_definitions(decoding_road_bench PRIVATE HMM_PROTOC="${PROTOC_EXECUTABLE}"
  HMM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
