qcm_add_gtest(data_unit_tests LABEL unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/data_env_config_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data_wire_helpers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data_error_messages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data_question_conversion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data_loader_order_test.cpp
    ${PROJECT_SOURCE_DIR}/app/config.cpp
  LIBS qcm_data qcm_test_support)
