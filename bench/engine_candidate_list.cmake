hmm_benchmark(engine_candidate_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_candidate_list_bench.cc
  DEPS hmm_input_engine hmm_kit_writers)
target_compile_definitions(engine_candidate_list_bench PRIVATE HMM_PROTOC="${PROTOC_EXECUTABLE}"
  HMM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
