# exam_bench: the mock exam offscreen over a loopback qcm-backend serving the real bank: the
# draw and the exam view, an answer click, a 40-question result, the estimate over 50,000
# answers. Run on demand:
#   build/<dir>/bench/exam_bench
add_executable(exam_bench ${CMAKE_CURRENT_LIST_DIR}/exam_bench.cpp)
target_link_libraries(exam_bench PRIVATE qcm_options qcm_training qcm_test_support
                      qcm_bench_support Qt6::Test)
