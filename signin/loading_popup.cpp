#include "signin/loading_popup.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "signin/sweep_bar.h"
#include "ui/accessibility.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

constexpr int popup_width = 350;
constexpr int popup_height = 180;
const ui::ColorPair accent{palette::brand_blue};

void draw_now() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

LoadingPopup::LoadingPopup(QWidget* parent, const QString& message)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("loading_popup"));
    setWindowTitle(QString());
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(popup_width, popup_height);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screen_size = screen != nullptr ? screen->size() : QSize(popup_width, popup_height);
    move(screen_size.width() / 2 - popup_width / 2, screen_size.height() / 2 - popup_height / 2);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    QFrame* frame = ui::make_frame(this, ui::FrameOptions().rounded(15).bordered(accent, 2));
    frame->setObjectName(QStringLiteral("popup_frame"));
    outer->addWidget(frame);

    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(40);
    progress = new SweepBar(frame, 280, 8);
    progress->setObjectName(QStringLiteral("progress"));
    column->addWidget(progress, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    message_label =
        ui::make_label(frame, message, ui::LabelOptions().sized(14, true).colored(accent));
    message_label->setObjectName(QStringLiteral("message_label"));
    column->addWidget(message_label, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    column->addStretch(1);

    // Read out as it opens, and again at each new text: nothing else tells a screen reader
    // that the application is busy.
    ui::set_role(this, QAccessible::AlertMessage);
    ui::set_accessible(this, ui::spoken_text(message));
    ui::set_accessible(progress, QStringLiteral("Chargement en cours"));

    progress->start();
    show();
    raise();
    ui::announce(this);
    draw_now();
}

void LoadingPopup::update_message(const QString& message) {
    message_label->setText(message);
    ui::set_accessible(this, ui::spoken_text(message));
    message_label->repaint();
    draw_now();
}

QString LoadingPopup::message() const {
    return message_label->text();
}

void LoadingPopup::close() {
    progress->stop();
    hide();  // a hidden modal window no longer holds the grab
    deleteLater();
}

// Nobody closes the popup but its owner: it has no close button, and the window manager's
// close request is refused.
void LoadingPopup::closeEvent(QCloseEvent* event) {
    event->ignore();
}

}  // namespace qcm
