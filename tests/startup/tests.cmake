# The program from start-up to exit, headless, both builds.
add_test(NAME Startup.ProgramRunAndExit
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/program_run.sh
    $<TARGET_FILE:edacs-synth> $<TARGET_FILE_DIR:callhound>)
