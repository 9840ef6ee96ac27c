// Every window read through its accessibility tree and walked with Tab: each row of the table
// opens one real window (over a real qcm-backend where it needs one) at its usual size.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "data/curl_backend_client.h"
#include "games/catalogue.h"
#include "gui_fixture.h"
#include "qt_environment.h"
#include "signin/loading_popup.h"
#include "signin/login_screen.h"
#include "signin/register_window.h"
#include "training/quiz_engine.h"
#include "training/training_window.h"
#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/cell_grid.h"
#include "ui/color.h"
#include "ui/dialogs.h"
#include "ui/emoji_text.h"
#include "ui/focus_outline.h"
#include "ui/palette.h"
#include "ui/theme.h"

namespace qcm::testing {
namespace {

// What a candidate can act on, as a screen reader sees it.
bool interactive(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::PageTab:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::Link:
            return true;
        default:
            return false;
    }
}

struct Element {
    QAccessibleInterface* iface;
    QWidget* widget;  // the widget that takes the focus for it (a tab's bar, a cell's grid)
    QString name;
};

QWidget* focus_widget_of(QAccessibleInterface* iface) {
    for (QAccessibleInterface* at = iface; at != nullptr; at = at->parent()) {
        if (at->object() != nullptr && at->object()->isWidgetType()) {
            return static_cast<QWidget*>(at->object());
        }
    }
    return nullptr;
}

void walk(QAccessibleInterface* iface, std::vector<Element>& found, int depth = 0) {
    ASSERT_LT(depth, 64) << "accessibility tree too deep";
    const QAccessible::State state = iface->state();
    if (state.invisible) {
        return;
    }
    if (interactive(iface->role())) {
        found.push_back({iface, focus_widget_of(iface), iface->text(QAccessible::Name)});
    }
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface* child = iface->child(i)) {
            walk(child, found, depth + 1);
        }
    }
}

QString describe(const QWidget* widget) {
    if (widget == nullptr) {
        return QStringLiteral("(aucun)");
    }
    QAccessibleInterface* iface =
        QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
    return QStringLiteral("%1 « %2 » (%3)")
        .arg(QLatin1String(widget->metaObject()->className()),
             iface != nullptr ? iface->text(QAccessible::Name) : QString(), widget->objectName());
}

QRect on_screen(const QWidget* widget) {
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// Reading order between two controls visited one after the other: never back up within a
// column, never leftwards within a row.
void expect_reading_order(const QWidget* from, const QWidget* to) {
    const QRect a = on_screen(from);
    const QRect b = on_screen(to);
    const bool same_column = a.left() < b.right() && b.left() < a.right();
    const bool same_row = a.top() < b.bottom() && b.top() < a.bottom();
    if (same_column && !same_row) {
        EXPECT_GE(b.top(), a.top())
            << describe(from).toStdString() << " puis " << describe(to).toStdString();
    } else if (same_row && !same_column) {
        EXPECT_GT(b.left(), a.left())
            << describe(from).toStdString() << " puis " << describe(to).toStdString();
    }
}

std::vector<QWidget*> tab_walk(QWidget* window, Qt::Key key, std::size_t limit) {
    std::vector<QWidget*> visited;
    for (std::size_t step = 0; step < limit; ++step) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from != nullptr ? from : window, key);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || (!visited.empty() && now == visited.front())) {
            break;
        }
        visited.push_back(now);
    }
    return visited;
}

// The whole check of one window: names, then the focus chain both ways.
void check_window(QWidget* window) {
    ASSERT_NE(window, nullptr);
    settle();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(root, nullptr);
    std::vector<Element> elements;
    walk(root, elements);

    const std::set<QString> english{QStringLiteral("OK?"),   QStringLiteral("Cancel"),
                                    QStringLiteral("Yes"),   QStringLiteral("No"),
                                    QStringLiteral("Close"), QStringLiteral("Open")};
    std::vector<QWidget*> expected;
    for (const Element& element : elements) {
        SCOPED_TRACE(describe(element.widget).toStdString());
        EXPECT_FALSE(element.name.isEmpty());
        EXPECT_FALSE(ui::has_emoji(element.name)) << element.name.toStdString();
        // Already as it is spoken: no emoji, arrow, key hint or mnemonic mark left.
        EXPECT_EQ(ui::spoken_text(element.name), element.name);
        EXPECT_EQ(english.count(element.name), 0u) << element.name.toStdString();
        if (element.widget != nullptr && element.widget->isEnabled() &&
            !element.iface->state().disabled &&
            std::find(expected.begin(), expected.end(), element.widget) == expected.end()) {
            expected.push_back(element.widget);
        }
    }

    // What the pointer shows as clickable is a control the keyboard reaches too, or lies in one.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // A label's hand alone promises nothing (the copyright line has no action).
        if (!widget->isVisible() || qobject_cast<QLabel*>(widget) != nullptr ||
            widget->cursor().shape() != Qt::PointingHandCursor ||
            widget->testAttribute(Qt::WA_TransparentForMouseEvents)) {
            continue;
        }
        const bool covered = std::any_of(expected.begin(), expected.end(), [&](QWidget* control) {
            return control == widget || control->isAncestorOf(widget);
        });
        EXPECT_TRUE(covered) << "cliquable sans clavier : " << describe(widget).toStdString();
    }
    std::printf("%zu contrôles\n", expected.size());

    window->activateWindow();
    QApplication::setActiveWindow(window);
    window->setFocus(Qt::OtherFocusReason);
    settle();
    const std::size_t limit = 2 * expected.size() + 5;
    const std::vector<QWidget*> forward = tab_walk(window, Qt::Key_Tab, limit);
    for (QWidget* widget : expected) {
        EXPECT_NE(std::find(forward.begin(), forward.end(), widget), forward.end())
            << "Tab n'atteint pas " << describe(widget).toStdString();
    }
    for (std::size_t i = 0; i < forward.size(); ++i) {
        EXPECT_NE(std::find(expected.begin(), expected.end(), forward[i]), expected.end())
            << "Tab s'arrête sur " << describe(forward[i]).toStdString();
        EXPECT_EQ(std::count(forward.begin(), forward.end(), forward[i]), 1)
            << describe(forward[i]).toStdString();
        if (i > 0) {
            expect_reading_order(forward[i - 1], forward[i]);
        }
    }
    if (forward.empty()) {
        return;
    }
    // Shift+Tab from the first control goes back through the same controls, the other way.
    forward.front()->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> backward = tab_walk(window, Qt::Key_Backtab, limit);
    std::vector<QWidget*> reversed(forward.rbegin(), forward.rend() - 1);
    reversed.push_back(forward.front());
    if (!backward.empty() && backward.back() != forward.front()) {
        backward.push_back(forward.front());  // the walk stops on its way back to the start
    }
    EXPECT_EQ(backward.size(), reversed.size());
    for (std::size_t i = 0; i < std::min(backward.size(), reversed.size()); ++i) {
        EXPECT_EQ(backward[i], reversed[i])
            << describe(backward[i]).toStdString() << " / " << describe(reversed[i]).toStdString();
    }
}

// The windows, one row each: how to open it; a window landing later is one more row.
class Fixture;
struct WindowRow {
    const char* name;
    std::function<QWidget*(Fixture&)> open;
};

class Fixture : public TrainingWindowTest, public ::testing::WithParamInterface<WindowRow> {
  public:
    void TearDown() override {
        for (QPointer<QWidget>& other : others) {
            delete other.data();
        }
        others.clear();
        TrainingWindowTest::TearDown();
        settle();
    }

    // The training window on one of its tabs; the quiz tab in the middle of a quiz.
    QWidget* training_on(int tab) {
        open();
        QWidget* shown = root.get();
        shown->show();
        choose("Module 01");
        click("normal_btn");
        engine().toggle_bookmark();
        tabview()->setCurrentIndex(tab);
        return shown;
    }

    QWidget* game(games::GameId id) {
        training_on(1);
        const games::GameEntry& entry = games::game_entry(id);
        for (QFrame* card : root->findChildren<QFrame*>()) {
            if (card->property("game_id").toString() == entry.name) {
                testing::click(card->findChild<QPushButton*>());
                break;
            }
        }
        settle();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->objectName() == QLatin1String("game_window")) {
                return top;
            }
        }
        ADD_FAILURE() << "le jeu " << entry.name.toStdString() << " ne s'ouvre pas";
        return nullptr;
    }

    QWidget* login_window() {
        const BackendProcess& server = backend_for(sample_bank());
        LoginScreenOptions options;
        const std::string url = server.url();
        const std::string key = server.anon_key();
        options.make_client = [url, key] { return std::make_shared<CurlBackendClient>(url, key); };
        options.open_training = [](QWidget*, std::shared_ptr<BackendClient>, const std::string&) {};
        options.state_dir = (work_path() / "state").string();
        auto* login = new LoginScreen(options);
        others.push_back(login);
        login->show();
        return login;
    }

    QWidget* register_window() {
        const BackendProcess& server = backend_for(sample_bank());
        auto* registration = new RegisterWindow(
            std::make_shared<CurlBackendClient>(server.url(), server.anon_key()));
        others.push_back(registration);
        registration->show();
        return registration;
    }

    std::vector<QPointer<QWidget>> others;
};

TEST_P(Fixture, EveryControlIsNamedAndTabVisitsEachInReadingOrder) {
    check_window(GetParam().open(*this));
}

const WindowRow rows[] = {
    {"connexion", [](Fixture& f) { return f.login_window(); }},
    {"inscription", [](Fixture& f) { return f.register_window(); }},
    {"onglet_quiz", [](Fixture& f) { return f.training_on(0); }},
    {"onglet_jeux", [](Fixture& f) { return f.training_on(1); }},
    {"onglet_statistiques", [](Fixture& f) { return f.training_on(2); }},
    {"onglet_revision", [](Fixture& f) { return f.training_on(3); }},
    {"onglet_parametres", [](Fixture& f) { return f.training_on(4); }},
    {"jeu_categories", [](Fixture& f) { return f.game(games::GameId::drone_categories); }},
    {"jeu_etiquetage", [](Fixture& f) { return f.game(games::GameId::image_labeling); }},
    {"jeu_qcm", [](Fixture& f) { return f.game(games::GameId::qcm_interactive); }},
    {"jeu_zones", [](Fixture& f) { return f.game(games::GameId::regulatory_zones); }},
    {"jeu_cartes", [](Fixture& f) { return f.game(games::GameId::flashcards); }},
    {"jeu_meteo", [](Fixture& f) { return f.game(games::GameId::weather_conditions); }},
};

INSTANTIATE_TEST_SUITE_P(Fenetres, Fixture, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<WindowRow>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace qcm::testing
