#include "training/exam_result_view.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "data/exam_table.h"
#include "training/quiz_engine.h"
#include "ui/appearance.h"
#include "ui/figure_dialog.h"
#include "ui/figure_library.h"
#include "ui/palette.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

using ui::u8;

constexpr int module_columns = 2;

QString option_text(const ExamItem& item, std::optional<std::size_t> position) {
    if (!position)
        return QString();
    std::size_t at = 0;
    for (const AnswerEntry& entry : item.question.answers) {
        if (entry.index < 2)
            continue;
        if (at == *position)
            return u8(option_letter(at)) + QStringLiteral(". ") +
                   u8(clean_option_text(entry.answer));
        ++at;
    }
    return QString();
}

// A colour of the current appearance, for the document's markup.
QString css(const ui::ColorPair& pair) {
    return ui::css_color(ui::Appearance::instance().pick(pair));
}

QString paragraph(const QString& text, const QString& style) {
    return QStringLiteral("<p style=\"margin:3px 0 0 0; %1\">%2</p>")
        .arg(style, text.toHtmlEscaped());
}

}  // namespace

ExamResultView::ExamResultView(QWidget* parent, const std::string& exam_name, ExamAttempt taken,
                               const FinishedAttempt& result, const ui::FigureLibrary& figures,
                               Actions actions)
    : QWidget(parent), actions_(std::move(actions)), taken_(std::move(taken)), figures_(figures) {
    setObjectName(QStringLiteral("exam_result_view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 15, 20, 15);
    layout->setSpacing(10);

    // The verdict, on a band of its colour.
    QFrame* band =
        ui::make_frame(this, ui::FrameOptions().rounded(10).colored(
                                 result.passed ? palette::exam_passed : palette::exam_failed));
    band->setObjectName(QStringLiteral("verdict_band"));
    auto* band_row = new QHBoxLayout(band);
    band_row->setContentsMargins(20, 12, 20, 12);
    band_row->setSpacing(24);
    QLabel* verdict = ui::make_label(band, u8(exam_verdict_text(result.passed)),
                                     ui::LabelOptions().sized(26, true).colored(palette::on_color));
    verdict->setObjectName(QStringLiteral("exam_verdict_label"));
    band_row->addWidget(verdict);
    QLabel* score = ui::make_label(band, u8(exam_score_text(result.score, result.total)),
                                   ui::LabelOptions().sized(22, true).colored(palette::on_color));
    score->setObjectName(QStringLiteral("exam_score_label"));
    band_row->addWidget(score);
    band_row->addStretch(1);
    QLabel* details = ui::make_label(
        band,
        u8(exam_name) + u8("\nSeuil de réussite : ") +
            QStringLiteral("%1/%2").arg(result.pass_mark).arg(result.total) +
            u8(" · Temps utilisé : ") + u8(exam_time_text(result.duration_seconds)),
        ui::LabelOptions().sized(13).colored(palette::on_color).aligned(Qt::AlignRight));
    details->setObjectName(QStringLiteral("result_details"));
    band_row->addWidget(details);
    layout->addWidget(band);

    // One bar per module, right over asked, in two columns.
    QFrame* modules = ui::make_frame(this, ui::FrameOptions().rounded(10));
    modules->setObjectName(QStringLiteral("module_bars"));
    auto* grid = new QGridLayout(modules);
    grid->setContentsMargins(20, 10, 20, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->addWidget(ui::make_label(modules, u8("📚 Par module"), ui::LabelOptions().sized(15, true)),
                    0, 0, 1, 3 * module_columns, Qt::AlignLeft);
    const int rows =
        (static_cast<int>(result.modules.size()) + module_columns - 1) / module_columns;
    for (int i = 0; i < static_cast<int>(result.modules.size()); ++i) {
        const AttemptModule& m = result.modules[static_cast<std::size_t>(i)];
        const int row = 1 + i % std::max(rows, 1);
        const int column = 3 * (i / std::max(rows, 1));
        grid->addWidget(ui::make_label(modules, u8(module_title(m.module)),
                                       ui::LabelOptions().sized(12).aligned(Qt::AlignLeft)),
                        row, column);
        QProgressBar* bar = ui::make_progress_bar(modules, 10);
        bar->setObjectName(QStringLiteral("module_bar_%1").arg(i));
        ui::set_progress(bar, m.asked > 0 ? static_cast<double>(m.right) / m.asked : 0.0);
        grid->addWidget(bar, row, column + 1);
        grid->addWidget(ui::make_label(modules, QStringLiteral("%1/%2").arg(m.right).arg(m.asked),
                                       ui::LabelOptions().sized(12, true)),
                        row, column + 2);
    }
    for (int c = 0; c < module_columns; ++c) grid->setColumnStretch(3 * c + 1, 1);
    layout->addWidget(modules);

    QWidget* actions_row = ui::make_frame(this, ui::FrameOptions().clear());
    auto* buttons = new QHBoxLayout(actions_row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addWidget(ui::make_label(actions_row, u8("📝 Détail des questions"),
                                      ui::LabelOptions().sized(16, true)));
    buttons->addSpacing(20);
    errors_only_check = ui::make_check_box(actions_row, u8("Erreurs seulement"));
    errors_only_check->setObjectName(QStringLiteral("errors_only_check"));
    connect(errors_only_check, &QCheckBox::toggled, this, [this] { render_questions(); });
    buttons->addWidget(errors_only_check);
    buttons->addStretch(1);
    QPushButton* pdf = ui::make_button(
        actions_row, u8("📤 PDF"),
        ui::ButtonOptions().sized(120, 36).colored(palette::info).hovered(palette::info_hover));
    pdf->setObjectName(QStringLiteral("exam_pdf_btn"));
    connect(pdf, &QPushButton::clicked, this, [this] { actions_.export_pdf(); });
    buttons->addWidget(pdf);
    QPushButton* back =
        ui::make_button(actions_row, u8("Retour aux examens"), ui::ButtonOptions().sized(170, 36));
    back->setObjectName(QStringLiteral("exam_back_btn"));
    connect(back, &QPushButton::clicked, this, [this] { actions_.back(); });
    buttons->addWidget(back);
    layout->addWidget(actions_row);

    result_questions = ui::make_document_view(
        this, ui::TextBoxOptions().tall(200).padded(8).colored(ui::theme::frame_fill));
    result_questions->setObjectName(QStringLiteral("result_questions"));
    result_questions->setOpenLinks(false);
    connect(result_questions, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        bool ok = false;
        const std::size_t position = link.path().toULongLong(&ok);
        if (link.scheme() == QLatin1String("figure") && ok)
            open_figure(position);
    });
    layout->addWidget(result_questions, 1);
    render_questions();
    connect(&ui::Appearance::instance(), &ui::Appearance::changed, this,
            [this] { render_questions(); });
}

void ExamResultView::show_errors_only(bool only) {
    errors_only_check->setChecked(only);
}

void ExamResultView::render_questions() {
    const bool errors_only = errors_only_check->isChecked();
    const QString block = css(ui::theme::frame_nested_fill);
    const QString right_colour = css(palette::exam_right_text);
    const QString wrong_colour = css(palette::exam_wrong_text);
    const QString none_colour = css(palette::exam_unanswered_text);
    const QString secondary = css(palette::exam_secondary_text);
    QString html;
    html.reserve(static_cast<qsizetype>(taken_.items.size()) * 1200);
    int shown = 0;
    for (std::size_t i = 0; i < taken_.items.size(); ++i) {
        const ExamItem& item = taken_.items[i];
        const bool right = item.chosen >= 0 && item.chosen == item.question.correct_answer_index;
        if (errors_only && right)
            continue;
        ++shown;
        const std::optional<std::size_t> chosen = chosen_position(item);
        const std::optional<std::size_t> correct = correct_position(item);
        html += QStringLiteral(
                    "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"10\" bgcolor=\"%1\" "
                    "style=\"margin-bottom:8px\"><tr><td>")
                    .arg(block);
        html += paragraph(QStringLiteral("%1 · %2 · %3")
                              .arg(i + 1)
                              .arg(u8(module_title(item.module)), right ? u8("juste") : u8("faux")),
                          QStringLiteral("color:%1; font-weight:bold; font-size:12px;")
                              .arg(right ? right_colour : wrong_colour));
        html += paragraph(u8(clean_question_text(item.question.question)),
                          QStringLiteral("font-weight:bold; font-size:14px;"));
        if (chosen) {
            html += paragraph(u8("Votre réponse : ") + option_text(item, chosen),
                              QStringLiteral("color:%1;").arg(right ? right_colour : wrong_colour));
        } else {
            html += paragraph(u8("Votre réponse : aucune"),
                              QStringLiteral("color:%1;").arg(none_colour));
        }
        if (!right) {
            html += paragraph(u8("Bonne réponse : ") + (correct ? option_text(item, correct)
                                                                : u8("non indiquée par la banque")),
                              QStringLiteral("color:%1;").arg(right_colour));
        }
        if (item.question.explanation && !item.question.explanation->empty())
            html += paragraph(u8("Explication : ") + u8(*item.question.explanation), QString());
        if (item.question.source && !item.question.source->empty()) {
            html += paragraph(u8("Source : ") + u8(*item.question.source),
                              QStringLiteral("color:%1; font-size:12px;").arg(secondary));
        }
        if (item.question.figure && figures_.available(*item.question.figure)) {
            html += QStringLiteral(
                        "<p style=\"margin:4px 0 0 0;\"><a href=\"figure:%1\" "
                        "style=\"color:%2;\">%3</a></p>")
                        .arg(i)
                        .arg(css(palette::exam_figure_link), u8("🖼️ Voir la figure"));
        } else if (item.question.figure) {
            html += paragraph(u8("Figure indisponible"),
                              QStringLiteral("color:%1; font-size:12px;").arg(secondary));
        }
        html += QStringLiteral("</td></tr></table>");
    }
    if (shown == 0) {
        html = paragraph(errors_only ? u8("Aucune erreur : toutes les réponses sont justes.")
                                     : u8("Aucune question dans cet examen."),
                         QString());
    }
    result_questions->setHtml(html);
}

void ExamResultView::open_figure(std::size_t position) {
    if (position >= taken_.items.size() || !taken_.items[position].question.figure)
        return;
    ui::FigureDialog dialog(window(), figures_, *taken_.items[position].question.figure);
    dialog.exec();
}

}  // namespace qcm
