# The eight-direction block of a character beside the bare drawing of its direction planes.
hmm_benchmark(hw_eight_direction
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_eight_direction_bench.cc DEPS hmm_handwriting)
