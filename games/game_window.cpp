#include "games/game_window.h"

#include <exception>
#include <stdexcept>

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "games/catalogue.h"
#include "ui/dialogs.h"
#include "ui/screen_fit.h"
#include "ui/widgets.h"

namespace qcm::games {

namespace {

const char* const not_available = "jeu pas encore disponible";

// The window with the game view filling it. The view scrolls inside the window when the
// window is made smaller than the view needs, or the screen cannot hold that much; the window
// itself never outgrows the screen, and its minimum is what the view needs.
ui::ScreenFit* fill_with_game(QWidget* window, const GameEntry& game, QSize size,
                              std::function<void()> on_back, const ModuleBank* bank,
                              QSize decorations = {}) {
    if (!game.factory) {
        throw std::runtime_error(not_available);
    }
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    ui::ScrollFrame* area = ui::make_scroll_frame(
        window, ui::ScrollOptions().clear().fitting(ui::ScrollFrame::Fit::both_ways));
    area->setObjectName(QStringLiteral("game_area"));
    layout->addWidget(area);
    auto* content_layout = new QVBoxLayout(area->content());
    content_layout->setContentsMargins(0, 0, 0, 0);
    QWidget* view = game.factory(area->content(), std::move(on_back), bank);
    if (view == nullptr) {
        throw std::runtime_error(not_available);
    }
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    content_layout->addWidget(view);
    auto* fit = new ui::ScreenFit(window, size, decorations);
    fit->follow_content(area->content());
    return fit;
}

}  // namespace

QWidget* launch_game(const GameEntry& game, QWidget* owner, const ModuleBank* bank) {
    QWidget* window = nullptr;
    try {
        window = new QWidget(owner, Qt::Window);
        window->setObjectName(QStringLiteral("game_window"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(game.window_title);
        QPointer<QWidget> guard(window);
        // The owner's frame tells the decorations this window will get.
        const QSize decorations = owner != nullptr && owner->isVisible()
                                      ? owner->frameGeometry().size() - owner->size()
                                      : QSize();
        fill_with_game(
            window, game, game.window_size,
            [guard] {
                if (guard) {
                    guard->close();
                }
            },
            game.takes_bank ? bank : nullptr, decorations);
        // A child window is transient for its owner; modality is the input grab.
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    } catch (const std::exception& failure) {
        // Nothing half-built stays on screen.
        delete window;
        ui::dialogs().error(
            owner, QStringLiteral("Erreur"),
            QStringLiteral("Impossible de lancer le jeu:\n") + QString::fromUtf8(failure.what()));
        return nullptr;
    }
}

std::unique_ptr<QWidget> open_game_entry(const GameEntry& game) {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("game_window"));
    window->setWindowTitle(game.entry_title);
    fill_with_game(window.get(), game, game.entry_size, {}, nullptr)->centre_on_screen();
    return window;
}

}  // namespace qcm::games
