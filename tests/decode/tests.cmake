# The dispatcher on its own, against a recording stand-in for the tracked system.
add_executable(test_dispatcher
  ${CMAKE_SOURCE_DIR}/src/decode/dispatcher.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/console.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher/fake_trunk_sys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher/dispatcher_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/test_support.cpp)
target_include_directories(test_dispatcher PRIVATE
  ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/dispatcher)
target_link_libraries(test_dispatcher PRIVATE GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_dispatcher DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The main loop and the status line, driven a pass at a time, with stand-ins for
# the key handler, the tracked system, the patch sweep and the slicer capture.
add_executable(test_main_loop
  ${CMAKE_SOURCE_DIR}/src/decode/main_loop.cpp
  ${CMAKE_SOURCE_DIR}/src/decode/decoder_status.cpp
  ${CMAKE_SOURCE_DIR}/src/decode/dispatcher.cpp
  ${CMAKE_SOURCE_DIR}/src/decode/frame_decoder.cpp
  ${CMAKE_SOURCE_DIR}/src/decode/key_script.cpp
  ${CMAKE_SOURCE_DIR}/src/decode/message_log.cpp
  ${CMAKE_SOURCE_DIR}/src/input/edge_file_source.cpp
  ${CMAKE_SOURCE_DIR}/src/input/edge_recorder.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/platform_messages.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/console.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/screen.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/clock.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/globals.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/fatal_stop.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/linux_settings.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/settings_rules.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/settings_file.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/usage.cpp
  ${CMAKE_SOURCE_DIR}/src/synth/edges.cpp
  ${CMAKE_SOURCE_DIR}/src/synth/frames.cpp
  ${CMAKE_SOURCE_DIR}/src/synth/messages.cpp
  ${CMAKE_SOURCE_DIR}/src/synth/scenario.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher/fake_trunk_sys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop/loop_fakes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop/main_loop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop/decoder_status_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop/key_script_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/test_support.cpp)
target_include_directories(test_main_loop PRIVATE
  ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher ${CMAKE_CURRENT_LIST_DIR}/main_loop)
target_link_libraries(test_main_loop PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
gtest_discover_tests(test_main_loop DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
