# Gesture typing over the engine data kit's "en" setting, on a dev set of wamerican words swiped
# by the human-like generator of tools/.
hmm_benchmark(gesture_dev_set
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gesture_dev_set_bench.cc
          ${CMAKE_SOURCE_DIR}/tools/swipe_generator.cc
          ${HMM_SRC_DIR}/inputmethod/keyboard/decoder/internal/decoder_testing.cc
  DEPS hmm_input_engine hmm_gesture hmm_data_writers)
target_include_directories(gesture_dev_set_bench PRIVATE ${CMAKE_SOURCE_DIR})
