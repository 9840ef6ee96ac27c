# The training window and its tabs driven by clicks and keys over a real qcm-backend
# (offscreen platform), one test program per window or tab.
qcm_add_gtest(gui_training_window LABEL gui TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/training_window_test.cpp
  LIBS qcm_gui_fixture
  ENV "QT_QPA_PLATFORM=offscreen")
target_compile_definitions(gui_training_window PRIVATE QCM_ORVEL_BIN="$<TARGET_FILE:qcm-orvel>")
add_dependencies(gui_training_window qcm-orvel)

qcm_add_gtest(gui_quiz_tab LABEL gui TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quiz_tab_test.cpp
  LIBS qcm_gui_fixture
  ENV "QT_QPA_PLATFORM=offscreen")

# Renders the quiz tab to PNG files (scripts/screenshots).
add_executable(qcm-screenshots ${CMAKE_CURRENT_LIST_DIR}/screenshot_main.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/screenshot_progress_tabs.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/screenshot_exam.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/screenshot_review.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/screenshot_support.cpp)
target_link_libraries(qcm-screenshots PRIVATE qcm_options qcm_training qcm_signin qcm_gui_support
                      Qt6::Test)
target_compile_definitions(qcm-screenshots PRIVATE QCM_LOGO_PNG="${QCM_LOGO_PNG}")
add_dependencies(qcm-screenshots qcm_logo)

# The training window's frame on small screens, under Xvfb with openbox (tests/gui/wm.cmake).
qcm_add_gtest(gui_training_wm LABEL gui TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wm_test_main.cpp ${CMAKE_CURRENT_LIST_DIR}/training_wm_test.cpp
  LIBS qcm_gui_fixture qcm_wm_display)
add_test(NAME gui_training_wm_1280x720 COMMAND gui_training_wm --screen=1280x720)
set_tests_properties(gui_training_wm_1280x720 PROPERTIES LABELS gui TIMEOUT 120)
