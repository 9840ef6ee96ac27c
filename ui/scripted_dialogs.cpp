#include "ui/scripted_dialogs.h"

#include <QFileInfo>

namespace qcm::ui {

void ScriptedDialogs::record(Kind kind, const QString& title, const QString& text) {
    boxes_.push_back({kind, title, text});
    if (on_box) {
        on_box(boxes_.back());
    }
}

void ScriptedDialogs::information(QWidget*, const QString& title, const QString& text) {
    record(Kind::information, title, text);
}

void ScriptedDialogs::warning(QWidget*, const QString& title, const QString& text) {
    record(Kind::warning, title, text);
}

void ScriptedDialogs::error(QWidget*, const QString& title, const QString& text) {
    record(Kind::error, title, text);
}

bool ScriptedDialogs::ask_yes_no(QWidget*, const QString& title, const QString& text) {
    record(Kind::question, title, text);
    if (answers_.empty()) {
        return default_answer;
    }
    const bool answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::save_file(QWidget*, const SaveFileRequest& request) {
    record(Kind::save_file, request.title, request.filter);
    if (paths_.empty()) {
        return std::nullopt;
    }
    std::optional<QString> path = paths_.front();
    paths_.pop_front();
    if (path && !request.default_suffix.isEmpty() && QFileInfo(*path).suffix().isEmpty()) {
        *path += QLatin1Char('.') + request.default_suffix;
    }
    return path;
}

ScopedScriptedDialogs::ScopedScriptedDialogs() {
    auto service = std::make_unique<ScriptedDialogs>();
    dialogs_ = service.get();
    previous_ = set_dialogs(std::move(service));
}

ScopedScriptedDialogs::~ScopedScriptedDialogs() {
    set_dialogs(std::move(previous_));
}

}  // namespace qcm::ui
