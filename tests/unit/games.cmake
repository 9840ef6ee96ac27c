# The learning games' rules: no Qt, an injected clock and random source.
qcm_add_gtest(games_unit_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/games_qcm_interactive_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/games_flashcards_test.cpp
  LIBS qcm_game_rules)

# The games' texts held to the bank's typography (tests/unit/bank/typography.h).
qcm_add_gtest(games_texts LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/games_texts_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bank/text.cpp ${CMAKE_CURRENT_LIST_DIR}/bank/typography.cpp
  LIBS qcm_game_rules)
target_include_directories(games_texts PRIVATE ${CMAKE_CURRENT_LIST_DIR})
