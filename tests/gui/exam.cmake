# The mock exam tab driven by clicks, keys and an injected clock over a real qcm-backend
# serving the real bank (offscreen platform).
qcm_add_gtest(gui_exam_tab LABEL gui TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exam_tab_test.cpp
  LIBS qcm_gui_fixture
  ENV "QT_QPA_PLATFORM=offscreen")

# On a real 1366 x 768 display with openbox (tests/gui/wm_display.h): the tab's frame and reach,
# and an exam that survives a kill -9 of `qcm-orvel --training`, driven by xdotool.
qcm_add_gtest(gui_exam_wm LABEL gui TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wm_test_main.cpp ${CMAKE_CURRENT_LIST_DIR}/exam_wm_test.cpp
  LIBS qcm_gui_fixture qcm_wm_display)
target_compile_definitions(gui_exam_wm PRIVATE QCM_ORVEL_BIN="$<TARGET_FILE:qcm-orvel>")
add_dependencies(gui_exam_wm qcm-orvel)
