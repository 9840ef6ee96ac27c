# review_bench: 100,000 reviews replayed and read from the local log, the due questions chosen,
# one review recorded locally. Run on demand: build/<dir>/bench/review_bench
add_executable(review_bench ${CMAKE_CURRENT_LIST_DIR}/review_bench.cpp)
target_link_libraries(review_bench PRIVATE qcm_options qcm_data qcm_test_support)
target_include_directories(review_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
