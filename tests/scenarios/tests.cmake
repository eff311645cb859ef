# End-to-end cases: every folder here with a case.env is one test of the real
# program, run headless on its edacs-synth recording (see README.md).
file(GLOB SCENARIO_DIRS LIST_DIRECTORIES true ${CMAKE_CURRENT_LIST_DIR}/*)
foreach(dir ${SCENARIO_DIRS})
  if(EXISTS ${dir}/case.env)
    get_filename_component(case ${dir} NAME)
    add_test(NAME scenario.${case}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_case.sh ${dir}
        $<TARGET_FILE_DIR:callhound> $<TARGET_FILE:edacs-synth>)
    set_tests_properties(scenario.${case} PROPERTIES TIMEOUT 120)
  endif()
endforeach()

# The runner itself: a golden that differs must fail, naming the row and column.
add_test(NAME scenario.runner_reports_differences
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/runner_check.sh ${CMAKE_CURRENT_LIST_DIR}
    $<TARGET_FILE_DIR:callhound> $<TARGET_FILE:edacs-synth>)
