#pragma once

#include <optional>
#include <utility>

#include <QComboBox>
#include <QFont>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QTabWidget>

#include "ui/color.h"
#include "ui/theme.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextBrowser;
class QProgressBar;
class QVBoxLayout;
class QPushButton;
class QWidget;

// Helpers for what the windows are made of. Sizes and font sizes are pixels; every colour is
// a pair that follows the appearance.
namespace qcm::ui {

// The application font at a pixel size.
QFont font(int pixel_size = theme::default_font_px, bool bold = false);

struct FrameOptions {
    std::optional<ColorPair> fill;  // none: the default frame colour (nested: a shade lighter)
    bool transparent = false;
    std::optional<ColorPair> border;
    int border_width = 0;
    int radius = theme::corner_radius;

    FrameOptions& colored(ColorPair colour) {
        fill = std::move(colour), transparent = false;
        return *this;
    }
    FrameOptions& clear() {
        transparent = true;
        return *this;
    }
    FrameOptions& bordered(ColorPair colour, int width) {
        border = std::move(colour), border_width = width;
        return *this;
    }
    FrameOptions& rounded(int corner_radius) {
        radius = corner_radius;
        return *this;
    }
};
QFrame* make_frame(QWidget* parent, const FrameOptions& options = {});

struct LabelOptions {
    int size = theme::default_font_px;
    bool bold = false;
    std::optional<ColorPair> color;  // none: the default text colour
    std::optional<ColorPair> fill;   // none: transparent
    int radius = 0;
    int padding_h = 0;
    int padding_v = 0;
    Qt::Alignment align = Qt::AlignCenter;
    int wrap_width = 0;  // 0: no wrapping; -1: wrap at the label's width

    LabelOptions& sized(int pixels, bool is_bold = false) {
        size = pixels, bold = is_bold;
        return *this;
    }
    LabelOptions& colored(ColorPair colour) {
        color = std::move(colour);
        return *this;
    }
    LabelOptions& filled(ColorPair colour, int corner_radius = 0) {
        fill = std::move(colour), radius = corner_radius;
        return *this;
    }
    LabelOptions& padded(int horizontal, int vertical) {
        padding_h = horizontal, padding_v = vertical;
        return *this;
    }
    LabelOptions& aligned(Qt::Alignment alignment) {
        align = alignment;
        return *this;
    }
    LabelOptions& wrapped(int width = -1) {
        wrap_width = width;
        return *this;
    }
};
QLabel* make_label(QWidget* parent, const QString& text, const LabelOptions& options = {});
void set_label_color(QLabel* label, const ColorPair& colour);

struct ButtonOptions {
    int width = 140;
    int height = 28;
    ColorPair fill = theme::button_fill;
    ColorPair hover = theme::button_hover;
    ColorPair text = theme::button_text;
    std::optional<ColorPair> hover_text;  // none: the same as `text`
    std::optional<ColorPair> border;
    int border_width = 0;
    int size = theme::default_font_px;
    bool bold = false;
    int radius = theme::corner_radius;

    ButtonOptions& sized(int w, int h) {
        width = w, height = h;
        return *this;
    }
    ButtonOptions& colored(ColorPair colour) {
        fill = std::move(colour);
        return *this;
    }
    ButtonOptions& hovered(ColorPair colour) {
        hover = std::move(colour);
        return *this;
    }
    ButtonOptions& text_colored(ColorPair colour) {
        text = std::move(colour);
        return *this;
    }
    // The text's colour under the pointer, for a hover fill on which `text` would not show.
    ButtonOptions& hover_text_colored(ColorPair colour) {
        hover_text = std::move(colour);
        return *this;
    }
    ButtonOptions& bordered(ColorPair colour, int w) {
        border = std::move(colour), border_width = w;
        return *this;
    }
    ButtonOptions& font_size(int pixels, bool is_bold = false) {
        size = pixels, bold = is_bold;
        return *this;
    }
    ButtonOptions& rounded(int corner_radius) {
        radius = corner_radius;
        return *this;
    }
};
QPushButton* make_button(QWidget* parent, const QString& text, const ButtonOptions& options = {});
// Fill and (when given) hover colour of a helper-made button.
void set_button_colors(QPushButton* button, const ColorPair& fill,
                       const std::optional<ColorPair>& hover = std::nullopt);

// A vertically scrolling frame; children go into content(), which spans the frame's width.
class ScrollFrame : public QScrollArea {
    Q_OBJECT
  public:
    // How the frame's size follows its content.
    enum class Fit {
        fixed,           // the requested size; the content scrolls
        content_height,  // as tall as the content, never below the requested height
        content_width,   // never narrower than the content, which scrolls only vertically
        both_ways,       // scrolls in both directions when made smaller than the content
    };
    explicit ScrollFrame(QWidget* parent, int width = 200, int height = 200, Fit fit = Fit::fixed);
    QWidget* content() const { return content_; }
    // Scrolls `child` into view, `margin` pixels around it, with the content already laid out
    // for its latest change (a label given more lines), not at the next pass of the event loop.
    void bring_into_view(QWidget* child, int margin);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* content_;
    QSize requested_;
    Fit fit_;
};
struct ScrollOptions {
    std::optional<ColorPair> fill;  // none: the default frame colour
    bool transparent = false;
    int width = 200;
    int height = 200;
    int radius = theme::corner_radius;
    ScrollFrame::Fit fit = ScrollFrame::Fit::fixed;
    ColorPair bar = theme::scroll_handle;
    ColorPair bar_hover = theme::scroll_handle_hover;

    ScrollOptions& colored(ColorPair colour) {
        fill = std::move(colour), transparent = false;
        return *this;
    }
    ScrollOptions& clear() {
        transparent = true;
        return *this;
    }
    ScrollOptions& sized(int w, int h) {
        width = w, height = h;
        return *this;
    }
    ScrollOptions& fitting(ScrollFrame::Fit how) {
        fit = how;
        return *this;
    }
    // The scroll bar's handle, and its colour under the pointer.
    ScrollOptions& bars(ColorPair handle, ColorPair hovered) {
        bar = std::move(handle), bar_hover = std::move(hovered);
        return *this;
    }
};
ScrollFrame* make_scroll_frame(QWidget* parent, const ScrollOptions& options = {});

struct EntryOptions {
    QString placeholder;
    bool masked = false;
    int width = 140;
    int height = 28;
    int size = theme::default_font_px;

    EntryOptions& hint(QString text) {
        placeholder = std::move(text);
        return *this;
    }
    EntryOptions& hidden_input() {
        masked = true;
        return *this;
    }
    EntryOptions& sized(int w, int h) {
        width = w, height = h;
        return *this;
    }
    EntryOptions& font_size(int pixels) {
        size = pixels;
        return *this;
    }
};
QLineEdit* make_entry(QWidget* parent, const EntryOptions& options = {});

// A read-only combo box (the user picks, never types) with its drop-down arrow. Its list is
// as wide as its longest entry, on screen, however narrow the box itself.
class ComboBox : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
    void showPopup() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
struct ComboOptions {
    int width = 140;
    int height = 28;
    int size = theme::default_font_px;

    ComboOptions& sized(int w, int h) {
        width = w, height = h;
        return *this;
    }
    ComboOptions& font_size(int pixels) {
        size = pixels;
        return *this;
    }
};
// Starts with no entry chosen: its text is empty.
ComboBox* make_combo(QWidget* parent, const QStringList& items, const ComboOptions& options = {});

struct TextBoxOptions {
    int height = 200;
    int size = theme::default_font_px;
    bool bold = false;
    bool read_only = false;
    bool wrap = true;
    std::optional<ColorPair> fill;  // none: the default text box colour
    int padding = 3;
    int border_width = 0;

    TextBoxOptions& tall(int pixels) {
        height = pixels;
        return *this;
    }
    TextBoxOptions& font_size(int pixels, bool is_bold = false) {
        size = pixels, bold = is_bold;
        return *this;
    }
    TextBoxOptions& locked() {
        read_only = true;
        return *this;
    }
    TextBoxOptions& colored(ColorPair colour) {
        fill = std::move(colour);
        return *this;
    }
    TextBoxOptions& padded(int pixels) {
        padding = pixels;
        return *this;
    }
};
QPlainTextEdit* make_textbox(QWidget* parent, const TextBoxOptions& options = {});
// A read-only rich-text view that scrolls by itself, in the text box's look: a long text laid
// out once rather than as many labels (`height` is its minimum height).
QTextBrowser* make_document_view(QWidget* parent, const TextBoxOptions& options = {});

// Determinate (0 to 1, see set_progress) or indeterminate (moving) progress bar.
QProgressBar* make_progress_bar(QWidget* parent, int height = 8, bool indeterminate = false);
void set_progress(QProgressBar* bar, double fraction);
double progress_of(const QProgressBar* bar);

QCheckBox* make_check_box(QWidget* parent, const QString& text);

// Tab view with its tab buttons centred on top.
class TabView : public QTabWidget {
    Q_OBJECT
  public:
    explicit TabView(QWidget* parent);
    // A new tab page; children of the page are laid out by the caller.
    QWidget* add(const QString& name);

  protected:
    bool event(QEvent* event) override;
};
TabView* make_tab_view(QWidget* parent);

// Empties the layout, keeping the layout itself: its widgets are hidden and taken out of the
// widget tree at once (findChild no longer sees them) and deleted by the event loop
// (deleteLater), so a handler of one of them may rebuild the layout it sits in.
void clear_layout(QLayout* layout);

// The page's vertical layout, emptied (a new one without margins when it has none): the start
// of a builder that rebuilds a page whole.
QVBoxLayout* fresh_page_layout(QWidget* page);

}  // namespace qcm::ui
