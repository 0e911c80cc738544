# The line search over stroke boxes beside the copying search, and word-level preprocessing.
hmm_benchmark(hw_preprocessing
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_preprocessing_bench.cc DEPS hmm_handwriting)
