#pragma once

#include <string>

#include <QByteArray>

#include "data/exam_report.h"
#include "data/progress_report.h"

namespace qcm::ui {
class FigureLibrary;
}  // namespace qcm::ui

namespace qcm {

// The progress report as a PDF: A4 portrait, real text in the application's fonts, dark text
// and light rules for black-and-white printers, the charts as vectors, "page / total" at the
// foot of each page. No table row or revision question is cut by a page break, and a table's
// header is repeated at the top of each page it continues on. A revision question's figure is
// drawn from `figures` as vectors ("Figure indisponible" when it cannot be, or without them).
QByteArray progress_report_pdf(const ProgressReport& report,
                               const ui::FigureLibrary* figures = nullptr);

// The PDF written to `path` atomically. Throws ProgressSaveError (French text), any earlier
// file left whole, when it cannot be written.
void export_progress_report(const ProgressReport& report, const std::string& path,
                            const ui::FigureLibrary* figures = nullptr);

// One mock exam in the same look: the verdict's figures, the modules, every question with its
// figure drawn as the revision sheet draws one.
QByteArray exam_report_pdf(const ExamReport& report, const ui::FigureLibrary* figures = nullptr);
void export_exam_report(const ExamReport& report, const std::string& path,
                        const ui::FigureLibrary* figures = nullptr);

}  // namespace qcm
