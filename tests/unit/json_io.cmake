qcm_add_gtest(json_io_unit_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_io_test.cpp
  LIBS qcm_data qcm_test_support)
