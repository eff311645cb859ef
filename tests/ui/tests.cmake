# The program at a real terminal (tmux): edit a title, hold a group, save, quit.
add_test(NAME Ui.TerminalSession
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/terminal_session.sh
    $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>)
set_tests_properties(Ui.TerminalSession PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# Raw audio piped into TRACKAUDIO=- at real time, keys from the terminal.
add_test(NAME Ui.AudioPipeSession
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/audio_pipe_session.sh
    $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>)
set_tests_properties(Ui.AudioPipeSession PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
