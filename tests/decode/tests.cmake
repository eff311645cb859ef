# The two tools end to end: a scenario through edacs-synth and edacs-decode.
add_test(NAME decode.synth_decode_pipeline
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/synth_decode_pipeline.sh
    $<TARGET_FILE:edacs-synth> $<TARGET_FILE:edacs-decode>)

# The dispatcher on its own, stating its facts to a recording sink.
add_executable(test_dispatcher
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher/dispatcher_test.cpp)
target_include_directories(test_dispatcher PRIVATE
  ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/dispatcher)
callhound_test_program(test_dispatcher)
gtest_discover_tests(test_dispatcher DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)

# The main loop and the status line, driven a pass at a time, with stand-ins for
# the key handler, the scanner and the slicer capture; the tracked system is the
# real one, and the facts go to a recording sink.
set(MAIN_LOOP_SOURCES
  ${CMAKE_SOURCE_DIR}/src/app/main_loop.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/decoder_status.cpp
  ${CMAKE_SOURCE_DIR}/src/input/audio_status.cpp
  ${CMAKE_SOURCE_DIR}/src/input/audio_meter.cpp
  ${CMAKE_SOURCE_DIR}/src/input/audio_slicer.cpp
  ${CMAKE_SOURCE_DIR}/src/decode/dispatcher.cpp
  ${CMAKE_SOURCE_DIR}/src/decode/frame_decoder.cpp
  ${CMAKE_SOURCE_DIR}/src/decode/message_decoder.cpp
  ${CMAKE_SOURCE_DIR}/src/decode/polarity.cpp
  ${CMAKE_SOURCE_DIR}/src/app/key_script.cpp
  ${CMAKE_SOURCE_DIR}/src/app/status_events.cpp
  ${CMAKE_SOURCE_DIR}/src/output/event_bus.cpp
  ${CMAKE_SOURCE_DIR}/src/output/message_log.cpp
  ${CMAKE_SOURCE_DIR}/src/output/output_worker.cpp
  ${CMAKE_SOURCE_DIR}/src/app/outputs.cpp
  ${CMAKE_SOURCE_DIR}/src/app/source_select.cpp
  ${CMAKE_SOURCE_DIR}/src/input/edge_file_source.cpp
  ${CMAKE_SOURCE_DIR}/src/input/edge_recorder.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/platform_messages.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/console.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/screen.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/text_safety.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/clock.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/globals.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/fatal_stop.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/linux_settings.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/iq_settings.cpp
  ${CMAKE_SOURCE_DIR}/src/iq/iq_format.cpp
  ${CMAKE_SOURCE_DIR}/src/iq/iq_status.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/settings_rules.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/settings_file.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/signals.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/usage.cpp
  ${CMAKE_SOURCE_DIR}/src/synth/edges.cpp
  ${CMAKE_SOURCE_DIR}/src/synth/frames.cpp
  ${CMAKE_SOURCE_DIR}/src/synth/messages.cpp
  ${CMAKE_SOURCE_DIR}/src/synth/scenario.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/screen_layout.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/warning_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop/loop_fakes.cpp)
# Compiled once for the three programs below.
add_library(main_loop_parts OBJECT ${MAIN_LOOP_SOURCES})
target_include_directories(main_loop_parts PRIVATE
  ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/dispatcher ${CMAKE_CURRENT_LIST_DIR}/main_loop)
add_executable(test_main_loop $<TARGET_OBJECTS:main_loop_parts>
  ${CMAKE_CURRENT_LIST_DIR}/main_loop/main_loop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop/decoder_status_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop/key_script_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop/source_end_test.cpp)
target_include_directories(test_main_loop PRIVATE
  ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher ${CMAKE_CURRENT_LIST_DIR}/main_loop)
callhound_test_program(test_main_loop)
target_link_libraries(test_main_loop PRIVATE Threads::Threads)
gtest_discover_tests(test_main_loop DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)

# Benchmarks of the dispatcher and of the idle main loop, on the same stand-ins,
# so that they measure this code alone.
if(CALLHOUND_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(main_loop_bench $<TARGET_OBJECTS:main_loop_parts>
    ${CMAKE_SOURCE_DIR}/bench/decode/main_loop_bench.cpp)
  target_include_directories(main_loop_bench PRIVATE
    ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/dispatcher ${CMAKE_CURRENT_LIST_DIR}/main_loop)
  target_link_libraries(main_loop_bench PRIVATE callhound_core benchmark::benchmark
    benchmark::benchmark_main Threads::Threads)
  set_target_properties(main_loop_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

# A headless run of the real loop on an edacs-synth recording, with the stand-ins
# above in place of the keys and the scanner, and the facts going nowhere.
add_executable(loop_harness $<TARGET_OBJECTS:main_loop_parts> ${CMAKE_CURRENT_LIST_DIR}/main_loop/loop_harness.cpp)
target_include_directories(loop_harness PRIVATE
  ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/dispatcher ${CMAKE_CURRENT_LIST_DIR}/main_loop)
target_link_libraries(loop_harness PRIVATE callhound_core Threads::Threads)
add_test(NAME MainLoop.HeadlessReplayLogAndScreen
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/main_loop/headless_replay.sh
    $<TARGET_FILE:edacs-synth> $<TARGET_FILE:edacs-decode> $<TARGET_FILE:loop_harness> unknown)
# The same with the program itself.
add_test(NAME Callhound.HeadlessReplayLogAndScreen
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/main_loop/headless_replay.sh
    $<TARGET_FILE:edacs-synth> $<TARGET_FILE:edacs-decode> $<TARGET_FILE:callhound> E/GE)
