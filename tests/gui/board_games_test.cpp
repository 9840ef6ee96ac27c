// The board games (categories, labelling, zones, weather) played by clicks to their results
// and restarted, at their window sizes.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include "games/drone_categories/drone_categories_game.h"
#include "games/image_labeling/image_labeling_game.h"
#include "games/image_labeling/labeling_canvas.h"
#include "games/regulatory_zones/regulatory_zones_game.h"
#include "games/weather_conditions/weather_conditions_game.h"
#include "qt_environment.h"
#include "ui/color.h"
#include "ui/palette.h"
#include "ui/style.h"

namespace {

using namespace qcm::games;
using qcm::ui::ColorPair;
using namespace Qt::StringLiterals;

// Runs what a click leaves behind: deferred deletions and the layouts' passes.
void settle() {
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void click(QWidget* widget, QPoint at = {}) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    settle();
}

// A click through the window system, as a user's: a window blocked by a modal one drops it.
void click_through_window(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QWidget* top = widget->window();
    ASSERT_NE(top->windowHandle(), nullptr);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(top, widget->rect().center()));
    settle();
}

template <class T = QWidget>
T* child(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

QString text_of(QWidget* root, const QString& name) {
    auto* label = child<QLabel>(root, name);
    return label != nullptr ? label->text() : QStringLiteral("<absent>");
}

ColorPair fill_of(const QWidget* widget) {
    const auto* look = widget != nullptr ? qcm::ui::look_of(widget) : nullptr;
    return look != nullptr && look->fill ? *look->fill : ColorPair("none");
}

QString id(const std::string& text) {
    return QString::fromStdString(text);
}

// A game in a window of the games tab's size, with a back action that counts its calls.
template <class Game>
struct Board {
    explicit Board(QSize size = {1400, 900}, bool with_back = true) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        game = with_back ? new Game(&window, [this] { ++backs; }) : new Game(&window);
        layout->addWidget(game);
        window.resize(size);
        window.show();
        settle();
    }
    QWidget window;
    Game* game = nullptr;
    int backs = 0;
};

// Every widget named here lies inside the window and is visible.
void expect_inside(QWidget& window, const QStringList& names) {
    const QRect bounds = window.rect();
    for (const QString& name : names) {
        auto* widget = child(&window, name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        EXPECT_TRUE(widget->isVisible()) << name.toStdString();
        const QRect area(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(bounds.contains(area))
            << name.toStdString() << " at " << area.x() << "," << area.y() << " " << area.width()
            << "x" << area.height();
    }
}

TEST(DroneCategoriesBoard, SortedByClicksToItsResultThenRestarted) {
    Board<DroneCategoriesGame> board;
    DroneCategoriesGame* game = board.game;
    QWidget* root = &board.window;
    const auto first_order = game->rules().available_items();
    EXPECT_EQ(text_of(root, u"items_count"_s), u"16"_s);
    for (const DroneCategory& category : drone_categories()) {
        EXPECT_NE(child(root, u"placeholder_"_s + id(category.id)), nullptr);
    }
    auto* validate = child<QPushButton>(root, u"validate_btn"_s);
    EXPECT_FALSE(validate->isEnabled());

    click(child(root, u"category_A1"_s), {30, 20});  // no selection: nothing happens
    EXPECT_EQ(game->rules().available_items().size(), 16u);

    const std::string a = first_order[0].id;
    const std::string b = first_order[1].id;
    click(child(root, u"item_"_s + id(a)));
    EXPECT_EQ(fill_of(child(root, u"item_"_s + id(a))), ColorPair("#3498db"));
    click(child(root, u"item_"_s + id(b)));  // the selection moves
    EXPECT_EQ(fill_of(child(root, u"item_"_s + id(a))), ColorPair("white"));
    EXPECT_EQ(fill_of(child(root, u"item_"_s + id(b))), ColorPair("#3498db"));

    // The first into A1 through its placeholder, the next one onto the card already there.
    click(child(root, u"placeholder_A1"_s));
    EXPECT_EQ(child(root, u"placeholder_A1"_s), nullptr);
    ASSERT_NE(child(root, u"placed_"_s + id(b)), nullptr);
    click(child(root, u"item_"_s + id(a)));
    click(child(root, u"placed_"_s + id(b)));
    EXPECT_EQ(game->rules().items_in("A1").size(), 2u);
    EXPECT_EQ(text_of(root, u"items_count"_s), u"14"_s);

    // The rest into their own categories, through the block's title line.
    while (!game->rules().available_items().empty()) {
        const DroneCharacteristic item = game->rules().available_items().front();
        click(child(root, u"item_"_s + id(item.id)));
        click(child(root, u"category_"_s + id(item.category)), {30, 20});
    }
    EXPECT_EQ(text_of(root, u"items_count"_s), u"0"_s);
    EXPECT_EQ(text_of(root, u"all_placed_label"_s), u"✓ Toutes placées\u00a0!"_s);
    ASSERT_TRUE(validate->isEnabled());
    click(validate);

    const int wrong = (first_order[0].category != "A1") + (first_order[1].category != "A1");
    const QString score = QString::number(16 - wrong) + u"/16"_s;
    EXPECT_EQ(text_of(root, u"score_label"_s), score);
    EXPECT_EQ(text_of(root, u"score_message"_s), id(board_verdict(16 - wrong, 16)));
    EXPECT_TRUE(child(root, u"score_frame"_s)->isVisible());
    EXPECT_FALSE(validate->isEnabled());
    for (const DroneCharacteristic& item : {first_order[0], first_order[1]}) {
        const bool right = item.category == "A1";
        EXPECT_EQ(text_of(root, u"mark_"_s + id(item.id)), right ? u"✓"_s : u"✗"_s);
        EXPECT_EQ(fill_of(child(root, u"placed_"_s + id(item.id))),
                  ColorPair(right ? "#d4edda" : "#f8d7da"));
        // A wrong card stays in the block it was put in.
        EXPECT_TRUE(child(root, u"category_area_A1"_s)
                        ->isAncestorOf(child(root, u"placed_"_s + id(item.id))));
    }
    const std::size_t in_a2 = game->rules().items_in("A2").size();
    click(child(root, u"category_A2"_s), {30, 20});  // results: clicks do nothing
    EXPECT_EQ(game->rules().items_in("A2").size(), in_a2);

    click(child(root, u"reset_btn"_s));
    EXPECT_FALSE(child(root, u"score_frame"_s)->isVisible());
    EXPECT_EQ(text_of(root, u"items_count"_s), u"16"_s);
    EXPECT_NE(child(root, u"placeholder_STS"_s), nullptr);
    EXPECT_EQ(child(root, u"placed_"_s + id(a)), nullptr);
    EXPECT_FALSE(validate->isEnabled());
    std::vector<std::string> before, after;
    for (const auto& item : first_order) before.push_back(item.id);
    for (const auto& item : game->rules().available_items()) after.push_back(item.id);
    EXPECT_NE(before, after);
}

TEST(DroneCategoriesBoard, TheClickedButtonOutlivesTheRebuildItStarts) {
    Board<DroneCategoriesGame> board;
    const std::string first = board.game->rules().available_items().front().id;
    QPointer<QWidget> button = child(&board.window, u"item_"_s + id(first));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button.isNull());  // rebuilt, but deleted only once the click is over
    EXPECT_TRUE(button->isHidden());
    settle();
    EXPECT_TRUE(button.isNull());
}

void click_zone(QWidget* root, const ExerciseZone& zone) {
    auto* canvas = child<LabelingCanvas>(root, u"image_canvas"_s);
    click(canvas->viewport(), {zone.x + zone.size / 2, zone.y + zone.size / 2});
}

const ExerciseZone& zone_of(const LabelingExercise& exercise, int zone_id) {
    return *std::find_if(exercise.zones.begin(), exercise.zones.end(),
                         [&](const ExerciseZone& zone) { return zone.id == zone_id; });
}

void select(QWidget* root, const std::string& label_id) {
    // On the text: the press reaches the entry all the same.
    auto* entry = child(root, u"label_"_s + id(label_id));
    ASSERT_NE(entry, nullptr);
    click(entry->findChild<QLabel*>());
}

TEST(ImageLabelingBoard, LabelsBothExercisesByClicksThenRestarts) {
    Board<ImageLabelingGame> board;
    ImageLabelingGame* game = board.game;
    QWidget* root = &board.window;
    auto* canvas = child<LabelingCanvas>(root, u"image_canvas"_s);
    const LabelingExercise& parts = labeling_exercises()[0];
    EXPECT_EQ(text_of(root, u"labels_count_label"_s), u"6"_s);
    for (const ExerciseZone& zone : parts.zones) {
        EXPECT_EQ(canvas->zone_text(zone.id), u"Zone "_s + QString::number(zone.id));
        EXPECT_EQ(canvas->zone_fill(zone.id), QColor(Qt::white));
    }
    EXPECT_EQ(fill_of(child(root, u"game_btn_0"_s)), ColorPair("white"));
    EXPECT_EQ(fill_of(child(root, u"game_btn_1"_s)), ColorPair("#e8e8e8"));
    auto* validate = child<QPushButton>(root, u"validate_btn"_s);
    EXPECT_FALSE(validate->isEnabled());

    click_zone(root, parts.zones[0]);  // no selection
    EXPECT_EQ(canvas->zone_text(1), u"Zone 1"_s);

    // Label 2 on zone 1, then label 1 over it: label 2 goes back to the end of the list.
    select(root, "2");
    EXPECT_EQ(fill_of(child(root, u"label_2"_s)), ColorPair("#9b59b6"));
    click_zone(root, zone_of(parts, 1));
    EXPECT_EQ(canvas->zone_text(1), u"Caméra"_s);
    EXPECT_EQ(canvas->zone_fill(1), QColor("#9b59b6"));
    select(root, "1");
    click_zone(root, zone_of(parts, 1));
    EXPECT_EQ(canvas->zone_text(1), u"Hélices"_s);
    EXPECT_EQ(game->rules().available_labels().back().id, "2");
    EXPECT_EQ(text_of(root, u"labels_count_label"_s), u"5"_s);

    while (!game->rules().available_labels().empty()) {
        const ExerciseLabel label = game->rules().available_labels().front();
        select(root, label.id);
        click_zone(root, zone_of(parts, label.zone));
    }
    EXPECT_EQ(text_of(root, u"all_placed_label"_s),
              u"✓ Toutes les étiquettes\nsont placées\u00a0!"_s);
    ASSERT_TRUE(validate->isEnabled());
    click(validate);
    EXPECT_EQ(text_of(root, u"score_label"_s), u"6/6"_s);
    EXPECT_EQ(text_of(root, u"score_message"_s), u"Parfait\u00a0!"_s);
    EXPECT_EQ(canvas->zone_fill(3), QColor("#27ae60"));
    EXPECT_EQ(canvas->zone_mark(3), u"✓"_s);
    EXPECT_TRUE(validate->isEnabled());
    click(validate);  // repeated: the same result
    EXPECT_EQ(text_of(root, u"score_label"_s), u"6/6"_s);

    // The second exercise: two right, two swapped.
    click(child(root, u"game_btn_1"_s));
    const LabelingExercise& places = labeling_exercises()[1];
    EXPECT_EQ(text_of(root, u"title_label"_s), u"📷 Zones Réglementaires"_s);
    EXPECT_EQ(text_of(root, u"desc_label"_s), id(places.description));
    EXPECT_EQ(fill_of(child(root, u"game_btn_1"_s)), ColorPair("white"));
    EXPECT_EQ(text_of(root, u"labels_count_label"_s), u"4"_s);
    EXPECT_FALSE(child(root, u"score_frame"_s)->isVisible());
    EXPECT_TRUE(canvas->zone_text(5).isEmpty());
    while (!game->rules().available_labels().empty()) {
        const ExerciseLabel label = game->rules().available_labels().front();
        select(root, label.id);
        click_zone(root, zone_of(places, label.zone <= 2 ? 3 - label.zone : label.zone));
    }
    click(validate);
    EXPECT_EQ(text_of(root, u"score_label"_s), u"2/4"_s);
    EXPECT_EQ(text_of(root, u"score_message"_s), u"Pas mal\u00a0!"_s);
    EXPECT_EQ(canvas->zone_fill(1), QColor("#e74c3c"));
    EXPECT_EQ(canvas->zone_mark(1), u"✗"_s);
    EXPECT_EQ(canvas->zone_mark(4), u"✓"_s);
    click_zone(root, zone_of(places, 1));  // results: nothing changes
    EXPECT_EQ(canvas->zone_text(1), u"Zone Aéroport"_s);

    click(child(root, u"reset_btn"_s));
    EXPECT_EQ(text_of(root, u"labels_count_label"_s), u"4"_s);
    EXPECT_EQ(canvas->zone_text(1), u"Zone 1"_s);
    EXPECT_FALSE(validate->isEnabled());
    click(child(root, u"game_btn_0"_s));
    EXPECT_EQ(text_of(root, u"labels_count_label"_s), u"6"_s);
    EXPECT_EQ(text_of(root, u"title_label"_s), u"📷 Pièces du drone"_s);
}

// The canvas as drawn, at the drawing's own size whatever the widget's.
QImage drawn(LabelingCanvas* canvas) {
    QImage image(600, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    canvas->scene()->render(&painter, QRectF(0, 0, 600, 500), QRectF(0, 0, 600, 500));
    return image;
}

// Inside a zone's square, above its plate, most of the drawing is a part, in several colours:
// not the blank paper, nor a flat fill.
void expect_picture_in_zones(LabelingCanvas* canvas, const LabelingExercise& exercise) {
    const QImage image = drawn(canvas);
    QSet<QRgb> paper;
    for (const char* name :
         {qcm::palette::card, qcm::palette::soft_fill, qcm::palette::drawing_grid}) {
        paper.insert(qcm::ui::to_qcolor(name).rgb());
    }
    for (const ExerciseZone& zone : exercise.zones) {
        const int inset = 6;
        const QRect inside(zone.x + inset, zone.y + inset, zone.size - 2 * inset,
                           (zone.size - 2 * inset) * 7 / 10);
        int drawn_pixels = 0;
        QSet<QRgb> colours;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                drawn_pixels += paper.contains(pixel) ? 0 : 1;
                colours.insert(pixel & 0xf0f0f0);
            }
        }
        const double share = double(drawn_pixels) / (inside.width() * inside.height());
        EXPECT_GE(share, 0.25) << exercise.id << ", zone " << zone.id;
        EXPECT_GE(colours.size(), 5) << exercise.id << ", zone " << zone.id;
    }
}

TEST(ImageLabelingBoard, EveryZoneShowsItsPartOfThePictureBeforeAndAfterLabelling) {
    Board<ImageLabelingGame> board;
    QWidget* root = &board.window;
    auto* canvas = child<LabelingCanvas>(root, u"image_canvas"_s);
    for (std::size_t index = 0; index < labeling_exercises().size(); ++index) {
        click(child(root, u"game_btn_"_s + QString::number(index)));
        const LabelingExercise& exercise = labeling_exercises()[index];
        expect_picture_in_zones(canvas, exercise);
        // A placed label and a result wash the part over; they never hide it.
        while (!board.game->rules().available_labels().empty()) {
            const ExerciseLabel label = board.game->rules().available_labels().front();
            select(root, label.id);
            click_zone(root, zone_of(exercise, label.zone));
        }
        expect_picture_in_zones(canvas, exercise);
        click(child(root, u"validate_btn"_s));
        EXPECT_EQ(text_of(root, u"score_label"_s), QString::number(exercise.labels.size()) +
                                                       u"/"_s +
                                                       QString::number(exercise.labels.size()));
        expect_picture_in_zones(canvas, exercise);
    }
}

TEST(ImageLabelingBoard, TheAnswersWindowOpensClosesAndTakesInputUnderTheGrab) {
    Board<ImageLabelingGame> board;
    QWidget* root = &board.window;
    // The games tab makes the game's window modal; a window of its own stays usable.
    board.window.hide();
    board.window.setWindowModality(Qt::ApplicationModal);
    board.window.show();
    settle();
    auto* hint = child<QPushButton>(root, u"hint_btn"_s);
    click(hint);
    QPointer<QWidget> answers = board.game->answers_window();
    ASSERT_FALSE(answers.isNull());
    EXPECT_TRUE(answers->isVisible());
    EXPECT_EQ(answers->windowTitle(), u"Réponses"_s);
    EXPECT_FALSE(answers->isModal());
    EXPECT_EQ(hint->text(), u"👁 Masquer les réponses"_s);
    const QString lines = child<QPlainTextEdit>(answers, u"answers_text"_s)->toPlainText();
    EXPECT_TRUE(lines.startsWith(u"• Hélices → Zone 1\n• Caméra → Zone 2"_s))
        << lines.toStdString();

    // A reset leaves it open with its lines; the button reads "Voir" again.
    click(child(root, u"reset_btn"_s));
    EXPECT_FALSE(answers.isNull());
    EXPECT_EQ(hint->text(), u"👁 Voir les réponses"_s);

    // A window outside the game is blocked by the grab: its button takes no click.
    QWidget outside;
    auto* other = new QPushButton(QStringLiteral("x"), &outside);
    int outside_clicks = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++outside_clicks; });
    outside.show();
    settle();
    click_through_window(other);
    EXPECT_EQ(outside_clicks, 0);

    click_through_window(child(answers, u"close_btn"_s));  // "Fermer" works under the grab
    EXPECT_TRUE(answers.isNull());
    EXPECT_EQ(hint->text(), u"👁 Voir les réponses"_s);

    click(hint);
    answers = board.game->answers_window();
    ASSERT_FALSE(answers.isNull());
    click(hint);  // the second click closes it
    EXPECT_TRUE(answers.isNull());
    EXPECT_EQ(hint->text(), u"👁 Voir les réponses"_s);
}

// After a restart the answers button shows the window that is still open, with the lines of
// the exercise now current, rather than a second one.
TEST(ImageLabelingBoard, TheOpenAnswersWindowIsShownAgainRatherThanASecondOne) {
    Board<ImageLabelingGame> board;
    QWidget* root = &board.window;
    auto* hint = child<QPushButton>(root, u"hint_btn"_s);
    const auto answers_windows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += widget->objectName() == u"answers_window"_s && widget->isVisible();
        }
        return count;
    };
    click(hint);
    QPointer<QWidget> answers = board.game->answers_window();
    ASSERT_FALSE(answers.isNull());
    click(child(root, u"reset_btn"_s));
    click(hint);
    EXPECT_EQ(board.game->answers_window(), answers.data());
    EXPECT_EQ(answers_windows(), 1);
    EXPECT_EQ(hint->text(), u"👁 Masquer les réponses"_s);

    click(child(root, u"game_btn_1"_s));  // another exercise; the window keeps its lines
    const auto lines = [&] {
        return child<QPlainTextEdit>(answers, u"answers_text"_s)->toPlainText();
    };
    EXPECT_TRUE(lines().startsWith(u"• Hélices"_s)) << lines().toStdString();
    click(hint);
    EXPECT_EQ(board.game->answers_window(), answers.data());
    EXPECT_EQ(answers_windows(), 1);
    EXPECT_TRUE(lines().startsWith(u"• Zone Urbaine → Zone 1"_s)) << lines().toStdString();
    click(hint);  // "Masquer" still closes it
    EXPECT_TRUE(answers.isNull());
}

// Zones and weather: the same board with its own texts.
template <class Game>
struct AnswerBoardCase {
    QString progress;  // without the count
    QString allow_text;
    QString all_true_score, all_true_verdict;
};

template <class Game>
void play_answer_board(const AnswerBoardCase<Game>& c) {
    Board<Game> board({1200, 900});
    Game* game = board.game;
    QWidget* root = &board.window;
    const auto first_order = game->rules().shuffled();
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(text_of(root, u"badge_"_s + QString::number(i)), u"#"_s + QString::number(i + 1));
    }
    EXPECT_EQ(text_of(root, u"progress_label"_s), c.progress + u"0/10"_s);
    auto* validate = child<QPushButton>(root, u"validate_btn"_s);
    EXPECT_FALSE(validate->isEnabled());

    // Answers switch; the chosen one stays chosen.
    click(child(root, u"deny_btn_0"_s));
    EXPECT_EQ(fill_of(child(root, u"deny_btn_0"_s)), ColorPair("#e74c3c"));
    click(child(root, u"allow_btn_0"_s));
    EXPECT_EQ(fill_of(child(root, u"allow_btn_0"_s)), ColorPair("#27ae60"));
    EXPECT_EQ(fill_of(child(root, u"deny_btn_0"_s)), ColorPair("#ecf0f1"));
    click(child(root, u"allow_btn_0"_s));
    EXPECT_EQ(fill_of(child(root, u"allow_btn_0"_s)), ColorPair("#27ae60"));
    EXPECT_EQ(text_of(root, u"progress_label"_s), c.progress + u"1/10"_s);
    EXPECT_EQ(child<QPushButton>(root, u"allow_btn_0"_s)->text(), c.allow_text);

    for (std::size_t i = 1; i < 10; ++i) {
        EXPECT_FALSE(validate->isEnabled());
        click(child(root, u"allow_btn_"_s + QString::number(i)));
    }
    EXPECT_EQ(text_of(root, u"progress_label"_s), c.progress + u"10/10"_s);
    ASSERT_TRUE(validate->isEnabled());
    click(validate);
    EXPECT_EQ(text_of(root, u"score_label"_s), c.all_true_score);
    EXPECT_EQ(text_of(root, u"score_message"_s), c.all_true_verdict);
    EXPECT_TRUE(child(root, u"score_frame"_s)->isVisible());
    EXPECT_FALSE(validate->isEnabled());
    EXPECT_EQ(child(root, u"allow_btn_0"_s), nullptr);
    for (std::size_t i = 0; i < 10; ++i) {
        const QString n = QString::number(i);
        const bool expected = game->rules().expected(i);
        EXPECT_EQ(text_of(root, u"result_chip_"_s + n), expected ? u"✓"_s : u"✗"_s);
        // The block takes the expected answer's colour, not the learner's.
        EXPECT_EQ(fill_of(child(root, u"explanation_"_s + n)),
                  ColorPair(expected ? "#e8f5e9" : "#ffebee"));
    }

    click(child(root, u"reset_btn"_s));
    EXPECT_FALSE(child(root, u"score_frame"_s)->isVisible());
    EXPECT_EQ(text_of(root, u"progress_label"_s), c.progress + u"0/10"_s);
    EXPECT_EQ(fill_of(child(root, u"allow_btn_9"_s)), ColorPair("#ecf0f1"));
    EXPECT_EQ(child(root, u"result_chip_0"_s), nullptr);
    EXPECT_FALSE(validate->isEnabled());
    std::vector<std::string> before, after;
    for (const auto& item : first_order) before.push_back(item.id);
    for (const auto& item : game->rules().shuffled()) after.push_back(item.id);
    EXPECT_NE(before, after);
}

TEST(AnswerBoards, PlayedToTheirResultsThenRestarted) {
    play_answer_board<RegulatoryZonesGame>(
        {u"Question "_s, u"✓ Autorisée"_s, u"5/10"_s, u"Pas mal\u00a0!"_s});
    play_answer_board<WeatherConditionsGame>(
        {u"Scénario "_s, u"✓ Vol autorisé"_s, u"4/10"_s, u"À améliorer\u00a0!"_s});
}

TEST(AnswerBoards, AnAnswerRebuildsItsCardAfterTheClickAndKeepsTheOthers) {
    Board<WeatherConditionsGame> board({1200, 900});
    QWidget* root = &board.window;
    QPointer<QWidget> answered = child(root, u"scenario_card_0"_s);
    QPointer<QWidget> other = child(root, u"scenario_card_5"_s);
    QPointer<QWidget> button = child(root, u"allow_btn_0"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button.isNull());  // replaced, but deleted once its click is over
    settle();
    EXPECT_TRUE(button.isNull());
    EXPECT_TRUE(answered.isNull());
    EXPECT_EQ(child(root, u"scenario_card_5"_s), other.data());  // the same card as before
    EXPECT_EQ(fill_of(child(root, u"allow_btn_0"_s)), ColorPair("#27ae60"));
    click(child(root, u"deny_btn_5"_s));
    EXPECT_TRUE(other.isNull());
    other = child(root, u"scenario_card_5"_s);
    click(child(root, u"reset_btn"_s));
    EXPECT_TRUE(other.isNull());  // no answer any more: built anew
}

TEST(AnswerBoards, TheLimitedZoneAnsweredAllowedIsRightWithAGreenBlock) {
    Board<RegulatoryZonesGame> board({1200, 900});
    QWidget* root = &board.window;
    for (std::size_t i = 0; i < 10; ++i) {
        click(child(root, u"deny_btn_"_s + QString::number(i)));
    }
    const auto& shown = board.game->rules().shuffled();
    const auto limited = std::find_if(shown.begin(), shown.end(), [](const RegulatoryZone& z) {
        return z.category == "Limitée";
    });
    const QString n = QString::number(limited - shown.begin());
    click(child(root, u"allow_btn_"_s + n));
    click(child(root, u"validate_btn"_s));
    EXPECT_EQ(text_of(root, u"score_label"_s), u"6/10"_s);
    EXPECT_EQ(text_of(root, u"result_chip_"_s + n), u"✓"_s);
    EXPECT_EQ(text_of(root, u"answer_line_"_s + n), u"Réponse\u00a0: Limitée"_s);
    EXPECT_EQ(fill_of(child(root, u"explanation_"_s + n)), ColorPair("#e8f5e9"));
}

TEST(WeatherBoard, AWrongCardShowsTheRedChipAndTheCorrectDecision) {
    Board<WeatherConditionsGame> board({1200, 900});
    QWidget* root = &board.window;
    for (std::size_t i = 0; i < 10; ++i) {
        click(child(root, u"deny_btn_"_s + QString::number(i)));
    }
    click(child(root, u"validate_btn"_s));
    EXPECT_EQ(text_of(root, u"score_label"_s), u"6/10"_s);
    EXPECT_EQ(text_of(root, u"score_message"_s), u"Pas mal\u00a0!"_s);
    const auto& shown = board.game->rules().shuffled();
    const auto safe =
        std::find_if(shown.begin(), shown.end(), [](const WeatherScenario& s) { return s.safe; });
    const QString n = QString::number(safe - shown.begin());
    EXPECT_EQ(text_of(root, u"result_chip_"_s + n), u"✗"_s);
    EXPECT_EQ(fill_of(child(root, u"result_chip_"_s + n)), ColorPair("#e74c3c"));
    EXPECT_EQ(text_of(root, u"decision_"_s + n), u"✓ Vol autorisé"_s);
    EXPECT_EQ(fill_of(child(root, u"explanation_"_s + n)), ColorPair("#e8f5e9"));
}

// Each game, with and without a back action, at its window sizes (games tab, own entry).
struct ViewCase {
    const char* name;
    std::function<QWidget*(QWidget*, std::function<void()>)> make;
    std::vector<QSize> sizes;
    QStringList parts;  // widgets that must lie inside the window
};

std::vector<ViewCase> view_cases() {
    return {
        {"categories",
         [](QWidget* p, std::function<void()> back) { return new DroneCategoriesGame(p, back); },
         {{1400, 900}},
         {u"header"_s, u"back_btn"_s, u"items_count"_s, u"validate_btn"_s, u"reset_btn"_s,
          u"category_STS"_s}},
        {"labelling",
         [](QWidget* p, std::function<void()> back) { return new ImageLabelingGame(p, back); },
         {{1400, 900}, {1400, 800}},
         {u"header"_s, u"back_btn"_s, u"game_btn_0"_s, u"game_btn_1"_s, u"validate_btn"_s,
          u"hint_btn"_s, u"reset_btn"_s, u"image_canvas"_s}},
        {"zones",
         [](QWidget* p, std::function<void()> back) { return new RegulatoryZonesGame(p, back); },
         {{1200, 900}, {1200, 800}},
         {u"header"_s, u"back_btn"_s, u"progress_label"_s, u"zone_card_0"_s, u"validate_btn"_s,
          u"reset_btn"_s}},
        {"weather",
         [](QWidget* p, std::function<void()> back) { return new WeatherConditionsGame(p, back); },
         {{1200, 900}, {1200, 800}},
         {u"header"_s, u"back_btn"_s, u"progress_label"_s, u"scenario_card_0"_s, u"validate_btn"_s,
          u"reset_btn"_s}},
    };
}

TEST(BoardViews, FitTheirWindowsAndShowTheBackButtonOnlyWithABackAction) {
    for (const ViewCase& c : view_cases()) {
        SCOPED_TRACE(c.name);
        for (const QSize& size : c.sizes) {
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            int backs = 0;
            layout->addWidget(c.make(&window, [&backs] { ++backs; }));
            window.resize(size);
            window.show();
            settle();
            expect_inside(window, c.parts);
            if (auto* canvas = child(&window, u"image_canvas"_s)) {
                // The drawing is never scaled: the whole of it must show.
                EXPECT_GE(canvas->width(), 600);
                EXPECT_GE(canvas->height(), 500);
            }
            if (auto* score = child<QLabel>(&window, u"score_label"_s)) {
                EXPECT_FALSE(child(&window, u"score_frame"_s)->isVisible());
                EXPECT_TRUE(score->text().isEmpty());
            }
            click(child(&window, u"back_btn"_s));
            EXPECT_EQ(backs, 1);
        }
        QWidget bare;
        c.make(&bare, {});
        EXPECT_EQ(child(&bare, u"back_btn"_s), nullptr);
    }
}

}  // namespace
