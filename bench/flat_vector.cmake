# FlatVector<32>/<64>::Get at random indexes beside reads of a plain std::vector<uint32_t>.
hmm_benchmark(flat_vector SOURCES ${CMAKE_CURRENT_LIST_DIR}/flat_vector_bench.cc DEPS hmm_storage)
