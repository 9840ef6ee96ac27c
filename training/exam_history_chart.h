#pragma once

#include <vector>

#include <QWidget>

namespace qcm {

// A small chart of the latest attempts' scores (percent, oldest on the left) against their
// pass marks, drawn in the colours of the current appearance.
class ExamHistoryChart : public QWidget {
    Q_OBJECT
  public:
    struct Point {
        double score;  // percent
        double pass;   // percent
        bool passed;
    };
    ExamHistoryChart(QWidget* parent, std::vector<Point> points);

    const std::vector<Point>& points() const { return points_; }
    QSize sizeHint() const override { return {420, 170}; }
    QSize minimumSizeHint() const override { return {240, 140}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<Point> points_;
};

}  // namespace qcm
