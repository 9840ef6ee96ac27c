#include "training/exam_history_chart.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "ui/appearance.h"
#include "ui/color.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace qcm {

ExamHistoryChart::ExamHistoryChart(QWidget* parent, std::vector<Point> points)
    : QWidget(parent), points_(std::move(points)) {
    setObjectName(QStringLiteral("exam_history_chart"));
    setMinimumHeight(140);
    connect(&ui::Appearance::instance(), &ui::Appearance::changed, this, [this] { update(); });
}

void ExamHistoryChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::Appearance& appearance = ui::Appearance::instance();
    const QColor text = ui::to_qcolor(appearance.pick(ui::theme::text));
    const QColor grid = ui::to_qcolor(palette::exam_chart_grid);
    const QColor score = ui::to_qcolor(palette::exam_chart_score);
    const QColor pass = ui::to_qcolor(palette::exam_chart_pass_line);
    const QColor passed = ui::to_qcolor(palette::exam_passed);
    const QColor failed = ui::to_qcolor(palette::exam_failed);

    QFont small = ui::font(11);
    painter.setFont(small);
    const int left = 40;
    const QRectF plot(left, 10, width() - left - 12, height() - 34);
    const auto y_of = [&](double percent) {
        return plot.bottom() - plot.height() * std::clamp(percent, 0.0, 100.0) / 100.0;
    };
    for (int percent = 0; percent <= 100; percent += 25) {
        QColor line = grid;
        line.setAlphaF(0.4);
        painter.setPen(QPen(line, 1));
        painter.drawLine(QPointF(plot.left(), y_of(percent)), QPointF(plot.right(), y_of(percent)));
        painter.setPen(text);
        painter.drawText(QRectF(0, y_of(percent) - 8, left - 6, 16),
                         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 %").arg(percent));
    }
    if (points_.empty())
        return;
    const std::size_t n = points_.size();
    const auto x_of = [&](std::size_t i) {
        return n == 1 ? plot.center().x() : plot.left() + plot.width() * i / (n - 1);
    };
    QPainterPath pass_line;
    QPainterPath score_line;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF p(x_of(i), y_of(points_[i].pass));
        const QPointF s(x_of(i), y_of(points_[i].score));
        i == 0 ? pass_line.moveTo(p) : pass_line.lineTo(p);
        i == 0 ? score_line.moveTo(s) : score_line.lineTo(s);
    }
    if (n == 1) {
        pass_line.moveTo(plot.left(), y_of(points_[0].pass));
        pass_line.lineTo(plot.right(), y_of(points_[0].pass));
    }
    painter.setPen(QPen(pass, 2, Qt::DashLine));
    painter.drawPath(pass_line);
    painter.setPen(QPen(score, 2));
    painter.drawPath(score_line);
    for (std::size_t i = 0; i < n; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(points_[i].passed ? passed : failed);
        painter.drawEllipse(QPointF(x_of(i), y_of(points_[i].score)), 4.5, 4.5);
    }
    painter.setPen(text);
    painter.drawText(QRectF(plot.left(), plot.bottom() + 4, plot.width(), 18), Qt::AlignLeft,
                     QString::fromUtf8("— score   - - seuil de réussite"));
}

}  // namespace qcm
