#pragma once

#include <functional>
#include <vector>

#include <QColor>
#include <QGraphicsView>
#include <QRectF>
#include <QString>

#include "ui/accessibility.h"

class QGraphicsScene;

namespace qcm::games {

class ImageLabelingRules;

// The drawing of the labelling game at fixed coordinates: background, grid, the exercise's
// picture, and over it one see-through square per zone, framing the part it lies on, with a
// plate on its lower edge ("Zone 1", then the label placed there). The square, its plate, text
// and mark carry the zone's tag; a click on any of them reports the zone. From the keyboard the
// zones are the canvas's parts: the arrows go from one to the next, Space or Enter reports it.
class LabelingCanvas : public QGraphicsView, public ui::PressableParts {
    Q_OBJECT
  public:
    explicit LabelingCanvas(QWidget* parent);

    void draw(const ImageLabelingRules& rules);
    std::function<void(int zone_id)> on_zone_clicked;

    // What a zone shows, for tests and checks: its plate's fill and text, its mark ("" when
    // none).
    QColor zone_fill(int zone_id) const;
    QString zone_text(int zone_id) const;
    QString zone_mark(int zone_id) const;

    QSize sizeHint() const override { return {600, 500}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

    // PressableParts: the zones in the exercise's order.
    int part_count() const override { return static_cast<int>(zones_.size()); }
    QString part_name(int index) const override;
    QRect part_rect(int index) const override;
    int current_part() const override { return current_; }
    void set_current_part(int index) override;
    void press_part(int index) override;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

  private:
    QGraphicsItem* tagged(int zone_id, int role) const;

    struct Zone {
        int id;
        QRectF square;  // in the drawing's coordinates
        QString name;   // "Zone 2 : Caméra, juste"
    };

    QGraphicsScene* scene_;
    std::vector<Zone> zones_;
    int current_ = -1;
};

}  // namespace qcm::games
