# The scanner drivers against a stand-in ComPort that records the rate of every
# byte, so the PCR1000's rate handshake can be seen byte by byte.
file(GLOB SCANNER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/scanner/*.cpp)
set(SCANNER_CASES
  ${CMAKE_CURRENT_LIST_DIR}/scanner_models_cases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/select_channel_cases.cpp)
add_executable(test_scanner_commands
  ${SCANNER_CASES}
  ${SCANNER_SOURCES}
  ${CMAKE_SOURCE_DIR}/src/trunk/channel_record.cpp
  ${CMAKE_SOURCE_DIR}/src/trunk/frequency_plan.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/console.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_com_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/test_support.cpp)
target_include_directories(test_scanner_commands PRIVATE ${CMAKE_SOURCE_DIR}/src
  ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(test_scanner_commands PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
gtest_discover_tests(test_scanner_commands DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
