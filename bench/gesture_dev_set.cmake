# Gesture typing over the engine data kit's "en" setting, on a dev set of wamerican words swiped
# by the human-like generator of tools/, and the "en" engine's candidates after each list's bulk
# input.
hmm_benchmark(gesture_dev_set
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gesture_dev_set_bench.cc
          ${CMAKE_SOURCE_DIR}/tools/swipe_generator.cc
          ${HMM_SRC_DIR}/inputmethod/keyboard/decoder/internal/decoder_testing.cc
  DEPS hmm_input_engine hmm_gesture hmm_data_writers)
target_include_directories(gesture_dev_set_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(gesture_dev_set_bench PRIVATE HMM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
hmm_link_engine_registrations(gesture_dev_set_bench)
