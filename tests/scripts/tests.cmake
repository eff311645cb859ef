# The checks of scripts/ that the format step runs.
add_test(NAME Scripts.StrayDataCheck
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/stray_data_check.sh ${CMAKE_SOURCE_DIR})
