# A lattice with a to-end recorder, read after every vertex, beside a flat-vector dynamic program.
hmm_benchmark(lattice SOURCES ${CMAKE_CURRENT_LIST_DIR}/lattice_bench.cc DEPS hmm_decoder)
