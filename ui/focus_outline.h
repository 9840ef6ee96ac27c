#pragma once

#include <QColor>

class QWidget;

namespace qcm::ui {

// The keyboard focus outline: 2 px wide, 1 px away from the control all round.
inline constexpr int focus_ring_width = 2;
inline constexpr int focus_ring_gap = 1;

// The outline's colour on a surface: the appearance's own (palette::focus_ring) while it
// stands out at 3:1 against the surface, else the other appearance's, which then does.
QColor focus_ring_color(const QColor& surface, bool dark);

// The colour a widget is drawn on: the nearest fill among itself and its parents (the
// helpers' looks, else an opaque palette background), up to its window.
QColor surface_under(const QWidget* widget);

// Draws the outline around the focused control, over its parent, while focus_shown(): it
// follows the focus, the control's moves and the appearance. Made by setup_keyboard_access.
void start_focus_outline();
// Places the outline again (the keyboard took over, or gave way to the mouse).
void refresh_focus_outline();
// For a widget that draws its focus itself, as the question map does for its current cell.
void draws_own_focus(QWidget* widget);

}  // namespace qcm::ui
