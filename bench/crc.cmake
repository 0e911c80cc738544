# CRC Extend beside zlib's crc32 on the same buffers.
hmm_benchmark(crc SOURCES ${CMAKE_CURRENT_LIST_DIR}/crc_bench.cc DEPS hmm_base ZLIB::ZLIB)
