// The toolkit layer: appearance and colour pairs, blocking calls, timers, window keys, the
// cell grid, layout rebuilds and the scripted dialogs.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui_support.h"
#include "qt_environment.h"
#include "support/temp_dir.h"
#include "ui/appearance.h"
#include "ui/blocking_call.h"
#include "ui/cell_grid.h"
#include "ui/color.h"
#include "ui/dialogs.h"
#include "ui/emoji_text.h"
#include "ui/screen_fit.h"
#include "ui/scripted_dialogs.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/timers.h"
#include "ui/widgets.h"
#include "ui/window_keys.h"

namespace {

using namespace qcm::ui;
using namespace std::chrono_literals;
using qcm::testing::ModalBoxCloser;
using qcm::testing::settle;
using qcm::testing::u8;

TEST(Appearance, HelperWidgetsFollowTheSwitchAndNestedFramesTakeTheirShade) {
    ASSERT_TRUE(Appearance::instance().dark());
    QWidget window;
    QFrame* outer = make_frame(&window);
    QFrame* nested = make_frame(outer);
    QFrame* clear = make_frame(outer, FrameOptions().clear());
    QFrame* under_clear = make_frame(clear);
    QLabel* label =
        make_label(nested, QStringLiteral("x"), LabelOptions().colored({"#111111", "#eeeeee"}));
    EXPECT_EQ(look_of(outer)->fill, ColorPair("gray86", "gray17"));
    EXPECT_EQ(look_of(nested)->fill, ColorPair("gray81", "gray20"));
    EXPECT_EQ(look_of(under_clear)->fill, ColorPair("gray86", "gray17"));
    EXPECT_FALSE(look_of(clear)->fill.has_value());
    EXPECT_TRUE(nested->styleSheet().contains(QStringLiteral("#333333")));  // gray20
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("#eeeeee")));

    QSignalSpy changed(&Appearance::instance(), &Appearance::changed);
    Appearance::instance().set_appearance_mode(QStringLiteral("light"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(nested->styleSheet().contains(QStringLiteral("#cfcfcf")));  // gray81
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("#111111")));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#ebebeb"));
    Appearance::instance().set_appearance_mode(QStringLiteral("light"));  // no change, no signal
    EXPECT_EQ(changed.count(), 1);
    Appearance::instance().set_appearance_mode(QStringLiteral("dark"));
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("#eeeeee")));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#242424"));  // gray14
}

TEST(EmojiText, RunsCoverEmojiSequencesAndNothingElse) {
    struct Case {
        QString text;
        QStringList emoji;  // the emoji runs, in order
    };
    const Case cases[] = {
        {QStringLiteral("⏱️ Examen"), {QStringLiteral("⏱️")}},
        {QStringLiteral("⏱ sans sélecteur"), {}},
        {QStringLiteral("✓ Utilisé ← → ◐"), {}},
        {QStringLiteral("⚙️ Paramètres ✏️ ⌨️ ⚠️"),
         {QStringLiteral("⚙️"), QStringLiteral("✏️"), QStringLiteral("⌨️"),
          QStringLiteral("⚠️")}},
        {QStringLiteral("🌓 Thème"), {QStringLiteral("🌓")}},
        {QStringLiteral("✅ Correct ❌"), {QStringLiteral("✅"), QStringLiteral("❌")}},
        {QStringLiteral("👩‍✈️ pilote 👍🏽"),
         {QStringLiteral("👩‍✈️"), QStringLiteral("👍🏽")}},
        {QStringLiteral("1️⃣ puis 1"), {QStringLiteral("1️⃣")}},
        {QStringLiteral("🇫🇷"), {QStringLiteral("🇫🇷")}},
        {QStringLiteral("☀︎ en texte"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        QStringList found;
        int covered = 0;
        for (const TextRun& run : emoji_runs(c.text)) {
            EXPECT_EQ(run.start, covered) << c.text.toStdString();
            covered += run.length;
            if (run.emoji)
                found << c.text.mid(run.start, run.length);
        }
        EXPECT_EQ(covered, c.text.size()) << c.text.toStdString();
        EXPECT_EQ(found, c.emoji) << c.text.toStdString();
        EXPECT_EQ(has_emoji(c.text), !c.emoji.isEmpty()) << c.text.toStdString();
    }
}

// Text drawn in pure green on black: a black-and-white glyph leaves only shades of green, a
// colour emoji brings its own red and blue.
const QString green_on_black = QStringLiteral("color: #00ff00; background: #000000;");
bool has_colour(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) > 60 || qBlue(image.pixel(x, y)) > 60)
                return true;
    return false;
}

TEST(EmojiText, SymbolsWithTheEmojiSelectorDrawInColourInLabelsButtonsAndTabs) {
    if (emoji_family().isEmpty())
        GTEST_SKIP() << "no colour emoji font installed";
    for (const char* text : {"⏱️", "✏️", "⌨️", "⚠️", "🌓"}) {
        QLabel label(QString::fromUtf8(text));
        label.setStyleSheet(green_on_black);
        label.resize(40, 30);
        EXPECT_TRUE(has_colour(label.grab().toImage())) << text;
    }
    QLabel plain(QStringLiteral("◐ ✓ ← sans sélecteur"));  // text glyphs
    plain.setStyleSheet(green_on_black);
    EXPECT_FALSE(has_colour(plain.grab().toImage()));

    QPushButton button(QStringLiteral("⏱️ Examen"));
    button.setStyleSheet(QStringLiteral("QPushButton { %1 border: none; }").arg(green_on_black));
    button.resize(100, 35);
    EXPECT_TRUE(has_colour(button.grab().toImage()));
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("⚙️ Paramètres"));
    tabs.setStyleSheet(QStringLiteral("QTabBar::tab { %1 border: none; }").arg(green_on_black));
    tabs.resize(300, 100);
    EXPECT_TRUE(has_colour(tabs.tabBar()->grab().toImage()));
}

// The first row holding anything but the background.
int first_drawn_row(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return y;
    return -1;
}

// An emoji label is drawn again from a kept picture: the same as first drawn, and drawn anew
// when its colour, its text or its height changes.
TEST(EmojiText, KeptPicturesFollowTheLabelsColourTextAndHeight) {
    if (emoji_family().isEmpty())
        GTEST_SKIP() << "no colour emoji font installed";
    QLabel label(QString::fromUtf8("⏱️ 00:00"));
    label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label.setStyleSheet(green_on_black);
    label.resize(120, 30);
    const QImage first = label.grab().toImage();
    EXPECT_EQ(label.grab().toImage(), first);
    label.setStyleSheet(QStringLiteral("color: #ff00ff; background: #000000;"));
    EXPECT_NE(label.grab().toImage(), first);
    label.setStyleSheet(green_on_black);
    EXPECT_EQ(label.grab().toImage(), first);
    label.setText(QString::fromUtf8("⏱️ 00:01"));
    EXPECT_NE(label.grab().toImage(), first);
    label.setText(QString::fromUtf8("⏱️ 00:00"));
    label.resize(120, 70);
    EXPECT_EQ(first_drawn_row(label.grab().toImage()), first_drawn_row(first) + 20);
}

TEST(Appearance, TabLabelsReadWellOnTheirTabsInBothAppearances) {
    EXPECT_NEAR(contrast_ratio(QColor("#000000"), QColor("#ffffff")), 21.0, 1e-9);
    QWidget window;
    TabView* tabs = make_tab_view(&window);
    const Look& look = *look_of(tabs);
    for (const bool dark : {false, true}) {
        const auto ratio = [dark](const ColorPair& text, const ColorPair& fill) {
            return contrast_ratio(to_qcolor(text.pick(dark)), to_qcolor(fill.pick(dark)));
        };
        EXPECT_GE(ratio(look.text, look.track), 4.5) << dark;
        EXPECT_GE(ratio(look.text, look.track_hover), 4.5) << dark;
        const QString sheet = style_sheet(1, look, dark);
        EXPECT_TRUE(
            sheet.contains(QStringLiteral("color: %1;").arg(css_color(look.text.pick(dark)))))
            << sheet.toStdString();
    }
}

TEST(RunBlocking, ReturnsTheResultWhileTimersKeepRunning) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    const int value = run_blocking([] {
        std::this_thread::sleep_for(150ms);
        return 42;
    });
    EXPECT_EQ(value, 42);
    EXPECT_GT(ticks, 3);
}

TEST(RunBlocking, RethrowsTheCallsOwnException) {
    struct CallFailed : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    EXPECT_THROW(run_blocking([]() -> int { throw CallFailed("échec"); }), CallFailed);
    try {
        run_blocking([] { throw CallFailed("Impossible de joindre le serveur"); });
    } catch (const CallFailed& failure) {
        EXPECT_STREQ(failure.what(), "Impossible de joindre le serveur");
    }
}

TEST(RunBlocking, NoWindowClosesWhileTheCallRuns) {
    struct Window : QWidget {
        int closes = 0;
        void closeEvent(QCloseEvent* event) override {
            ++closes;
            event->accept();
        }
    } window;
    run_blocking([&window] {
        QCoreApplication::postEvent(&window, new QCloseEvent);
        std::this_thread::sleep_for(100ms);
    });
    EXPECT_EQ(window.closes, 0);
}

TEST(Timers, FireOnceUnlessCancelledAndNeverAfterTheirOwner) {
    auto timers = std::make_unique<Timers>();
    int fired = 0;
    timers->after(10, [&fired] { ++fired; });
    const Timers::Handle cancelled = timers->after(10, [&fired] { fired += 100; });
    timers->cancel(cancelled);
    timers->cancel(cancelled);
    EXPECT_EQ(timers->pending(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return timers->pending() == 0u; }, 5000));
    EXPECT_EQ(fired, 1);

    timers->after(10, [&fired] { fired += 1000; });
    timers.reset();
    QTimer later;  // set after the owner's timer, so due after it
    later.setSingleShot(true);
    later.start(20);
    EXPECT_TRUE(QTest::qWaitFor([&later] { return !later.isActive(); }));
    EXPECT_EQ(fired, 1);
}

TEST(WindowKeys, EachPressReachesTheHandlerOnceAndStillReachesTheWidget) {
    QWidget window;
    auto* box = new QLineEdit(&window);
    auto* plain = new QWidget(&window);  // ignores keys: they travel up to the window
    QWidget other_window;
    int presses = 0;
    new WindowKeys(&window, [&presses](const QKeyEvent& key) {
        if (key.text() == QLatin1String("b"))
            ++presses;
    });
    window.show();
    QTest::keyClick(box, 'b');
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(box->text(), QStringLiteral("b"));
    QTest::keyClick(plain, 'b');
    EXPECT_EQ(presses, 2);
    QTest::keyClick(&window, 'b');
    EXPECT_EQ(presses, 3);
    QTest::keyClick(&other_window, 'b');
    EXPECT_EQ(presses, 3);
}

// A press that opens a real modal box: the key's release arrives while the box runs its own
// loop, then the press goes on up the parents once the box is closed. Pressed through the
// window, as the platform delivers it, with the focus on a button that ignores the key.
TEST(WindowKeys, APressThatOpensAModalBoxActsOnceWhileTheKeyIsHeldAndReleased) {
    QWidget window;
    auto* holder = new QFrame(&window);
    auto* button = new QPushButton(QStringLiteral("x"), holder);
    button->setFocusPolicy(Qt::StrongFocus);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QApplication::focusWidget(), button);

    int boxes = 0;
    int box_answers = 0;
    new WindowKeys(&window, [&](const QKeyEvent& key) {
        if (key.key() != Qt::Key_R)
            return;
        ++boxes;
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"),
                        QStringLiteral("Recommencer ce quiz?"), QMessageBox::Yes | QMessageBox::No,
                        &window);
        QTimer::singleShot(50, &box, [&box] {
            QTest::keyRelease(box.windowHandle(), Qt::Key_R);  // the held key comes up
        });
        QTimer::singleShot(150, &box, [&box] { box.done(QMessageBox::No); });
        box.exec();
        ++box_answers;
    });
    QTest::keyPress(window.windowHandle(), Qt::Key_R);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(box_answers, 1);
    settle();
    EXPECT_EQ(boxes, 1);

    // The next press of the same key is a press of its own.
    QTest::keyClick(window.windowHandle(), Qt::Key_R);
    EXPECT_EQ(boxes, 2);
}

TEST(WindowKeys, OverlappingPressesEachActAndAutoRepeatDoesNot) {
    QWidget window;
    // A text field: a focused button would take Enter itself.
    auto* button = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    std::vector<int> keys;
    new WindowKeys(&window, [&keys](const QKeyEvent& key) { keys.push_back(key.key()); });

    // "2" still down when Enter goes down: both act, each once, with the focus on a field or
    // on no widget at all.
    for (const bool focused : {true, false}) {
        if (!focused)
            button->clearFocus();
        keys.clear();
        QTest::keyPress(window.windowHandle(), Qt::Key_2);
        QTest::keyPress(window.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyRelease(window.windowHandle(), Qt::Key_2);
        QTest::keyRelease(window.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(keys, (std::vector<int>{Qt::Key_2, Qt::Key_Enter})) << focused;
    }

    // A held key repeats its press: only the first acts.
    button->setFocus();
    keys.clear();
    QKeyEvent first(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"), true);
    QApplication::sendEvent(button, &first);
    QApplication::sendEvent(button, &repeated);
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_B}));
}

TEST(CellGrid, RowsOfEightAndClicksOnACell) {
    CellGrid grid(nullptr, 8, 40, 2);
    grid.resize(320, 200);
    std::vector<CellGrid::Cell> cells;
    for (int i = 0; i < 20; ++i)
        cells.push_back({QString::number(i + 1), ColorPair("#95a5a6"), false});
    grid.set_cells(cells);
    EXPECT_EQ(grid.heightForWidth(320), 3 * 44);
    EXPECT_EQ(grid.cell_rect(19), QRect(3 * 40 + 2, 2 * 44 + 2, 36, 40));
    grid.show();
    QSignalSpy clicked(&grid, &CellGrid::cell_clicked);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.cell_rect(19).center());
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(40, 10));  // the gap between two cells
    QTest::mousePress(&grid, Qt::LeftButton, {}, grid.cell_rect(0).center());
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, grid.cell_rect(1).center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 19);
}

// A board rebuilt from a click on one of its own buttons: the clicked button outlives its
// handler, leaves the widget tree at once and is deleted by the event loop.
TEST(ClearLayout, RebuildFromInsideAClickOnAButtonItDeletes) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    int rebuilds = 0;
    std::vector<QPointer<QWidget>> old_widgets;
    std::function<void()> rebuild = [&] {
        for (QWidget* child :
             window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            old_widgets.emplace_back(child);
        }
        clear_layout(layout);
        ++rebuilds;
        for (int i = 0; i < 3; ++i) {
            QPushButton* button = make_button(&window, QStringLiteral("b%1").arg(i));
            button->setObjectName(QStringLiteral("button_%1").arg(i));
            QObject::connect(button, &QPushButton::clicked, &window, [&rebuild, button] {
                rebuild();
                // Still a live object here, but no longer in the window.
                EXPECT_EQ(button->parent(), nullptr);
                EXPECT_TRUE(button->isHidden());
            });
            layout->addWidget(button);
        }
        auto* inner = new QHBoxLayout;
        inner->addWidget(make_label(&window, QStringLiteral("inner")));
        layout->addLayout(inner);
    };
    rebuild();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (int round = 0; round < 3; ++round) {
        QPushButton* clicked = window.findChild<QPushButton*>(QStringLiteral("button_1"));
        ASSERT_NE(clicked, nullptr);
        QPointer<QPushButton> guard(clicked);
        QTest::mouseClick(clicked, Qt::LeftButton);
        EXPECT_FALSE(guard.isNull());
        EXPECT_EQ(window.findChildren<QPushButton*>().size(), 3);
        EXPECT_EQ(window.findChildren<QLabel*>().size(), 1);
        EXPECT_NE(window.findChild<QPushButton*>(QStringLiteral("button_1")), clicked);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
    }
    EXPECT_EQ(rebuilds, 4);
    for (const QPointer<QWidget>& old : old_widgets) {
        EXPECT_TRUE(old.isNull());
    }
    EXPECT_EQ(layout->count(), 4);  // three buttons and the inner row
}

// Pixels of the box's indicator near `colour`.
int pixels_near(const QImage& image, const QRect& area, const QColor& colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += std::abs(pixel.red() - colour.red()) +
                         std::abs(pixel.green() - colour.green()) +
                         std::abs(pixel.blue() - colour.blue()) <
                     40;
        }
    }
    return count;
}

// A ticked box shows a mark over its fill in both appearances; an unticked one none.
TEST(CheckBox, ATickedBoxShowsItsMarkInBothAppearances) {
    QWidget window;
    window.resize(200, 60);
    QCheckBox* box = make_check_box(&window, QStringLiteral("Se souvenir de moi"));
    box->move(10, 10);
    box->resize(180, 30);
    window.show();
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    EXPECT_EQ(indicator.size(), QSize(24, 24));
    for (const Mode mode : {Mode::light, Mode::dark}) {
        SCOPED_TRACE(mode == Mode::dark ? "dark" : "light");
        Appearance::instance().set_mode(mode);
        const QColor mark = to_qcolor(Appearance::instance().pick(theme::check_mark));
        const QColor fill = to_qcolor(Appearance::instance().pick(theme::check_on));
        box->setChecked(false);
        const QImage unticked = box->grab().toImage();
        EXPECT_EQ(pixels_near(unticked, indicator, mark), 0);
        box->setChecked(true);
        const QImage ticked = box->grab().toImage();
        EXPECT_GT(pixels_near(ticked, indicator, mark), 25);
        EXPECT_GT(pixels_near(ticked, indicator, fill), 100);  // the mark sits on the fill
        EXPECT_GE(contrast_ratio(mark, fill), 3.0);
    }
    Appearance::instance().set_mode(Mode::dark);
}

void click_button(QDialog* box, QMessageBox::StandardButton which) {
    qobject_cast<QMessageBox*>(box)->button(which)->click();
}

TEST(Dialogs, RealBoxesAndTheSaveDialogNameTheirButtonsInFrench) {
    QtDialogs real;
    // The answers of the boxes below, in the order they open.
    const std::vector<ModalBoxCloser::Act> answers = {
        [](QDialog* box) { click_button(box, QMessageBox::No); },
        [](QDialog* box) { QTest::keyClick(box, Qt::Key_Escape); },
        [](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); },  // "Non" first
        [](QDialog* box) { click_button(box, QMessageBox::Ok); },
        [](QDialog* box) { box->reject(); },
    };
    std::size_t next = 0;
    ModalBoxCloser closer(
        [&](QDialog* box) { next < answers.size() ? answers[next++](box) : box->reject(); });
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(
            real.ask_yes_no(nullptr, QStringLiteral("Confirmation"), QStringLiteral("Sûr ?")))
            << i;
    }
    real.information(nullptr, QStringLiteral("Info"), QStringLiteral("Texte"));
    EXPECT_FALSE(real.save_file(nullptr, {QStringLiteral("Exporter"), QStringLiteral("json"),
                                          QStringLiteral("JSON (*.json)")}));
    ASSERT_EQ(closer.seen().size(), 5u);
    EXPECT_EQ(closer.seen()[0].buttons,
              (QStringList{QStringLiteral("&Non"), QStringLiteral("&Oui")}));
    EXPECT_EQ(closer.seen()[3].buttons, QStringList{QStringLiteral("OK")});
    const QStringList& seen = closer.seen()[4].buttons;
    EXPECT_TRUE(seen.contains(QStringLiteral("&Enregistrer"))) << seen.join(u'|').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Annuler"))) << seen.join(u'|').toStdString();

    // Qt's own texts elsewhere come from its French translations.
    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Close);
    QStringList texts;
    for (const QAbstractButton* button : buttons.buttons()) texts << button->text();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Annuler"), QStringLiteral("Enregistrer"),
                                  QStringLiteral("Fermer")}));
}

// Run under LANG=C.UTF-8 (see ui.cmake): the save dialog speaks French all the same, its folder
// types, sizes and dates included.
TEST(Dialogs, SaveDialogIsFrenchWhateverTheSystemLocale) {
    EXPECT_EQ(QLocale().language(), QLocale::French);
    const qcm::testing::TempDir folder("qcm-dialog");
    const QString path = QString::fromStdString(folder.path());
    QDir(path).mkdir(QStringLiteral("exports"));
    QFile file(path + QStringLiteral("/progression.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2000, ' '));
    file.close();

    struct Row {
        QString size, type, date;
    };
    std::map<QString, Row> rows;
    QString title;
    QtDialogs real;
    ModalBoxCloser closer([&](QDialog* box) {
        auto* dialog = qobject_cast<QFileDialog*>(box);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(path);
        auto* view = dialog->findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        // The file model reads the folder on a thread of its own.
        for (int i = 0; i < 100 && view->model()->rowCount(view->rootIndex()) < 2; ++i) {
            QTest::qWait(50);
        }
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            const auto cell = [&](int column) {
                return model->index(r, column, view->rootIndex()).data().toString();
            };
            rows[cell(0)] = {cell(1), cell(2), cell(3)};
        }
        title = dialog->windowTitle();
        // The date is not cut short in its column.
        const QString date = model->index(0, 3, view->rootIndex()).data().toString();
        EXPECT_GE(view->header()->sectionSize(3), view->fontMetrics().horizontalAdvance(date) + 8);
        box->reject();
    });
    EXPECT_FALSE(real.save_file(nullptr, {QStringLiteral("Exporter"), QStringLiteral("json"),
                                          QStringLiteral("JSON (*.json)")}));
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(title, QStringLiteral("Exporter"));
    ASSERT_EQ(rows.count(QStringLiteral("exports")), 1u);
    ASSERT_EQ(rows.count(QStringLiteral("progression.json")), 1u);
    const Row& exports = rows[QStringLiteral("exports")];
    const Row& progress = rows[QStringLiteral("progression.json")];
    EXPECT_EQ(exports.type, QStringLiteral("Dossier"));
    // "21/12/2026 06:48", never "21 Dec 2026 06:48:09".
    const QRegularExpression french_date(QStringLiteral("^\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}$"));
    EXPECT_TRUE(french_date.match(exports.date).hasMatch()) << exports.date.toStdString();
    EXPECT_TRUE(french_date.match(progress.date).hasMatch()) << progress.date.toStdString();
    EXPECT_EQ(progress.size, u8("1,95 Kio"));
}

TEST(ScriptedDialogs, RecordsEveryBoxAndAnswersFromItsScript) {
    ScopedScriptedDialogs scripted;
    scripted->queue_answer(true);
    scripted->queue_save_path(QStringLiteral("/tmp/export"));
    scripted->queue_save_path(QStringLiteral("/tmp/export.txt"));
    dialogs().warning(nullptr, QStringLiteral("Attention"), QStringLiteral("Texte"));
    EXPECT_TRUE(dialogs().ask_yes_no(nullptr, QStringLiteral("Q"), QStringLiteral("?")));
    EXPECT_FALSE(dialogs().ask_yes_no(nullptr, QStringLiteral("Q"), QStringLiteral("?")));
    const SaveFileRequest request{QStringLiteral("Exporter"), QStringLiteral("json"),
                                  QStringLiteral("JSON (*.json)")};
    EXPECT_EQ(dialogs().save_file(nullptr, request), QStringLiteral("/tmp/export.json"));
    EXPECT_EQ(dialogs().save_file(nullptr, request), QStringLiteral("/tmp/export.txt"));
    EXPECT_EQ(dialogs().save_file(nullptr, request), std::nullopt);
    ASSERT_EQ(scripted->boxes().size(), 6u);
    EXPECT_EQ(scripted->boxes()[0].kind, ScriptedDialogs::Kind::warning);
    EXPECT_EQ(scripted->boxes()[0].title, QStringLiteral("Attention"));
    EXPECT_EQ(scripted->boxes()[0].text, QStringLiteral("Texte"));
    EXPECT_EQ(scripted->boxes()[1].kind, ScriptedDialogs::Kind::question);
}

}  // namespace

namespace {

// A window and its frame moved, and shrunk only when it must, into the screen's available area.
TEST(ScreenFit, TheFrameComesInsideTheAvailableArea) {
    using qcm::ui::fit_frame;
    struct Case {
        const char* what;
        QRect frame;  // as the window manager framed it
        QSize size, minimum;
        QRect available;
        QSize fitted, fitted_minimum;
        QPoint position;
    };
    const Case cases[] = {
        {"taller and wider than the screen",
         {0, 0, 1402, 925},
         {1400, 900},
         {1183, 682},
         {0, 0, 1366, 768},
         {1364, 743},
         {1183, 682},
         {0, 0}},
        {"fits, left where it is",
         {80, 10, 1202, 725},
         {1200, 700},
         {782, 577},
         {0, 0, 1366, 768},
         {1200, 700},
         {782, 577},
         {80, 10}},
        {"runs off the bottom: moved up",
         {80, 100, 1202, 725},
         {1200, 700},
         {782, 577},
         {0, 0, 1366, 768},
         {1200, 700},
         {782, 577},
         {80, 43}},
        {"under a top panel",
         {10, 0, 702, 525},
         {700, 500},
         {0, 0},
         {0, 32, 1280, 688},
         {700, 500},
         {0, 0},
         {10, 32}},
        {"a minimum larger than the screen",
         {0, 0, 1202, 825},
         {1200, 800},
         {1183, 682},
         {0, 0, 1024, 600},
         {1022, 575},
         {1022, 575},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fit = fit_frame(c.frame, c.size, c.minimum, c.available);
        EXPECT_EQ(fit.size, c.fitted);
        EXPECT_EQ(fit.minimum, c.fitted_minimum);
        EXPECT_EQ(fit.frame_position, c.position);
        EXPECT_TRUE(
            c.available.contains(QRect(fit.frame_position, fit.size + (c.frame.size() - c.size))));
    }
}

}  // namespace
