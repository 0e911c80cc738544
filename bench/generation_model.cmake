# The word score interpolator beside an exact libm log-sum-exp.
hmm_benchmark(generation_model SOURCES ${CMAKE_CURRENT_LIST_DIR}/generation_model_bench.cc
  DEPS hmm_lm)
