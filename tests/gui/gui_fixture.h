#pragma once

// What the training window's GUI tests share: the backends they talk to and a fixture that opens
// the training window over a real qcm-backend (gui_support.h: what every GUI test shares).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QSize>
#include <QString>
#include <QWidget>

#include "data/backend_client.h"
#include "data/question.h"
#include "gui_support.h"
#include "support/backend_process.h"
#include "support/temp_dir.h"
#include "training/training_window.h"
#include "ui/color.h"
#include "ui/scripted_dialogs.h"

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace qcm {
class QCMAdvanced;
class QuizEngine;
}  // namespace qcm

namespace qcm::ui {
class CellGrid;
}  // namespace qcm::ui

namespace qcm::testing {

std::string sample_bank();  // tests/fixtures/bank: the eight modules, a few questions each
std::string gui_bank();     // tests/fixtures/gui_bank: one module, questions of 2 to 6 options
// tests/fixtures/figure_bank: Module 03, questions naming figures of tests/fixtures/figures (one
// landscape, one tall with long options, one missing, one malformed) and one without a figure.
std::string figure_bank();
std::string figure_fixtures();  // tests/fixtures/figures: the figures a GUI test finds by default
std::string repo_bank();        // bank/: the bank the application ships
std::string repo_figures();     // bank/figures: its figures

// One backend per bank for the whole test program, started at its first use.
BackendProcess& backend_for(const std::string& bank);

Json read_json(const std::filesystem::path& path);

// A test in a working folder of its own (the local progress file lands there), with the
// scripted dialogs and the dark appearance, as the application starts.
class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    const std::vector<ui::ScriptedDialogs::Box>& boxes() { return dialogs->boxes(); }
    std::filesystem::path work_path() const { return work_.path(); }

    WorkingDir work_;
    ui::ScopedScriptedDialogs dialogs;
};

// The training window in a root widget of its own, driven by clicks and keys.
class TrainingWindowTest : public GuiTest {
  protected:
    void TearDown() override;

    // An invalid `screen` opens the window for the real screen (a test on a real display).
    void open(const std::string& bank = sample_bank(), QSize screen = {1920, 1080},
              std::shared_ptr<BackendClient> client = nullptr,
              std::optional<std::string> user_id = std::nullopt);

    QuizEngine& engine();

    template <class Widget>
    Widget* child(const QString& name) {
        return find_widget<Widget>(root.get(), name);
    }
    QLabel* label(const char* name);
    QPushButton* button(const char* name);
    QPlainTextEdit* text_box(const char* name);
    QComboBox* module_combo();
    QTabWidget* tabview();
    ui::CellGrid* map_cells();           // the question map's cells
    QFrame* card(std::size_t position);  // answer_card_N
    QLabel* card_label(std::size_t position);

    // Picks the module selector's entry that starts with the prefix.
    void choose(const char* module_prefix);
    void click(const char* button);
    void click_card(std::size_t position);
    void click_cell(int index);  // a cell of the question map
    void key(Qt::Key key, QWidget* target = nullptr);
    void type(char character, QWidget* target = nullptr);

    // Display position of the right (or a wrong) option of the displayed question.
    std::size_t right_card();
    std::size_t wrong_card();
    // Through the keys: the right (or a wrong) option, then Enter.
    void answer(bool right);
    // Each question answered right then the right arrow (which ends the quiz on the last one).
    void answer_every_question_right();
    ui::ColorPair cell_color(std::size_t index);

    std::unique_ptr<QWidget> root;
    QCMAdvanced* window = nullptr;
    // What open() hands the window besides the screen (the exam's clock, timers and draw).
    TrainingWindowOptions window_options;
    std::string figures = figure_fixtures();  // the figures folder of the next open()
};

}  // namespace qcm::testing
