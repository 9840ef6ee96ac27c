# The question bank in bank/: shape, stable ids, one right answer, no repeated fact, all
# categories, spread, what the options' form gives away, spelling, typography, sources.
# Two tests of one program: bank_validator proves the rules on small banks of its own,
# bank_files holds bank/ to them.
add_executable(bank_validator_test
  ${CMAKE_CURRENT_LIST_DIR}/bank_validator_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bank/duplicates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bank/form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bank/spelling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bank/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bank/typography.cpp)
target_link_libraries(bank_validator_test PRIVATE qcm_options qcm_data qcm_test_support GTest::gtest GTest::gtest_main
                      nlohmann_json::nlohmann_json)
target_include_directories(bank_validator_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(bank_validator_test PRIVATE QCM_REPO_DIR="${QCM_REPO_DIR}")
add_test(NAME bank_validator COMMAND bank_validator_test --gtest_filter=-BankFiles.*)
add_test(NAME bank_files COMMAND bank_validator_test --gtest_filter=BankFiles.*)
set_tests_properties(bank_validator bank_files PROPERTIES LABELS unit TIMEOUT 300)
