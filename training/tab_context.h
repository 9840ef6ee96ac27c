#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "data/progress_store.h"
#include "data/question.h"

class QWidget;

namespace qcm::ui {
class FigureLibrary;
}  // namespace qcm::ui

namespace qcm {

class ExamStore;
class QuizEngine;

// The training window's tabs, in their order in the tab view.
enum class TrainingTab { quiz, exam, games, stats, review, settings };

// What the training window shares with its tabs: the window, the bank, the store and the
// engine, and the operations a tab may ask of the window or of a sibling tab. The window
// builds it once and outlives every tab.
struct TabContext {
    QWidget* root;                 // the top-level window (parent of modal boxes)
    const ModuleBank& modules;     // loaded once, before any tab is built
    ProgressStore& progress_data;  // the window's store, which holds the record
    QuizEngine& engine;

    std::function<bool()> dark_mode;                    // the window's appearance
    std::function<void()> toggle_theme;                 // QCMAdvanced::toggle_theme
    std::function<void()> rebuild_stats;                // QCMAdvanced::show_progress
    std::function<void()> refresh_bookmarks;            // ReviewTab::update_bookmarks_list
    std::function<void(std::size_t)> jump_to_question;  // the quiz's question at that index
    std::function<void(TrainingTab)> select_tab;        // shows that tab
    std::optional<std::string> account_email;           // the signed-in account's, if known
    const ui::FigureLibrary& figures;                   // the questions' figures

    // The mock exams: their store (the printed report lists the attempts) and the lock that
    // keeps the other tabs out of reach while an exam runs.
    const ExamStore* exams = nullptr;
    std::function<void(bool)> lock_other_tabs;
};

}  // namespace qcm
