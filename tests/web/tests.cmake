# The web view in a real headless Chromium (Node.js with playwright-core).
add_test(NAME Web.BrowserFollowsTheReplayAndHoldsFromThePage
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_browser_test.sh $<TARGET_FILE:callhound> $<TARGET_FILE:edacs-synth>)
set_tests_properties(Web.BrowserFollowsTheReplayAndHoldsFromThePage PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
