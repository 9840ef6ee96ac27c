# Fuzz targets of the readers of outside input. In the normal build each target replays its
# seed corpus once (label unit); a clang build with QCM_FUZZ=ON (scripts/test -L fuzz) runs
# libFuzzer on each for QCM_FUZZ_SECONDS, keeping what it finds under the build folder.
set(QCM_FUZZ_SECONDS 60 CACHE STRING "Seconds of libFuzzer per target")
foreach(target progress_file question_rows backend_answer local_state exam_files figure_svg)
  set(corpus ${CMAKE_CURRENT_LIST_DIR}/corpus/${target})
  if(QCM_FUZZ)
    add_executable(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/${target}_fuzz.cpp)
    target_link_libraries(fuzz_${target} PRIVATE qcm_options qcm_data)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    set(found ${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus/${target})
    file(MAKE_DIRECTORY ${found})
    add_test(NAME fuzz_${target}
      COMMAND fuzz_${target} -max_total_time=${QCM_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
              ${found} ${corpus})
    set_tests_properties(fuzz_${target} PROPERTIES LABELS fuzz TIMEOUT 600)
  else()
    add_executable(fuzz_replay_${target} ${CMAKE_CURRENT_LIST_DIR}/${target}_fuzz.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
    target_link_libraries(fuzz_replay_${target} PRIVATE qcm_options qcm_data)
    add_test(NAME fuzz_replay_${target} COMMAND fuzz_replay_${target} ${corpus})
    set_tests_properties(fuzz_replay_${target} PROPERTIES LABELS unit TIMEOUT 120)
  endif()
endforeach()
