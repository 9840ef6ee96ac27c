# The sign-in windows driven by clicks and keys over a real qcm-backend (offscreen platform);
# the entries run as the real program.
foreach(window splash_screen login_screen register_window)
  qcm_add_gtest(gui_signin_${window} LABEL gui TIMEOUT 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${window}_test.cpp
    LIBS qcm_signin qcm_gui_support
    ENV "QT_QPA_PLATFORM=offscreen")
  target_compile_definitions(gui_signin_${window} PRIVATE QCM_LOGO_PNG="${QCM_LOGO_PNG}")
  add_dependencies(gui_signin_${window} qcm_logo)
endforeach()
target_link_libraries(gui_signin_login_screen PRIVATE qcm_training)

qcm_add_gtest(gui_signin_entries LABEL gui TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/signin_entries_test.cpp
  LIBS qcm_test_support
  ENV "QT_QPA_PLATFORM=offscreen")
target_compile_definitions(gui_signin_entries PRIVATE QCM_ORVEL_BIN="$<TARGET_FILE:qcm-orvel>"
                           QCM_LOGO_PNG="${QCM_LOGO_PNG}" QCM_VERSION="${PROJECT_VERSION}")
add_dependencies(gui_signin_entries qcm-orvel qcm_logo)
