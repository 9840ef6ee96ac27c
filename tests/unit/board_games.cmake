# The rules of the board games (categories, labelling, zones, weather), without Qt.
qcm_add_gtest(board_games_rules LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/board_games_rules_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/labeling_pictures_test.cpp
  LIBS qcm_game_rules)
