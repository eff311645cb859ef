# The program from start-up to exit, headless, both builds.
add_test(NAME Startup.ProgramRunAndExit
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/program_run.sh
    $<TARGET_FILE:edacs-synth> $<TARGET_FILE_DIR:callhound>)

# What a start that cannot go ahead says: the setting named, advice that fits.
add_test(NAME Startup.MessagesNameTheSettingAndFitTheInput
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/start_messages.sh
    $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>)
