#include "training/stats_charts.h"

#include <algorithm>
#include <cmath>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include "ui/color.h"
#include "ui/palette.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

using ui::u8;

// The grid of the score chart: light grey lines at 30 % opacity on either background.
QColor grid_color() {
    QColor colour = ui::to_qcolor(palette::chart_grid);
    colour.setAlphaF(grid_opacity);
    return colour;
}

constexpr int score_marker_size = 8;
constexpr double axis_margin = 0.05;  // of the data span, on each side
constexpr int wanted_ticks = 6;

// A round tick step (1, 2, 2.5 or 5 times a power of ten) giving about `wanted_ticks` ticks.
double tick_step(double span, bool whole_numbers) {
    if (!(span > 0))
        return 1.0;
    const double raw = span / wanted_ticks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * magnitude;
    for (double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (whole_numbers && factor == 2.5)
            continue;
        if (factor * magnitude >= raw) {
            step = factor * magnitude;
            break;
        }
    }
    return whole_numbers ? std::max(1.0, std::round(step)) : step;
}

// The axis over [low, high] with a margin, ticks on multiples of a round step.
void fit_axis(QValueAxis* axis, double low, double high, bool whole_numbers) {
    if (high - low <= 0) {
        const double pad = whole_numbers ? 0.5 : std::max(1.0, std::abs(low) * 0.05);
        low -= pad;
        high += pad;
    } else {
        const double margin = (high - low) * axis_margin;
        low -= margin;
        high += margin;
    }
    const double step = tick_step(high - low, whole_numbers);
    axis->setRange(low, high);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(std::ceil(low / step) * step);
    axis->setTickInterval(step);
    axis->setLabelFormat(step == std::floor(step) ? QStringLiteral("%.0f")
                                                  : QStringLiteral("%.1f"));
}

void style_chart(QChart* chart, const ChartColors& colors, const QString& title) {
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->hide();
    chart->setBackgroundBrush(colors.figure);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundBrush(colors.plot);
    chart->setPlotAreaBackgroundPen(QPen(colors.text, 1));
    chart->setPlotAreaBackgroundVisible(true);
    chart->setMargins(QMargins(6, 6, 6, 6));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setTitle(title);
    chart->setTitleBrush(colors.text);
    chart->setTitleFont(ui::font(16));
}

void style_axis(QAbstractAxis* axis, const ChartColors& colors, const QString& title, bool grid) {
    axis->setTitleText(title);
    axis->setTitleBrush(colors.text);
    axis->setTitleFont(ui::font(13));
    axis->setLabelsColor(colors.text);
    axis->setLabelsFont(ui::font(12));
    axis->setLinePenColor(colors.text);
    axis->setGridLineVisible(grid);
    axis->setMinorGridLineVisible(false);
    if (grid)
        axis->setGridLineColor(grid_color());
}

}  // namespace

ChartColors ChartColors::of_appearance(bool dark) {
    if (dark)
        return {ui::to_qcolor(palette::chart_dark_figure), ui::to_qcolor(palette::chart_dark_plot),
                ui::to_qcolor(palette::chart_dark_text)};
    return {ui::to_qcolor(palette::chart_light_figure), ui::to_qcolor(palette::chart_light_plot),
            ui::to_qcolor(palette::chart_light_text)};
}

QChart* make_score_chart(const ProgressSummary& summary, const ChartColors& colors) {
    auto* chart = new QChart;
    style_chart(chart, colors, u8("Évolution des scores"));

    auto* line = new QLineSeries(chart);
    line->setObjectName(QStringLiteral("score_line"));
    line->setPen(QPen(score_line_color, score_line_width));
    auto* markers = new QScatterSeries(chart);
    markers->setObjectName(QStringLiteral("score_markers"));
    markers->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    markers->setMarkerSize(score_marker_size);
    markers->setColor(score_line_color);
    markers->setBorderColor(score_line_color);
    double low = 0;
    double high = 0;
    for (std::size_t k = 0; k < summary.recent_scores.size(); ++k) {
        const double score = summary.recent_scores[k];
        line->append(static_cast<double>(k), score);
        markers->append(static_cast<double>(k), score);
        low = k == 0 ? score : std::min(low, score);
        high = k == 0 ? score : std::max(high, score);
    }
    chart->addSeries(line);
    chart->addSeries(markers);

    auto* x_axis = new QValueAxis(chart);
    auto* y_axis = new QValueAxis(chart);
    style_axis(x_axis, colors, u8("Session"), true);
    style_axis(y_axis, colors, u8("Score (%)"), true);
    const auto count = static_cast<double>(summary.recent_scores.size());
    fit_axis(x_axis, 0, std::max(0.0, count - 1), true);
    fit_axis(y_axis, low, high, false);
    chart->addAxis(x_axis, Qt::AlignBottom);
    chart->addAxis(y_axis, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(x_axis);
        series->attachAxis(y_axis);
    }
    return chart;
}

QChart* make_module_chart(const ProgressSummary& summary, const ChartColors& colors) {
    auto* chart = new QChart;
    const auto modules = summary.chart_modules();
    if (modules.empty()) {
        // No module yet: an empty plot, its axes from 0 to 1.
        style_chart(chart, colors, QString());
        auto* x_axis = new QValueAxis(chart);
        auto* y_axis = new QValueAxis(chart);
        for (QValueAxis* axis : {x_axis, y_axis}) {
            style_axis(axis, colors, QString(), false);
            axis->setRange(0, 1);
            axis->setTickCount(6);
            axis->setLabelFormat(QStringLiteral("%.1f"));
        }
        chart->addAxis(x_axis, Qt::AlignBottom);
        chart->addAxis(y_axis, Qt::AlignLeft);
        return chart;
    }
    style_chart(chart, colors, u8("Sessions par module"));

    auto* bars = new QBarSet(QString(), chart);
    bars->setObjectName(QStringLiteral("module_bars"));
    bars->setColor(module_bar_color);
    bars->setBorderColor(module_bar_color);
    QStringList ticks;
    double highest = 0;
    for (const ModuleSummary& module : modules) {
        bars->append(static_cast<double>(module.attempts));
        ticks << QString::fromStdString(module.tick);
        highest = std::max(highest, static_cast<double>(module.attempts));
    }
    auto* series = new QBarSeries(chart);
    series->append(bars);
    series->setBarWidth(0.8);
    chart->addSeries(series);

    auto* x_axis = new QBarCategoryAxis(chart);
    x_axis->append(ticks);
    style_axis(x_axis, colors, u8("Module"), false);
    // Counter-clockwise, the labels rising to the right.
    x_axis->setLabelsAngle(-tick_label_angle);
    auto* y_axis = new QValueAxis(chart);
    style_axis(y_axis, colors, u8("Nombre"), false);
    fit_axis(y_axis, 0, highest, true);
    y_axis->setMin(0);
    chart->addAxis(x_axis, Qt::AlignBottom);
    chart->addAxis(y_axis, Qt::AlignLeft);
    series->attachAxis(x_axis);
    series->attachAxis(y_axis);
    return chart;
}

QSize stats_figure_size(const QWidget* on) {
    const int dpi_x = on != nullptr ? on->logicalDpiX() : 96;
    const int dpi_y = on != nullptr ? on->logicalDpiY() : 96;
    return {12 * dpi_x, 4 * dpi_y};
}

StatsFigure::StatsFigure(QWidget* parent, const ProgressSummary& summary,
                         const ChartColors& chart_colors)
    : QWidget(parent), colors_(chart_colors) {
    setObjectName(QStringLiteral("stats_figure"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto make_view = [&](QChart* chart, const char* name) {
        auto* view = new QChartView(chart, this);
        view->setObjectName(QString::fromUtf8(name));
        view->setRenderHint(QPainter::Antialiasing);
        view->setFrameShape(QFrame::NoFrame);
        view->setBackgroundBrush(colors_.figure);
        view->setMinimumSize(0, 0);
        view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        layout->addWidget(view, 1);
        return view;
    };
    score_view_ = make_view(make_score_chart(summary, colors_), "score_chart");
    module_view_ = make_view(make_module_chart(summary, colors_), "module_chart");
    // The height of the figure is kept; its width follows the panel's.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(stats_figure_size(this).height());
}

QSize StatsFigure::sizeHint() const {
    return stats_figure_size(this);
}

void StatsFigure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colors_.figure);
}

QChart* make_due_chart(const std::vector<DayLoad>& days, const ChartColors& colors) {
    auto* chart = new QChart;
    style_chart(chart, colors, u8("Révisions prévues sur 7 jours"));
    auto* bars = new QBarSet(QString(), chart);
    bars->setObjectName(QStringLiteral("due_bars"));
    bars->setColor(due_bar_color);
    bars->setBorderColor(due_bar_color);
    bars->setLabelColor(colors.text);
    bars->setLabelFont(ui::font(11, true));
    QStringList ticks;
    double highest = 0;
    for (const DayLoad& day : days) {
        bars->append(static_cast<double>(day.due));
        ticks << QString::fromStdString(day.label);
        highest = std::max(highest, static_cast<double>(day.due));
    }
    auto* series = new QBarSeries(chart);
    series->append(bars);
    series->setBarWidth(0.7);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsPrecision(6);
    chart->addSeries(series);

    auto* x_axis = new QBarCategoryAxis(chart);
    x_axis->append(ticks);
    style_axis(x_axis, colors, QString(), false);
    x_axis->setLabelsFont(ui::font(11));
    // Qt cuts some labels short with room to spare; these fit their bar.
    x_axis->setTruncateLabels(false);
    auto* y_axis = new QValueAxis(chart);
    // The bars carry their counts: the axis keeps its grid, not its labels.
    style_axis(y_axis, colors, QString(), true);
    y_axis->setLabelsVisible(false);
    // Room above the highest bar for its count.
    fit_axis(y_axis, 0, std::max(1.0, highest * 1.15), true);
    y_axis->setMin(0);
    chart->addAxis(x_axis, Qt::AlignBottom);
    chart->addAxis(y_axis, Qt::AlignLeft);
    series->attachAxis(x_axis);
    series->attachAxis(y_axis);
    return chart;
}

QWidget* make_due_chart_view(QWidget* parent, const std::vector<DayLoad>& days,
                             const ChartColors& colors) {
    auto* view = new QChartView(make_due_chart(days, colors), parent);
    view->setObjectName(QStringLiteral("due_chart"));
    view->setFocusPolicy(Qt::NoFocus);  // a picture to read, nothing to act on
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(colors.figure);
    return view;
}

void paint_due_chart(QPainter& painter, const QRectF& target, const std::vector<DayLoad>& days,
                     const ChartColors& colors) {
    QGraphicsScene scene;
    const QRectF area(0, 0, target.width(), target.height());
    scene.setSceneRect(area);
    QChart* chart = make_due_chart(days, colors);
    scene.addItem(chart);
    chart->setGeometry(area);
    QCoreApplication::sendPostedEvents(chart);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(target, colors.figure);
    scene.render(&painter, target, area);
    painter.restore();
}

void paint_stats_figure(QPainter& painter, const QRectF& target, const ProgressSummary& summary,
                        const ChartColors& colors) {
    QGraphicsScene scene;
    const QRectF area(0, 0, target.width(), target.height());
    scene.setSceneRect(area);
    QChart* score = make_score_chart(summary, colors);
    QChart* module = make_module_chart(summary, colors);
    scene.addItem(score);
    scene.addItem(module);
    score->setGeometry(QRectF(0, 0, area.width() / 2, area.height()));
    module->setGeometry(QRectF(area.width() / 2, 0, area.width() / 2, area.height()));
    // The charts lay themselves out from posted events.
    QCoreApplication::sendPostedEvents(score);
    QCoreApplication::sendPostedEvents(module);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(target, colors.figure);
    scene.render(&painter, target, area);
    painter.restore();
}

}  // namespace qcm
