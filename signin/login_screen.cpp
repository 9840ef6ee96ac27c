#include "signin/login_screen.h"

#include <exception>
#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "data/error_messages.h"
#include "data/log.h"
#include "signin/loading_popup.h"
#include "signin/logo.h"
#include "signin/register_window.h"
#include "signin/relative_placement.h"
#include "signin/remembered_email.h"
#include "signin/signin_messages.h"
#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/blocking_call.h"
#include "ui/dialogs.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/text.h"
#include "ui/timers.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

constexpr int window_width = 1200;
constexpr int window_height = 700;
const ui::ColorPair link_hover{palette::link_hover};
const QString copyright_line = QString::fromUtf8("© 2026 Nuvolis · Tous droits réservés");

using ui::u8;

QLabel* field_label(QWidget* parent, const QString& text) {
    return ui::make_label(
        parent, text,
        ui::LabelOptions().sized(14, true).padded(5, 0).aligned(Qt::AlignLeft | Qt::AlignVCenter));
}

QLineEdit* form_entry(QWidget* parent, const QString& placeholder, bool masked) {
    ui::EntryOptions entry_look = ui::EntryOptions().hint(placeholder).sized(450, 50).font_size(14);
    if (masked) {
        entry_look.hidden_input();
    }
    QLineEdit* entry = ui::make_entry(parent, entry_look);
    entry->setFixedWidth(450);
    ui::change_look(entry, [](ui::Look& look) { look.radius = 10; });
    return entry;
}

QFrame* rule_line(QWidget* parent) {
    QFrame* line =
        ui::make_frame(parent, ui::FrameOptions().colored(palette::sign_in_rule).rounded(0));
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

QPushButton* flat_link(QWidget* parent, const QString& text, const ui::ColorPair& colour,
                       bool bold) {
    QPushButton* button = ui::make_button(parent, text,
                                          ui::ButtonOptions()
                                              .sized(150, 28)
                                              .colored(palette::none)
                                              .hovered(link_hover)
                                              .text_colored(colour)
                                              .font_size(13, bold));
    // 150 px wide, or wider when the text needs it.
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

LoginScreen::LoginScreen(LoginScreenOptions options)
    : QWidget(nullptr), options_(std::move(options)), timers_(new ui::Timers(this)) {
    if (options_.scheduler != nullptr) {
        scheduler_ = options_.scheduler;
    } else {
        own_scheduler_ = std::make_unique<ui::TimersScheduler>(*timers_);
        scheduler_ = own_scheduler_.get();
    }
    if (options_.logo_path.isEmpty()) {
        options_.logo_path = default_logo_path();
    }
    if (options_.state_dir.empty()) {
        options_.state_dir = default_state_dir();
    }
    setObjectName(QStringLiteral("login_screen"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("QCM ORVEL Pro - Connexion"));
    resize(window_width, window_height);
    center_window();

    ui::Appearance::instance().set_appearance_mode(QStringLiteral("dark"));
    ui::Appearance::instance().set_default_color_theme(QStringLiteral("blue"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    try {
        if (options_.make_client) {
            supabase_ = options_.make_client();
        }
        if (!supabase_) {
            throw std::runtime_error("aucun client");
        }
    } catch (const std::exception& failure) {
        supabase_.reset();
        log_line(std::string("Erreur lors de la création du client: ") + failure.what());
        ui::dialogs().error(
            nullptr, QStringLiteral("Erreur"),
            u8("Impossible de se connecter à Supabase:\n") + u8(french_error_message(failure)));
        deleteLater();
        return;
    }

    user_data_.reset();
    create_ui();
    bring_to_front();
    // Polished on show, the masked entry takes back the style's own masking character; once
    // asked again it reads the bullet of its style sheet.
    QEvent style_change(QEvent::StyleChange);
    QCoreApplication::sendEvent(password_entry_, &style_change);
}

LoginScreen::~LoginScreen() {
    // The registration window is a window of its own; it goes with the application's end.
    delete register_window_.data();
}

template <class F>
void LoginScreen::later(int milliseconds, F&& action) {
    QPointer<LoginScreen> self(this);
    scheduler_->schedule_after(milliseconds, [self, action = std::forward<F>(action)]() mutable {
        if (self) {
            action();
        }
    });
}

void LoginScreen::center_window() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize area = screen != nullptr ? screen->size() : QSize(window_width, window_height);
    const int left = area.width() / 2 - window_width / 2;
    const int top = std::max(30, area.height() / 2 - window_height / 2);
    setGeometry(left, top, window_width, window_height);
}

void LoginScreen::bring_to_front() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    showMaximized();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void LoginScreen::create_ui() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(create_brand_panel(), 0, 0);
    grid->addWidget(create_form_panel(), 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    connect(email_entry_, &QLineEdit::returnPressed, this,
            [this] { password_entry_->setFocus(Qt::OtherFocusReason); });
    connect(password_entry_, &QLineEdit::returnPressed, this, &LoginScreen::login);
    connect(login_button_, &QPushButton::clicked, this, &LoginScreen::login);

    if (auto kept = RememberedEmail(options_.state_dir).load()) {
        email_entry_->setText(u8(*kept));
        remember_var_->setChecked(true);
    }
    connect(remember_var_, &QCheckBox::toggled, this, [this](bool ticked) {
        if (ticked) {
            return;
        }
        try {
            RememberedEmail(options_.state_dir).forget();
        } catch (const std::exception& failure) {
            log_line(std::string("Erreur lors de l'oubli de l'adresse email: ") + failure.what());
        }
    });
}

QWidget* LoginScreen::create_brand_panel() {
    QFrame* panel =
        ui::make_frame(this, ui::FrameOptions().colored(palette::sign_in_panel).rounded(0));
    panel->setObjectName(QStringLiteral("brand_panel"));
    auto* panel_column = new QVBoxLayout(panel);
    panel_column->setContentsMargins(0, 0, 0, 20);
    panel_column->addStretch(1);
    QLabel* footer = ui::make_label(panel, copyright_line,
                                    ui::LabelOptions().sized(12, true).colored(palette::on_color));
    footer->setCursor(Qt::PointingHandCursor);
    panel_column->addWidget(footer, 0, Qt::AlignHCenter);

    QFrame* block = ui::make_frame(panel, ui::FrameOptions().clear());
    block->setObjectName(QStringLiteral("brand_block"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* logo = make_logo(block, options_.logo_path, QSize(280, 122),
                             ui::LabelOptions().sized(28, true).colored(palette::on_color));
    if (logo->objectName() == QLatin1String("logo_image")) {
        logo->setFixedSize(280, 122);
        logo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(ui::make_label(block, QStringLiteral("QCM ORVEL Pro"),
                                     ui::LabelOptions().sized(42, true).colored(palette::on_color)),
                      0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(
        ui::make_label(block, u8("Formation Télépilote de Drone"),
                       ui::LabelOptions().sized(18).colored(palette::sign_in_tagline)),
        0, Qt::AlignHCenter);
    column->addSpacing(40);

    struct Feature {
        const char* icon;
        const char* title;
        const char* description;
    };
    static const Feature features[] = {
        {"📚", "Base de questions complète", "Conforme au programme DGAC 2025"},
        {"🎮", "6 jeux éducatifs", "Apprendre en s'amusant"},
        {"📊", "Suivi de progression", "Statistiques détaillées en temps réel"},
        {"🏆", "Mode examen", "Conditions réelles d'examen"},
    };
    int index = 0;
    for (const Feature& feature : features) {
        QFrame* card = ui::make_frame(
            block, ui::FrameOptions().colored(palette::sign_in_feature_card).rounded(10));
        card->setObjectName(QStringLiteral("feature_card_%1").arg(index++));
        auto* card_column = new QVBoxLayout(card);
        card_column->setContentsMargins(15, 10, 15, 10);
        card_column->setSpacing(5);
        auto* first_line = new QHBoxLayout;
        first_line->setSpacing(10);
        first_line->addWidget(ui::make_label(card, u8(feature.icon), ui::LabelOptions().sized(24)));
        first_line->addWidget(
            ui::make_label(card, u8(feature.title),
                           ui::LabelOptions().sized(14, true).colored(palette::on_color)));
        first_line->addStretch(1);
        card_column->addLayout(first_line);
        card_column->addWidget(ui::make_label(card, u8(feature.description),
                                              ui::LabelOptions()
                                                  .sized(12)
                                                  .colored(palette::sign_in_feature_text)
                                                  .aligned(Qt::AlignLeft | Qt::AlignVCenter)));
        auto* card_row = new QHBoxLayout;
        card_row->setContentsMargins(40, 8, 40, 8);
        card_row->addWidget(card);
        column->addLayout(card_row);
    }
    new RelativePlacement(block, 0.5, 0.48);
    return panel;
}

QWidget* LoginScreen::create_form_panel() {
    QFrame* panel =
        ui::make_frame(this, ui::FrameOptions().colored(palette::sign_in_form).rounded(0));
    panel->setObjectName(QStringLiteral("form_panel"));
    QFrame* block = ui::make_frame(panel, ui::FrameOptions().clear());
    block->setObjectName(QStringLiteral("form_block"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto add = [&](QWidget* widget, int below, Qt::Alignment align = Qt::AlignHCenter) {
        column->addWidget(widget, 0, align);
        column->addSpacing(below);
    };

    add(ui::make_label(block, QStringLiteral("Bienvenue !"), ui::LabelOptions().sized(36, true)),
        10);
    add(ui::make_label(block, QStringLiteral("Connectez-vous pour accéder à votre espace"),
                       ui::LabelOptions().sized(14).colored(palette::sign_in_hint)),
        40);
    add(field_label(block, QStringLiteral("Email")), 8, Qt::AlignLeft);
    email_entry_ = form_entry(block, QStringLiteral("prenom.nom@exemple.fr"), false);
    email_entry_->setObjectName(QStringLiteral("email_entry"));
    ui::set_accessible(email_entry_, QStringLiteral("Email"));
    add(email_entry_, 20);
    add(field_label(block, QStringLiteral("Mot de passe")), 8, Qt::AlignLeft);
    password_entry_ = form_entry(block, u8("••••••••"), true);
    password_entry_->setObjectName(QStringLiteral("password_entry"));
    ui::set_accessible(password_entry_, QStringLiteral("Mot de passe"),
                       QStringLiteral("Entrée pour se connecter"));
    add(password_entry_, 15);

    remember_var_ = ui::make_check_box(block, QStringLiteral("Se souvenir de moi"));
    remember_var_->setObjectName(QStringLiteral("remember_var"));
    remember_var_->setFont(ui::font(13));
    remember_var_->setChecked(false);
    auto* remember_row = new QHBoxLayout;
    remember_row->setContentsMargins(5, 0, 5, 0);
    remember_row->addWidget(remember_var_);
    remember_row->addStretch(1);
    column->addLayout(remember_row);
    column->addSpacing(25);

    login_button_ = ui::make_button(block, QStringLiteral("Se connecter"),
                                    ui::ButtonOptions()
                                        .sized(450, 55)
                                        .colored(palette::success)
                                        .hovered(palette::success_hover)
                                        .font_size(18, true)
                                        .rounded(10));
    login_button_->setObjectName(QStringLiteral("login_button"));
    login_button_->setCursor(Qt::PointingHandCursor);
    add(login_button_, 15);

    // As wide as the fields, a long message wraps onto further lines rather than being cut.
    status_label_ = ui::make_label(
        block, QString(), ui::LabelOptions().sized(13).colored(palette::sign_in_hint).wrapped(450));
    status_label_->setObjectName(QStringLiteral("status_label"));
    status_label_->setFixedWidth(450);
    status_label_->setMinimumHeight(status_label_->fontMetrics().height());
    add(status_label_, 20);

    auto* separator = new QHBoxLayout;
    separator->setContentsMargins(0, 15, 0, 15);
    separator->setSpacing(10);
    separator->addWidget(rule_line(block), 1);
    separator->addWidget(ui::make_label(
        block, QStringLiteral("OU"), ui::LabelOptions().sized(12).colored(palette::sign_in_hint)));
    separator->addWidget(rule_line(block), 1);
    column->addLayout(separator);

    auto* links = new QHBoxLayout;
    links->setContentsMargins(0, 10, 0, 0);
    links->setSpacing(0);
    links->addStretch(1);
    QPushButton* forgot =
        flat_link(block, QStringLiteral("Mot de passe oublié ?"), palette::sign_in_hint, false);
    forgot->setObjectName(QStringLiteral("forgot_button"));
    QPushButton* create =
        flat_link(block, QStringLiteral("Créer un compte"), palette::brand_blue, true);
    create->setObjectName(QStringLiteral("register_button"));
    links->addSpacing(10);
    links->addWidget(forgot);
    links->addSpacing(10);
    links->addWidget(ui::make_label(block, u8("•"),
                                    ui::LabelOptions().sized(13).colored(palette::sign_in_hint)));
    links->addSpacing(10);
    links->addWidget(create);
    links->addSpacing(10);
    links->addStretch(1);
    column->addLayout(links);

    connect(forgot, &QPushButton::clicked, this, &LoginScreen::forgot_password);
    connect(create, &QPushButton::clicked, this, &LoginScreen::register_user);
    new RelativePlacement(block, 0.5, 0.5);
    return panel;
}

void LoginScreen::set_status(const QString& text, const char* colour) {
    status_label_->setText(text);
    ui::set_label_color(status_label_, colour);
}

void LoginScreen::restore_login_button() {
    login_button_->setEnabled(true);
    login_button_->setText(QStringLiteral("Se connecter"));
}

void LoginScreen::login() {
    if (!login_button_->isEnabled()) {
        return;  // a sign-in is already under way
    }
    const std::string email = email_entry_->text().trimmed().toStdString();
    const std::string password = password_entry_->text().toStdString();
    if (email.empty() || password.empty()) {
        set_status(u8("⚠ Veuillez remplir tous les champs"), palette::danger);
        return;
    }
    login_button_->setEnabled(false);
    login_button_->setText(QStringLiteral("Connexion en cours..."));
    popup_ = new LoadingPopup(this, u8("🔄 Authentification en cours..."));

    AuthResult result;
    try {
        std::shared_ptr<BackendClient> client = supabase_;
        result = ui::run_blocking(
            [client, email, password] { return client->sign_in_with_password(email, password); });
    } catch (const std::exception& failure) {
        if (popup_) {
            popup_->close();
        }
        log_line(std::string("Erreur lors de la connexion: ") + failure.what());
        set_status(u8("✗ ") + u8(login_error_message(failure)), palette::danger);
        restore_login_button();
        return;
    }
    if (!result.user) {
        if (popup_) {
            popup_->close();
        }
        set_status(u8("✗ Échec de la connexion"), palette::danger);
        restore_login_button();
        return;
    }

    user_data_ = result.user;
    remember_after_sign_in(email);
    popup_->update_message(u8("✓ Connexion réussie !"));
    set_status(u8("✓ Connexion réussie !"), palette::success);
    QPointer<LoadingPopup> popup = popup_;
    later(500, [popup] {
        if (popup) {
            popup->update_message(u8("⏳ Chargement de l'application..."));
        }
    });
    later(1000, [this, popup] { open_main_app(popup); });
}

void LoginScreen::remember_after_sign_in(const std::string& email) {
    const RememberedEmail store(options_.state_dir);
    try {
        if (remember_var_->isChecked()) {
            store.save(email);
        } else {
            store.forget();
        }
    } catch (const std::exception& failure) {
        log_line(std::string("Erreur lors de l'enregistrement de l'adresse email: ") +
                 failure.what());
    }
}

void LoginScreen::forgot_password() {
    const QString email = email_entry_->text().trimmed();
    if (email.isEmpty()) {
        ui::dialogs().warning(this, QStringLiteral("Email requis"),
                              u8("Veuillez entrer votre adresse email dans le champ ci-dessus."));
        return;
    }
    try {
        std::shared_ptr<BackendClient> client = supabase_;
        const std::string address = email.toStdString();
        ui::run_blocking([client, address] { client->reset_password_for_email(address); });
    } catch (const std::exception& failure) {
        log_line(std::string("Erreur lors de l'envoi de l'email de réinitialisation: ") +
                 failure.what());
        ui::dialogs().error(this, QStringLiteral("Erreur"),
                            u8("Impossible d'envoyer l'email de réinitialisation:\n") +
                                u8(french_error_message(failure)));
        return;
    }
    ui::dialogs().information(this, QStringLiteral("Email envoyé"),
                              u8("Un lien de réinitialisation a été envoyé à ") + email +
                                  u8("\n\nVérifiez votre boîte de réception."));
}

void LoginScreen::register_user() {
    if (register_window_) {
        register_window_->raise();
        register_window_->activateWindow();
        return;
    }
    RegisterWindowOptions register_options;
    register_options.scheduler = options_.scheduler;
    register_window_ = new RegisterWindow(supabase_, register_options);
    // The login window takes no input until the registration window is closed.
    register_window_->hide();
    register_window_->setWindowModality(Qt::ApplicationModal);
    register_window_->show();
    register_window_->raise();
    register_window_->activateWindow();
}

void LoginScreen::open_main_app(LoadingPopup* loading_popup) {
    QPointer<LoadingPopup> popup(loading_popup);
    const auto say = [&popup](const char* text) {
        if (popup) {
            popup->update_message(u8(text));
        }
    };
    hide();
    say("⏳ Chargement des modules...");
    auto* window = new QWidget(nullptr);
    window->setObjectName(QStringLiteral("training_root"));
    say("🎨 Initialisation de l'interface...");
    try {
        if (!options_.open_training) {
            throw std::runtime_error("aucune fenêtre d'entraînement");
        }
        options_.open_training(window, supabase_, user_data_ ? user_data_->id : std::string());
    } catch (const std::exception& failure) {
        if (popup) {
            popup->close();
        }
        delete window;
        log_line(std::string("Erreur lors de l'ouverture de l'application: ") + failure.what());
        ui::dialogs().error(
            nullptr, QStringLiteral("Erreur"),
            u8("Impossible de charger l'application:\n") + u8(french_error_message(failure)));
        restore_login_button();
        bring_to_front();
        return;
    }
    say("✓ Application prête !");
    later(500, [popup] {
        if (popup) {
            popup->close();
        }
    });
    training_window_ = window;
    window->installEventFilter(this);
    if (window->isHidden()) {
        window->show();
    }
    window->raise();
    window->activateWindow();
}

bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == training_window_ && event->type() == QEvent::Close) {
        event->accept();
        on_closing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Closing the training window ends the application: both windows go.
void LoginScreen::on_closing() {
    if (training_window_) {
        training_window_->hide();
        training_window_->deleteLater();
    }
    deleteLater();
}

}  // namespace qcm
