# Select and character language model lookups beside MarisaBitVector and an unordered_map.
hmm_benchmark(hw_char_lm
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_char_lm_bench.cc DEPS hmm_handwriting)
