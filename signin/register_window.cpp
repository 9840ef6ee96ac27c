#include "signin/register_window.h"

#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "data/log.h"
#include "signin/loading_popup.h"
#include "signin/signin_messages.h"
#include "ui/accessibility.h"
#include "ui/blocking_call.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/text.h"
#include "ui/timers.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

constexpr int window_width = 550;
constexpr int window_height = 650;

using ui::u8;

QLabel* field_label(QWidget* parent, const QString& text) {
    return ui::make_label(
        parent, text, ui::LabelOptions().sized(14, true).aligned(Qt::AlignLeft | Qt::AlignVCenter));
}

QLineEdit* form_entry(QWidget* parent, const QString& placeholder, bool masked) {
    ui::EntryOptions entry_look = ui::EntryOptions().hint(placeholder).sized(100, 50).font_size(14);
    if (masked) {
        entry_look.hidden_input();
    }
    QLineEdit* entry = ui::make_entry(parent, entry_look);
    ui::change_look(entry, [](ui::Look& look) { look.radius = 10; });
    return entry;
}

}  // namespace

RegisterWindow::RegisterWindow(std::shared_ptr<BackendClient> supabase_client,
                               RegisterWindowOptions options)
    : QWidget(nullptr), supabase_(std::move(supabase_client)), timers_(new ui::Timers(this)) {
    if (options.scheduler != nullptr) {
        scheduler_ = options.scheduler;
    } else {
        own_scheduler_ = std::make_unique<ui::TimersScheduler>(*timers_);
        scheduler_ = own_scheduler_.get();
    }
    setObjectName(QStringLiteral("register_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Créer un compte - QCM ORVEL Pro"));
    setFixedSize(window_width, window_height);
    center_window();
    create_ui();
    show();
    // Polished on show, the masked entries take back the style's own masking character; once
    // asked again they read the bullet of their style sheet.
    for (QLineEdit* masked : {password_entry_, confirm_entry_}) {
        QEvent style_change(QEvent::StyleChange);
        QCoreApplication::sendEvent(masked, &style_change);
    }
}

RegisterWindow::~RegisterWindow() {
    delete popup_.data();
}

template <class F>
void RegisterWindow::later(int milliseconds, F&& action) {
    QPointer<RegisterWindow> self(this);
    scheduler_->schedule_after(milliseconds, [self, action = std::forward<F>(action)]() mutable {
        if (self) {
            action();
        }
    });
}

void RegisterWindow::center_window() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize area = screen != nullptr ? screen->size() : size();
    move(area.width() / 2 - window_width / 2, area.height() / 2 - window_height / 2);
}

void RegisterWindow::create_ui() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 40, 40, 40);
    QFrame* frame = ui::make_frame(this, ui::FrameOptions().colored(palette::sign_in_form));
    frame->setObjectName(QStringLiteral("form_frame"));
    outer->addWidget(frame);

    // The form is taller than the frame: it scrolls rather than losing its last lines.
    auto* frame_column = new QVBoxLayout(frame);
    frame_column->setContentsMargins(0, 0, 0, 0);
    scroll_ = ui::make_scroll_frame(frame, ui::ScrollOptions().clear());
    scroll_->setObjectName(QStringLiteral("form_scroll"));
    frame_column->addWidget(scroll_);
    QWidget* content = scroll_->content();
    content->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto add = [&](QWidget* widget, int below) {
        column->addWidget(widget);
        column->addSpacing(below);
    };

    column->addSpacing(10);
    add(ui::make_label(content, QStringLiteral("Créer un compte"),
                       ui::LabelOptions().sized(32, true)),
        10);
    add(ui::make_label(content, QStringLiteral("Rejoignez QCM ORVEL Pro"),
                       ui::LabelOptions().sized(14).colored(palette::sign_in_hint)),
        30);

    add(field_label(content, QStringLiteral("Nom complet")), 8);
    name_entry_ = form_entry(content, QStringLiteral("Camille Martin"), false);
    name_entry_->setObjectName(QStringLiteral("name_entry"));
    ui::set_accessible(name_entry_, QStringLiteral("Nom complet"));
    add(name_entry_, 15);
    add(field_label(content, QStringLiteral("Email")), 8);
    email_entry_ = form_entry(content, QStringLiteral("camille.martin@exemple.fr"), false);
    email_entry_->setObjectName(QStringLiteral("email_entry"));
    ui::set_accessible(email_entry_, QStringLiteral("Email"));
    add(email_entry_, 15);
    add(field_label(content, QStringLiteral("Mot de passe")), 8);
    password_entry_ = form_entry(content, u8("Minimum 6 caractères"), true);
    password_entry_->setObjectName(QStringLiteral("password_entry"));
    ui::set_accessible(password_entry_, QStringLiteral("Mot de passe"), u8("Minimum 6 caractères"));
    add(password_entry_, 15);
    add(field_label(content, QStringLiteral("Confirmer le mot de passe")), 8);
    confirm_entry_ = form_entry(content, u8("••••••••"), true);
    confirm_entry_->setObjectName(QStringLiteral("confirm_entry"));
    ui::set_accessible(confirm_entry_, QStringLiteral("Confirmer le mot de passe"),
                       QStringLiteral("Le même mot de passe, une seconde fois"));
    add(confirm_entry_, 25);

    register_button_ = ui::make_button(content, QStringLiteral("S'inscrire"),
                                       ui::ButtonOptions()
                                           .sized(100, 55)
                                           .colored(palette::success)
                                           .hovered(palette::success_hover)
                                           .font_size(18, true)
                                           .rounded(10));
    register_button_->setObjectName(QStringLiteral("register_button"));
    register_button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    register_button_->setCursor(Qt::PointingHandCursor);
    add(register_button_, 15);

    status_label_ = ui::make_label(content, QString(), ui::LabelOptions().sized(13).wrapped(450));
    status_label_->setObjectName(QStringLiteral("status_label"));
    column->addWidget(status_label_);
    column->addSpacing(15);

    column->addSpacing(15);
    QFrame* line =
        ui::make_frame(content, ui::FrameOptions().colored(palette::sign_in_rule).rounded(0));
    line->setFixedHeight(1);
    column->addWidget(line);
    column->addSpacing(15);

    column->addSpacing(5);
    QPushButton* back = ui::make_button(content, u8("← Retour à la connexion"),
                                        ui::ButtonOptions()
                                            .sized(100, 45)
                                            .colored(palette::none)
                                            .hovered(palette::link_hover)
                                            .text_colored(palette::sign_in_hint)
                                            .font_size(14));
    back->setObjectName(QStringLiteral("back_button"));
    back->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    back->setCursor(Qt::PointingHandCursor);
    column->addWidget(back);
    column->addStretch(1);

    connect(register_button_, &QPushButton::clicked, this, &RegisterWindow::register_user);
    connect(back, &QPushButton::clicked, this, [this] {
        if (!popup_) {
            deleteLater();
        }
    });
}

void RegisterWindow::set_status(const QString& text, const char* colour) {
    status_label_->setText(text);
    ui::set_label_color(status_label_, colour);
    // The status line sits below the fold of the scrolling form, and may take more lines.
    scroll_->bring_into_view(status_label_, 20);
}

void RegisterWindow::restore_button() {
    register_button_->setEnabled(true);
    register_button_->setText(QStringLiteral("S'inscrire"));
}

void RegisterWindow::register_user() {
    if (!register_button_->isEnabled()) {
        return;
    }
    const std::string name = name_entry_->text().trimmed().toStdString();
    const std::string email = email_entry_->text().trimmed().toStdString();
    const QString password = password_entry_->text();
    const QString confirm = confirm_entry_->text();
    if (name.empty() || email.empty() || password.isEmpty() || confirm.isEmpty()) {
        set_status(u8("⚠ Veuillez remplir tous les champs"), palette::danger);
        return;
    }
    if (password != confirm) {
        set_status(u8("⚠ Les mots de passe ne correspondent pas"), palette::danger);
        return;
    }
    // Characters as the user sees them, not UTF-16 units: "é" counts once.
    if (password.toUcs4().size() < 6) {
        set_status(u8("⚠ Le mot de passe doit contenir au moins 6 caractères"), palette::danger);
        return;
    }

    register_button_->setEnabled(false);
    register_button_->setText(QStringLiteral("Inscription en cours..."));
    popup_ = new LoadingPopup(this, u8("📝 Création de votre compte..."));

    AuthResult result;
    try {
        std::shared_ptr<BackendClient> client = supabase_;
        const std::string secret = password.toStdString();
        result = ui::run_blocking(
            [client, email, secret, name] { return client->sign_up(email, secret, name); });
    } catch (const std::exception& failure) {
        if (popup_) {
            popup_->close();
        }
        log_line(std::string("Erreur lors de la création du compte: ") + failure.what());
        set_status(u8("✗ ") + u8(registration_error_message(failure)), palette::danger);
        restore_button();
        return;
    }
    if (result.user && is_existing_account(*result.user)) {
        // No account was made and no mail sent: the address already has a confirmed account.
        if (popup_) {
            popup_->close();
        }
        log_line(
            "Création du compte refusée : l'adresse a déjà un compte confirmé (réponse sans "
            "identité)");
        set_status(u8("✗ ") + u8(registration_error_message(BackendError(
                                  "User already registered", 200, "user_already_exists", true))),
                   palette::danger);
        restore_button();
        return;
    }
    if (!result.user) {
        if (popup_) {
            popup_->close();
        }
        set_status(u8("✗ Échec de la création du compte"), palette::danger);
        restore_button();
        return;
    }

    popup_->update_message(u8("✓ Compte créé avec succès !"));
    set_status(u8("✓ Compte créé avec succès !\nVérifiez votre email pour confirmer votre compte."),
               palette::success);
    later(2000, [this] {
        if (popup_) {
            popup_->close();
        }
        later(1000, [this] { deleteLater(); });
    });
}

}  // namespace qcm
