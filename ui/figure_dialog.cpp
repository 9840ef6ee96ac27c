#include "ui/figure_dialog.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/accessibility.h"
#include "ui/figure_library.h"
#include "ui/palette.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm::ui {

namespace {

constexpr int margin = 12;
constexpr int card_padding = 10;
// Of the screen's free area: the window around the figure stays inside it.
constexpr double screen_share = 0.9;

}  // namespace

FigureDialog::FigureDialog(QWidget* parent, const FigureLibrary& library, const std::string& id)
    : QDialog(parent) {
    setObjectName(QStringLiteral("figure_dialog"));
    setWindowTitle(u8("Figure"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(margin);

    ScrollFrame* card = make_scroll_frame(
        this, ScrollOptions().colored(palette::figure_card).fitting(ScrollFrame::Fit::both_ways));
    card->setObjectName(QStringLiteral("figure_scroll"));
    auto* card_layout = new QVBoxLayout(card->content());
    card_layout->setContentsMargins(card_padding, card_padding, card_padding, card_padding);
    QLabel* picture = make_label(card->content(), QString());
    picture->setObjectName(QStringLiteral("figure_full"));
    set_accessible(picture, u8("Figure de la question"));
    const QSize real = library.real_size(id);
    picture->setPixmap(library.pixmap(id, real, devicePixelRatioF()));
    picture->setFixedSize(real);
    card_layout->addWidget(picture, 0, Qt::AlignCenter);
    layout->addWidget(card, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* close = make_button(this, u8("Fermer"));
    close->setObjectName(QStringLiteral("figure_close_btn"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // As large as the figure needs, within the screen; scroll bars get their room when the
    // screen is the smaller.
    const QScreen* screen = parent != nullptr && parent->screen() != nullptr
                                ? parent->screen()
                                : QGuiApplication::primaryScreen();
    card->ensurePolished();
    const QSize frame = card->size() - card->maximumViewportSize();  // its border, style-drawn
    QSize wanted = card->content()->sizeHint() + frame + QSize(2 * margin, 2 * margin) +
                   QSize(0, margin + std::max(close->sizeHint().height(), close->minimumHeight()));
    QSize most = wanted;
    if (screen != nullptr)
        most = screen->availableGeometry().size() * screen_share;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, card);
    if (wanted.height() > most.height())
        wanted.rwidth() += bar;
    if (wanted.width() > most.width())
        wanted.rheight() += bar;
    resize(wanted.boundedTo(most));
}

}  // namespace qcm::ui
