# Lattice numbering beside a Kahn sort over plain vectors; lattice pruning beside scoring every
# edge alone.
hmm_benchmark(hw_lattice_steps SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_lattice_steps_bench.cc
              DEPS hmm_handwriting)
