# The review log under kill -9 of two windows adding to it at once.
qcm_add_gtest(review_log_crash_test LABEL integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/review_log_crash_test.cpp
  LIBS qcm_data qcm_test_support)
