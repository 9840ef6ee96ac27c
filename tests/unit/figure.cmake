# Figure ids, the figure format and the figures folder: no Qt.
qcm_add_gtest(data_figure_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_figure_test.cpp
  LIBS qcm_data qcm_test_support)
