hmm_benchmark(engine_candidate_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_candidate_list_bench.cc
  DEPS hmm_input_engine)
