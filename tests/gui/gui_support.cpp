#include "gui_support.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include "ui/style.h"

QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace qcm::ui {
void PrintTo(const ColorPair& pair, std::ostream* out) {
    *out << '(' << pair.light.toStdString() << ", " << pair.dark.toStdString() << ')';
}
}  // namespace qcm::ui

namespace qcm::testing {

const ui::Look& look(const QWidget* widget) {
    const ui::Look* found = ui::look_of(widget);
    if (found == nullptr) {
        static const ui::Look none;
        ADD_FAILURE() << "no look on " << widget->objectName().toStdString();
        return none;
    }
    return *found;
}

void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
}

void press(QWidget* target, Qt::Key key) {
    QTest::keyClick(target, key);
}

void type_text(QWidget* target, const QString& text) {
    QTest::keyClicks(target, text);
}

void settle() {
    // Timers fire in the order they fall due: once this one has, so have those set before it.
    QTimer last;
    last.setSingleShot(true);
    last.start(0);
    EXPECT_TRUE(QTest::qWaitFor([&last] { return !last.isActive(); }, 5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

namespace {

QString describe(const QWidget* widget) {
    const QRect box(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    return QStringLiteral("%1 at %2,%3 %4x%5")
        .arg(widget->objectName())
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height());
}

// The scroll areas around the widget, the innermost first.
std::vector<QScrollArea*> scroll_areas_around(QWidget* widget) {
    std::vector<QScrollArea*> areas;
    for (QWidget* up = widget->parentWidget(); up != nullptr && !up->isWindow();
         up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            if (area->widget() != nullptr && area->widget()->isAncestorOf(widget)) {
                areas.push_back(area);
            }
        }
    }
    return areas;
}

}  // namespace

void expect_reachable(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    const std::vector<QScrollArea*> areas = scroll_areas_around(widget);
    for (QScrollArea* area : areas) {
        // By its rectangle: ensureWidgetVisible() would aim at a view's text cursor instead.
        const QRect inside(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
        area->ensureVisible(inside.center().x(), inside.center().y(), inside.width() / 2 + 1,
                            inside.height() / 2 + 1);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget->isVisible()) << describe(widget).toStdString() << " is hidden";
    const QWidget* window = widget->window();
    const QRect box(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // As much of it as the window and each viewport can show: all of it when it fits.
    QRect seen = window->rect();
    QString by = QStringLiteral("the window");
    for (const QScrollArea* area : areas) {
        const QWidget* viewport = area->viewport();
        const QRect port(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
        if (port.width() < seen.width() || port.height() < seen.height()) {
            by = QStringLiteral("the scroll area ") + area->objectName();
        }
        seen &= port;
    }
    const QRect shown = box & seen;
    EXPECT_GE(shown.width(), std::min(box.width(), seen.width()))
        << describe(widget).toStdString() << " cut by " << by.toStdString() << " (" << seen.width()
        << "x" << seen.height() << ")";
    EXPECT_GE(shown.height(), std::min(box.height(), seen.height()))
        << describe(widget).toStdString() << " cut by " << by.toStdString() << " (" << seen.width()
        << "x" << seen.height() << ")";
}

void expect_reachable(QWidget* window, const QStringList& names) {
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        auto* widget = window->findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << "no widget named " << name.toStdString();
        expect_reachable(widget);
    }
    expect_no_text_cut(window);
}

void expect_no_text_cut(QWidget* window) {
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty()) {
            continue;
        }
        const QSize needed = label->minimumSizeHint();
        const int height =
            label->wordWrap() ? label->heightForWidth(label->width()) : needed.height();
        EXPECT_GE(label->width(), needed.width())
            << describe(label).toStdString() << " " << label->text().toStdString();
        EXPECT_GE(label->height(), height)
            << describe(label).toStdString() << " " << label->text().toStdString();
    }
}

void expect_no_break_before_high_punctuation(QWidget* window) {
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        texts << label->text();
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        texts << button->text() << button->accessibleName();
    }
    for (const QComboBox* combo : window->findChildren<QComboBox*>()) {
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
        }
    }
    for (const QPlainTextEdit* box : window->findChildren<QPlainTextEdit*>()) {
        texts << box->toPlainText();
    }
    texts << window->windowTitle();
    for (const QString& text : texts) {
        for (qsizetype i = 1; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c != u'?' && c != u'!' && c != u':' && c != u';') {
                continue;
            }
            const QChar before = text.at(i - 1);
            EXPECT_FALSE(before.isSpace() && before != QChar(0x00A0))
                << "a breakable space before \"" << QString(c).toStdString() << "\" in \""
                << text.toStdString() << "\"";
        }
    }
}

ModalBoxCloser::ModalBoxCloser(Act act) : act_(std::move(act)) {
    if (!act_) {
        act_ = [](QDialog* box) { box->accept(); };
    }
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

ModalBoxCloser::~ModalBoxCloser() {
    timer_.stop();
}

void ModalBoxCloser::poll() {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (box == nullptr || handled_.contains(box)) {
        return;
    }
    handled_.append(box);
    Seen seen;
    seen.title = box->windowTitle();
    if (const auto* message = qobject_cast<QMessageBox*>(box)) {
        seen.text = message->text();
    }
    for (const QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            seen.buttons << button->text();
        }
    }
    seen.buttons.sort();
    seen_.push_back(seen);
    act_(box);
}

}  // namespace qcm::testing
