#pragma once

#include <functional>

#include <QColor>
#include <QGraphicsView>
#include <QString>

class QGraphicsScene;

namespace qcm::games {

class ImageLabelingRules;

// The drawing of the labelling game at fixed coordinates: background, grid, the exercise's
// picture, and over it one see-through square per zone, framing the part it lies on, with a
// plate on its lower edge ("Zone 1", then the label placed there). The square, its plate, text
// and mark carry the zone's tag; a click on any of them reports the zone.
class LabelingCanvas : public QGraphicsView {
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

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QGraphicsItem* tagged(int zone_id, int role) const;

    QGraphicsScene* scene_;
};

}  // namespace qcm::games
