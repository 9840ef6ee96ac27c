# supabase/ (migration and seed) applied to a throw-away PostgreSQL 15 cluster; access rules per role.
add_test(NAME supabase_schema COMMAND ${CMAKE_CURRENT_LIST_DIR}/supabase_schema_test.py)
set_tests_properties(supabase_schema PROPERTIES LABELS sql TIMEOUT 120)
