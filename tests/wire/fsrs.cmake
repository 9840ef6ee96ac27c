# Our FSRS-6 scheduler against the reference implementation, ts-fsrs (tests/wire/node_modules,
# from "npm ci --prefix tests/wire"): a thousand random histories through both.
add_executable(fsrs_replay ${CMAKE_CURRENT_LIST_DIR}/fsrs_replay.cpp)
target_link_libraries(fsrs_replay PRIVATE qcm_options qcm_data)
find_program(QCM_NODE node REQUIRED)
add_test(NAME fsrs_reference
  COMMAND ${QCM_NODE} ${CMAKE_CURRENT_LIST_DIR}/fsrs_reference_test.mjs $<TARGET_FILE:fsrs_replay>
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(fsrs_reference PROPERTIES LABELS wire TIMEOUT 120)
