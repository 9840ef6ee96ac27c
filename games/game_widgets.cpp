#include "games/game_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/palette.h"
#include "ui/widgets.h"

namespace qcm::games {

void add_centred(QBoxLayout* layout, QWidget* widget, int stretch) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(0);
    // Only the horizontal policy changes: a wrapped label keeps its height for width, so that
    // its layout gives it every line.
    QSizePolicy policy = widget->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    widget->setSizePolicy(policy);
    row->addWidget(widget, 1);
    row->addStretch(0);
    layout->addLayout(row, stretch);
}

QPushButton* make_back_button(QWidget* parent, std::function<void()> on_back) {
    auto* button = ui::make_button(parent, QStringLiteral("← Retour"),
                                   ui::ButtonOptions{}
                                       .sized(100, 40)
                                       .colored(palette::none)
                                       .hovered(palette::light_panel)
                                       .text_colored(palette::on_color)
                                       .hover_text_colored(on_light_box)
                                       .bordered(palette::on_color, 2)
                                       .font_size(13, true));
    button->setObjectName(QStringLiteral("back_btn"));
    button->setFixedWidth(100);
    QObject::connect(button, &QPushButton::clicked, button, [on_back = std::move(on_back)] {
        if (on_back) {
            on_back();
        }
    });
    return button;
}

HeaderBox make_header_box(QWidget* parent, const ui::ColorPair& fill, const QString& caption,
                          const ui::ColorPair& caption_color, const QString& value,
                          int value_size) {
    QFrame* frame = ui::make_frame(parent, ui::FrameOptions{}.colored(fill).rounded(10));
    frame->setMinimumWidth(120);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(15, 8, 15, 8);
    layout->setSpacing(0);
    QLabel* caption_label =
        ui::make_label(frame, caption,
                       // The padding keeps the accent of a capital ("À REVOIR") inside the label.
                       ui::LabelOptions{}.sized(10, true).colored(caption_color).padded(0, 2));
    QLabel* value_label = ui::make_label(
        frame, value, ui::LabelOptions{}.sized(value_size, true).colored(on_light_box));
    // Never squeezed by the header.
    for (QLabel* label : {caption_label, value_label}) {
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        layout->addWidget(label);
    }
    return {frame, value_label};
}

}  // namespace qcm::games
