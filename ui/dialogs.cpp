#include "ui/dialogs.h"

#include <algorithm>

#include <QAbstractButton>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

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

// QFileSystemModel's columns: name, size, type, date modified.
constexpr int size_column = 1;
constexpr int date_column = 3;

// The file dialog's sizes and dates in the application's locale: Qt's file model writes them in
// the system's ("21 Dec", "KiB" under C.UTF-8).
class LocalizedFileColumns : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files != nullptr && role == Qt::DisplayRole) {
            const QModelIndex source = mapToSource(index);
            const QLocale locale;
            if (index.column() == size_column && !files->isDir(source)) {
                return locale.formattedDataSize(files->size(source));
            }
            if (index.column() == date_column) {
                return locale.toString(files->lastModified(source), QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Wide enough for a French date and its column's title, which Qt's default widths cut.
void show_dates_whole(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>();
    if (view == nullptr) {
        return;
    }
    const QFontMetrics metrics(view->font());
    const QString date =
        QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59)), QLocale::ShortFormat);
    const QString title = view->model()->headerData(date_column, Qt::Horizontal).toString();
    constexpr int padding = 24;  // the header's margins and sort arrow
    view->header()->resizeSection(
        date_column,
        std::max(metrics.horizontalAdvance(date), metrics.horizontalAdvance(title)) + padding);
    QSize wanted = dialog.size().expandedTo(QSize(820, 480));
    if (const QScreen* screen = dialog.screen()) {
        wanted = wanted.boundedTo(screen->availableSize());
    }
    dialog.resize(wanted);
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
    // Qt's own dialog, not the platform's: the one whose texts and columns are ours to make
    // French. The dialog owns its model.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new LocalizedFileColumns(&dialog));
    show_dates_whole(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

Dialogs& dialogs() {
    return *current_service();
}

std::optional<QString> ask_pdf_path(QWidget* parent, const QString& title) {
    SaveFileRequest request;
    request.title = title;
    request.default_suffix = QStringLiteral("pdf");
    request.filter = QStringLiteral("PDF (*.pdf)");
    std::optional<QString> chosen = dialogs().save_file(parent, request);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    if (QFileInfo(*chosen).suffix().isEmpty())
        *chosen += QStringLiteral(".pdf");
    return chosen;
}

std::unique_ptr<Dialogs> set_dialogs(std::unique_ptr<Dialogs> service) {
    std::unique_ptr<Dialogs> previous = std::move(current_service());
    current_service() = service ? std::move(service) : std::make_unique<QtDialogs>();
    return previous;
}

}  // namespace qcm::ui
