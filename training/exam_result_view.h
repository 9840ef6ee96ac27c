#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "data/exam_attempt.h"

class QCheckBox;
class QTextBrowser;

namespace qcm::ui {
class FigureLibrary;
}  // namespace qcm::ui

namespace qcm {

// A marked attempt: the verdict against the pass mark, the score, the time used, a bar per
// module, then every question with the candidate's answer, the right one, the explanation and
// the source, which "Erreurs seulement" narrows to the questions missed; a question's figure
// opens full size from its link. The questions are one document, laid out once however many
// there are.
class ExamResultView : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> export_pdf;
        std::function<void()> back;
    };

    ExamResultView(QWidget* parent, const std::string& exam_name, ExamAttempt taken,
                   const FinishedAttempt& result, const ui::FigureLibrary& figures,
                   Actions actions);

    void show_errors_only(bool only);

  private:
    // The questions' document, in the colours of the current appearance.
    void render_questions();
    // The figure of the question at that position in the paper, in its full-size dialog.
    void open_figure(std::size_t position);

    Actions actions_;
    ExamAttempt taken_;
    const ui::FigureLibrary& figures_;
    QCheckBox* errors_only_check = nullptr;
    QTextBrowser* result_questions = nullptr;
};

}  // namespace qcm
