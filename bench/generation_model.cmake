# The word score interpolator beside an exact libm log-sum-exp; the generation model's token
# iterator beside its source iterators.
hmm_benchmark(generation_model SOURCES ${CMAKE_CURRENT_LIST_DIR}/generation_model_bench.cc
  DEPS hmm_lm hmm_data)
