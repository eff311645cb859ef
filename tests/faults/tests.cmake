# Faults and signals: the save path under injected file-system failures, the
# signal handling, and the real program stopped by signals.
add_executable(test_faults
  ${CMAKE_CURRENT_LIST_DIR}/fault_injection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_faults_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signals_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_log_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_text_test.cpp)
target_include_directories(test_faults PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/trunk)
callhound_test_program(test_faults)
target_link_libraries(test_faults PRIVATE ${CMAKE_DL_LIBS} util)
gtest_discover_tests(test_faults DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)

# A slow disk preloaded into the program, so a signal can land in a save for sure.
add_library(save_hold SHARED ${CMAKE_CURRENT_LIST_DIR}/save_hold.cpp)
target_link_libraries(save_hold PRIVATE ${CMAKE_DL_LIBS})
# The preloaded stand-ins take the place of system libraries: built without the
# sanitizers, they load into any program (clang leaves a sanitized shared
# library's runtime to the program, which `timeout` or a shell does not have).
function(callhound_preload_library target)
  target_compile_options(${target} PRIVATE -fno-sanitize=all)
  target_link_options(${target} PRIVATE -fno-sanitize=all)
endfunction()
callhound_preload_library(save_hold)

add_test(NAME signals_end_to_end
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/signal_exit.sh $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>
    $<TARGET_FILE:save_hold>)
set_tests_properties(signals_end_to_end PROPERTIES TIMEOUT 120)

add_test(NAME hostile_inputs
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/hostile_inputs.sh $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>)
set_tests_properties(hostile_inputs PROPERTIES TIMEOUT 300
  ENVIRONMENT CALLHOUND_SANITIZED=$<BOOL:${CALLHOUND_SANITIZE}>)

add_test(NAME write_errors
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/write_errors.sh $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>)
set_tests_properties(write_errors PROPERTIES TIMEOUT 300)

add_test(NAME message_log_exit
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/message_log_exit.sh $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>)
set_tests_properties(message_log_exit PROPERTIES TIMEOUT 120)

add_test(NAME fifo_inputs
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/fifo_inputs.sh $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>)
set_tests_properties(fifo_inputs PROPERTIES TIMEOUT 120)

add_test(NAME readonly_folder
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/readonly_folder.sh $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>)
set_tests_properties(readonly_folder PROPERTIES TIMEOUT 120)

# A stand-in for the dynamic loader that says the libraries named in
# ABSENT_LIBRARIES are not there, and the program asked for those parts.
add_library(absent_library SHARED ${CMAKE_CURRENT_LIST_DIR}/absent_library.cpp)
target_link_libraries(absent_library PRIVATE ${CMAKE_DL_LIBS})
callhound_preload_library(absent_library)
set(BUILT_PARTS web)
foreach(part HAMLIB RTLSDR SOAPYSDR MOSQUITTO)
  if(${part}_FOUND)
    string(TOLOWER ${part} lower)
    list(APPEND BUILT_PARTS ${lower})
  endif()
endforeach()
# FFmpeg is opened by the major version of its headers: libavformat.so.59.
if(FFMPEG_FOUND)
  string(REGEX MATCH "^[0-9]+" FFMPEG_FORMAT_MAJOR "${FFMPEG_libavformat_VERSION}")
  list(APPEND BUILT_PARTS ffmpeg${FFMPEG_FORMAT_MAJOR})
endif()
add_test(NAME absent_parts
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/absent_parts.sh $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>
    $<TARGET_FILE:absent_library> ${BUILT_PARTS})
set_tests_properties(absent_parts PROPERTIES TIMEOUT 120)
