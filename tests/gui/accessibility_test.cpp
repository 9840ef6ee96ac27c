// Every window read through its accessibility tree and walked with Tab: each row of the table
// opens one real window (over a real qcm-backend where it needs one) at its usual size.
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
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
#include <QPlainTextEdit>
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
#include "ui/figure_dialog.h"
#include "ui/figure_library.h"
#include "ui/figure_view.h"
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
        // Back to the first control, or nowhere to go from the window itself.
        if (now == nullptr || now == window || (!visited.empty() && now == visited.front())) {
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

    const std::set<QString> english{QStringLiteral("Save"),  QStringLiteral("Cancel"),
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

void PrintTo(const WindowRow& row, std::ostream* out) {
    *out << row.name;
}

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

    // The training window on one of its tabs (its page's object name); the quiz tab in the
    // middle of a quiz.
    QWidget* training_on(const char* page, const std::string& bank = sample_bank()) {
        open(bank);
        QWidget* shown = root.get();
        shown->show();
        choose("Module 01");
        click("normal_btn");
        engine().toggle_bookmark();
        tabview()->setCurrentWidget(child<QWidget>(u8(page)));
        return shown;
    }

    QWidget* game(games::GameId id) {
        training_on("tab_games");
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

    // A question with its figure, which opens full size from the keyboard too.
    QWidget* quiz_with_figure() {
        open(figure_bank());
        root->show();
        choose("Module 03");
        click("normal_btn");
        return root.get();
    }

    // An exam started from the exam tab: its question, options and navigator.
    QWidget* exam_under_way() {
        QWidget* shown = training_on("tab_exam", repo_bank());
        click("start_open-a2");
        settle();
        EXPECT_TRUE(child<QWidget>(u8("exam_navigator"))->isVisible()) << "l'examen a commencé";
        return shown;
    }

    QWidget* figure_dialog() {
        library = std::make_unique<ui::FigureLibrary>(QString::fromStdString(figure_fixtures()));
        auto* dialog = new ui::FigureDialog(nullptr, *library, "schema-test-01");
        others.push_back(dialog);
        dialog->show();
        return dialog;
    }

    QWidget* loading_popup() {
        auto* popup = new LoadingPopup(nullptr);
        others.push_back(popup);
        return popup;
    }

    std::vector<QPointer<QWidget>> others;
    std::unique_ptr<ui::FigureLibrary> library;
};

TEST_P(Fixture, EveryControlIsNamedAndTabVisitsEachInReadingOrder) {
    check_window(GetParam().open(*this));
}

const WindowRow rows[] = {
    {"connexion", [](Fixture& f) { return f.login_window(); }},
    {"inscription", [](Fixture& f) { return f.register_window(); }},
    {"attente", [](Fixture& f) { return f.loading_popup(); }},
    {"onglet_quiz", [](Fixture& f) { return f.training_on("tab_quiz"); }},
    {"onglet_quiz_figure", [](Fixture& f) { return f.quiz_with_figure(); }},
    {"figure_grand_format", [](Fixture& f) { return f.figure_dialog(); }},
    {"onglet_examen", [](Fixture& f) { return f.training_on("tab_exam"); }},
    {"examen_en_cours", [](Fixture& f) { return f.exam_under_way(); }},
    {"onglet_jeux", [](Fixture& f) { return f.training_on("tab_games"); }},
    {"onglet_statistiques", [](Fixture& f) { return f.training_on("tab_stats"); }},
    {"onglet_revision", [](Fixture& f) { return f.training_on("tab_review"); }},
    {"onglet_parametres", [](Fixture& f) { return f.training_on("tab_settings"); }},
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

TEST(SpokenText, LeavesTheWordsAndDropsWhatOnlyDecorates) {
    const struct {
        const char* shown;
        const char* spoken;
    } cases[] = {
        {"✓ Valider (Enter)", "Valider"},
        {"Suivant → (→)", "Suivant"},
        {"← Précédent (←)", "Précédent"},
        {"🔖 Marquer", "Marquer"},
        {"⏱️ Examen", "Examen"},
        {"⚙️ Paramètres", "Paramètres"},
        {"👨‍✈️ Pilote", "Pilote"},
        {"↻ Recommencer", "Recommencer"},
        {"▶ Jouer maintenant", "Jouer maintenant"},
        {"🚀 Commencer\u00a0!", "Commencer\u00a0!"},
        {"&Oui", "Oui"},
        {"Questions && réponses", "Questions & réponses"},
        {"50/50", "50/50"},
        {"Vent 15 °C, 1013 hPa", "Vent 15 °C, 1013 hPa"},
        {"Catégorie A1 (< 900 g)", "Catégorie A1 (< 900 g)"},
        {"  Deux\nlignes  ", "Deux lignes"},
        {"🎮", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::spoken_text(u8(c.shown)), u8(c.spoken)) << c.shown;
    }
}

// The outline stands out at 3:1 on every surface a control sits on, in both appearances.
TEST(FocusRing, StandsOutOnEverySurfaceOfThePalette) {
    const ui::ColorPair surfaces[] = {
        ui::theme::window_fill,
        ui::theme::frame_fill,
        ui::theme::frame_nested_fill,
        ui::theme::entry_fill,
        ui::theme::textbox_fill,
        ui::theme::tab_selected,
        ui::theme::tab_selected_hover,
        ui::theme::tab_unselected,
        ui::theme::button_fill,
        palette::quiz_area,
        palette::title_card,
        palette::answer_card_fill,
        palette::explanation_fill,
        palette::success_card,
        palette::danger_card,
        palette::sign_in_form,
        palette::sign_in_panel,
        palette::settings_panel,
        palette::splash_frame,
        palette::categories_header,
        palette::labelling_header,
        palette::qcm_header,
        palette::zones_header,
        palette::flashcards_header,
        palette::weather_header,
        palette::card,
        palette::soft_fill,
        palette::light_box,
        palette::light_panel,
        palette::category_a1,
        palette::category_a2,
        palette::category_a3,
        palette::category_sts,
        palette::muted,
        palette::warning_fill,
        palette::known_box,
        palette::unknown_box,
        palette::question_side_fill,
        palette::answer_side_fill,
    };
    for (const bool dark : {false, true}) {
        for (const ui::ColorPair& surface : surfaces) {
            const QColor under = ui::to_qcolor(surface.pick(dark));
            ASSERT_TRUE(under.isValid()) << surface.pick(dark).toStdString();
            EXPECT_GE(ui::contrast_ratio(ui::focus_ring_color(under, dark), under), 3.0)
                << surface.pick(dark).toStdString() << (dark ? " (sombre)" : " (clair)");
        }
    }
}

class KeyboardTest : public TrainingWindowTest {
  protected:
    void SetUp() override {
        TrainingWindowTest::SetUp();
        open();
        root->show();
        root->activateWindow();
        QApplication::setActiveWindow(root.get());
        choose("Module 01");
        click("normal_btn");
        settle();
    }
    void focus(QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        settle();
    }
    void click_game(games::GameId id) {
        for (QFrame* game_card : root->findChildren<QFrame*>()) {
            if (game_card->property("game_id").toString() == games::game_entry(id).name) {
                testing::click(game_card->findChild<QPushButton*>());
            }
        }
        settle();
    }
    static QString name_of(QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    }
};

// Space and Enter on a focused card choose it without validating; the window's Enter still
// validates from elsewhere; the names follow.
TEST_F(KeyboardTest, AnswerCardsChooseOnSpaceAndEnterAndTellTheirState) {
    const std::size_t right = right_card();
    const std::size_t other = right == 0 ? 1 : 0;
    focus(card(other));
    press(card(other), Qt::Key_Space);
    EXPECT_EQ(engine().selected_answer(), engine().cards()[other].index);
    focus(card(right));
    press(card(right), Qt::Key_Return);
    EXPECT_EQ(engine().selected_answer(), engine().cards()[right].index);
    EXPECT_EQ(engine().answered_count(), 0) << "Entrée sur une carte ne valide pas";
    const QString letter = u8(engine().cards()[right].letter);
    EXPECT_TRUE(name_of(card(right)).startsWith(QStringLiteral("Réponse %1\u00a0: ").arg(letter)))
        << name_of(card(right)).toStdString();
    EXPECT_TRUE(name_of(card(right)).endsWith(u8(", sélectionnée")));
    EXPECT_FALSE(name_of(card(other)).contains(u8("sélectionnée")));

    key(Qt::Key_Return, text_box("question_textbox"));
    EXPECT_EQ(engine().answered_count(), 1);
    EXPECT_TRUE(name_of(card(right)).endsWith(u8(", bonne réponse")))
        << name_of(card(right)).toStdString();
    EXPECT_TRUE(name_of(map_cells()).isEmpty() == false);
}

TEST_F(KeyboardTest, TheJokerSaysWhichCardsItTookAway) {
    click("fiftyfifty_btn");
    int eliminated = 0;
    for (std::size_t i = 0; i < engine().cards().size(); ++i) {
        const bool gone = engine().cards()[i].eliminated;
        EXPECT_EQ(name_of(card(i)).contains(u8("éliminée par le joker")), gone) << i;
        eliminated += gone ? 1 : 0;
    }
    EXPECT_EQ(eliminated, 2);
}

// The arrows move in the map without changing the question; Enter goes to the cell; each cell
// says its number and its state.
TEST_F(KeyboardTest, TheMapMovesOnArrowsAndGoesOnEnter) {
    answer(false);
    ui::CellGrid* grid = map_cells();
    focus(grid);
    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(grid);
    ASSERT_EQ(map->childCount(), static_cast<int>(engine().current_questions().size()));
    EXPECT_EQ(map->child(0)->text(QAccessible::Name), u8("Question 1, répondue, fausse, affichée"));
    EXPECT_EQ(map->child(1)->text(QAccessible::Name), u8("Question 2, non répondue"));
    EXPECT_TRUE(map->child(0)->state().focused);

    press(grid, Qt::Key_Right);
    press(grid, Qt::Key_Right);
    EXPECT_EQ(grid->current(), 2);
    EXPECT_EQ(engine().current_index(), 0u) << "la flèche reste à la carte";
    EXPECT_TRUE(map->child(2)->state().focused);
    press(grid, Qt::Key_Left);
    press(grid, Qt::Key_Return);
    EXPECT_EQ(engine().current_index(), 1u);
    EXPECT_EQ(map->child(1)->text(QAccessible::Name), u8("Question 2, non répondue, affichée"));
    // A screen reader's press on a cell does what Enter does.
    map->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(engine().current_index(), 0u);
}

// A focused button takes Space and Enter once; the shortcuts do not act on the same press, and
// a letter typed in the question box still toggles the bookmark once.
TEST_F(KeyboardTest, ButtonsTakeSpaceAndEnterAndShortcutsActOnce) {
    QPushButton* bookmark = button("bookmark_btn");
    focus(bookmark);
    press(bookmark, Qt::Key_Return);
    EXPECT_TRUE(engine().is_bookmarked(0));
    EXPECT_EQ(engine().answered_count(), 0) << "Entrée sur un bouton ne valide pas";
    press(bookmark, Qt::Key_Space);
    settle();
    EXPECT_FALSE(engine().is_bookmarked(0));
    EXPECT_EQ(name_of(bookmark), u8("Marquer"));
    type('b', text_box("question_textbox"));
    EXPECT_TRUE(engine().is_bookmarked(0));
    EXPECT_EQ(name_of(bookmark), u8("Marqué"));
}

// Enter on Valider moves on to Suivant, Enter on Suivant to the next question's first card.
TEST_F(KeyboardTest, TheKeyboardGoesOnFromValidateToNextToTheNextCards) {
    focus(card(right_card()));
    press(card(right_card()), Qt::Key_Space);
    focus(button("validate_btn"));
    press(button("validate_btn"), Qt::Key_Return);
    EXPECT_EQ(engine().answered_count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), button("next_btn"));
    press(button("next_btn"), Qt::Key_Return);
    settle();
    EXPECT_EQ(engine().current_index(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), card(0));
    // The next question's cards (the same widgets when as many) say their new texts, no verdict.
    for (std::size_t i = 0; i < engine().cards().size(); ++i) {
        EXPECT_EQ(name_of(card(i)),
                  QStringLiteral("Réponse %1\u00a0: %2")
                      .arg(u8(engine().cards()[i].letter), u8(engine().cards()[i].text)));
    }
}

// Answering a card of a board rebuilds it: the keyboard stays on the same button of the new card.
TEST_F(KeyboardTest, ABoardCardAnsweredFromTheKeyboardKeepsTheFocus) {
    click_game(games::GameId::regulatory_zones);
    QWidget* game = QApplication::activeModalWidget();
    ASSERT_NE(game, nullptr);
    auto* allow = find_widget<QPushButton>(game, QStringLiteral("allow_btn_0"));
    focus(allow);
    press(allow, Qt::Key_Tab);
    QWidget* deny = QApplication::focusWidget();
    ASSERT_EQ(deny->objectName(), QStringLiteral("deny_btn_0"));
    press(deny, Qt::Key_Space);
    settle();
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, deny) << "la carte est reconstruite";
    EXPECT_EQ(now->objectName(), QStringLiteral("deny_btn_0"));
    EXPECT_TRUE(name_of(now).endsWith(u8(", choisie"))) << name_of(now).toStdString();
    game->close();
}

// The games' frames that act as buttons, from the keyboard: the flashcard turns over on Space,
// a category takes the chosen characteristic on Enter and says it holds it.
TEST_F(KeyboardTest, GameFramesActOnSpaceAndEnterAndSayWhatTheyHold) {
    click_game(games::GameId::flashcards);
    QWidget* cards = QApplication::activeModalWidget();
    ASSERT_NE(cards, nullptr);
    auto* card_frame = find_widget<QFrame>(cards, QStringLiteral("card_frame"));
    const QString question_side = name_of(card_frame);
    focus(card_frame);
    press(card_frame, Qt::Key_Space);
    settle();
    EXPECT_NE(name_of(card_frame), question_side);
    press(card_frame, Qt::Key_Return);
    settle();
    EXPECT_EQ(name_of(card_frame), question_side);
    cards->close();
    settle();

    click_game(games::GameId::drone_categories);
    QWidget* sorting = QApplication::activeModalWidget();
    ASSERT_NE(sorting, nullptr);
    QPushButton* item = nullptr;
    for (QPushButton* candidate : sorting->findChildren<QPushButton*>()) {
        if (candidate->objectName().startsWith(QStringLiteral("item_")) && candidate->isVisible())
            item = candidate;
    }
    ASSERT_NE(item, nullptr);
    const QString item_name = item->objectName();
    const QString text = name_of(item);
    focus(item);
    press(item, Qt::Key_Space);
    settle();
    auto* block = find_widget<QFrame>(sorting, QStringLiteral("category_A1"));
    focus(block);
    press(block, Qt::Key_Return);
    settle();
    EXPECT_EQ(sorting->findChild<QPushButton*>(item_name), nullptr) << "placée";
    const QString description =
        QAccessible::queryAccessibleInterface(block)->text(QAccessible::Description);
    EXPECT_TRUE(description.endsWith(text)) << description.toStdString();
    sorting->close();
}

// The labelling game from the keyboard: a label chosen with Space, a zone of the picture
// reached with the arrows and given the label with Enter; the zone then says what it holds.
TEST_F(KeyboardTest, APictureZoneTakesTheChosenLabelFromTheKeyboard) {
    click_game(games::GameId::image_labeling);
    QWidget* game = QApplication::activeModalWidget();
    ASSERT_NE(game, nullptr);
    const auto first_label = [game] {
        for (QFrame* frame : game->findChildren<QFrame*>()) {
            if (frame->objectName().startsWith(QStringLiteral("label_")) && frame->isVisible())
                return frame;
        }
        return static_cast<QFrame*>(nullptr);
    };
    QFrame* label = first_label();
    ASSERT_NE(label, nullptr);
    const QString text = label->findChild<QLabel*>()->text();
    focus(label);
    press(label, Qt::Key_Space);
    settle();
    EXPECT_TRUE(name_of(first_label()).endsWith(u8(", sélectionnée")))
        << name_of(first_label()).toStdString();

    auto* canvas = find_widget<QWidget>(game, QStringLiteral("image_canvas"));
    focus(canvas);
    press(canvas, Qt::Key_Right);
    press(canvas, Qt::Key_Return);
    settle();
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(canvas);
    ASSERT_GE(picture->childCount(), 2);
    EXPECT_TRUE(picture->child(1)->text(QAccessible::Name).endsWith(u8("\u00a0: ") + text))
        << picture->child(1)->text(QAccessible::Name).toStdString();
    EXPECT_TRUE(picture->child(0)->text(QAccessible::Name).endsWith(u8(", sans étiquette")));
    game->close();
}

// Enter on the question's figure opens it full size: a real modal dialog, read and walked with
// Tab while it is open, then closed.
TEST_F(Fixture, TheFigureOpensFullSizeFromTheKeyboard) {
    quiz_with_figure();
    settle();
    auto* figure = child<ui::FigureView>(u8("figure_view"));
    ASSERT_TRUE(figure->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(figure)->role(), QAccessible::Button);
    figure->setFocus(Qt::TabFocusReason);
    bool opened = false;
    ModalBoxCloser closer([&](QDialog* box) {
        opened = box->objectName() == QLatin1String("figure_dialog");
        check_window(box);
        box->accept();
    });
    press(figure, Qt::Key_Return);
    EXPECT_TRUE(opened);
}

// The outline drawn around the focused control stands out against the surface under it, in
// both appearances, after a move with Tab.
TEST_F(KeyboardTest, TheFocusOutlineShowsAroundTheControlInBothAppearances) {
    for (const ui::Mode mode : {ui::Mode::dark, ui::Mode::light}) {
        ui::Appearance::instance().set_mode(mode);
        QWidget* target = button("normal_btn");
        focus(button("exam_btn"));
        press(button("exam_btn"), Qt::Key_Backtab);
        press(button("random_btn"), Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), target);
        ASSERT_TRUE(ui::focus_shown());
        settle();
        const QImage shot = root->grab().toImage();
        const QPoint edge = target->mapTo(root.get(), QPoint(0, target->height() / 2));
        const QColor ring = shot.pixelColor(edge + QPoint(-2, 0));
        const QColor around = shot.pixelColor(edge + QPoint(-6, 0));
        EXPECT_GE(ui::contrast_ratio(ring, around), 3.0)
            << ring.name().toStdString() << " sur " << around.name().toStdString();
        EXPECT_EQ(shot.pixelColor(edge + QPoint(-3, 0)), ring) << "2 px de large";
    }
    // The mouse takes over: no outline.
    QTest::mouseClick(text_box("question_textbox")->viewport(), Qt::LeftButton);
    EXPECT_FALSE(ui::focus_shown());
}

// An offscreen test has no screen reader to hear the events (QAccessible stays inactive without
// one): what it would read is checked, the role that makes it read the box at once and the text.
using Announcements = GuiTest;

TEST_F(Announcements, TheLoadingPopupIsAnAlertThatReadsItsText) {
    auto* popup = new LoadingPopup(nullptr, u8("Connexion en cours..."));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(popup);
    EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
    EXPECT_EQ(iface->text(QAccessible::Name), u8("Connexion en cours..."));
    popup->update_message(u8("✓ Connexion réussie !"));
    EXPECT_EQ(iface->text(QAccessible::Name), u8("Connexion réussie !"));
    popup->close();
    settle();
}

// A real box, closed from its own event loop once read: an alert with its title and text,
// French buttons that Tab reaches.
TEST_F(Announcements, MessageBoxesAreAlertsWithTheirTextAndFrenchButtons) {
    auto scripted = ui::set_dialogs(nullptr);
    bool read = false;
    {
        ModalBoxCloser closer([&](QDialog* box) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
            EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
            const QString said = iface->text(QAccessible::Name) + QLatin1Char(' ') +
                                 iface->text(QAccessible::Description) + QLatin1Char(' ') +
                                 iface->text(QAccessible::Value);
            EXPECT_TRUE(said.contains(u8("Réinitialiser"))) << said.toStdString();
            EXPECT_TRUE(said.contains(u8("Toute la progression sera effacée.")))
                << said.toStdString();
            check_window(box);
            read = true;
            box->reject();
        });
        ui::dialogs().ask_yes_no(nullptr, u8("Réinitialiser"),
                                 u8("Toute la progression sera effacée."));
    }
    ui::set_dialogs(std::move(scripted));
    EXPECT_TRUE(read);
}
}  // namespace
}  // namespace qcm::testing
