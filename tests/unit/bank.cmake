# The question bank in bank/: shape, one right answer, no repeated stem, all categories, spread.
qcm_add_gtest(bank_validator_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/bank_validator_test.cpp
              LIBS nlohmann_json::nlohmann_json)
target_compile_definitions(bank_validator_test PRIVATE QCM_REPO_DIR="${QCM_REPO_DIR}")
