#include "training/progress_report_pdf.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "data/progress_data.h"
#include "training/stats_charts.h"
#include "ui/color.h"
#include "ui/emoji_text.h"
#include "ui/figure_library.h"
#include "ui/palette.h"

namespace qcm {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Device units per point: 720 dpi keeps text and rules placed to a tenth of a point.
constexpr int resolution = 720;
constexpr double unit = resolution / 72.0;
double pt(double points) {
    return points * unit;
}

// A4 in points, and the printed area inside it.
constexpr double page_width_pt = 595.28;
constexpr double page_height_pt = 841.89;
constexpr double side_margin_pt = 48;
constexpr double top_margin_pt = 46;
constexpr double bottom_margin_pt = 56;  // the footer sits inside it
// A text longer than this is cut, so that one question always fits on a page.
constexpr int longest_text = 1000;
// A figure is printed at its size on screen (96 px to the inch), smaller when it would take
// more than this of a page: the question with its figure still fits on one.
constexpr double figure_max_height_pt = 260;
constexpr double points_per_pixel = 72.0 / 96.0;

const QColor ink = ui::to_qcolor(palette::print_ink);
const QColor soft_ink = ui::to_qcolor(palette::print_soft_ink);
const QColor rule = ui::to_qcolor(palette::print_rule);
const QColor header_fill = ui::to_qcolor(palette::print_header_fill);

// A stored text ready to wrap: cut to longest_text, and a word too long for a line (a URL, a
// hostile file) given break points, since word wrapping never breaks inside a word.
QString bounded(QString text) {
    text = text.trimmed();
    if (text.size() > longest_text)
        text = text.left(longest_text) + QStringLiteral("…");
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > 40) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

// A leading emoji and the text after it: "📊 Rapport" gives ("📊", "Rapport").
std::pair<QString, QString> split_icon(const QString& text) {
    if (text.isEmpty() || text.at(0).unicode() < 0x2000)
        return {QString(), text};
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space < 0)
        return {QString(), text};
    return {text.left(space), text.mid(space + 1)};
}

// Text for the PDF's painter, without emoji: laying a colour emoji out on a PDF painter makes
// Qt's emoji glyphs draw as nothing on screen for the rest of the run (a question's emoji, from
// an old record, blanked every emoji of the window after an export). A leading emoji is printed
// as a picture (split_icon); any other is left out.
QString printable(const QString& text) {
    if (!ui::has_emoji(text))
        return text;
    QString out;
    for (const ui::TextRun& run : ui::emoji_runs(text)) {
        if (!run.emoji)
            out += text.mid(run.start, run.length);
    }
    return out.trimmed();
}

// Colour emoji fonts hold bitmaps, which PDF viewers do not draw from an embedded font: each
// emoji goes in as a small picture, the words around it as real text.
const QImage& emoji_picture(const QString& emoji) {
    static QHash<QString, QImage> pictures;
    auto found = pictures.find(emoji);
    if (found != pictures.end())
        return *found;
    QImage picture(128, 128, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const QString family = ui::emoji_family();
    QFont font(family.isEmpty() ? QApplication::font().family() : family);
    font.setPixelSize(100);
    painter.setFont(font);
    painter.setPen(ui::to_qcolor(palette::print_black));
    painter.drawText(picture.rect(), Qt::AlignCenter, emoji);
    painter.end();
    return *pictures.insert(emoji, picture);
}

struct Column {
    QString title;
    double width_pt;
    Qt::Alignment align;
};

// Lays the report out page by page. The first pass draws nothing and counts the pages; the
// second draws, knowing the total for the footers.
class Layout {
  public:
    Layout(QPdfWriter& writer, QPainter* painter, int total_pages, QString footer_title,
           const ui::FigureLibrary* figures)
        : writer_(writer),
          painter_(painter),
          total_pages_(total_pages),
          footer_title_(std::move(footer_title)),
          figures_(figures) {
        y_ = pt(top_margin_pt);
    }

    int pages() const { return page_; }

    QFont font(double points, bool bold = false) const {
        QFont f = QApplication::font();
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }
    double left() const { return pt(side_margin_pt); }
    double width() const { return pt(page_width_pt - 2 * side_margin_pt); }
    double bottom() const { return pt(page_height_pt - bottom_margin_pt); }
    double room() const { return bottom() - y_; }
    double full_room() const { return bottom() - pt(top_margin_pt); }

    // The height of `text` wrapped at `width` in `f`.
    double text_height(const QString& text, const QFont& f, double wrap_width) const {
        QFontMetricsF metrics(f, &writer_);
        const QRectF box = metrics.boundingRect(QRectF(0, 0, wrap_width, 1.0e9),
                                                Qt::TextWordWrap | Qt::AlignLeft, printable(text));
        return std::max(box.height(), metrics.height());
    }

    QString elided(const QString& text, const QFont& f, double max_width) const {
        return QFontMetricsF(f, &writer_).elidedText(text, Qt::ElideRight, max_width);
    }

    // Starts a new page when `height` does not fit on this one (and the page holds
    // something already).
    void keep(double height) {
        if (height > room() && y_ > page_start_ + 0.5)
            new_page();
    }
    void new_page() {
        footer();
        if (painter_ != nullptr)
            writer_.newPage();
        ++page_;
        y_ = pt(top_margin_pt);
        if (continued_)
            continued_();
        // What does not fit on a page that holds only its headers goes on it all the same.
        page_start_ = y_;
    }
    void finish() { footer(); }

    void space(double points) { y_ = std::min(y_ + pt(points), bottom()); }

    // The side of an emoji picture in `f`, and the room it takes before the text.
    double icon_side(const QFont& f) const { return QFontMetricsF(f, &writer_).height() * 0.9; }
    double icon_room(const QFont& f) const { return icon_side(f) * 1.35; }
    void draw_icon(const QString& emoji, const QFont& f, QPointF top_left) {
        if (painter_ == nullptr || emoji.isEmpty())
            return;
        const QFontMetricsF metrics(f, &writer_);
        const double side = icon_side(f);
        const QRectF box(top_left.x(), top_left.y() + (metrics.height() - side) / 2, side, side);
        painter_->setRenderHint(QPainter::SmoothPixmapTransform);
        painter_->drawImage(box, emoji_picture(emoji));
    }

    // Wrapped text; a leading emoji is drawn as a picture before it.
    void paragraph(const QString& given, const QFont& f, const QColor& colour, double indent_pt = 0,
                   double after_pt = 0) {
        const auto [icon, words] = split_icon(given);
        const QString text = printable(words);
        const double shift = icon.isEmpty() ? 0 : icon_room(f);
        const double wrap = width() - pt(indent_pt) - shift;
        const double height = text_height(text, f, wrap);
        keep(height);
        if (painter_ != nullptr) {
            draw_icon(icon, f, QPointF(left() + pt(indent_pt), y_));
            painter_->setFont(f);
            painter_->setPen(colour);
            painter_->drawText(QRectF(left() + pt(indent_pt) + shift, y_, wrap, height),
                               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        }
        y_ += height + pt(after_pt);
    }

    void line(double thickness_pt = 0.6, const QColor& colour = rule) {
        if (painter_ != nullptr) {
            painter_->setPen(QPen(colour, pt(thickness_pt)));
            painter_->drawLine(QPointF(left(), y_), QPointF(left() + width(), y_));
        }
    }

    // A section heading, kept on the page of what follows it (`with_pt` of it).
    void heading(const QString& text, double with_pt) {
        const QFont f = font(14, true);
        keep(text_height(text, f, width()) + pt(10 + with_pt));
        space(6);
        paragraph(text, f, ink, 0, 3);
        line(0.8, soft_ink);
        space(8);
    }

    void figures(const std::vector<ReportFigure>& figures) {
        const double gap = pt(10);
        const double box_width = (width() - gap * 3) / 4;
        const double box_height = pt(52);
        keep(box_height);
        if (painter_ != nullptr) {
            for (std::size_t i = 0; i < figures.size(); ++i) {
                const QRectF box(left() + static_cast<double>(i) * (box_width + gap), y_, box_width,
                                 box_height);
                painter_->setPen(QPen(rule, pt(0.8)));
                painter_->setBrush(Qt::NoBrush);
                painter_->drawRoundedRect(box, pt(5), pt(5));
                const QFont title_font = font(9.5);
                const auto [icon, words] = split_icon(qs(figures[i].title));
                const QString title = printable(words);
                const double title_width =
                    QFontMetricsF(title_font, &writer_).horizontalAdvance(title);
                const double shift = icon.isEmpty() ? 0 : icon_room(title_font);
                const double start = box.center().x() - (title_width + shift) / 2;
                draw_icon(icon, title_font, QPointF(start, box.top() + pt(7)));
                painter_->setPen(soft_ink);
                painter_->setFont(title_font);
                painter_->drawText(
                    QPointF(start + shift,
                            box.top() + pt(7) + QFontMetricsF(title_font, &writer_).ascent()),
                    title);
                painter_->setPen(ink);
                painter_->setFont(font(17, true));
                painter_->drawText(box.adjusted(0, pt(22), 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                                   printable(qs(figures[i].value)));
            }
        }
        y_ += box_height;
    }

    static ChartColors print_colors() {
        return {ui::to_qcolor(palette::print_paper), ui::to_qcolor(palette::print_paper),
                ui::to_qcolor(palette::print_black)};
    }

    void charts(const ProgressSummary& summary) {
        // Drawn at 96 units per inch, the scale the charts' fonts are made for.
        const double width_px = width() / resolution * 96;
        const double height_px = width_px / 3;
        const double height = height_px / 96 * resolution;
        keep(height);
        if (painter_ != nullptr) {
            painter_->save();
            painter_->translate(left(), y_);
            painter_->scale(resolution / 96.0, resolution / 96.0);
            paint_stats_figure(*painter_, QRectF(0, 0, width_px, height_px), summary,
                               print_colors());
            painter_->restore();
            painter_->setPen(QPen(rule, pt(0.6)));
            painter_->setBrush(Qt::NoBrush);
            painter_->drawRect(QRectF(left(), y_, width(), height));
        }
        y_ += height;
    }

    // The reviews coming due over the week: as wide as the page, a quarter as high.
    void due_chart(const std::vector<DayLoad>& days) {
        const double width_px = width() / resolution * 96;
        const double height_px = width_px / 4;
        const double height = height_px / 96 * resolution;
        keep(height);
        if (painter_ != nullptr) {
            painter_->save();
            painter_->translate(left(), y_);
            painter_->scale(resolution / 96.0, resolution / 96.0);
            paint_due_chart(*painter_, QRectF(0, 0, width_px, height_px), days, print_colors());
            painter_->restore();
            painter_->setPen(QPen(rule, pt(0.6)));
            painter_->setBrush(Qt::NoBrush);
            painter_->drawRect(QRectF(left(), y_, width(), height));
        }
        y_ += height;
    }

    // A table whose header comes back at the top of every page it runs on.
    void table(const std::vector<Column>& columns, const std::vector<QStringList>& rows) {
        const QFont header_font = font(9, true);
        const QFont cell_font = font(9);
        const double row_height = QFontMetricsF(cell_font, &writer_).height() + pt(7);
        const double header_height = QFontMetricsF(header_font, &writer_).height() + pt(7);
        const auto header = [&] {
            draw_row(columns, {}, header_font, header_height, true);
            y_ += header_height;
        };
        keep(header_height + row_height);
        header();
        continued_ = header;
        for (const QStringList& row : rows) {
            keep(row_height);
            draw_row(columns, row, cell_font, row_height, false);
            y_ += row_height;
        }
        continued_ = nullptr;
    }

    void revision_item(int number, const RevisionItem& item) {
        const double indent = 24;
        const double wrap = width() - pt(indent);
        const QString question = bounded(qs(item.question));
        const QString answer = item.correct_letter.empty()
                                   ? QString::fromUtf8("✅ Bonne réponse : non enregistrée")
                                   : QString::fromUtf8("✅ Bonne réponse : ") +
                                         qs(item.correct_letter) + QStringLiteral(". ") +
                                         bounded(qs(item.correct_option));
        const QString explanation = item.explanation.empty()
                                        ? QString()
                                        : QString::fromUtf8("💡 ") + bounded(qs(item.explanation));
        const QString when = QString::fromUtf8("Manquée le ") + qs(item.date);
        const QFont question_font = font(10, true);
        const QFont answer_font = font(9.5);
        const QFont note_font = font(9);
        const QFont date_font = font(8);
        double height = text_height(question, question_font, wrap) + pt(3) +
                        text_height(answer, answer_font, wrap) + pt(2);
        height += figure_height(item.figure, wrap, answer_font);
        if (!explanation.isEmpty())
            height += text_height(explanation, note_font, wrap) + pt(2);
        height += text_height(when, date_font, wrap) + pt(10);
        keep(height);
        if (painter_ != nullptr) {
            painter_->setFont(question_font);
            painter_->setPen(ink);
            painter_->drawText(QRectF(left(), y_, pt(indent), pt(14)), Qt::AlignLeft | Qt::AlignTop,
                               QString::number(number) + QStringLiteral("."));
        }
        paragraph(question, question_font, ink, indent, 3);
        figure_block(item.figure, indent, wrap, answer_font);
        paragraph(answer, answer_font, ink, indent, 2);
        if (!explanation.isEmpty())
            paragraph(explanation, note_font, soft_ink, indent, 2);
        paragraph(when, date_font, soft_ink, indent, 4);
        line(0.4);
        space(6);
    }

    // One question of a mock exam: what was chosen, the right option, why, and the rule.
    void exam_item(const ExamReportQuestion& item) {
        const double indent = 24;
        const double wrap = width() - pt(indent);
        const QString head =
            QStringLiteral("%1 · %2")
                .arg(qs(item.module))
                .arg(item.right ? QString::fromUtf8("juste") : QString::fromUtf8("faux"));
        const QString question = bounded(qs(item.question));
        const QString chosen =
            item.chosen.empty() ? QString::fromUtf8("Votre réponse : aucune")
                                : QString::fromUtf8("Votre réponse : ") + bounded(qs(item.chosen));
        const QString correct = item.right
                                    ? QString()
                                    : QString::fromUtf8("✅ Bonne réponse : ") +
                                          (item.correct.empty() ? QString::fromUtf8("non indiquée")
                                                                : bounded(qs(item.correct)));
        const QString explanation = item.explanation.empty()
                                        ? QString()
                                        : QString::fromUtf8("💡 ") + bounded(qs(item.explanation));
        const QString source = item.source.empty()
                                   ? QString()
                                   : QString::fromUtf8("Source : ") + bounded(qs(item.source));
        const QFont head_font = font(8.5, true);
        const QFont question_font = font(10, true);
        const QFont answer_font = font(9.5);
        const QFont note_font = font(9);
        double height = text_height(head, head_font, wrap) + pt(2) +
                        text_height(question, question_font, wrap) + pt(3) +
                        text_height(chosen, answer_font, wrap) + pt(10) +
                        figure_height(item.figure, wrap, answer_font);
        for (const QString& extra : {correct, explanation, source}) {
            if (!extra.isEmpty())
                height += text_height(extra, note_font, wrap) + pt(2);
        }
        keep(height);
        if (painter_ != nullptr) {
            painter_->setFont(question_font);
            painter_->setPen(ink);
            painter_->drawText(QRectF(left(), y_, pt(indent), pt(14)), Qt::AlignLeft | Qt::AlignTop,
                               QString::number(item.number) + QStringLiteral("."));
        }
        paragraph(head, head_font, soft_ink, indent, 2);
        paragraph(question, question_font, ink, indent, 3);
        figure_block(item.figure, indent, wrap, answer_font);
        paragraph(chosen, answer_font, ink, indent, 2);
        if (!correct.isEmpty())
            paragraph(correct, answer_font, ink, indent, 2);
        if (!explanation.isEmpty())
            paragraph(explanation, note_font, soft_ink, indent, 2);
        if (!source.isEmpty())
            paragraph(source, note_font, soft_ink, indent, 2);
        space(2);
        line(0.4);
        space(6);
    }

    // What a page that continues the revision sheet starts with.
    void set_continued(std::function<void()> continued) { continued_ = std::move(continued); }

  private:
    // A question's figure under its stem, or the line saying it cannot be shown; nothing for a
    // question without one.
    double figure_height(const std::optional<std::string>& id, double wrap, const QFont& f) const {
        if (!id)
            return 0;
        const QSizeF size = figure_size(*id, wrap);
        return (size.isEmpty() ? text_height(no_figure_text(), f, wrap) : size.height()) + pt(5);
    }
    void figure_block(const std::optional<std::string>& id, double indent, double wrap,
                      const QFont& f) {
        if (!id)
            return;
        const QSizeF size = figure_size(*id, wrap);
        if (size.isEmpty()) {
            paragraph(no_figure_text(), f, soft_ink, indent, 5);
            return;
        }
        draw_figure(*id, QRectF(QPointF(left() + pt(indent), y_), size));
        y_ += size.height() + pt(5);
    }
    static QString no_figure_text() { return QString::fromUtf8("Figure indisponible"); }

    // The printed size of a figure no wider than `wrap`; empty when it cannot be drawn.
    QSizeF figure_size(const std::string& id, double wrap) const {
        if (figures_ == nullptr || !figures_->available(id))
            return {};
        const QSizeF natural = QSizeF(figures_->real_size(id)) * pt(points_per_pixel);
        return natural.scaled(natural.boundedTo(QSizeF(wrap, pt(figure_max_height_pt))),
                              Qt::KeepAspectRatio);
    }
    void draw_figure(const std::string& id, const QRectF& box) {
        if (painter_ == nullptr)
            return;
        figures_->paint(id, *painter_, box);
        painter_->setPen(QPen(rule, pt(0.5)));
        painter_->setBrush(Qt::NoBrush);
        painter_->drawRect(box);
    }

    void draw_row(const std::vector<Column>& columns, const QStringList& texts, const QFont& f,
                  double height, bool is_header) {
        if (painter_ == nullptr)
            return;
        const QRectF band(left(), y_, width(), height);
        if (is_header)
            painter_->fillRect(band, header_fill);
        painter_->setPen(QPen(rule, pt(0.5)));
        painter_->drawLine(band.bottomLeft(), band.bottomRight());
        painter_->setFont(f);
        painter_->setPen(ink);
        QFontMetricsF metrics(f, &writer_);
        double x = left();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const double w = pt(columns[c].width_pt);
            const QRectF cell(x + pt(4), y_, w - pt(8), height);
            const QString text =
                is_header
                    ? columns[c].title
                    : (static_cast<int>(c) < texts.size() ? texts[static_cast<int>(c)] : QString());
            painter_->drawText(cell, static_cast<int>(columns[c].align | Qt::AlignVCenter),
                               metrics.elidedText(printable(text), Qt::ElideRight, cell.width()));
            x += w;
        }
    }

    void footer() {
        if (painter_ == nullptr)
            return;
        const double top = pt(page_height_pt - bottom_margin_pt + 18);
        painter_->setPen(QPen(rule, pt(0.5)));
        painter_->drawLine(QPointF(left(), top), QPointF(left() + width(), top));
        painter_->setFont(font(8));
        painter_->setPen(soft_ink);
        const QRectF band(left(), top + pt(4), width(), pt(14));
        painter_->drawText(band, Qt::AlignLeft | Qt::AlignTop, footer_title_);
        painter_->drawText(band, Qt::AlignRight | Qt::AlignTop,
                           QStringLiteral("%1 / %2").arg(page_).arg(total_pages_));
    }

    QPdfWriter& writer_;
    QPainter* painter_;
    int total_pages_;
    QString footer_title_;
    const ui::FigureLibrary* figures_;
    int page_ = 1;
    double y_ = 0;
    double page_start_ = pt(top_margin_pt);
    std::function<void()> continued_;
};

void lay_out(Layout& out, const ProgressReport& report) {
    out.paragraph(qs(report.title), out.font(22, true), ink, 0, 4);
    out.paragraph(qs(report.subtitle), out.font(11), soft_ink, 0, 6);
    out.paragraph(qs(report.date_text), out.font(10), ink, 0, 2);
    if (report.email)
        out.paragraph(QString::fromUtf8("Compte : ") + bounded(qs(*report.email)), out.font(10),
                      ink, 0, 2);
    out.space(6);
    out.line(1.0, soft_ink);
    out.space(14);

    out.figures(report.figures);
    out.space(12);

    if (report.session_count > 0) {
        out.heading(QString::fromUtf8("📈 Graphiques"), 170);
        out.charts(report.summary);
        out.space(12);
    }

    out.heading(QString::fromUtf8("📚 Détails par module"), 40);
    if (report.summary.modules.empty()) {
        out.paragraph(QString::fromUtf8("Aucun module joué pour l'instant."), out.font(10),
                      soft_ink);
    } else {
        std::vector<QStringList> rows;
        for (const ModuleSummary& m : report.summary.modules) {
            rows.push_back({qs(m.name), QString::number(m.attempts),
                            QString::number(m.total_questions), qs(m.success_text), qs(m.best_text),
                            qs(m.avg_time_text)});
        }
        const Qt::Alignment right = Qt::AlignRight;
        out.table({{QStringLiteral("Module"), 190, Qt::AlignLeft},
                   {QStringLiteral("Tentatives"), 62, right},
                   {QStringLiteral("Questions"), 60, right},
                   {QString::fromUtf8("Réussite"), 56, right},
                   {QStringLiteral("Meilleur"), 56, right},
                   {QStringLiteral("Temps moy"), 68, right}},
                  rows);
    }
    out.space(12);

    if (report.memory) {
        const MemorySummary& memory = *report.memory;
        out.heading(QString::fromUtf8("🧠 Mémoire des questions"), 40);
        out.paragraph(qs(mastered_text(memory)), out.font(10, true), ink, 0, 4);
        const auto row = [](const ModuleMemoryCounts& m) {
            return QStringList{qs(module_without_prefix(m.module)), QString::number(m.never_seen),
                               QString::number(m.learning), QString::number(m.mastered),
                               QString::number(m.due_today)};
        };
        std::vector<QStringList> rows;
        for (const ModuleMemoryCounts& m : memory.modules) rows.push_back(row(m));
        rows.push_back(row(memory.total));
        const Qt::Alignment right = Qt::AlignRight;
        out.table({{QStringLiteral("Module"), 236, Qt::AlignLeft},
                   {QStringLiteral("Jamais vues"), 76, right},
                   {QStringLiteral("En cours"), 54, right},
                   {QString::fromUtf8("Maîtrisées"), 66, right},
                   {QString::fromUtf8("Dues auj."), 60, right}},
                  rows);
        out.space(6);
        out.due_chart(memory.next_days);
        out.space(12);
    }

    out.heading(QString::fromUtf8("🕒 Dernières sessions"), 40);
    if (report.recent_sessions.empty()) {
        out.paragraph(QString::fromUtf8("Aucune session enregistrée."), out.font(10), soft_ink);
    } else {
        out.paragraph(QString::fromUtf8("Les %1 plus récentes sur %2, de la plus récente à la "
                                        "plus ancienne.")
                          .arg(report.recent_sessions.size())
                          .arg(report.session_count),
                      out.font(9), soft_ink, 0, 4);
        std::vector<QStringList> rows;
        for (const ReportSession& s : report.recent_sessions)
            rows.push_back({qs(s.date), qs(s.module), qs(s.score), qs(s.percentage), qs(s.time)});
        const Qt::Alignment right = Qt::AlignRight;
        out.table({{QStringLiteral("Date"), 92, Qt::AlignLeft},
                   {QStringLiteral("Module"), 222, Qt::AlignLeft},
                   {QStringLiteral("Score"), 55, right},
                   {QStringLiteral("Pourcentage"), 75, right},
                   {QStringLiteral("Temps"), 55, right}},
                  rows);
    }
    out.space(12);

    out.heading(QString::fromUtf8("🎓 Examens blancs"), 40);
    if (report.exam_attempts.empty()) {
        out.paragraph(QString::fromUtf8("Aucun examen blanc terminé."), out.font(10), soft_ink);
    } else {
        out.paragraph(QString::fromUtf8("Les %1 plus récents sur %2, du plus récent au plus "
                                        "ancien.")
                          .arg(report.exam_attempts.size())
                          .arg(report.exam_attempt_count),
                      out.font(9), soft_ink, 0, 4);
        std::vector<QStringList> rows;
        for (const ReportExamAttempt& e : report.exam_attempts)
            rows.push_back({qs(e.date), qs(e.exam), qs(e.score), qs(e.verdict), qs(e.time)});
        out.table({{QStringLiteral("Date"), 92, Qt::AlignLeft},
                   {QStringLiteral("Examen"), 170, Qt::AlignLeft},
                   {QStringLiteral("Score"), 92, Qt::AlignRight},
                   {QString::fromUtf8("Résultat"), 68, Qt::AlignLeft},
                   {QStringLiteral("Temps"), 77, Qt::AlignRight}},
                  rows);
    }
    out.space(12);

    out.heading(QString::fromUtf8("📝 Fiche de révision"), 60);
    if (report.revision_count == 0) {
        out.paragraph(QString::fromUtf8("Aucune erreur enregistrée : rien à réviser pour "
                                        "l'instant."),
                      out.font(10), soft_ink);
        out.finish();
        return;
    }
    QString intro = report.revision_count == 1
                        ? QString::fromUtf8("1 question manquée")
                        : QString::fromUtf8("%1 questions manquées").arg(report.revision_count);
    if (report.revision_capped)
        intro += QString::fromUtf8(" (les %1 plus récentes)").arg(revision_question_cap);
    intro += QString::fromUtf8(", par module, de la plus récente à la plus ancienne.");
    out.paragraph(intro, out.font(9), soft_ink, 0, 8);

    int number = 0;
    for (const RevisionGroup& group : report.revision) {
        const QString name = bounded(
            qs(group.module.empty() ? std::string("Module inconnu") : group.module).left(200));
        const QFont group_font = out.font(12, true);
        out.keep(out.text_height(name, group_font, out.width()) + 80 * unit);
        out.paragraph(name, group_font, ink, 0, 6);
        const QString again =
            out.elided(name, group_font, out.width() * 0.6) + QString::fromUtf8(" (suite)");
        out.set_continued(
            [&out, again, group_font] { out.paragraph(again, group_font, ink, 0, 6); });
        for (const RevisionItem& item : group.items) out.revision_item(++number, item);
        out.set_continued(nullptr);
        out.space(6);
    }
    out.finish();
}

void lay_out_exam(Layout& out, const ExamReport& report) {
    out.paragraph(qs(report.title), out.font(22, true), ink, 0, 4);
    out.paragraph(bounded(qs(report.exam)), out.font(13, true), ink, 0, 4);
    out.paragraph(qs(report.date_text), out.font(10), ink, 0, 2);
    if (report.email)
        out.paragraph(QString::fromUtf8("Compte : ") + bounded(qs(*report.email)), out.font(10),
                      ink, 0, 2);
    out.space(6);
    out.line(1.0, soft_ink);
    out.space(14);

    out.figures(report.figures);
    out.space(6);
    out.paragraph(qs(report.verdict + " — " + report.score), out.font(12, true), ink, 0, 12);

    out.heading(QString::fromUtf8("📚 Par module"), 40);
    std::vector<QStringList> rows;
    for (const ExamReportModule& m : report.modules) {
        rows.push_back(
            {qs(m.module), qs(m.score),
             QString::number(static_cast<int>(m.fraction * 100 + 0.5)) + QStringLiteral(" %")});
    }
    out.table({{QStringLiteral("Module"), 300, Qt::AlignLeft},
               {QStringLiteral("Justes"), 90, Qt::AlignRight},
               {QString::fromUtf8("Réussite"), 90, Qt::AlignRight}},
              rows);
    out.space(12);

    out.heading(QString::fromUtf8("📝 Détail des questions"), 60);
    if (report.questions.empty())
        out.paragraph(QString::fromUtf8("Aucune question."), out.font(10), soft_ink);
    for (const ExamReportQuestion& item : report.questions) out.exam_item(item);
    out.finish();
}

template <class Report, class LayOut>
QByteArray pdf_of(const Report& report, const QString& footer, LayOut lay_out_report,
                  const ui::FigureLibrary* figures) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(resolution);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(QString::fromStdString(report.title));
    writer.setCreator(QStringLiteral("QCM ORVEL Pro"));

    Layout counting(writer, nullptr, 0, footer, figures);
    lay_out_report(counting, report);

    QPainter painter(&writer);
    Layout drawing(writer, &painter, counting.pages(), footer, figures);
    lay_out_report(drawing, report);
    painter.end();
    buffer.close();
    return bytes;
}

void write_pdf(const QByteArray& pdf, const std::string& path) {
    write_file_atomically(path, std::string(pdf.constData(), static_cast<std::size_t>(pdf.size())));
}

}  // namespace

QByteArray exam_report_pdf(const ExamReport& report, const ui::FigureLibrary* figures) {
    return pdf_of(report, QString::fromUtf8("QCM ORVEL Pro — Examen blanc"), lay_out_exam, figures);
}

void export_exam_report(const ExamReport& report, const std::string& path,
                        const ui::FigureLibrary* figures) {
    write_pdf(exam_report_pdf(report, figures), path);
}

QByteArray progress_report_pdf(const ProgressReport& report, const ui::FigureLibrary* figures) {
    return pdf_of(report, QString::fromUtf8("QCM ORVEL Pro — Rapport de progression"), lay_out,
                  figures);
}

void export_progress_report(const ProgressReport& report, const std::string& path,
                            const ui::FigureLibrary* figures) {
    write_pdf(progress_report_pdf(report, figures), path);
}

}  // namespace qcm
