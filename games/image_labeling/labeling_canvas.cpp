#include "games/image_labeling/labeling_canvas.h"

#include <algorithm>
#include <string>
#include <utility>

#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextDocument>
#include <QTextOption>

#include "games/board_view.h"
#include "games/image_labeling/image_labeling_rules.h"
#include "games/image_labeling/labeling_pictures.h"
#include "ui/appearance.h"
#include "ui/color.h"
#include "ui/focus_outline.h"
#include "ui/palette.h"

namespace qcm::games {

namespace {

constexpr int drawing_width = 600;
constexpr int drawing_height = 500;
constexpr int grid_step = 50;
constexpr qreal text_wrap = 110;

// Item data keys: the zone's tag, and what the item is within the zone.
constexpr int tag_key = 0;
constexpr int role_key = 1;
enum Role { role_square = 1, role_text = 2, role_mark = 3, role_plate = 4, role_mark_disc = 5 };

QColor colour(const char* name) {
    return ui::to_qcolor(QString::fromLatin1(name));
}

QFont arial(int pixels) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

void tag(QGraphicsItem* item, int zone_id, Role role) {
    item->setData(tag_key, zone_id);
    item->setData(role_key, role);
    item->setCursor(Qt::PointingHandCursor);
}

// The exercise's picture under the zones, cached: a repaint over it does not draw it again.
class PictureItem : public QGraphicsItem {
  public:
    explicit PictureItem(std::string exercise_id) : exercise_id_(std::move(exercise_id)) {
        setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    }
    QRectF boundingRect() const override { return {0, 0, drawing_width, drawing_height}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        paint_labeling_picture(*painter, exercise_id_);
    }

  private:
    std::string exercise_id_;
};

// How a zone looks in its state: the outline and see-through wash of its square, its plate.
struct ZoneLook {
    QColor outline;
    QColor wash;
    QColor plate_fill;
    QColor plate_outline;
    QColor text;
    bool dashed = false;
};

ZoneLook look_of(const ImageLabelingRules& rules, const ExerciseZone& zone) {
    if (rules.label_on(zone.id) == nullptr) {
        const QColor outline = colour(palette::drawing_outline);
        return {outline, Qt::transparent,      colour(palette::card),
                outline, colour(palette::ink), true};
    }
    QColor shade = colour(palette::purple);
    if (rules.show_results()) {
        shade = colour(rules.zone_correct(zone.id) ? palette::success : palette::danger);
    }
    QColor wash = shade;
    wash.setAlphaF(0.14f);
    return {shade, wash, shade, shade, colour(palette::on_color), false};
}

}  // namespace

LabelingCanvas::LabelingCanvas(QWidget* parent)
    : QGraphicsView(parent), scene_(new QGraphicsScene(this)) {
    setScene(scene_);
    scene_->setSceneRect(0, 0, drawing_width, drawing_height);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::TabFocus);
    ui::draws_own_focus(this);
    ui::set_accessible(this, QStringLiteral("Image à étiqueter"),
                       QStringLiteral("Flèches pour choisir une zone, Entrée pour y placer "
                                      "l'étiquette choisie"));
    setBackgroundBrush(colour(palette::card));
    setRenderHint(QPainter::Antialiasing);
    setRenderHint(QPainter::TextAntialiasing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LabelingCanvas::draw(const ImageLabelingRules& rules) {
    scene_->clear();
    scene_->addRect(0, 0, drawing_width, drawing_height, Qt::NoPen, colour(palette::soft_fill));
    const QPen grid(colour(palette::drawing_grid), 1);
    for (int x = 0; x < drawing_width; x += grid_step) {
        scene_->addLine(x, 0, x, drawing_height, grid);
    }
    for (int y = 0; y < drawing_height; y += grid_step) {
        scene_->addLine(0, y, drawing_width, y, grid);
    }
    scene_->addItem(new PictureItem(rules.current_game().id));

    const auto& zones = rules.current_game().zones;
    zones_.clear();
    for (const ExerciseZone& zone : zones) {
        const ExerciseLabel* label = rules.label_on(zone.id);
        QString name = qt(zone.name);
        name += label != nullptr ? QStringLiteral("\u00a0: ") + qt(label->text)
                                 : QStringLiteral(", sans étiquette");
        if (rules.show_results() && label != nullptr) {
            name += rules.zone_correct(zone.id) ? QStringLiteral(", juste")
                                                : QStringLiteral(", fausse");
        }
        zones_.push_back(
            {zone.id, QRectF(zone.x, zone.y, zone.size, zone.size), ui::spoken_text(name)});
    }
    current_ = zones_.empty() ? -1 : std::clamp(current_, 0, static_cast<int>(zones_.size()) - 1);
    // Every square first, then every plate: a plate that reaches over a neighbour stays whole.
    for (const ExerciseZone& zone : zones) {
        const ZoneLook look = look_of(rules, zone);
        const QRectF square(zone.x, zone.y, zone.size, zone.size);
        // A pale halo under the outline keeps it visible on dark parts and on light ones.
        QPen halo(colour(palette::zone_halo), 6);
        halo.setJoinStyle(Qt::RoundJoin);
        auto* under = scene_->addPath(rounded_path(square, 8), halo, Qt::NoBrush);
        under->setOpacity(0.85);
        QPen outline(look.outline, 3);
        outline.setJoinStyle(Qt::RoundJoin);
        if (look.dashed) {
            outline.setDashPattern({3, 2});
        }
        tag(scene_->addPath(rounded_path(square, 8), outline, look.wash), zone.id, role_square);
    }
    for (const ExerciseZone& zone : zones) {
        const ZoneLook look = look_of(rules, zone);
        const ExerciseLabel* label = rules.label_on(zone.id);

        auto* caption = new QGraphicsTextItem;
        caption->setFont(arial(11));
        caption->setDefaultTextColor(look.text);
        caption->document()->setDocumentMargin(2);
        caption->setPlainText(label != nullptr ? qt(label->text) : qt(zone.name));
        caption->setTextWidth(std::min(text_wrap, caption->document()->idealWidth()));
        QTextOption centred(Qt::AlignHCenter);
        centred.setWrapMode(QTextOption::WordWrap);
        caption->document()->setDefaultTextOption(centred);
        const QSizeF text_size = caption->boundingRect().size();

        // The plate sits across the square's lower edge, inside the drawing.
        QRectF plate(0, 0, text_size.width() + 12, text_size.height() + 2);
        plate.moveCenter(QPointF(zone.x + zone.size / 2.0, zone.y + zone.size));
        plate.moveLeft(std::clamp(plate.left(), 2.0, drawing_width - 2.0 - plate.width()));
        plate.moveBottom(std::min(plate.bottom(), drawing_height - 2.0));
        tag(scene_->addPath(rounded_path(plate, plate.height() / 2), QPen(look.plate_outline, 1.5),
                            look.plate_fill),
            zone.id, role_plate);
        caption->setPos(plate.center().x() - text_size.width() / 2,
                        plate.center().y() - text_size.height() / 2);
        scene_->addItem(caption);
        tag(caption, zone.id, role_text);

        if (rules.show_results() && label != nullptr) {
            const bool right = rules.zone_correct(zone.id);
            const QPointF corner(zone.x + zone.size - 4, zone.y + 4);
            tag(scene_->addEllipse(QRectF(corner - QPointF(12, 12), QSizeF(24, 24)),
                                   QPen(colour(palette::zone_halo), 2), look.outline),
                zone.id, role_mark_disc);
            auto* mark_item =
                new QGraphicsSimpleTextItem(right ? QStringLiteral("✓") : QStringLiteral("✗"));
            mark_item->setFont(arial(16));
            mark_item->setBrush(colour(palette::on_color));
            const QRectF mark_bounds = mark_item->boundingRect();
            mark_item->setPos(corner.x() - mark_bounds.width() / 2,
                              corner.y() - mark_bounds.height() / 2);
            scene_->addItem(mark_item);
            tag(mark_item, zone.id, role_mark);
        }
    }
}

void LabelingCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_zone_clicked) {
        for (QGraphicsItem* item : items(event->position().toPoint())) {
            const QVariant zone = item->data(tag_key);
            if (zone.isValid()) {
                on_zone_clicked(zone.toInt());
                return;
            }
        }
    }
    QGraphicsView::mousePressEvent(event);
}

QString LabelingCanvas::part_name(int index) const {
    return index >= 0 && index < part_count() ? zones_[static_cast<std::size_t>(index)].name
                                              : QString();
}

QRect LabelingCanvas::part_rect(int index) const {
    if (index < 0 || index >= part_count()) {
        return {};
    }
    const QRect in_view =
        mapFromScene(zones_[static_cast<std::size_t>(index)].square).boundingRect();
    return {viewport()->mapTo(this, in_view.topLeft()), in_view.size()};
}

void LabelingCanvas::set_current_part(int index) {
    if (zones_.empty()) {
        return;
    }
    current_ = std::clamp(index, 0, static_cast<int>(zones_.size()) - 1);
    viewport()->update();
    if (hasFocus()) {
        ui::part_focused(this, current_);
    }
}

void LabelingCanvas::press_part(int index) {
    if (index >= 0 && index < part_count() && on_zone_clicked) {
        on_zone_clicked(zones_[static_cast<std::size_t>(index)].id);
    }
}

void LabelingCanvas::keyPressEvent(QKeyEvent* event) {
    if (zones_.empty() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            set_current_part(current_ - 1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            set_current_part(current_ + 1);
            break;
        case Qt::Key_Home:
            set_current_part(0);
            break;
        case Qt::Key_End:
            set_current_part(part_count() - 1);
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!event->isAutoRepeat()) {
                press_part(current_);
            }
            break;
        default:
            QGraphicsView::keyPressEvent(event);
            return;
    }
    event->accept();
}

void LabelingCanvas::focusInEvent(QFocusEvent* event) {
    QGraphicsView::focusInEvent(event);
    viewport()->update();
    if (current_ >= 0) {
        ui::part_focused(this, current_);
    }
}

void LabelingCanvas::focusOutEvent(QFocusEvent* event) {
    QGraphicsView::focusOutEvent(event);
    viewport()->update();
}

// The keyboard's zone, outlined just outside its square.
void LabelingCanvas::drawForeground(QPainter* painter, const QRectF& rect) {
    QGraphicsView::drawForeground(painter, rect);
    if (!hasFocus() || !ui::focus_shown() || current_ < 0) {
        return;
    }
    const bool dark = ui::Appearance::instance().dark();
    QPen ring(ui::focus_ring_color(colour(palette::soft_fill), dark), ui::focus_ring_width);
    ring.setCosmetic(true);
    painter->setPen(ring);
    painter->setBrush(Qt::NoBrush);
    const QRectF square = zones_[static_cast<std::size_t>(current_)].square.adjusted(-5, -5, 5, 5);
    painter->drawRoundedRect(square, 10, 10);
}

QGraphicsItem* LabelingCanvas::tagged(int zone_id, int role) const {
    for (QGraphicsItem* item : scene_->items()) {
        if (item->data(tag_key).toInt() == zone_id && item->data(role_key).toInt() == role) {
            return item;
        }
    }
    return nullptr;
}

QColor LabelingCanvas::zone_fill(int zone_id) const {
    auto* plate = qgraphicsitem_cast<QGraphicsPathItem*>(tagged(zone_id, role_plate));
    return plate != nullptr ? plate->brush().color() : QColor();
}

QString LabelingCanvas::zone_text(int zone_id) const {
    auto* caption = qgraphicsitem_cast<QGraphicsTextItem*>(tagged(zone_id, role_text));
    return caption != nullptr ? caption->toPlainText() : QString();
}

QString LabelingCanvas::zone_mark(int zone_id) const {
    auto* mark_item = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(tagged(zone_id, role_mark));
    return mark_item != nullptr ? mark_item->text() : QString();
}

}  // namespace qcm::games
