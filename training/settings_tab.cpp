#include "training/settings_tab.h"

#include <functional>
#include <tuple>
#include <utility>

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/progress_data.h"
#include "data/progress_summary.h"
#include "data/supabase_progress_data.h"
#include "training/tab_context.h"
#include "ui/appearance.h"
#include "ui/blocking_call.h"
#include "ui/dialogs.h"
#include "ui/palette.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

using ui::u8;

const ui::ColorPair panel_fill{palette::settings_panel};
const ui::ColorPair muted{palette::muted};
// Both panels are dark in either appearance: the default text colour of the light appearance
// would be dark on dark there.
const ui::ColorPair on_panel{palette::settings_panel_text};

// Runs `action` each time the watched page is shown (the tab brought to the front).
class ShowWatcher : public QObject {
  public:
    ShowWatcher(QObject* watched, std::function<void()> action)
        : QObject(watched), action_(std::move(action)) {
        watched->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            action_();
        return false;
    }

  private:
    std::function<void()> action_;
};

bool is_account(const ProgressStore& store) {
    return dynamic_cast<const SupabaseProgressData*>(&store) != nullptr;
}

// What the reset deletes, and where: the same figures in both stores.
QString reset_scope_text(bool account) {
    return u8("L'historique de vos sessions, vos statistiques par module, vos totaux et la "
              "mémoire de vos révisions seront effacés définitivement ") +
           (account ? u8("de votre compte, ainsi que les sessions et les révisions en attente "
                         "d'envoi sur cet ordinateur.")
                    : u8("de cet ordinateur."));
}

QString reset_note_text(bool account) {
    return u8("La réinitialisation efface définitivement ") +
           (account ? u8("de votre compte") : u8("de cet ordinateur")) +
           u8(" l'historique de vos sessions, vos statistiques par module, vos totaux et la "
              "mémoire de vos révisions") +
           (account ? u8(", ainsi que les sessions et les révisions en attente d'envoi")
                    : QString());
}

QVBoxLayout* stacked(QWidget* widget, int margin_h = 0, int margin_v = 0) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margin_h, margin_v, margin_h, margin_v);
    layout->setSpacing(0);
    return layout;
}

// A label with `above` and `below` pixels of space, added to `layout` on the left.
QLabel* add_line(QVBoxLayout* layout, QWidget* parent, const QString& text,
                 const ui::LabelOptions& look, int above, int below,
                 Qt::Alignment where = Qt::AlignLeft) {
    QLabel* label = ui::make_label(parent, text, look);
    if (above > 0)
        layout->addSpacing(above);
    // Nested layouts do not pass the height of a wrapped text up: the label gets its wrap
    // width and the height the text needs at that width.
    if (look.wrap_width > 0) {
        label->setFixedWidth(look.wrap_width);
        label->setMinimumHeight(label->heightForWidth(look.wrap_width));
    }
    layout->addWidget(label, 0, where);
    if (below > 0)
        layout->addSpacing(below);
    return label;
}

// A "•" line: size 12, muted, 1 px above and below.
void add_bullet(QVBoxLayout* layout, QWidget* parent, const char* text) {
    add_line(layout, parent, u8(text), ui::LabelOptions().sized(12).colored(muted), 1, 1);
}

// A coloured box, corner radius 8, across the column, 5 px above and below.
QFrame* add_box(QVBoxLayout* layout, QWidget* parent, const char* colour) {
    QFrame* box = ui::make_frame(parent, ui::FrameOptions().colored(colour).rounded(8));
    stacked(box);
    layout->addSpacing(5);
    layout->addWidget(box);
    layout->addSpacing(5);
    return box;
}

// An info box: a bold white first line and a white second line, centred.
QLabel* add_info_box(QVBoxLayout* layout, QWidget* parent, const char* colour, const QString& first,
                     const ui::LabelOptions& first_look, const QString& second,
                     const ui::LabelOptions& second_look) {
    QFrame* box = add_box(layout, parent, colour);
    auto* box_layout = qobject_cast<QVBoxLayout*>(box->layout());
    add_line(box_layout, box, first, first_look, 8, 2, Qt::AlignHCenter);
    return add_line(box_layout, box, second, second_look, 0, 8, Qt::AlignHCenter);
}

ui::LabelOptions white(int size, bool bold = false) {
    return ui::LabelOptions().sized(size, bold).colored(palette::on_color);
}

void add_heading(QVBoxLayout* layout, QWidget* parent, const char* text, int size, int below) {
    add_line(layout, parent, u8(text), ui::LabelOptions().sized(size, true).colored(on_panel), 0,
             below);
}

void add_note(QVBoxLayout* layout, QWidget* parent, const char* heading, const QString& text,
              const char* colour) {
    add_line(layout, parent, u8(heading), ui::LabelOptions().sized(14, true).colored(on_panel), 10,
             3);
    add_line(layout, parent, text,
             ui::LabelOptions().sized(12).colored(colour).wrapped(250).aligned(Qt::AlignLeft), 0,
             0);
}

QPushButton* add_wide_button(QVBoxLayout* layout, QWidget* parent, const char* text,
                             const char* fill, const char* hover, int space, const char* name) {
    QPushButton* button = ui::make_button(
        parent, u8(text), ui::ButtonOptions().sized(0, 40).colored(fill).hovered(hover));
    button->setObjectName(QString::fromUtf8(name));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addSpacing(space);
    layout->addWidget(button);
    layout->addSpacing(space);
    return button;
}

// A grid of three columns of equal weight; each column a transparent frame with 10 px around.
std::vector<QVBoxLayout*> three_columns(QWidget* parent, QGridLayout* grid,
                                        const char* name_prefix) {
    std::vector<QVBoxLayout*> columns;
    for (int column = 0; column < 3; ++column) {
        QFrame* frame = ui::make_frame(parent, ui::FrameOptions().clear());
        frame->setObjectName(QString::fromUtf8(name_prefix) + QString::number(column + 1));
        QVBoxLayout* layout = stacked(frame);
        grid->addWidget(frame, 0, column);
        grid->setColumnStretch(column, 1);
        columns.push_back(layout);
    }
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(20);
    return columns;
}

QString theme_text(bool dark) {
    return u8("🌓 ") + (dark ? u8("Sombre") : u8("Clair"));
}

}  // namespace

const PublisherDetails& publisher_details() {
    static const PublisherDetails details{
        u8("support@nuvolis.example.org"),
        u8("Exempleville (France)"),
        u8("www.nuvolis.example.org"),
        u8("© 2026 Nuvolis (société fictive) · Tous droits réservés"),
    };
    return details;
}

SettingsTab::SettingsTab(const TabContext& context, QWidget* page)
    : context_(context), page_(page) {}

void SettingsTab::create_settings_tab() {
    QVBoxLayout* page_layout = ui::fresh_page_layout(page_);
    page_layout->setContentsMargins(20, 20, 20, 20);
    ui::ScrollFrame* scroll = ui::make_scroll_frame(page_);
    scroll->setObjectName(QStringLiteral("settings_scroll"));
    page_layout->addWidget(scroll);
    QWidget* body = scroll->content();
    QVBoxLayout* layout = stacked(body);

    add_line(layout, body, u8("⚙️ Paramètres"), ui::LabelOptions().sized(24, true), 20, 20,
             Qt::AlignHCenter);
    create_settings_panel(body, layout);
    create_legal_panel(body, layout);
    layout->addStretch(1);

    // The appearance can change from the sidebar too, the record from the quiz.
    QObject::connect(&ui::Appearance::instance(), &ui::Appearance::changed, theme_label,
                     [this] { refresh(); });
    new ShowWatcher(page_, [this] { refresh(); });
    refresh();
}

void SettingsTab::create_settings_panel(QWidget* parent, QVBoxLayout* layout) {
    QFrame* panel = ui::make_frame(parent, ui::FrameOptions().colored(panel_fill).rounded(10));
    panel->setObjectName(QStringLiteral("settings_panel"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(20, 20, 20, 20);
    QFrame* block = ui::make_frame(panel, ui::FrameOptions().clear());
    grid->addWidget(block, 0, 0);
    auto* columns_grid = new QGridLayout(block);
    const auto columns = three_columns(block, columns_grid, "settings_column_");
    QWidget* first = columns_grid->itemAtPosition(0, 0)->widget();
    QWidget* second = columns_grid->itemAtPosition(0, 1)->widget();
    QWidget* third = columns_grid->itemAtPosition(0, 2)->widget();

    add_heading(columns[0], first, "🎨 Apparence", 16, 15);
    theme_label = add_info_box(columns[0], first, palette::brand_blue, u8("Thème actuel"),
                               white(13, true), theme_text(context_.dark_mode()), white(12));
    theme_label->setObjectName(QStringLiteral("theme_label"));
    QPushButton* theme_btn =
        add_wide_button(columns[0], first, "🔄 Changer le thème", palette::success,
                        palette::success_hover, 10, "settings_theme_btn");
    QObject::connect(theme_btn, &QPushButton::clicked, theme_btn,
                     [this] { context_.toggle_theme(); });
    add_note(columns[0], first, "💡 Astuce", u8("Le thème s'applique à toute l'application"),
             palette::muted);
    columns[0]->addStretch(1);

    add_heading(columns[1], second, "💾 Données", 16, 15);
    total_label = add_info_box(columns[1], second, palette::teal, u8("Questions répondues"),
                               white(13, true), QString(), white(12));
    total_label->setObjectName(QStringLiteral("total_label"));
    QPushButton* export_btn =
        add_wide_button(columns[1], second, "📤 Exporter les données", palette::info,
                        palette::info_hover, 5, "export_data_btn");
    QPushButton* reset_btn =
        add_wide_button(columns[1], second, "🗑️ Réinitialiser progression", palette::danger,
                        palette::danger_hover, 5, "reset_progress_btn");
    QObject::connect(export_btn, &QPushButton::clicked, export_btn, [this] { export_data(); });
    QObject::connect(reset_btn, &QPushButton::clicked, reset_btn, [this] { reset_all_progress(); });
    add_note(columns[1], second, "⚠️ Attention",
             reset_note_text(is_account(context_.progress_data)), palette::danger);
    columns[1]->addStretch(1);

    add_heading(columns[2], third, "ℹ️ À propos", 16, 15);
    add_info_box(columns[2], third, palette::purple, u8("QCM ORVEL Pro"), white(12, true),
                 u8("Version 2.0"), white(13));
    add_line(columns[2], third, u8("✨ Fonctionnalités"),
             ui::LabelOptions().sized(14, true).colored(on_panel), 10, 5);
    for (const char* line :
         {"• Quiz interactif chrono", "• Statistiques détaillées", "• Révision des erreurs",
          "• Questions bookmarkées", "• Raccourcis clavier", "• Export PDF"}) {
        add_bullet(columns[2], third, line);
    }
    columns[2]->addStretch(1);

    layout->addSpacing(10);
    layout->addWidget(panel);
    layout->addSpacing(10);
}

void SettingsTab::create_legal_panel(QWidget* parent, QVBoxLayout* layout) {
    const PublisherDetails& publisher = publisher_details();
    QFrame* panel = ui::make_frame(parent, ui::FrameOptions().colored(panel_fill).rounded(10));
    panel->setObjectName(QStringLiteral("legal_panel"));
    QVBoxLayout* panel_layout = stacked(panel);

    auto* title_holder = new QHBoxLayout;
    title_holder->setContentsMargins(20, 15, 20, 15);
    title_holder->addWidget(ui::make_label(panel, u8("⚖️ Informations légales"),
                                           ui::LabelOptions().sized(20, true).colored(on_panel)),
                            0, Qt::AlignLeft);
    panel_layout->addLayout(title_holder);

    QFrame* block = ui::make_frame(panel, ui::FrameOptions().clear());
    auto* columns_grid = new QGridLayout(block);
    const auto columns = three_columns(block, columns_grid, "legal_column_");
    auto* block_holder = new QHBoxLayout;
    block_holder->setContentsMargins(20, 10, 20, 10);
    block_holder->addWidget(block);
    panel_layout->addLayout(block_holder);
    QWidget* first = columns_grid->itemAtPosition(0, 0)->widget();
    QWidget* second = columns_grid->itemAtPosition(0, 1)->widget();
    QWidget* third = columns_grid->itemAtPosition(0, 2)->widget();

    // Column 1: the publisher and its social networks.
    add_heading(columns[0], first, "📱 Nuvolis", 16, 10);
    add_line(columns[0], first,
             u8("Plateforme complète de formation et révision pour la certification de "
                "télépilote de drone.\n\nPlus de 1000 QCM conformes au programme DGAC 2025."),
             ui::LabelOptions().sized(14).colored(on_panel).wrapped(280).aligned(Qt::AlignLeft), 0,
             15);
    add_line(columns[0], first, u8("Suivez-nous"),
             ui::LabelOptions().sized(13, true).colored(on_panel), 10, 5);
    auto* badges = new QHBoxLayout;
    badges->setContentsMargins(0, 0, 0, 0);
    badges->setSpacing(3);
    for (const char* name : {"📘 Facebook", "🐦 Twitter", "💼 LinkedIn", "📺 YouTube"}) {
        QLabel* badge = ui::make_label(first, u8(name), white(13).filled(palette::brand_blue, 5));
        badge->setObjectName(QStringLiteral("social_badge"));
        badge->setMinimumSize(80, 25);
        badges->addWidget(badge);
    }
    badges->addStretch(1);
    columns[0]->addLayout(badges);
    columns[0]->addStretch(1);

    // Column 2: contact, support, compliance and certifications in a 2 x 2 grid.
    auto* sections = new QGridLayout;
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(0);
    columns[1]->addLayout(sections);
    columns[1]->addStretch(1);
    const auto section = [&](int row, int column, const char* heading) {
        QFrame* frame = ui::make_frame(second, ui::FrameOptions().clear());
        QVBoxLayout* section_layout = stacked(frame, 5, 5);
        add_heading(section_layout, frame, heading, 14, 8);
        sections->addWidget(frame, row, column, Qt::AlignTop);
        sections->setRowStretch(row, 1);
        sections->setColumnStretch(column, 1);
        return std::pair<QFrame*, QVBoxLayout*>(frame, section_layout);
    };

    // Plain variables: the lambda below captures them, which C++17 forbids for a binding.
    QFrame* contact = nullptr;
    QVBoxLayout* contact_layout = nullptr;
    std::tie(contact, contact_layout) = section(0, 0, "📧 Contact");
    contact_layout->setSpacing(2);
    const auto contact_line = [&](const char* icon, const QString& value,
                                  std::optional<ui::ColorPair> colour, const char* name) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        QLabel* icon_label = ui::make_label(contact, u8(icon), ui::LabelOptions().sized(14));
        icon_label->setFixedWidth(25);
        ui::LabelOptions look =
            ui::LabelOptions().sized(13).aligned(Qt::AlignLeft | Qt::AlignVCenter);
        look.color = colour.value_or(on_panel);
        QLabel* value_label = ui::make_label(contact, value, look);
        value_label->setObjectName(QString::fromUtf8(name));
        line->addWidget(icon_label);
        line->addWidget(value_label);
        line->addStretch(1);
        contact_layout->addLayout(line);
    };
    contact_line("✉️", publisher.email, ui::ColorPair(palette::blue), "contact_email");
    contact_line("📍", publisher.town, std::nullopt, "contact_town");
    contact_line("🌐", publisher.web, ui::ColorPair(palette::green), "contact_web");
    contact_layout->addStretch(1);

    auto [support, support_layout] = section(0, 1, "🛟 Support");
    for (const char* item : {"• FAQ", "• Documentation", "• Ressources DGAC", "• Tutoriels"})
        add_bullet(support_layout, support, item);
    support_layout->addStretch(1);

    auto [compliance, compliance_layout] = section(1, 0, "🛡️ Conformité");
    compliance_layout->setSpacing(2);
    const std::pair<const char*, const char*> compliance_badges[] = {
        {"✓ RGPD", palette::green}, {"🚁 DGAC 2025", palette::blue}, {"🔒 SSL", palette::teal}};
    for (const auto& [text, colour] : compliance_badges) {
        QLabel* badge =
            ui::make_label(compliance, u8(text), white(12, true).filled(colour, 5).padded(0, 2));
        badge->setObjectName(QStringLiteral("compliance_badge"));
        badge->setFixedHeight(25 + 2 * 2);
        compliance_layout->addWidget(badge);
    }
    compliance_layout->addStretch(1);

    auto [certifications, certifications_layout] = section(1, 1, "🎓 Certifications");
    for (const char* item : {"• A1/A2/A3", "• Scénarios STS", "• Conforme EASA"})
        add_bullet(certifications_layout, certifications, item);
    certifications_layout->addStretch(1);

    // Column 3: the version and what is new.
    add_heading(columns[2], third, "📦 Version & Updates", 16, 10);
    QFrame* version = add_box(columns[2], third, palette::red);
    add_line(qobject_cast<QVBoxLayout*>(version->layout()), version, u8("✓ Version 2.4.1"),
             white(12, true), 10, 10, Qt::AlignHCenter);
    add_info_box(columns[2], third, palette::slate, u8("📅 Dernière MAJ"), white(13, true),
                 u8("Novembre 2025"), white(12));
    add_line(columns[2], third, u8("✨ Nouveautés"),
             ui::LabelOptions().sized(14, true).colored(on_panel), 10, 5);
    for (const char* line : {"• 6 jeux éducatifs", "• Interface améliorée", "• Export PDF avancé",
                             "• Mode sombre/clair"}) {
        add_bullet(columns[2], third, line);
    }
    columns[2]->addStretch(1);

    // The separating line and the footer.
    QFrame* rule =
        ui::make_frame(panel, ui::FrameOptions().colored(palette::brand_blue).rounded(0));
    rule->setObjectName(QStringLiteral("legal_rule"));
    rule->setFixedHeight(2);
    auto* rule_holder = new QHBoxLayout;
    rule_holder->setContentsMargins(20, 15, 20, 15);
    rule_holder->addWidget(rule);
    panel_layout->addLayout(rule_holder);

    QFrame* footer = ui::make_frame(panel, ui::FrameOptions().clear());
    footer->setObjectName(QStringLiteral("footer"));
    QVBoxLayout* footer_layout = stacked(footer);
    auto* footer_holder = new QHBoxLayout;
    footer_holder->setContentsMargins(20, 0, 20, 20);
    footer_holder->addWidget(footer);
    panel_layout->addLayout(footer_holder);
    add_line(footer_layout, footer, publisher.copyright,
             ui::LabelOptions().sized(14, true).colored(on_panel), 0, 0)
        ->setObjectName(QStringLiteral("copyright_label"));
    footer_layout->addSpacing(5);
    auto* made_with = new QHBoxLayout;
    made_with->setContentsMargins(0, 0, 0, 0);
    made_with->setSpacing(0);
    made_with->addWidget(
        ui::make_label(footer, u8("Développé avec "), ui::LabelOptions().sized(13).colored(muted)));
    made_with->addWidget(
        ui::make_label(footer, u8("❤️"), ui::LabelOptions().sized(16).colored(palette::red)));
    made_with->addWidget(ui::make_label(footer, u8(" pour les futurs télépilotes de drone"),
                                        ui::LabelOptions().sized(13).colored(muted)));
    made_with->addStretch(1);
    footer_layout->addLayout(made_with);
    footer_layout->addSpacing(5);
    add_line(footer_layout, footer,
             u8("Plateforme de formation conforme au programme DGAC 2025 et réglementations "
                "EASA"),
             ui::LabelOptions().sized(12).colored(palette::subtle), 0, 0);

    layout->addSpacing(10);
    layout->addWidget(panel);
    layout->addSpacing(10);
}

void SettingsTab::refresh() {
    if (theme_label != nullptr)
        theme_label->setText(theme_text(context_.dark_mode()));
    if (total_label != nullptr) {
        total_label->setText(
            u8("📊 ") + QString::number(summarize_store(context_.progress_data).total_questions));
    }
}

void SettingsTab::export_data() {
    ui::SaveFileRequest request;
    request.title = u8("Exporter les données");
    request.default_suffix = QStringLiteral("json");
    request.filter = QStringLiteral("JSON (*.json)");
    std::optional<QString> chosen = ui::dialogs().save_file(context_.root, request);
    if (!chosen || chosen->isEmpty())
        return;
    // Some platform dialogs ignore the default suffix.
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".json");
    try {
        export_progress(context_.progress_data.data, QFile::encodeName(path).toStdString());
    } catch (const std::exception& error) {
        ui::dialogs().error(context_.root, u8("Erreur"),
                            u8("Impossible d'exporter les données:\n") + u8(error.what()));
        return;
    }
    ui::dialogs().information(context_.root, u8("Export"), u8("Données exportées avec succès!"));
}

void SettingsTab::reset_all_progress() {
    ProgressStore& store = context_.progress_data;
    if (!ui::dialogs().ask_yes_no(
            context_.root, u8("Attention"),
            u8("Supprimer TOUTE la progression?\n\n") + reset_scope_text(is_account(store))))
        return;
    try {
        ui::run_blocking([&store] { store.reset_progress(); });
        ui::dialogs().information(context_.root, u8("Réinitialisation"),
                                  u8("Progression effacée!"));
    } catch (const ProgressSaveError& error) {
        ui::dialogs().error(context_.root, u8("Erreur"),
                            u8("Impossible de réinitialiser la progression:\n") + u8(error.what()));
    }
    // Whatever was cleared, the views show the record as it now is.
    context_.rebuild_stats();
}

}  // namespace qcm
