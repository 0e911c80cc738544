# Lattice creation beside a builder of the same edges over 64-bit substroke masks; cost pruning
# beside a sort of the same costs.
hmm_benchmark(segmentation_lattice
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/segmentation_lattice_bench.cc DEPS hmm_handwriting)
