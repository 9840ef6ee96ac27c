# loader_bench: load_all_modules against a qcm-backend that delays every answer by 50 ms,
# concurrently and, for comparison, one module after another, over the sample bank, the real
# bank and a bank of 10,000 questions made from it.
add_executable(loader_bench ${CMAKE_CURRENT_LIST_DIR}/loader_bench.cpp)
target_link_libraries(loader_bench PRIVATE qcm_options qcm_data qcm_test_support
                      benchmark::benchmark)
