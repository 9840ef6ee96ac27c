# The signed-in user's mock exams in a real qcm-backend.
qcm_add_gtest(exam_integration_tests LABEL integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exam_remote_store_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/backend_helpers.cpp
  LIBS qcm_data qcm_test_support PkgConfig::SODIUM)
target_include_directories(exam_integration_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
