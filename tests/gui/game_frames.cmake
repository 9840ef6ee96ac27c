# The game windows framed by openbox on laptop screens (tests/gui/wm_display.h): one test per
# screen size, the same program.
add_executable(gui_game_frames ${CMAKE_CURRENT_LIST_DIR}/wm_test_main.cpp
               ${CMAKE_CURRENT_LIST_DIR}/game_frames_test.cpp)
target_link_libraries(gui_game_frames PRIVATE qcm_options qcm_wm_display qcm_training
                      qcm_gui_support GTest::gtest)
foreach(screen 1366x768 1280x720)
  add_test(NAME gui_game_frames_${screen} COMMAND gui_game_frames --screen=${screen})
  set_tests_properties(gui_game_frames_${screen} PROPERTIES LABELS gui TIMEOUT 300)
endforeach()
