# Every window read through its accessibility tree and walked with Tab, one table row per
# window, over a real qcm-backend (offscreen platform).
qcm_add_gtest(gui_accessibility LABEL gui TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/accessibility_test.cpp
  LIBS qcm_gui_fixture qcm_signin qcm_games
  ENV "QT_QPA_PLATFORM=offscreen")
