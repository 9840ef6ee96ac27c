#include "training/memory_panel.h"

#include <chrono>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "data/review_summary.h"
#include "training/stats_charts.h"
#include "training/tab_context.h"
#include "ui/palette.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

using ui::u8;

constexpr int count_column_px = 70;
constexpr int chart_width_px = 450;
constexpr int chart_height_px = 230;

// One line of the table: the module, then its four counts.
void add_row(QGridLayout* table, QWidget* parent, int row, const QString& module,
             const QStringList& cells, bool bold, int due_today) {
    const ui::LabelOptions text = ui::LabelOptions().sized(12, bold);
    table->addWidget(
        ui::make_label(parent, module,
                       ui::LabelOptions(text).aligned(Qt::AlignLeft | Qt::AlignVCenter)),
        row, 0);
    for (int i = 0; i < cells.size(); ++i) {
        ui::LabelOptions cell = text;
        // The due column reads in red once something is due.
        if (i == cells.size() - 1 && due_today > 0)
            cell.colored(palette::memory_due);
        table->addWidget(ui::make_label(parent, cells[i], cell), row, i + 1);
    }
}

QStringList counts_of(const ModuleMemoryCounts& counts) {
    return {QString::number(counts.never_seen), QString::number(counts.learning),
            QString::number(counts.mastered), QString::number(counts.due_today)};
}

}  // namespace

MemoryPanel::MemoryPanel(const TabContext& context, QWidget* parent) : context_(context) {
    frame_ = ui::make_frame(parent, ui::FrameOptions().rounded(10));
    frame_->setObjectName(QStringLiteral("memory_panel"));
    auto* layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(6);

    auto* heading_row = new QHBoxLayout;
    heading_row->addWidget(ui::make_label(frame_, u8("🧠 Mémoire des questions"),
                                          ui::LabelOptions().sized(16, true)));
    heading_row->addStretch(1);
    mastered_label = ui::make_label(
        frame_, QString(), ui::LabelOptions().sized(14, true).colored(palette::memory_mastered));
    mastered_label->setObjectName(QStringLiteral("mastered_label"));
    heading_row->addWidget(mastered_label);
    layout->addLayout(heading_row);

    body_ = new QHBoxLayout;
    body_->setSpacing(20);
    layout->addLayout(body_);
    refresh();
}

void MemoryPanel::refresh() {
    const ReviewMemory& memory = context_.progress_data.review_memory();
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         context_.progress_data.now().time_since_epoch())
                         .count();
    const MemorySummary summary =
        summarize_memory(context_.modules, memory, local_days_from(now, 7));
    mastered_label->setText(QString::fromStdString(mastered_text(summary)));

    ui::clear_layout(body_);
    auto* table = new QWidget(frame_);
    table->setObjectName(QStringLiteral("memory_table"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(0, 1);
    for (int column = 1; column <= 4; ++column)
        grid->setColumnMinimumWidth(column, count_column_px);
    const QStringList headings = {u8("Jamais vues"), u8("En cours"), u8("Maîtrisées"),
                                  u8("Dues auj.")};
    int row = 0;
    add_row(grid, table, row++, u8("Module"), headings, true, 0);
    for (const ModuleMemoryCounts& module : summary.modules) {
        add_row(grid, table, row++, QString::fromStdString(module_without_prefix(module.module)),
                counts_of(module), false, module.due_today);
    }
    add_row(grid, table, row, u8("Total"), counts_of(summary.total), true, summary.total.due_today);
    body_->addWidget(table, 1, Qt::AlignTop);

    // Drawn in the appearance of this moment; the next refresh follows a switch.
    QWidget* chart = make_due_chart_view(frame_, summary.next_days,
                                         ChartColors::of_appearance(context_.dark_mode()));
    chart->setFixedSize(chart_width_px, chart_height_px);
    body_->addWidget(chart);
}

}  // namespace qcm
