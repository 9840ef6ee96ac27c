# Fuzz target of qcm-backend's request framing, built and run as the targets of fuzz.cmake are.
set(corpus ${CMAKE_CURRENT_LIST_DIR}/corpus/request_head)
if(QCM_FUZZ)
  add_executable(fuzz_request_head ${CMAKE_CURRENT_LIST_DIR}/request_head_fuzz.cpp)
  target_link_libraries(fuzz_request_head PRIVATE qcm_options qcm_backend_core)
  target_link_options(fuzz_request_head PRIVATE -fsanitize=fuzzer,address,undefined)
  set(found ${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus/request_head)
  file(MAKE_DIRECTORY ${found})
  add_test(NAME fuzz_request_head
    COMMAND fuzz_request_head -max_total_time=${QCM_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
            ${found} ${corpus})
  set_tests_properties(fuzz_request_head PROPERTIES LABELS fuzz TIMEOUT 600)
else()
  add_executable(fuzz_replay_request_head ${CMAKE_CURRENT_LIST_DIR}/request_head_fuzz.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
  target_link_libraries(fuzz_replay_request_head PRIVATE qcm_options qcm_backend_core)
  add_test(NAME fuzz_replay_request_head COMMAND fuzz_replay_request_head ${corpus})
  set_tests_properties(fuzz_replay_request_head PROPERTIES LABELS unit TIMEOUT 120)
endif()
