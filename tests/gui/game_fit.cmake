# Each game's window at its minimum size, on an offscreen screen larger than every window.
qcm_add_gtest(gui_game_fit LABEL gui TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_fit_test.cpp
  LIBS qcm_games qcm_gui_support
  ENV "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/fixtures/offscreen/screen_1920x1080.json")
