# bank/figures/ must be what scripts/draw-figures draws today, and every figure a question's.
add_test(NAME figures_in_sync COMMAND ${QCM_REPO_DIR}/scripts/draw-figures --check)
set_tests_properties(figures_in_sync PROPERTIES LABELS unit TIMEOUT 60)
