# Progress records made from the real bank's texts, shared by the benchmarks of a long history.
add_library(qcm_bench_history STATIC ${CMAKE_CURRENT_LIST_DIR}/real_history.cpp)
target_include_directories(qcm_bench_history PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qcm_bench_history PUBLIC qcm_options qcm_data)

# growth_bench: the start of `qcm-orvel --training` to its window painted, the file's opening
# and one session's save, with no file and with 100, 1000 and 10,000 real-text sessions; the
# resident memory. Run on demand:
#   build/<dir>/bench/growth_bench [runs]
add_executable(growth_bench ${CMAKE_CURRENT_LIST_DIR}/growth_bench.cpp)
target_link_libraries(growth_bench PRIVATE qcm_options qcm_data qcm_bench_history
                      qcm_test_support)
target_include_directories(growth_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(growth_bench qcm-orvel)
target_compile_definitions(growth_bench PRIVATE QCM_ORVEL_BIN="$<TARGET_FILE:qcm-orvel>")
