// What the statistics, review and settings tab tests share: a training window over a real
// qcm-backend, in a fresh working directory (so a fresh local progress file), with scripted
// dialogs, and the clicks and keys that drive a quiz.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "data/progress_store.h"
#include "gui_support.h"
#include "qt_environment.h"
#include "support/backend_process.h"
#include "support/temp_dir.h"
#include "training/quiz_engine.h"
#include "training/training_window.h"
#include "ui/appearance.h"
#include "ui/scripted_dialogs.h"

namespace qcm::testing {

namespace fs = std::filesystem;
using Box = ui::ScriptedDialogs::Box;
using BoxKind = ui::ScriptedDialogs::Kind;

// The sample bank: eight modules, "Module 01" with 3 questions, "Module 06" with 12.
inline BackendProcess& sample_backend() {
    static std::unique_ptr<BackendProcess> backend = [] {
        BackendOptions options;
        options.bank_dir = std::string(QCM_FIXTURES_DIR) + "/bank";
        return std::make_unique<BackendProcess>(options);
    }();
    return *backend;
}

class ProgressTabsTest : public ::testing::Test {
  protected:
    enum Tab { quiz_tab = 0, exam_tab, games_tab, stats_tab, review_tab, settings_tab };

    void SetUp() override { ui::Appearance::instance().set_mode(ui::Mode::dark); }
    void TearDown() override {
        root.reset();
        settle();
        ui::Appearance::instance().set_mode(ui::Mode::dark);
    }

    fs::path work_path(const std::string& name) const { return fs::path(work_.path()) / name; }

    // The local progress file the window will load.
    void write_progress(const ProgressRecord& record) {
        write_file(work_path("qcm_progress.json"), record.dump(2));
    }

    void open(std::shared_ptr<BackendClient> client = nullptr,
              std::optional<std::string> user_id = std::nullopt) {
        point_at(sample_backend());
        root = std::make_unique<QWidget>();
        window = new QCMAdvanced(root.get(), std::move(client), std::move(user_id),
                                 TrainingWindowOptions{QSize(1920, 1080),
                                                       u8(QCM_FIXTURES_DIR "/figures")});
        settle();
    }

    QuizEngine& engine() { return window->engine(); }

    template <class Widget>
    Widget* child(const QString& name, QWidget* under = nullptr) {
        auto* found = (under != nullptr ? under : root.get())->findChild<Widget*>(name);
        if (found == nullptr)
            ADD_FAILURE() << "no widget named " << name.toStdString();
        return found;
    }
    template <class Widget>
    QList<Widget*> children(const QString& name, QWidget* under = nullptr) {
        return (under != nullptr ? under : root.get())->findChildren<Widget*>(name);
    }
    QWidget* page(Tab tab) {
        static const char* const names[] = {"tab_quiz",  "tab_exam",   "tab_games",
                                            "tab_stats", "tab_review", "tab_settings"};
        return child<QWidget>(u8(names[tab]));
    }
    void show_tab(Tab tab) {
        child<QTabWidget>(u8("tabview"))->setCurrentIndex(tab);
        settle();
    }
    int current_tab() { return child<QTabWidget>(u8("tabview"))->currentIndex(); }

    void click(const char* button, QWidget* under = nullptr) {
        QPushButton* found = child<QPushButton>(u8(button), under);
        ASSERT_NE(found, nullptr);
        found->click();
        settle();
    }
    void key(Qt::Key key) { QTest::keyClick(root.get(), key); }
    void type(char character) { QTest::keyClick(root.get(), character); }

    void start(const char* module_prefix) {
        auto* combo = child<QComboBox>(u8("module_combo"));
        const int index = combo->findText(u8(module_prefix), Qt::MatchStartsWith);
        ASSERT_GE(index, 0) << module_prefix;
        combo->setCurrentIndex(index);
        click("normal_btn");
    }
    std::size_t card_of(bool right) {
        const int correct = engine().displayed_question()->correct_answer_index;
        for (std::size_t i = 0; i < engine().cards().size(); ++i) {
            if ((engine().cards()[i].index == correct) == right)
                return i;
        }
        ADD_FAILURE() << "no such card";
        return 0;
    }
    // The option by its number key, then Enter.
    void answer(bool right) {
        type(static_cast<char>('1' + card_of(right)));
        key(Qt::Key_Return);
    }
    // Every question answered (right unless told), the last "→" ending the quiz.
    void finish_quiz(const char* module_prefix, std::size_t wrong_answers = 0) {
        start(module_prefix);
        const std::size_t count = engine().current_questions().size();
        for (std::size_t i = 0; i < count; ++i) {
            answer(i >= wrong_answers);
            key(Qt::Key_Right);
        }
        settle();
    }

    const std::vector<Box>& boxes() { return dialogs->boxes(); }
    std::vector<Box> boxes_of(BoxKind kind) {
        std::vector<Box> found;
        for (const Box& box : boxes())
            if (box.kind == kind)
                found.push_back(box);
        return found;
    }

    WorkingDir work_;
    ui::ScopedScriptedDialogs dialogs;
    std::unique_ptr<QWidget> root;
    QCMAdvanced* window = nullptr;
};

}  // namespace qcm::testing
