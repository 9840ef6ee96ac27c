#pragma once

#include <optional>

#include <QString>

#include "ui/color.h"
#include "ui/theme.h"

class QWidget;

namespace qcm::ui {

enum class Kind {
    frame,
    label,
    button,
    entry,
    combo,
    textbox,
    document,
    progress,
    scroll,
    tabview,
    checkbox
};

// Everything a helper-made widget looks like, as colour pairs. The widget keeps its look and
// re-applies it when the appearance changes.
struct Look {
    Kind kind = Kind::frame;
    std::optional<ColorPair> fill;  // none: transparent, the parent shows through
    ColorPair hover = theme::button_hover;
    std::optional<ColorPair> hover_text;  // none: the text keeps its colour under the pointer
    ColorPair text = theme::text;
    ColorPair text_disabled = theme::button_text_disabled;
    std::optional<ColorPair> border;
    int border_width = 0;
    int radius = 0;
    int padding_h = 0;
    int padding_v = 0;
    // Per kind: progress bar, selected tab, checked box, combo arrow area.
    ColorPair accent = theme::button_fill;
    ColorPair accent_hover = theme::button_hover;
    ColorPair accent_text = theme::button_text;  // text on the accent: the selected tab
    // Per kind: progress track, unselected tab, drop-down list.
    ColorPair track = theme::progress_track;
    ColorPair track_hover = theme::tab_unselected_hover;
    ColorPair placeholder = theme::placeholder;
    // The handle of a scroll bar, and under the pointer (scroll frames and text boxes).
    ColorPair bar = theme::scroll_handle;
    ColorPair bar_hover = theme::scroll_handle_hover;
};

// The one place where a look becomes a style sheet: rules that match this widget alone
// (by its style id), for the given appearance.
QString style_sheet(int style_id, const Look& look, bool dark);

// Gives the widget this look (kept, and re-applied on every appearance change).
void set_look(QWidget* widget, const Look& look);
// The widget's look, or nullptr when it was not made through the helpers.
const Look* look_of(const QWidget* widget);
// Changes part of a widget's look: change_look(w, [](Look& l) { l.fill = ...; }).
template <class Change>
void change_look(QWidget* widget, Change&& change) {
    Look look = look_of(widget) != nullptr ? *look_of(widget) : Look{};
    change(look);
    set_look(widget, look);
}

}  // namespace qcm::ui
