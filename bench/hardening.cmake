# backend_hardening_bench: normal requests beside slow-head connections, clients that never read
# their answers, and a storm of concurrent sign-ups with session inserts; prints `name: value
# unit` lines. Run on demand (defaults: 2000 slow heads, 1000 sign-ups, 600 unread answers):
#   build/<dir>/bench/backend_hardening_bench [slow heads] [sign-ups] [unread answers]
add_executable(backend_hardening_bench ${CMAKE_CURRENT_LIST_DIR}/backend_hardening_bench.cpp)
target_link_libraries(backend_hardening_bench PRIVATE qcm_options qcm_test_support
                      nlohmann_json::nlohmann_json Threads::Threads)
