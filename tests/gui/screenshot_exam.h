#pragma once

#include <QString>

namespace qcm::ui {
class ScriptedDialogs;
}  // namespace qcm::ui

// Renders the mock exam tab into `folder`: the exam cards with a history, a question of a
// running exam, a marked result (the working directory's progress and exam files are
// replaced). False when a file could not be written.
bool render_exam_tab(const QString& folder, const QString& suffix,
                     qcm::ui::ScriptedDialogs& dialogs);
