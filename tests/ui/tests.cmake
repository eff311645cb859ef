# The program at a real terminal (tmux): edit a title, hold a group, save, quit.
add_test(NAME Ui.TerminalSession
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/terminal_session.sh
    $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>)
set_tests_properties(Ui.TerminalSession PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
