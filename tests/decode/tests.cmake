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
