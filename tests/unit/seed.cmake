# supabase/seed.sql must be what scripts/gen-seed makes of bank/ today.
add_test(NAME seed_in_sync COMMAND ${QCM_REPO_DIR}/scripts/gen-seed --check)
set_tests_properties(seed_in_sync PROPERTIES LABELS unit TIMEOUT 60)
