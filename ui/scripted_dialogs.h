#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "ui/dialogs.h"

namespace qcm::ui {

// A dialogs service for tests: records every box and answers from a script, so that no test
// blocks on a modal box.
class ScriptedDialogs : public Dialogs {
  public:
    enum class Kind { information, warning, error, question, save_file };
    struct Box {
        Kind kind;
        QString title;
        QString text;
    };

    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    // Answers with the next queued answer, else default_answer.
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    // The next queued path (with the default suffix added when it has none), else nothing.
    std::optional<QString> save_file(QWidget* parent, const SaveFileRequest& request) override;

    void queue_answer(bool yes) { answers_.push_back(yes); }
    void queue_save_path(std::optional<QString> path) { paths_.push_back(std::move(path)); }

    const std::vector<Box>& boxes() const { return boxes_; }
    const Box* last() const { return boxes_.empty() ? nullptr : &boxes_.back(); }
    void clear() { boxes_.clear(); }

    bool default_answer = false;
    // Called with each box as it opens (before it is answered).
    std::function<void(const Box&)> on_box;

  private:
    void record(Kind kind, const QString& title, const QString& text);

    std::vector<Box> boxes_;
    std::deque<bool> answers_;
    std::deque<std::optional<QString>> paths_;
};

// Installs a ScriptedDialogs for its lifetime and restores the previous service after.
class ScopedScriptedDialogs {
  public:
    ScopedScriptedDialogs();
    ~ScopedScriptedDialogs();
    ScopedScriptedDialogs(const ScopedScriptedDialogs&) = delete;
    ScopedScriptedDialogs& operator=(const ScopedScriptedDialogs&) = delete;
    ScriptedDialogs& operator*() const { return *dialogs_; }
    ScriptedDialogs* operator->() const { return dialogs_; }

  private:
    ScriptedDialogs* dialogs_;
    std::unique_ptr<Dialogs> previous_;
};

}  // namespace qcm::ui
