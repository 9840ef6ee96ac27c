# The install rules and the launcher: a staged `cmake --install` of this build, its menu entry
# and AppStream metadata validated, then the launcher run offscreen against its own qcm-backend
# (the Debian package itself is checked by tests/package/install-test, outside the suite).
add_test(NAME package_staged_install
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/staged-install-test ${PROJECT_BINARY_DIR})
set_tests_properties(package_staged_install PROPERTIES LABELS integration TIMEOUT 300)
