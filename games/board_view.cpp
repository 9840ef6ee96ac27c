#include "games/board_view.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "games/game_widgets.h"
#include "ui/accessibility.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace qcm::games {

void KeyedBoard::rebuild(const std::vector<Entry>& entries) {
    std::vector<std::pair<std::string, QWidget*>> previous = std::move(shown_);
    shown_.assign(entries.size(), {});
    std::vector<QWidget*> parts;
    for (const auto& old : previous) {
        parts.push_back(old.second);
    }
    const ui::FocusKeeper focus(parts);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto kept = std::find_if(previous.begin(), previous.end(), [&](const auto& old) {
            return old.second != nullptr && old.first == entries[i].key;
        });
        if (kept != previous.end()) {
            shown_[i] = {entries[i].key, kept->second};
            kept->second = nullptr;
        }
    }
    // Only once every unchanged widget is kept: the one at a position may be updated in place.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (shown_[i].second != nullptr) {
            continue;
        }
        QWidget* widget = nullptr;
        if (i < previous.size() && previous[i].second != nullptr && entries[i].update &&
            entries[i].update(previous[i].second)) {
            widget = previous[i].second;
            previous[i].second = nullptr;
        } else {
            widget = entries[i].build();
        }
        shown_[i] = {entries[i].key, widget};
    }
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item;
    }
    for (const auto& old : previous) {
        if (old.second != nullptr) {
            // Often the widget whose click asked for this rebuild: it outlives its handler.
            old.second->hide();
            old.second->setParent(nullptr);
            old.second->deleteLater();
        }
    }
    parts.clear();
    for (const auto& shown : shown_) {
        layout_->addWidget(shown.second);
        parts.push_back(shown.second);
    }
    layout_->addStretch(1);
    focus.restore(parts);
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

BoardHeader make_board_header(QWidget* parent, const BoardHeaderLook& look,
                              const std::function<void()>& on_back) {
    BoardHeader header;
    header.frame = ui::make_frame(parent, ui::FrameOptions().colored(look.fill).rounded(15));
    header.frame->setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(header.frame);
    row->setContentsMargins(20, 15, 20, 15);
    row->setSpacing(0);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    header.title_label = ui::make_label(header.frame, look.title,
                                        ui::LabelOptions()
                                            .sized(28, true)
                                            .colored(palette::on_color)
                                            .aligned(Qt::AlignLeft | Qt::AlignVCenter));
    header.title_label->setObjectName(QStringLiteral("title_label"));
    header.desc_label = ui::make_label(header.frame, look.subtitle,
                                       ui::LabelOptions()
                                           .sized(14)
                                           .colored(look.subtitle_color)
                                           .aligned(Qt::AlignLeft | Qt::AlignVCenter));
    header.desc_label->setObjectName(QStringLiteral("desc_label"));
    texts->addWidget(header.title_label);
    texts->addWidget(header.desc_label);
    row->addLayout(texts);
    row->addStretch(1);

    header.score_frame =
        ui::make_frame(header.frame, ui::FrameOptions().colored(palette::light_box).rounded(10));
    header.score_frame->setObjectName(QStringLiteral("score_frame"));
    auto* score = new QVBoxLayout(header.score_frame);
    score->setContentsMargins(20, 6, 20, 6);
    score->setSpacing(0);
    // Dark text on the light box in either appearance: white or the dark appearance's text
    // colour would hardly show on it.
    header.score_label = ui::make_label(header.score_frame, {},
                                        ui::LabelOptions().sized(32, true).colored(on_light_box));
    header.score_label->setObjectName(QStringLiteral("score_label"));
    header.score_message =
        ui::make_label(header.score_frame, {}, ui::LabelOptions().sized(14).colored(on_light_box));
    header.score_message->setObjectName(QStringLiteral("score_message"));
    score->addWidget(header.score_label);
    score->addWidget(header.score_message);
    // The header keeps its height when the score box shows up: each line as tall as its text.
    for (QLabel* line : {header.score_label, header.score_message}) {
        line->setText(QStringLiteral("0/0 Ép"));
        line->setMinimumHeight(line->minimumSizeHint().height());
        line->setText({});
    }
    header.frame->setMinimumHeight(header.score_frame->sizeHint().height() + 30);
    // As wide as its widest line, and its room kept while hidden.
    int widest = header.score_label->fontMetrics().horizontalAdvance(QStringLiteral("00/00"));
    for (const std::string* verdict : {&look.verdicts->perfect, &look.verdicts->very_good,
                                       &look.verdicts->not_bad, &look.verdicts->keep_going}) {
        widest =
            std::max(widest, header.score_message->fontMetrics().horizontalAdvance(qt(*verdict)));
    }
    header.score_frame->setMinimumWidth(widest + 40);
    QSizePolicy keep_room = header.score_frame->sizePolicy();
    keep_room.setRetainSizeWhenHidden(true);
    header.score_frame->setSizePolicy(keep_room);
    header.score_frame->hide();
    row->addWidget(header.score_frame);
    row->addSpacing(20);
    header.right = row;

    if (on_back) {
        header.back_btn = make_back_button(header.frame, on_back);
        row->addWidget(header.back_btn);
    }
    return header;
}

void BoardHeader::show_score(const std::string& line, const std::string& verdict) const {
    score_label->setText(qt(line));
    score_message->setText(qt(verdict));
    score_frame->show();
}

void BoardHeader::hide_score() const {
    score_frame->hide();
}

QLabel* make_badge(QWidget* parent, const QString& text, const ui::ColorPair& fill, int diameter,
                   int font_size) {
    QLabel* badge = ui::make_label(parent, text,
                                   ui::LabelOptions()
                                       .sized(font_size, true)
                                       .colored(palette::on_color)
                                       .filled(fill, diameter / 2));
    badge->setFixedSize(diameter, diameter);
    return badge;
}

QPushButton* make_wide_button(QWidget* parent, const QString& text, const ui::ColorPair& fill,
                              const ui::ColorPair& hover, int height, int font_size,
                              const ui::ColorPair& text_color) {
    QPushButton* button = ui::make_button(parent, text,
                                          ui::ButtonOptions()
                                              .sized(0, height)
                                              .colored(fill)
                                              .hovered(hover)
                                              .text_colored(text_color)
                                              .font_size(font_size, true));
    button->setMinimumWidth(0);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

PickColumn make_pick_column(QWidget* parent, const PickColumnLook& look) {
    PickColumn column;
    column.widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(column.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QFrame* panel =
        ui::make_frame(column.widget, ui::FrameOptions().colored(palette::light_panel).rounded(10));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(15, 15, 15, 15);
    panel_layout->setSpacing(10);
    auto* caption_row = new QHBoxLayout;
    caption_row->setSpacing(10);
    column.count = make_badge(panel, {}, look.count_fill, 35, 14);
    caption_row->addWidget(column.count);
    caption_row->addWidget(ui::make_label(
        panel, look.caption, ui::LabelOptions().sized(16, true).colored(on_light_box)));
    caption_row->addStretch(1);
    panel_layout->addLayout(caption_row);
    ui::ScrollOptions list_look =
        ui::ScrollOptions().clear().fitting(ui::ScrollFrame::Fit::content_width);
    if (look.bars) {
        list_look.bars(look.bars->first, look.bars->second);
    }
    column.list = ui::make_scroll_frame(panel, list_look);
    column.list->setObjectName(QString::fromUtf8(look.list_name));
    column.list->setMinimumHeight(look.list_minimum_height);
    column.list_layout = new QVBoxLayout(column.list->content());
    column.list_layout->setContentsMargins(look.list_margins);
    column.list_layout->setSpacing(look.list_spacing);
    panel_layout->addWidget(column.list, 1);
    layout->addWidget(panel, 1);
    return column;
}

QPushButton* PickColumn::add_button(const QString& text, const ui::ColorPair& fill,
                                    const ui::ColorPair& hover, const char* name) const {
    QPushButton* button = make_wide_button(widget, text, fill, hover, 45, 14);
    button->setObjectName(QString::fromUtf8(name));
    widget->layout()->addWidget(button);
    return button;
}

}  // namespace qcm::games
