# A small program run under a pseudo-terminal by the terminal renderer tests.
add_executable(terminal_probe ${CMAKE_CURRENT_LIST_DIR}/terminal_probe.cpp)
target_link_libraries(terminal_probe PRIVATE callhound_core)
add_dependencies(test_platform terminal_probe)
target_compile_definitions(test_platform PRIVATE TERMINAL_PROBE="$<TARGET_FILE:terminal_probe>")
