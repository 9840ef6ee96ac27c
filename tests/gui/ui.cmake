# The toolkit layer with a QApplication on the offscreen platform.
qcm_add_gtest(gui_ui_toolkit LABEL gui TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_toolkit_test.cpp
  LIBS qcm_gui_support qcm_test_support
  # The system's locale is not French: the application is all the same.
  ENV "QT_QPA_PLATFORM=offscreen" "LANG=C.UTF-8" "LC_ALL=C.UTF-8")
