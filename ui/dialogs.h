#pragma once

#include <memory>
#include <optional>

#include <QString>

class QWidget;

namespace qcm::ui {

struct SaveFileRequest {
    QString title;
    QString default_suffix;  // without the dot, "json"; added when the chosen name has none
    QString filter;          // "JSON (*.json)"
};

// Modal boxes and the save-file dialog behind one interface, so that tests script them.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // True for "yes".
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question answered by one of two named buttons: true for `accept`; Escape and closing
    // the box choose `reject`. This default asks it as yes or no.
    virtual bool ask_choice(QWidget* parent, const QString& title, const QString& text,
                            const QString& accept, const QString& reject) {
        static_cast<void>(accept);
        static_cast<void>(reject);
        return ask_yes_no(parent, title, text);
    }
    // The chosen path, or nothing when the user cancels.
    virtual std::optional<QString> save_file(QWidget* parent, const SaveFileRequest& request) = 0;
};

// The real boxes: QMessageBox and QFileDialog.
class QtDialogs : public Dialogs {
  public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_choice(QWidget* parent, const QString& title, const QString& text,
                    const QString& accept, const QString& reject) override;
    std::optional<QString> save_file(QWidget* parent, const SaveFileRequest& request) override;
};

// The service in use (QtDialogs until another is installed).
Dialogs& dialogs();
// The save dialog for a PDF: the path chosen, ending in ".pdf" (some platform dialogs ignore the
// default suffix), or nothing when cancelled.
std::optional<QString> ask_pdf_path(QWidget* parent, const QString& title);
// Installs a service and returns the previous one (nullptr restores the real boxes).
std::unique_ptr<Dialogs> set_dialogs(std::unique_ptr<Dialogs> service);

}  // namespace qcm::ui
