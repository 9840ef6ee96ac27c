#include "gui_fixture.h"

#include <cstdlib>
#include <fstream>
#include <map>

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "training/quiz_engine.h"
#include "training/training_window.h"
#include "ui/appearance.h"
#include "ui/cell_grid.h"
#include "ui/style.h"

namespace qcm::testing {

namespace fs = std::filesystem;

std::string sample_bank() {
    return std::string(QCM_FIXTURES_DIR) + "/bank";
}

std::string gui_bank() {
    return std::string(QCM_FIXTURES_DIR) + "/gui_bank";
}

std::string figure_bank() {
    return std::string(QCM_FIXTURES_DIR) + "/figure_bank";
}

std::string figure_fixtures() {
    return std::string(QCM_FIXTURES_DIR) + "/figures";
}

std::string repo_bank() {
    return std::string(QCM_REPO_DIR) + "/bank";
}

std::string repo_figures() {
    return repo_bank() + "/figures";
}

BackendProcess& backend_for(const std::string& bank) {
    static std::map<std::string, std::unique_ptr<BackendProcess>> backends;
    auto& backend = backends[bank];
    if (!backend) {
        BackendOptions options;
        options.bank_dir = bank;
        backend = std::make_unique<BackendProcess>(options);
    }
    return *backend;
}

Json read_json(const fs::path& path) {
    std::ifstream in(path);
    return Json::parse(in);
}

void GuiTest::SetUp() {
    // Sessions waiting for the backend go under the test's own folder.
    setenv("XDG_DATA_HOME", work_.path().c_str(), 1);
    ui::Appearance::instance().set_mode(ui::Mode::dark);
}

void GuiTest::TearDown() {
    ui::Appearance::instance().set_mode(ui::Mode::dark);
}

void TrainingWindowTest::TearDown() {
    root.reset();
    GuiTest::TearDown();
}

void TrainingWindowTest::open(const std::string& bank, QSize screen,
                              std::shared_ptr<BackendClient> client,
                              std::optional<std::string> user_id) {
    point_at(backend_for(bank));
    root = std::make_unique<QWidget>();
    TrainingWindowOptions options = window_options;
    if (screen.isValid())
        options.screen_size = screen;
    options.figures_folder = QString::fromStdString(figures);
    window = new QCMAdvanced(root.get(), std::move(client), std::move(user_id), options);
}

QuizEngine& TrainingWindowTest::engine() {
    return window->engine();
}

QLabel* TrainingWindowTest::label(const char* name) {
    return child<QLabel>(u8(name));
}

QPushButton* TrainingWindowTest::button(const char* name) {
    return child<QPushButton>(u8(name));
}

QPlainTextEdit* TrainingWindowTest::text_box(const char* name) {
    return child<QPlainTextEdit>(u8(name));
}

QComboBox* TrainingWindowTest::module_combo() {
    return child<QComboBox>(QStringLiteral("module_combo"));
}

QTabWidget* TrainingWindowTest::tabview() {
    return child<QTabWidget>(QStringLiteral("tabview"));
}

ui::CellGrid* TrainingWindowTest::map_cells() {
    return child<ui::CellGrid>(QStringLiteral("minimap_cells"));
}

QFrame* TrainingWindowTest::card(std::size_t position) {
    return child<QFrame>(QStringLiteral("answer_card_%1").arg(position));
}

QLabel* TrainingWindowTest::card_label(std::size_t position) {
    return child<QLabel>(QStringLiteral("answer_label_%1").arg(position));
}

void TrainingWindowTest::choose(const char* module_prefix) {
    QComboBox* selector = module_combo();
    ASSERT_NE(selector, nullptr);
    const int index = selector->findText(u8(module_prefix), Qt::MatchStartsWith);
    ASSERT_GE(index, 0) << module_prefix;
    selector->setCurrentIndex(index);
}

void TrainingWindowTest::click(const char* button) {
    testing::click(child<QPushButton>(u8(button)));
}

void TrainingWindowTest::click_card(std::size_t position) {
    testing::click(card_label(position));
}

void TrainingWindowTest::click_cell(int index) {
    QCoreApplication::processEvents();
    ui::CellGrid* cells = map_cells();
    ASSERT_NE(cells, nullptr);
    QTest::mouseClick(cells, Qt::LeftButton, {}, cells->cell_rect(index).center());
}

void TrainingWindowTest::key(Qt::Key pressed, QWidget* target) {
    press(target != nullptr ? target : root.get(), pressed);
}

void TrainingWindowTest::type(char character, QWidget* target) {
    QTest::keyClick(target != nullptr ? target : root.get(), character);
}

std::size_t TrainingWindowTest::right_card() {
    const int correct = engine().displayed_question()->correct_answer_index;
    for (std::size_t i = 0; i < engine().cards().size(); ++i) {
        if (engine().cards()[i].index == correct) {
            return i;
        }
    }
    ADD_FAILURE() << "no right card";
    return 0;
}

std::size_t TrainingWindowTest::wrong_card() {
    return right_card() == 0 ? 1 : 0;
}

void TrainingWindowTest::answer(bool right) {
    type(static_cast<char>('1' + (right ? right_card() : wrong_card())));
    key(Qt::Key_Return);
}

void TrainingWindowTest::answer_every_question_right() {
    for (std::size_t i = 0; i < engine().current_questions().size(); ++i) {
        answer(true);
        key(Qt::Key_Right);
    }
}

ui::ColorPair TrainingWindowTest::cell_color(std::size_t index) {
    return map_cells()->cells().at(index).fill;
}

}  // namespace qcm::testing
