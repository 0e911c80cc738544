# Lattice labelling of a 30-substroke lattice beside copying its edges as often as it labels them.
hmm_benchmark(hw_lattice_labelling
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_lattice_labelling_bench.cc DEPS hmm_handwriting)
