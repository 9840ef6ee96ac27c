#include "training/exam_start_view.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/exam_attempt.h"
#include "data/exam_table.h"
#include "data/progress_report.h"
#include "training/exam_history_chart.h"
#include "ui/accessibility.h"
#include "ui/palette.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

using ui::u8;

QLabel* line(QWidget* parent, const QString& text, ui::LabelOptions options = {}) {
    return ui::make_label(parent, text, options.aligned(Qt::AlignLeft | Qt::AlignTop).wrapped());
}

// "✅ 31/40" for a card's latest results.
QString short_result(const FinishedAttempt& attempt) {
    return u8(attempt.passed ? "✅ " : "❌ ") +
           QStringLiteral("%1/%2").arg(attempt.score).arg(attempt.total);
}

}  // namespace

ExamStartView::ExamStartView(QWidget* parent, const std::vector<Card>& cards,
                             const std::vector<const FinishedAttempt*>& history,
                             std::optional<std::string> resume_text, Actions actions)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("exam_start_view"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 5, 10, 5);
    ui::ScrollFrame* scroll = ui::make_scroll_frame(this, ui::ScrollOptions().clear());
    scroll->setObjectName(QStringLiteral("exam_start_scroll"));
    outer->addWidget(scroll);
    QWidget* body = scroll->content();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);

    layout->addWidget(
        ui::make_label(body, u8("🎓 Examen blanc"), ui::LabelOptions().sized(24, true)), 0,
        Qt::AlignLeft);
    layout->addWidget(line(body,
                           u8("Les questions sont tirées comme le jour de l'examen, le temps est "
                              "compté et rien n'est corrigé avant la fin : ni explication, ni "
                              "joker. Le résultat détaille chaque question."),
                           ui::LabelOptions().sized(13).colored(palette::exam_secondary_text)));

    if (resume_text) {
        QFrame* banner = ui::make_frame(
            body, ui::FrameOptions().rounded(10).bordered(palette::exam_note_text, 2));
        banner->setObjectName(QStringLiteral("resume_banner"));
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(10);
        QLabel* text =
            line(banner, u8("⏸️ ") + u8(*resume_text), ui::LabelOptions().sized(14, true));
        text->setObjectName(QStringLiteral("resume_text"));
        row->addWidget(text, 1);
        QPushButton* resume = ui::make_button(banner, u8("Reprendre l'examen en cours"),
                                              ui::ButtonOptions()
                                                  .sized(240, 36)
                                                  .colored(palette::exam_finish)
                                                  .hovered(palette::exam_finish_hover)
                                                  .font_size(14, true));
        resume->setObjectName(QStringLiteral("resume_btn"));
        connect(resume, &QPushButton::clicked, this, [this] { actions_.resume(); });
        row->addWidget(resume);
        QPushButton* discard = ui::make_button(banner, u8("Abandonner"),
                                               ui::ButtonOptions()
                                                   .sized(120, 36)
                                                   .colored(palette::muted)
                                                   .hovered(palette::muted_hover));
        discard->setObjectName(QStringLiteral("discard_btn"));
        connect(discard, &QPushButton::clicked, this, [this] { actions_.discard(); });
        row->addWidget(discard);
        layout->addWidget(banner);
    }

    QWidget* grid_holder = ui::make_frame(body, ui::FrameOptions().clear());
    auto* grid = new QGridLayout(grid_holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        grid->addWidget(make_card(grid_holder, cards[i]), static_cast<int>(i / 2),
                        static_cast<int>(i % 2));
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(grid_holder);
    layout->addWidget(make_history(body, history));
    layout->addStretch(1);
}

QWidget* ExamStartView::make_card(QWidget* parent, const Card& card) {
    const ExamDefinition& exam = *card.exam;
    QFrame* frame = ui::make_frame(
        parent, ui::FrameOptions().rounded(10).bordered(palette::exam_card_border, 2));
    frame->setObjectName(QStringLiteral("exam_card_") + u8(exam.key));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);
    layout->addWidget(line(frame, u8(exam.name), ui::LabelOptions().sized(17, true)));
    QLabel* facts = line(frame,
                         QStringLiteral("%1 questions · ").arg(exam.question_count) +
                             u8(exam_duration_text(exam)) + u8(" · Réussite : ") +
                             u8(exam_pass_mark_text(exam)),
                         ui::LabelOptions().sized(13, true));
    facts->setObjectName(QStringLiteral("exam_facts"));
    layout->addWidget(facts);
    layout->addWidget(line(frame, u8(exam.subjects), ui::LabelOptions().sized(12)));
    if (!exam.note.empty()) {
        QLabel* note = line(frame, u8("⚠️ ") + u8(exam.note),
                            ui::LabelOptions().sized(12).colored(palette::exam_note_text));
        note->setObjectName(QStringLiteral("exam_note"));
        layout->addWidget(note);
    }
    QString recent = u8("Derniers résultats : ");
    if (card.recent.empty()) {
        recent += u8("aucune tentative pour l'instant");
    } else {
        for (std::size_t i = 0; i < card.recent.size(); ++i)
            recent += (i ? u8(" · ") : QString()) + short_result(*card.recent[i]);
    }
    QLabel* results = line(frame, recent, ui::LabelOptions().sized(13));
    results->setObjectName(QStringLiteral("exam_recent"));
    layout->addWidget(results);
    QLabel* estimate = line(frame, u8(card.estimate.text), ui::LabelOptions().sized(14, true));
    estimate->setObjectName(QStringLiteral("exam_estimate"));
    layout->addWidget(estimate);
    QLabel* basis = line(frame, u8(card.estimate.basis),
                         ui::LabelOptions().sized(11).colored(palette::exam_secondary_text));
    basis->setObjectName(QStringLiteral("exam_estimate_basis"));
    layout->addWidget(basis);
    layout->addStretch(1);
    QPushButton* start = ui::make_button(frame, u8("Commencer"),
                                         ui::ButtonOptions().sized(160, 36).font_size(14, true));
    start->setObjectName(QStringLiteral("start_") + u8(exam.key));
    // Four cards, four "Commencer": each says which exam it starts.
    ui::set_accessible(start, u8("Commencer\u00a0: ") + ui::spoken_text(u8(exam.name)));
    const std::string key = exam.key;
    connect(start, &QPushButton::clicked, this, [this, key] { actions_.start(key); });
    layout->addWidget(start, 0, Qt::AlignRight);
    return frame;
}

QWidget* ExamStartView::make_history(QWidget* parent,
                                     const std::vector<const FinishedAttempt*>& history) {
    QFrame* panel = ui::make_frame(parent, ui::FrameOptions().rounded(10));
    panel->setObjectName(QStringLiteral("exam_history"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    layout->addWidget(
        ui::make_label(panel, u8("📜 Derniers examens blancs"), ui::LabelOptions().sized(16, true)),
        0, Qt::AlignLeft);
    if (history.empty()) {
        layout->addWidget(line(panel, u8("Aucun examen blanc terminé pour l'instant.")));
        return panel;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    std::vector<ExamHistoryChart::Point> points;
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        const FinishedAttempt& a = **it;
        const double total = a.total > 0 ? a.total : 1;
        points.push_back({100.0 * a.score / total, 100.0 * a.pass_mark / total, a.passed});
    }
    auto* chart = new ExamHistoryChart(panel, std::move(points));
    chart->setFixedWidth(420);
    row->addWidget(chart, 0, Qt::AlignTop);

    QWidget* list = ui::make_frame(panel, ui::FrameOptions().clear());
    auto* rows = new QGridLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(14);
    rows->setVerticalSpacing(4);
    int r = 0;
    for (const FinishedAttempt* attempt : history) {
        const QStringList cells = {
            u8(report_date(attempt->started_at)), u8(exam_name(attempt->exam)),
            u8(exam_score_text(attempt->score, attempt->total)),
            u8(exam_verdict_text(attempt->passed)), u8(exam_time_text(attempt->duration_seconds))};
        for (int c = 0; c < cells.size(); ++c) {
            QLabel* cell =
                ui::make_label(list, cells[c], ui::LabelOptions().sized(12).aligned(Qt::AlignLeft));
            cell->setObjectName(QStringLiteral("history_%1_%2").arg(r).arg(c));
            rows->addWidget(cell, r, c);
        }
        ++r;
    }
    rows->setColumnStretch(1, 1);
    row->addWidget(list, 1, Qt::AlignTop);
    layout->addLayout(row);
    return panel;
}

}  // namespace qcm
