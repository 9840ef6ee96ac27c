# The review memory: the FSRS-6 scheduler, the log it replays, its file and its figures.
qcm_add_gtest(review_unit_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fsrs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/review_log_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/review_log_file_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/review_summary_test.cpp
  LIBS qcm_data qcm_test_support)
