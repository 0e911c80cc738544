# HWRDecoder::TimeSyncDecode at 1 and 4 workers beside a plain single-threaded sort-based beam.
hmm_benchmark(hw_beam_decoder SOURCES ${CMAKE_CURRENT_LIST_DIR}/hw_beam_decoder_bench.cc
              DEPS hmm_handwriting)
