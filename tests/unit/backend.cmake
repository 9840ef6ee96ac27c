# qcm-backend's own pure logic: the framing of request heads and chunked bodies.
qcm_add_gtest(backend_unit_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend_request_head_test.cpp
  LIBS qcm_backend_core)
