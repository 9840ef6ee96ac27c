# The operating-system layer: what a port of platform/ must keep (files, locks, folders).
qcm_add_gtest(platform_unit_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_test.cpp
  LIBS qcm_platform qcm_test_support)
