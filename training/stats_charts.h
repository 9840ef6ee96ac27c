#pragma once

#include <vector>

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include "data/progress_summary.h"
#include "data/review_summary.h"
#include "ui/palette.h"

class QChart;
class QChartView;
class QPainter;

namespace qcm {

// The colours of the figure, fixed when it is drawn: a later switch of the appearance leaves a
// drawn figure as it is.
struct ChartColors {
    QColor figure;  // behind both plots
    QColor plot;    // inside each plot's axes
    QColor text;    // titles, axis labels, tick labels, axis lines

    static ChartColors of_appearance(bool dark);
};

inline const QColor score_line_color{QString::fromUtf8(palette::chart_score_line)};
inline const QColor module_bar_color{QString::fromUtf8(palette::chart_module_bar)};
inline constexpr int score_line_width = 2;
inline constexpr double grid_opacity = 0.3;
inline constexpr int tick_label_angle = 45;

// The left plot: the recent scores as one line with a circle at each point, the k-th score at
// x = k. The caller owns the chart.
QChart* make_score_chart(const ProgressSummary& summary, const ChartColors& colors);
// The right plot: one bar of attempts per chart module, ticks "M01"...; an empty plot when
// there is no module. The caller owns the chart.
QChart* make_module_chart(const ProgressSummary& summary, const ChartColors& colors);

// 12 x 4 inches at the screen's resolution.
QSize stats_figure_size(const QWidget* on);

// Both plots side by side, on the figure colour. Its views are "score_chart" and
// "module_chart".
class StatsFigure : public QWidget {
    Q_OBJECT
  public:
    StatsFigure(QWidget* parent, const ProgressSummary& summary, const ChartColors& colors);

    QChartView* score_view() const { return score_view_; }
    QChartView* module_view() const { return module_view_; }
    const ChartColors& colors() const { return colors_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ChartColors colors_;
    QChartView* score_view_;
    QChartView* module_view_;
};

// The same figure painted into `target` (printing, PDF), without any widget.
void paint_stats_figure(QPainter& painter, const QRectF& target, const ProgressSummary& summary,
                        const ChartColors& colors);

inline const QColor due_bar_color{QString::fromUtf8(palette::chart_due_bar)};

// The reviews coming due on each of the next days, one bar a day with its count above it, today's
// with the overdue ones. The caller owns the chart.
QChart* make_due_chart(const std::vector<DayLoad>& days, const ChartColors& colors);
// Its view (a QChartView), "due_chart", on the figure colour.
QWidget* make_due_chart_view(QWidget* parent, const std::vector<DayLoad>& days,
                             const ChartColors& colors);
// The same chart painted into `target` (the PDF report), without any widget.
void paint_due_chart(QPainter& painter, const QRectF& target, const std::vector<DayLoad>& days,
                     const ChartColors& colors);

}  // namespace qcm
