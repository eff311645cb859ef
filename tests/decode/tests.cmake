# The two tools end to end: a scenario through edacs-synth and edacs-decode.
add_test(NAME decode.synth_decode_pipeline
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/synth_decode_pipeline.sh
    $<TARGET_FILE:edacs-synth> $<TARGET_FILE:edacs-decode>)
