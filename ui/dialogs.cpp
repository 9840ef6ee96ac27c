#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace qcm::ui {

namespace {

std::unique_ptr<Dialogs>& current_service() {
    static std::unique_ptr<Dialogs> service = std::make_unique<QtDialogs>();
    return service;
}

// The boxes name their buttons in French themselves, with or without Qt's translations.
int run_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(default_button);
    if (buttons.testFlag(QMessageBox::No)) {
        box.setEscapeButton(QMessageBox::No);  // Escape answers "Non"
    }
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } names[] = {{QMessageBox::Ok, "OK"}, {QMessageBox::Yes, "&Oui"}, {QMessageBox::No, "&Non"}};
    for (const auto& name : names) {
        if (QAbstractButton* button = box.button(name.button)) {
            button->setText(QString::fromUtf8(name.text));
        }
    }
    return box.exec();
}

}  // namespace

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    run_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    run_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    run_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtDialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    return run_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) == QMessageBox::Yes;
}

bool QtDialogs::ask_choice(QWidget* parent, const QString& title, const QString& text,
                           const QString& accept, const QString& reject) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(reject, QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

std::optional<QString> QtDialogs::save_file(QWidget* parent, const SaveFileRequest& request) {
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.default_suffix);
    dialog.setNameFilter(request.filter);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Enregistrer"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

Dialogs& dialogs() {
    return *current_service();
}

std::unique_ptr<Dialogs> set_dialogs(std::unique_ptr<Dialogs> service) {
    std::unique_ptr<Dialogs> previous = std::move(current_service());
    current_service() = service ? std::move(service) : std::make_unique<QtDialogs>();
    return previous;
}

}  // namespace qcm::ui
