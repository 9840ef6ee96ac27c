# The mock exams without Qt: the table, the draw, the marking and the chance to pass.
qcm_add_gtest(exam_unit_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exam_rules_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/exam_estimate_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/exam_store_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/exam_report_test.cpp
  LIBS qcm_data qcm_test_support)
