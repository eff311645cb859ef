# The key commands are not in the library yet; weak stand-ins let test_trunk link.
if(TARGET test_trunk)
  target_sources(test_trunk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/keys_stand_in.cpp)
endif()
