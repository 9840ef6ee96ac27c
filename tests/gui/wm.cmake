# Window frames on small screens: each program runs on its own Xvfb display with openbox
# (tests/gui/wm_display.h), its main from wm_test_main.cpp; --screen=WxH sets the screen.
add_library(qcm_wm_display STATIC ${CMAKE_CURRENT_LIST_DIR}/wm_display.cpp)
target_include_directories(qcm_wm_display PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qcm_wm_display PUBLIC qcm_options qcm_ui Qt6::Widgets Qt6::Test GTest::gtest)

qcm_add_gtest(gui_wm_display LABEL gui TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wm_test_main.cpp ${CMAKE_CURRENT_LIST_DIR}/wm_display_test.cpp
  LIBS qcm_wm_display)
