#include "training/stats_tab.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/exam_store.h"
#include "data/progress_report.h"
#include "training/progress_report_pdf.h"
#include "training/quiz_engine.h"
#include "training/stats_charts.h"
#include "training/tab_context.h"
#include "ui/dialogs.h"
#include "ui/palette.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

using ui::u8;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr int card_width = 150;
constexpr int card_height = 100;
constexpr int table_column_width = 120;

const ui::ColorPair card_border{palette::stat_card_border};

// One row of the per-module table: six labels 120 px wide in grid columns 0 to 5.
QFrame* table_row(QWidget* parent, const ui::FrameOptions& look, const QStringList& texts,
                  const ui::LabelOptions& text_look, const char* name) {
    QFrame* row = ui::make_frame(parent, look);
    row->setObjectName(QString::fromUtf8(name));
    // 5 px around each label: the row's margins and twice that between columns.
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setHorizontalSpacing(10);
    for (int column = 0; column < texts.size(); ++column) {
        QLabel* label = ui::make_label(row, texts[column], text_look);
        label->setObjectName(QStringLiteral("cell_%1").arg(column));
        label->setFixedWidth(table_column_width);
        grid->addWidget(label, 0, column);
    }
    grid->setColumnStretch(static_cast<int>(texts.size()), 1);
    return row;
}

}  // namespace

StatsTab::StatsTab(const TabContext& context, QWidget* page) : context_(context), page_(page) {}

void StatsTab::create_stats_tab() {
    // The previous build is deleted at once: nothing inside it starts a rebuild (the quiz and
    // the settings tab do), and taking it out of the page whole, as a later deletion would,
    // restyles every one of its widgets on the way.
    delete page_->findChild<ui::ScrollFrame*>(QStringLiteral("stats_content"),
                                              Qt::FindDirectChildrenOnly);
    QVBoxLayout* page_layout = ui::fresh_page_layout(page_);
    page_layout->setContentsMargins(20, 20, 20, 20);

    const ProgressSummary summary = summarize_store(context_.progress_data);

    ui::ScrollFrame* content = ui::make_scroll_frame(page_);
    content->setObjectName(QStringLiteral("stats_content"));
    page_layout->addWidget(content);
    QWidget* body = content->content();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QLabel* title = ui::make_label(body, u8("📊 Statistiques de progression"),
                                   ui::LabelOptions().sized(24, true));
    title->setObjectName(QStringLiteral("stats_title"));
    layout->addSpacing(20);
    layout->addWidget(title);
    layout->addSpacing(20);

    QFrame* summary_panel = ui::make_frame(body, ui::FrameOptions().rounded(10));
    summary_panel->setObjectName(QStringLiteral("summary_panel"));
    auto* summary_layout = new QHBoxLayout(summary_panel);
    summary_layout->setContentsMargins(20, 20, 20, 20);
    QFrame* cards = ui::make_frame(summary_panel, ui::FrameOptions().clear());
    auto* grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    summary_layout->addWidget(cards, 0, Qt::AlignHCenter);
    create_stat_card(cards, grid, u8("📝 Questions"), QString::number(summary.total_questions), 0,
                     0);
    create_stat_card(cards, grid, u8("✅ Correctes"), QString::number(summary.total_correct), 0, 1);
    create_stat_card(cards, grid, u8("📈 Taux"), qs(summary.rate_text), 0, 2);
    create_stat_card(cards, grid, u8("🎯 Sessions"),
                     QString::number(static_cast<qulonglong>(summary.session_count)), 0, 3,
                     qs(waiting_text(summary.waiting_count)));
    layout->addSpacing(10);
    layout->addWidget(summary_panel);
    layout->addSpacing(10);

    if (summary.session_count > 0) {
        create_charts(body, layout, summary);
    }
    create_module_stats(body, layout, summary);

    QPushButton* export_btn =
        ui::make_button(body, u8("📤 Exporter en PDF"), ui::ButtonOptions().sized(200, 40));
    export_btn->setObjectName(QStringLiteral("export_pdf_btn"));
    QObject::connect(export_btn, &QPushButton::clicked, export_btn, [this] { export_stats(); });
    layout->addSpacing(20);
    layout->addWidget(export_btn, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addStretch(1);
}

void StatsTab::create_stat_card(QWidget* parent, QGridLayout* grid, const QString& title,
                                const QString& value, int row, int column, const QString& note) {
    QFrame* card = ui::make_frame(parent, ui::FrameOptions().rounded(10).bordered(card_border, 2));
    card->setObjectName(QStringLiteral("stat_card"));
    card->setFixedSize(card_width, card_height);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(2, 15, 2, 0);
    layout->setSpacing(5);
    QLabel* title_label = ui::make_label(card, title, ui::LabelOptions().sized(12));
    title_label->setObjectName(QStringLiteral("stat_title"));
    QLabel* value_label = ui::make_label(card, value, ui::LabelOptions().sized(24, true));
    value_label->setObjectName(QStringLiteral("stat_value"));
    layout->addWidget(title_label);
    layout->addWidget(value_label);
    if (!note.isEmpty()) {
        QLabel* note_label = ui::make_label(card, note, ui::LabelOptions().sized(10));
        note_label->setObjectName(QStringLiteral("stat_note"));
        layout->addWidget(note_label);
    }
    layout->addStretch(1);

    auto* cell = new QHBoxLayout;
    cell->setContentsMargins(10, 10, 10, 10);
    cell->addWidget(card);
    grid->addLayout(cell, row, column);
}

void StatsTab::create_charts(QWidget* parent, QVBoxLayout* layout, const ProgressSummary& summary) {
    QFrame* panel = ui::make_frame(parent, ui::FrameOptions().rounded(10));
    panel->setObjectName(QStringLiteral("charts_panel"));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(20, 20, 20, 20);
    // The appearance of this moment: a later switch leaves the drawn figure as it is.
    const ChartColors colors = ChartColors::of_appearance(context_.dark_mode());
    panel_layout->addWidget(new StatsFigure(panel, summary, colors));
    layout->addSpacing(20);
    layout->addWidget(panel);
    layout->addSpacing(20);
}

void StatsTab::create_module_stats(QWidget* parent, QVBoxLayout* layout,
                                   const ProgressSummary& summary) {
    QFrame* panel = ui::make_frame(parent, ui::FrameOptions().rounded(10));
    panel->setObjectName(QStringLiteral("module_stats"));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(20, 0, 20, 0);
    panel_layout->setSpacing(0);

    QLabel* title =
        ui::make_label(panel, u8("📚 Détails par module"), ui::LabelOptions().sized(18, true));
    panel_layout->addSpacing(15);
    panel_layout->addWidget(title);
    panel_layout->addSpacing(15);

    panel_layout->addWidget(table_row(panel, ui::FrameOptions().clear(),
                                      {u8("Module"), u8("Tentatives"), u8("Questions"),
                                       u8("Réussite"), u8("Meilleur"), u8("Temps moy")},
                                      ui::LabelOptions().sized(11, true), "module_header"));

    for (const ModuleSummary& module : summary.modules) {
        panel_layout->addSpacing(2);
        panel_layout->addWidget(
            table_row(panel, ui::FrameOptions(),
                      {qs(module.short_name), QString::number(module.attempts),
                       QString::number(module.total_questions), qs(module.success_text),
                       qs(module.best_text), qs(module.avg_time_text)},
                      ui::LabelOptions(), "module_row"));
        panel_layout->addSpacing(2);
    }
    panel_layout->addSpacing(10);

    layout->addSpacing(20);
    layout->addWidget(panel);
    layout->addSpacing(20);
}

void StatsTab::export_stats() {
    const std::optional<QString> chosen = ui::ask_pdf_path(context_.root, u8("Exporter en PDF"));
    if (!chosen)
        return;
    const QString& path = *chosen;
    try {
        ReportOptions options;
        options.email = context_.account_email;
        options.cleaner = {clean_question_text, clean_option_text};
        if (context_.exams != nullptr)
            options.exam_attempts = context_.exams->attempts();
        options.bank = &context_.modules;
        options.memory = &context_.progress_data.review_memory();
        options.now = context_.progress_data.now();
        const ProgressReport report = build_progress_report(
            context_.progress_data.data, context_.progress_data.session_order(), options);
        export_progress_report(report, QFile::encodeName(path).toStdString(), &context_.figures);
    } catch (const std::exception& error) {
        ui::dialogs().error(context_.root, u8("Erreur"),
                            u8("Impossible d'exporter le PDF:\n") + u8(error.what()));
        return;
    }
    ui::dialogs().information(context_.root, u8("Export"),
                              u8("Rapport exporté dans :\n") + QDir::toNativeSeparators(path));
}

}  // namespace qcm
