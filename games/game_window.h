#pragma once

#include <memory>

class QWidget;

namespace qcm {
class ModuleBank;
}

namespace qcm::games {

struct GameEntry;

// Opens the game in a new top-level window owned by `owner`, titled and sized from the
// catalogue (never larger than the screen's available area, frame included: the view then
// scrolls inside the window), transient for it and holding the input grab until it closes; the game
// gets the bank when it takes one and a back action that closes the window. Closing destroys the
// window and the game with it. On a failure the half-built window goes too, an error box
// "Impossible de lancer le jeu:\n{error}" opens and the result is nullptr.
QWidget* launch_game(const GameEntry& game, QWidget* owner, const ModuleBank* bank);

// The game's own main window ("Jeu - ..." title and size, centred, held on the screen as
// above), without bank or back action. Throws std::runtime_error when the game cannot be built.
std::unique_ptr<QWidget> open_game_entry(const GameEntry& game);

}  // namespace qcm::games
