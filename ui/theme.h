#pragma once

#include "ui/color.h"

// The toolkit's default colours (light, dark), the "blue" theme.
namespace qcm::ui::theme {

inline const ColorPair window_fill{"gray92", "gray14"};
inline const ColorPair frame_fill{"gray86", "gray17"};
inline const ColorPair frame_nested_fill{"gray81", "gray20"};
inline const ColorPair text{"gray10", "#dce4ee"};
inline const ColorPair text_disabled{"gray60", "gray45"};

inline const ColorPair button_fill{"#3b8ed0", "#1f6aa5"};
inline const ColorPair button_hover{"#36719f", "#144870"};
inline const ColorPair button_text{"#dce4ee"};
inline const ColorPair button_text_disabled{"gray74", "gray60"};

inline const ColorPair entry_fill{"#f9f9fa", "#343638"};
inline const ColorPair textbox_fill{"#f9f9fa", "#1d1e1e"};
inline const ColorPair entry_border{"#979da2", "#565b5e"};
inline const ColorPair placeholder{"gray52", "gray62"};
inline const ColorPair combo_button_hover{"#6e7174", "#7a848d"};
inline const ColorPair combo_arrow{"white"};  // a combo box built without the helpers
inline const ColorPair menu_fill{"gray90", "gray20"};
inline const ColorPair menu_hover{"gray75", "gray28"};

inline const ColorPair progress_track{"#939ba2", "#4a4d50"};
inline const ColorPair progress_bar{"#3b8ed0", "#1f6aa5"};

inline const ColorPair check_border{"#3b8ed0"};
inline const ColorPair check_on{"#3b8ed0", "#1f6aa5"};
// White on the light appearance's lighter blue, for a mark that stands out at 3:1.
inline const ColorPair check_mark{"white", "gray90"};

inline const ColorPair tab_selected{"#3b8ed0", "#1f6aa5"};
// Lighter under the pointer in the light appearance, where the label is dark.
inline const ColorPair tab_selected_hover{"#5aa0dc", "#144870"};
inline const ColorPair tab_unselected{"gray70", "gray29"};
// gray38 rather than a lighter grey keeps the label at 4.5:1 under the pointer.
inline const ColorPair tab_unselected_hover{"gray60", "gray38"};
// Dark text on the light appearance's grey tabs, for the contrast the dark ones have.
inline const ColorPair tab_unselected_text{"gray10", "#dce4ee"};
// At least 4.5:1 on the selected tab, hovered or not: 4.9 and 6.2 light, 5.7 and 9.6 dark.
inline const ColorPair tab_selected_text{"gray10", "white"};
// Locked tabs (an exam running) read as out of reach.
inline const ColorPair tab_disabled_text{"gray45", "gray50"};

inline const ColorPair scroll_handle{"gray55", "gray41"};
inline const ColorPair scroll_handle_hover{"gray40", "gray53"};

constexpr int default_font_px = 13;
constexpr int button_text_padding = 8;  // left and right of a button's text
constexpr int corner_radius = 6;

}  // namespace qcm::ui::theme
