#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/emoji_text.h"
#include "ui/style.h"

namespace qcm::ui {

namespace {

// A frame in the default colour; default frames inside it take the nested shade.
const char* const default_frame_property = "qcm_default_frame";

constexpr int progress_steps = 1000;

// None when transparent; else the given colour, or the default frame colour (a shade lighter
// inside a default frame).
std::optional<ColorPair> frame_fill(const QWidget* parent, bool transparent,
                                    const std::optional<ColorPair>& fill) {
    if (transparent) {
        return std::nullopt;
    }
    if (fill) {
        return fill;
    }
    if (parent != nullptr && parent->property(default_frame_property).toBool()) {
        return theme::frame_nested_fill;
    }
    return theme::frame_fill;
}

// A wrapped label never wider than its maximum: a layout asks its height for the width of the
// room it has, which may be wider than the label will ever be, and would get too few lines.
//
// A layout settling asks the same few widths again and again, and measuring wrapped text is
// most of a board's rebuild: the last heights are kept for as long as the text and its look
// stay the same.
class WrappedLabel : public QLabel {
  public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override {
        width = std::min(width, maximumWidth());
        const Measured look{text(),   font(),      contentsMargins(), margin(),
                            indent(), alignment(), wordWrap(),        textFormat()};
        if (!(look == measured_)) {
            measured_ = look;
            heights_.clear();
        }
        for (const auto& [known, height] : heights_) {
            if (known == width)
                return height;
        }
        const int height = QLabel::heightForWidth(width);
        if (heights_.size() == 8)
            heights_.erase(heights_.begin());
        heights_.emplace_back(width, height);
        return height;
    }

  private:
    struct Measured {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool wrap = false;
        Qt::TextFormat format = Qt::AutoText;
        bool operator==(const Measured& other) const {
            return text == other.text && font == other.font && contents == other.contents &&
                   margin == other.margin && indent == other.indent &&
                   alignment == other.alignment && wrap == other.wrap && format == other.format;
        }
    };
    mutable Measured measured_;
    mutable std::vector<std::pair<int, int>> heights_;
};

}  // namespace

QFont font(int pixel_size, bool bold) {
    QFont result = QApplication::font();
    result.setPixelSize(pixel_size);
    result.setWeight(bold ? QFont::Bold : QFont::Normal);
    return result;
}

QFrame* make_frame(QWidget* parent, const FrameOptions& options) {
    auto* frame = new QFrame(parent);
    Look look;
    look.kind = Kind::frame;
    look.radius = options.radius;
    look.border = options.border;
    look.border_width = options.border_width;
    look.fill = frame_fill(parent, options.transparent, options.fill);
    if (look.fill == theme::frame_fill) {
        frame->setProperty(default_frame_property, true);
    }
    set_look(frame, look);
    return frame;
}

QLabel* make_label(QWidget* parent, const QString& text, const LabelOptions& options) {
    auto* label =
        options.wrap_width > 0 ? new WrappedLabel(text, parent) : new QLabel(text, parent);
    label->setFont(font(options.size, options.bold));
    label->setAlignment(options.align);
    label->setTextFormat(Qt::PlainText);
    if (options.wrap_width != 0) {
        label->setWordWrap(true);
        if (options.wrap_width > 0) {
            label->setMaximumWidth(options.wrap_width + 2 * options.padding_h);
        }
    }
    Look look;
    look.kind = Kind::label;
    look.text = options.color.value_or(theme::text);
    look.text_disabled = theme::text_disabled;
    look.fill = options.fill;
    look.radius = options.radius;
    look.padding_h = options.padding_h;
    look.padding_v = options.padding_v;
    set_look(label, look);
    // The style draws emoji in the colour font, often wider than the glyphs QLabel measures.
    if (options.wrap_width == 0) {
        if (const int extra = emoji_extra_width(label->font(), text); extra > 0)
            label->setMinimumWidth(label->sizeHint().width() + extra);
    }
    return label;
}

void set_label_color(QLabel* label, const ColorPair& colour) {
    change_look(label, [&](Look& look) { look.text = colour; });
}

QPushButton* make_button(QWidget* parent, const QString& text, const ButtonOptions& options) {
    auto* button = new QPushButton(text, parent);
    button->setFont(font(options.size, options.bold));
    // Tab reaches it; a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setMinimumSize(options.width, options.height);
    button->setFixedHeight(options.height);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Look look;
    look.kind = Kind::button;
    look.fill = options.fill;
    look.hover = options.hover;
    look.text = options.text;
    look.hover_text = options.hover_text;
    look.text_disabled = theme::button_text_disabled;
    look.border = options.border;
    look.border_width = options.border_width;
    look.radius = options.radius;
    set_look(button, look);
    return button;
}

void set_button_colors(QPushButton* button, const ColorPair& fill,
                       const std::optional<ColorPair>& hover) {
    change_look(button, [&](Look& look) {
        look.fill = fill;
        if (hover) {
            look.hover = *hover;
        }
    });
}

ScrollFrame::ScrollFrame(QWidget* parent, int width, int height, Fit fit)
    : QScrollArea(parent), content_(new QWidget), requested_(width, height), fit_(fit) {
    content_->setObjectName(QStringLiteral("qcm_scroll_content"));
    // Tab goes to the controls inside, which then scroll into sight.
    setFocusPolicy(Qt::NoFocus);
    setWidget(content_);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(fit == Fit::both_ways ? Qt::ScrollBarAsNeeded
                                                       : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (fit != Fit::fixed) {
        content_->installEventFilter(this);
    }
}

// The content's changes reach the layout that places this frame.
bool ScrollFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

void ScrollFrame::bring_into_view(QWidget* child, int margin) {
    settle_content();
    ensureWidgetVisible(child, 0, margin);
}

void ScrollFrame::bring_into_view(QWidget* child, const QRect& area, int margin) {
    settle_content();
    const QPoint centre = child->mapTo(content_, area.center());
    ensureVisible(centre.x(), centre.y(), area.width() / 2 + margin, area.height() / 2 + margin);
}

void ScrollFrame::settle_content() {
    // A child's new size reaches the content's layout, then the scroll area, on layout
    // requests posted until now: the scroll range would still be the old one.
    if (QLayout* layout = content_->layout())
        layout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}

QSize ScrollFrame::sizeHint() const {
    if (fit_ == Fit::content_width) {
        // No wider than the content needs: the room left over goes by the layout's stretch.
        return {std::max(requested_.width(), minimumSizeHint().width()), requested_.height()};
    }
    if (fit_ != Fit::content_height) {
        return requested_;
    }
    const int frame = 2 * frameWidth();
    const int width = viewport()->width() > 0 ? viewport()->width() : requested_.width();
    const int content_height = content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                                             : content_->sizeHint().height();
    return {requested_.width(), std::max(requested_.height(), content_height + frame)};
}

QSize ScrollFrame::minimumSizeHint() const {
    switch (fit_) {
        case Fit::content_height:
            return {0, requested_.height()};
        case Fit::content_width:
            return {content_->minimumSizeHint().width() + 2 * frameWidth() +
                        verticalScrollBar()->sizeHint().width(),
                    0};
        case Fit::fixed:
        case Fit::both_ways:
            break;
    }
    return {0, 0};
}

ScrollFrame* make_scroll_frame(QWidget* parent, const ScrollOptions& options) {
    auto* scroll = new ScrollFrame(parent, options.width, options.height, options.fit);
    Look look;
    look.kind = Kind::scroll;
    look.radius = options.radius;
    look.fill = frame_fill(parent, options.transparent, options.fill);
    look.bar = options.bar;
    look.bar_hover = options.bar_hover;
    set_look(scroll, look);
    return scroll;
}

namespace {

// Entries and combo boxes share the default field look: fill, 2 px border, rounded corners.
Look field_look(Kind kind) {
    Look look;
    look.kind = kind;
    look.fill = theme::entry_fill;
    look.border = theme::entry_border;
    look.border_width = 2;
    look.radius = theme::corner_radius;
    return look;
}

}  // namespace

QLineEdit* make_entry(QWidget* parent, const EntryOptions& options) {
    auto* entry = new QLineEdit(parent);
    entry->setFont(font(options.size));
    entry->setPlaceholderText(options.placeholder);
    if (options.masked) {
        entry->setEchoMode(QLineEdit::Password);
    }
    entry->setMinimumWidth(options.width);
    entry->setFixedHeight(options.height);
    set_look(entry, field_look(Kind::entry));
    return entry;
}

void ComboBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    const Look* look = look_of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour =
        to_qcolor(Appearance::instance().pick(look != nullptr ? look->text : theme::combo_arrow));
    const QPointF centre(width() - 14.0, height() / 2.0 + 1.0);
    QPainterPath arrow;
    arrow.moveTo(centre + QPointF(-5, -3));
    arrow.lineTo(centre + QPointF(5, -3));
    arrow.lineTo(centre + QPointF(0, 3));
    arrow.closeSubpath();
    painter.fillPath(arrow, colour);
}

void ComboBox::showPopup() {
    QComboBox::showPopup();
    QAbstractItemView* list = view();
    QWidget* popup = list->window();
    // Measured now, in the list's own font and style.
    int widest = list->sizeHintForColumn(0) + popup->width() - list->viewport()->width();
    if (list->verticalScrollBar()->isVisible())
        widest = std::max(widest, popup->width());
    if (widest <= popup->width())
        return;
    const QRect screen = popup->screen()->availableGeometry();
    QRect area = popup->geometry();
    area.setWidth(std::min(widest, screen.width()));
    area.moveLeft(std::clamp(area.left(), screen.left(), screen.right() + 1 - area.width()));
    popup->setGeometry(area);
}

ComboBox* make_combo(QWidget* parent, const QStringList& items, const ComboOptions& options) {
    auto* combo = new ComboBox(parent);
    combo->setFont(font(options.size));
    combo->setEditable(false);
    combo->setFocusPolicy(Qt::TabFocus);
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setMinimumWidth(options.width);
    combo->setFixedHeight(options.height);
    Look look = field_look(Kind::combo);
    look.accent = theme::entry_border;
    look.accent_hover = theme::combo_button_hover;
    look.track = theme::menu_fill;
    look.track_hover = theme::menu_hover;
    set_look(combo, look);
    return combo;
}

QPlainTextEdit* make_textbox(QWidget* parent, const TextBoxOptions& options) {
    auto* box = new QPlainTextEdit(parent);
    box->setFont(font(options.size, options.bold));
    box->setFixedHeight(options.height);
    box->setReadOnly(options.read_only);
    box->setLineWrapMode(options.wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setFrameShape(QFrame::NoFrame);
    box->setTabChangesFocus(true);
    Look look;
    look.kind = Kind::textbox;
    look.fill = options.fill.value_or(theme::textbox_fill);
    look.border = theme::entry_border;
    look.border_width = options.border_width;
    look.radius = theme::corner_radius;
    look.padding_h = options.padding;
    look.padding_v = options.padding;
    set_look(box, look);
    return box;
}

QTextBrowser* make_document_view(QWidget* parent, const TextBoxOptions& options) {
    auto* view = new QTextBrowser(parent);
    view->setFont(font(options.size, options.bold));
    view->setMinimumHeight(options.height);
    view->setReadOnly(true);
    view->setOpenLinks(false);
    view->setFrameShape(QFrame::NoFrame);
    Look look;
    look.kind = Kind::document;
    look.fill = options.fill.value_or(theme::textbox_fill);
    look.border = theme::entry_border;
    look.border_width = options.border_width;
    look.radius = theme::corner_radius;
    look.padding_h = options.padding;
    look.padding_v = options.padding;
    set_look(view, look);
    return view;
}

int text_fit_height(const QPlainTextEdit* box, int max_height) {
    const QTextDocument* document = box->document();
    const QAbstractTextDocumentLayout* layout = document->documentLayout();
    // The plain text layout's block rectangles are in pixels, the bottom margin in the last;
    // the box scrolls unless one pixel more than the top margin is left.
    qreal text = document->documentMargin() + 1;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        text += layout->blockBoundingRect(block).height();
    const int chrome = box->height() - box->viewport()->height();
    return std::min(chrome + static_cast<int>(std::ceil(text)), max_height);
}

QProgressBar* make_progress_bar(QWidget* parent, int height, bool indeterminate) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    if (indeterminate) {
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, progress_steps);
        bar->setValue(0);
    }
    Look look;
    look.kind = Kind::progress;
    look.radius = height / 2;
    look.accent = theme::progress_bar;
    look.track = theme::progress_track;
    set_look(bar, look);
    return bar;
}

void set_progress(QProgressBar* bar, double fraction) {
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    bar->setValue(static_cast<int>(std::lround(clamped * progress_steps)));
}

double progress_of(const QProgressBar* bar) {
    return bar->maximum() > 0 ? static_cast<double>(bar->value()) / bar->maximum() : 0.0;
}

namespace {

// The style sheet fills a ticked box but draws no mark in it: the mark is drawn here, over the
// box, in the look's colour for text on the accent.
class MarkedCheckBox : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QCheckBox::paintEvent(event);
        const Look* look = look_of(this);
        if (!isChecked() || look == nullptr) {
            return;
        }
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRectF box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
        // A tick drawn for a 24 px box, scaled to the box's size.
        const double unit = box.width() / 24.0;
        QPainterPath tick;
        tick.moveTo(box.left() + 6.5 * unit, box.top() + 12.5 * unit);
        tick.lineTo(box.left() + 10.5 * unit, box.top() + 16.5 * unit);
        tick.lineTo(box.left() + 17.5 * unit, box.top() + 8.0 * unit);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour = to_qcolor(Appearance::instance().pick(look->accent_text));
        if (!isEnabled()) {
            colour.setAlphaF(0.5);
        }
        painter.setPen(QPen(colour, 2.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    }
};

}  // namespace

QCheckBox* make_check_box(QWidget* parent, const QString& text) {
    auto* box = new MarkedCheckBox(text, parent);
    box->setFont(font());
    box->setFocusPolicy(Qt::TabFocus);
    Look look;
    look.kind = Kind::checkbox;
    look.border = theme::check_border;
    look.accent = theme::check_on;
    look.accent_text = theme::check_mark;
    look.radius = theme::corner_radius;
    set_look(box, look);
    return box;
}

TabView::TabView(QWidget* parent) : QTabWidget(parent) {
    tabBar()->setDrawBase(false);
    tabBar()->setExpanding(false);
    tabBar()->setFocusPolicy(Qt::TabFocus);
    tabBar()->setFont(font());
    setUsesScrollButtons(false);
}

// QTabWidget repaints itself whole, every page included, on each layout request that reaches
// it, which a page's row changing its size hint sends up: only when the bar or the pages have
// moved does the view need it.
bool TabView::event(QEvent* event) {
    if (event->type() != QEvent::LayoutRequest || testAttribute(Qt::WA_UpdatesDisabled))
        return QTabWidget::event(event);
    QWidget* pages = currentWidget() != nullptr ? currentWidget()->parentWidget() : nullptr;
    const QRect bar_before = tabBar()->geometry();
    const QRect pages_before = pages != nullptr ? pages->geometry() : QRect();
    setAttribute(Qt::WA_UpdatesDisabled, true);
    const bool done = QTabWidget::event(event);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    if (tabBar()->geometry() != bar_before ||
        (pages != nullptr && pages->geometry() != pages_before))
        update();
    return done;
}

QWidget* TabView::add(const QString& name) {
    auto* page = new QWidget;
    page->setProperty(default_frame_property, true);
    const int index = addTab(page, name);
    tabBar()->setAccessibleTabName(index, spoken_text(name));
    return page;
}

TabView* make_tab_view(QWidget* parent) {
    auto* view = new TabView(parent);
    Look look;
    look.kind = Kind::tabview;
    look.fill = theme::frame_fill;
    look.radius = theme::corner_radius;
    look.text = theme::tab_unselected_text;
    look.accent_text = theme::tab_selected_text;
    look.accent = theme::tab_selected;
    look.accent_hover = theme::tab_selected_hover;
    look.track = theme::tab_unselected;
    look.track_hover = theme::tab_unselected_hover;
    look.text_disabled = theme::tab_disabled_text;
    set_look(view, look);
    return view;
}

void clear_layout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Often called from a click on one of these widgets, which must outlive its
            // handler: out of sight and out of the tree now, deleted by the event loop.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clear_layout(inner);
        }
        delete item;
    }
}

QVBoxLayout* fresh_page_layout(QWidget* page) {
    if (auto* existing = qobject_cast<QVBoxLayout*>(page->layout())) {
        clear_layout(existing);
        return existing;
    }
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

}  // namespace qcm::ui
