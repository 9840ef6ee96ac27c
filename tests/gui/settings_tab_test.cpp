// The settings tab: its texts, the theme switch, the export and the reset with either store.
#include <unistd.h>

#include <QChartView>
#include <QFrame>
#include <QLineSeries>

#include "data/curl_backend_client.h"
#include "data/progress_data.h"
#include "data/supabase_progress_data.h"
#include "progress_tabs_fixture.h"
#include "support/http.h"
#include "training/settings_tab.h"
#include "ui/widgets.h"

namespace qcm::testing {
namespace {

const std::string fresh_record_text =
    "{\n"
    "  \"sessions\": [],\n"
    "  \"bookmarks\": [],\n"
    "  \"notes\": {},\n"
    "  \"stats_by_module\": {},\n"
    "  \"total_questions\": 0,\n"
    "  \"total_correct\": 0,\n"
    "  \"badges\": [],\n"
    "  \"streak_days\": 0,\n"
    "  \"last_session\": null\n"
    "}";

// A progress file as the local store writes it, with accented module names.
const std::string accented_record_text =
    "{\n"
    "  \"sessions\": [\n"
    "    {\n"
    "      \"date\": \"2025-03-14T16:05:09.123456\",\n"
    "      \"module\": \"Module 08 - Météorologie\",\n"
    "      \"score\": 7,\n"
    "      \"total\": 10,\n"
    "      \"percentage\": 70.0,\n"
    "      \"time_spent\": 300.5,\n"
    "      \"mistakes\": []\n"
    "    }\n"
    "  ],\n"
    "  \"bookmarks\": [],\n"
    "  \"notes\": {},\n"
    "  \"stats_by_module\": {\n"
    "    \"Module 08 - Météorologie\": {\n"
    "      \"attempts\": 1,\n"
    "      \"total_questions\": 10,\n"
    "      \"total_correct\": 7,\n"
    "      \"best_score\": 70.0,\n"
    "      \"avg_time\": 300.5\n"
    "    },\n"
    "    \"Module 01 - Réglementation aérienne\": {\n"
    "      \"attempts\": 0,\n"
    "      \"total_questions\": 0,\n"
    "      \"total_correct\": 0,\n"
    "      \"best_score\": 0.0,\n"
    "      \"avg_time\": 0.0\n"
    "    }\n"
    "  },\n"
    "  \"total_questions\": 10,\n"
    "  \"total_correct\": 7,\n"
    "  \"badges\": [],\n"
    "  \"streak_days\": 0,\n"
    "  \"last_session\": null\n"
    "}";

class SettingsTabTest : public ProgressTabsTest {
  protected:
    QWidget* settings() { return page(settings_tab); }
    QStringList texts() {
        QStringList all;
        for (QLabel* label : settings()->findChildren<QLabel*>()) all << label->text();
        return all;
    }
    QString theme_line() { return child<QLabel>(u8("theme_label"))->text(); }
    QString total_line() {
        settle();
        return child<QLabel>(u8("total_label"))->text();
    }
    QString stat_value(int column) {
        const QList<QFrame*> cards = children<QFrame>(u8("stat_card"), page(stats_tab));
        return cards.size() == 4 ? child<QLabel>(u8("stat_value"), cards[column])->text()
                                 : QString();
    }
    bool has_charts() { return !children<QWidget>(u8("charts_panel"), page(stats_tab)).isEmpty(); }
};

TEST_F(SettingsTabTest, ShowsEveryPanelWithThreeActiveControls) {
    open();
    show_tab(settings_tab);
    EXPECT_EQ(theme_line(), u8("🌓 Sombre"));
    EXPECT_EQ(total_line(), u8("📊 0"));
    const QStringList shown = texts();
    for (const char* text :
         {"⚙️ Paramètres",
          "🎨 Apparence",
          "Thème actuel",
          "💡 Astuce",
          "Le thème s'applique à toute l'application",
          "💾 Données",
          "Questions répondues",
          "⚠️ Attention",
          "La réinitialisation efface définitivement de cet ordinateur l'historique de vos "
          "sessions, vos statistiques par module, vos totaux et la mémoire de vos révisions",
          "ℹ️ À propos",
          "QCM ORVEL Pro",
          "Version 2.0",
          "✨ Fonctionnalités",
          "• Quiz interactif chrono",
          "• Export PDF",
          "⚖️ Informations légales",
          "📱 Nuvolis",
          "Suivez-nous",
          "📘 Facebook",
          "🐦 Twitter",
          "💼 LinkedIn",
          "📺 YouTube",
          "📧 Contact",
          "🛟 Support",
          "• FAQ",
          "• Tutoriels",
          "🛡️ Conformité",
          "✓ RGPD",
          "🚁 DGAC 2025",
          "🔒 SSL",
          "🎓 Certifications",
          "• A1/A2/A3",
          "• Scénarios STS",
          "• Conforme EASA",
          "📦 Version & Updates",
          "✓ Version 2.4.1",
          "📅 Dernière MAJ",
          "Novembre 2025",
          "✨ Nouveautés",
          "• 6 jeux éducatifs",
          "• Mode sombre/clair",
          "Développé avec ",
          "❤️",
          " pour les futurs télépilotes de drone",
          "Plateforme de formation conforme au programme DGAC 2025 et réglementations EASA"}) {
        EXPECT_TRUE(shown.contains(u8(text))) << text;
    }
    // The publisher's details are fictitious.
    EXPECT_TRUE(child<QLabel>(u8("contact_email"))->text().endsWith(u8("example.org")));
    EXPECT_TRUE(child<QLabel>(u8("contact_web"))->text().endsWith(u8("example.org")));
    EXPECT_EQ(child<QLabel>(u8("contact_email"))->text(), publisher_details().email);
    EXPECT_EQ(child<QLabel>(u8("copyright_label"))->text(), publisher_details().copyright);

    QStringList buttons;
    for (QPushButton* button : settings()->findChildren<QPushButton*>()) buttons << button->text();
    EXPECT_EQ(buttons, (QStringList{u8("🔄 Changer le thème"), u8("📤 Exporter les données"),
                                    u8("🗑️ Réinitialiser progression")}));
    for (QPushButton* button : settings()->findChildren<QPushButton*>())
        EXPECT_EQ(button->height(), 40);
}

TEST_F(SettingsTabTest, ThemeLineFollowsBothThemeButtons) {
    open();
    show_tab(settings_tab);
    click("settings_theme_btn");
    EXPECT_FALSE(window->dark_mode());
    EXPECT_FALSE(ui::Appearance::instance().dark());
    EXPECT_EQ(theme_line(), u8("🌓 Clair"));
    click("settings_theme_btn");
    EXPECT_TRUE(ui::Appearance::instance().dark());
    EXPECT_EQ(theme_line(), u8("🌓 Sombre"));
    click("theme_btn");  // the sidebar's
    EXPECT_FALSE(window->dark_mode());
    EXPECT_EQ(theme_line(), u8("🌓 Clair"));
}

TEST_F(SettingsTabTest, AnsweredCountFollowsAFinishedQuizAndAReset) {
    open();
    finish_quiz("Module 01");
    show_tab(settings_tab);
    EXPECT_EQ(total_line(), u8("📊 3"));
    dialogs->queue_answer(true);
    click("reset_progress_btn");
    EXPECT_EQ(total_line(), u8("📊 0"));
}

TEST_F(SettingsTabTest, ExportWritesTheRecordByteForByte) {
    const struct {
        const char* name;
        std::optional<std::string> progress_file;
        std::string expected;
    } cases[] = {
        {"fresh record", std::nullopt, fresh_record_text},
        {"accented module names", accented_record_text, accented_record_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.reset();
        dialogs->clear();
        fs::remove(work_path("qcm_progress.json"));
        if (c.progress_file)
            write_file(work_path("qcm_progress.json"), *c.progress_file);
        open();
        const fs::path target = work_path("export.json");
        write_file(target, "un ancien fichier");
        dialogs->queue_save_path(QString::fromStdString(target.string()));
        click("export_data_btn");
        EXPECT_EQ(read_file(target), c.expected);
        ASSERT_EQ(boxes().size(), 2u);
        EXPECT_EQ(boxes()[0].kind, BoxKind::save_file);
        EXPECT_EQ(boxes()[0].text, u8("JSON (*.json)"));
        EXPECT_EQ(boxes()[1].kind, BoxKind::information);
        EXPECT_EQ(boxes()[1].title, u8("Export"));
        EXPECT_EQ(boxes()[1].text, u8("Données exportées avec succès!"));
    }
    EXPECT_NE(read_file(work_path("export.json")).find("Météorologie"), std::string::npos);
}

TEST_F(SettingsTabTest, ExportWithoutExtensionCancelledOrUnwritable) {
    open();
    // A name without extension gets ".json".
    dialogs->queue_save_path(QString::fromStdString(work_path("progression").string()));
    click("export_data_btn");
    EXPECT_EQ(read_file(work_path("progression.json")), fresh_record_text);
    EXPECT_FALSE(fs::exists(work_path("progression")));

    // Cancelled: nothing written, no message.
    dialogs->clear();
    const auto before = std::distance(fs::directory_iterator(work_.path()), {});
    dialogs->queue_save_path(std::nullopt);
    click("export_data_btn");
    EXPECT_EQ(std::distance(fs::directory_iterator(work_.path()), {}), before);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, BoxKind::save_file);

    // A folder that cannot be written to: an error box, never the success box.
    dialogs->clear();
    dialogs->queue_save_path(
        QString::fromStdString(work_path("dossier-absent/progression.json").string()));
    click("export_data_btn");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].kind, BoxKind::error);
    EXPECT_EQ(boxes()[1].title, u8("Erreur"));
    EXPECT_TRUE(boxes()[1].text.startsWith(u8("Impossible d'exporter les données:\n")))
        << boxes()[1].text.toStdString();
    EXPECT_TRUE(boxes()[1].text.contains(u8("dossier introuvable")))
        << boxes()[1].text.toStdString();
    EXPECT_TRUE(boxes_of(BoxKind::information).empty());
}

TEST_F(SettingsTabTest, LocalResetAsksThenClearsTheFileAndTheStatistics) {
    write_file(work_path("qcm_progress.json"), accented_record_text);
    open();
    ASSERT_EQ(stat_value(0), u8("10"));

    dialogs->queue_answer(false);
    click("reset_progress_btn");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, BoxKind::question);
    EXPECT_EQ(boxes()[0].title, u8("Attention"));
    EXPECT_EQ(boxes()[0].text,
              u8("Supprimer TOUTE la progression?\n\nL'historique de vos sessions, vos "
                 "statistiques par module, vos totaux et la mémoire de vos révisions seront "
                 "effacés définitivement de cet ordinateur."));
    EXPECT_EQ(read_file(work_path("qcm_progress.json")), accented_record_text);
    EXPECT_EQ(stat_value(0), u8("10"));

    dialogs->clear();
    dialogs->queue_answer(true);
    click("reset_progress_btn");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].kind, BoxKind::information);
    EXPECT_EQ(boxes()[1].title, u8("Réinitialisation"));
    EXPECT_EQ(boxes()[1].text, u8("Progression effacée!"));
    EXPECT_EQ(read_file(work_path("qcm_progress.json")), fresh_record_text);
    EXPECT_EQ(window->progress_data().data, default_progress_record());
    show_tab(stats_tab);
    for (int column : {0, 1, 3}) EXPECT_EQ(stat_value(column), u8("0"));
    EXPECT_EQ(stat_value(2), u8("0.0%"));
    EXPECT_FALSE(has_charts());
    EXPECT_TRUE(children<QFrame>(u8("module_row"), page(stats_tab)).isEmpty());
    EXPECT_EQ(children<QFrame>(u8("stat_card"), page(stats_tab)).size(), 4);
}

TEST_F(SettingsTabTest, LocalResetWhoseSaveFailsShowsTheSaveErrorNotTheSuccess) {
    write_file(work_path("qcm_progress.json"), accented_record_text);
    open();
    fs::remove(work_path("qcm_progress.json"));
    fs::create_directory(work_path("qcm_progress.json"));  // the rename over it fails
    dialogs->queue_answer(true);
    click("reset_progress_btn");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].kind, BoxKind::error);
    EXPECT_EQ(boxes()[1].title, u8("Erreur"));
    EXPECT_TRUE(boxes()[1].text.startsWith(u8("Impossible de réinitialiser la progression:\n")));
    EXPECT_TRUE(boxes_of(BoxKind::information).empty());
    // The record in memory is the default one, and the statistics show it.
    EXPECT_EQ(stat_value(0), u8("0"));
}

// The remote reset means what the local one does: the user's sessions and module figures are
// deleted in the backend, and the next quiz starts the record again.
TEST_F(SettingsTabTest, RemoteResetDeletesTheSessionsAndModuleFiguresInTheBackend) {
    BackendProcess& backend = sample_backend();
    const TestUser user =
        backend.create_user("reset-" + std::to_string(::getpid()) + "@example.com");
    auto client = std::make_shared<CurlBackendClient>(backend.url(), backend.anon_key());
    client->sign_in_with_password(user.email, user.password);
    open(client, user.id);
    ASSERT_NE(dynamic_cast<SupabaseProgressData*>(&window->progress_data()), nullptr);
    EXPECT_TRUE(texts().contains(
        u8("La réinitialisation efface définitivement de votre compte l'historique "
           "de vos sessions, vos statistiques par module, vos totaux et la mémoire de vos "
           "révisions, ainsi que les sessions et les révisions en attente d'envoi")));

    finish_quiz("Module 01");
    EXPECT_EQ(stat_value(3), u8("1"));
    EXPECT_EQ(stat_value(0), u8("3"));

    dialogs->clear();
    dialogs->queue_answer(true);
    click("reset_progress_btn");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text,
              u8("Supprimer TOUTE la progression?\n\nL'historique de vos sessions, vos "
                 "statistiques par module, vos totaux et la mémoire de vos révisions seront "
                 "effacés définitivement de votre compte, ainsi que les sessions et les "
                 "révisions en attente d'envoi sur cet ordinateur."));
    EXPECT_EQ(boxes()[1].text, u8("Progression effacée!"));
    for (int column : {0, 1, 3}) EXPECT_EQ(stat_value(column), u8("0"));
    EXPECT_FALSE(has_charts());
    EXPECT_TRUE(children<QFrame>(u8("module_row"), page(stats_tab)).isEmpty());
    EXPECT_EQ(child<QLabel>(u8("stats_label"))->text(), u8("Total: 0/0 (0.0%)"));

    const auto rows = [&](const char* table) {
        const auto answer = http_request(
            "GET", backend.url() + "/rest/v1/" + table + "?select=*&user_id=eq." + user.id,
            backend.user_headers(user));
        EXPECT_EQ(answer.status, 200) << answer.body;
        return Json::parse(answer.body);
    };
    const Json global = rows("qcm_user_stats");
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0]["total_questions"], 0);
    EXPECT_EQ(global[0]["total_correct"], 0);
    EXPECT_TRUE(global[0]["last_session"].is_null());
    EXPECT_TRUE(rows("qcm_sessions").empty());
    EXPECT_TRUE(rows("qcm_module_stats").empty());

    // The next quiz is the first of the new record.
    finish_quiz("Module 01", 1);
    EXPECT_EQ(stat_value(3), u8("1"));
    EXPECT_EQ(stat_value(0), u8("3"));
    EXPECT_EQ(stat_value(1), u8("2"));
    EXPECT_EQ(children<QFrame>(u8("module_row"), page(stats_tab)).size(), 1);
}

// At the minimum window size the three columns sit side by side inside the window, and the
// badges inside their column.
TEST_F(SettingsTabTest, FitsTheMinimumWindowSize) {
    open();
    root->resize(1200, 800);
    show_tab(settings_tab);
    const auto inside = [&](QWidget* widget) {
        return QRect(widget->mapTo(root.get(), QPoint(0, 0)), widget->size());
    };
    for (const char* prefix : {"settings_column_", "legal_column_"}) {
        std::vector<QRect> columns;
        for (int i = 1; i <= 3; ++i)
            columns.push_back(inside(child<QWidget>(u8(prefix) + QString::number(i))));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(columns[i].left(), 0) << prefix << i;
            EXPECT_LE(columns[i].right(), root->width()) << prefix << i;
            if (i > 0) {
                EXPECT_LT(columns[i - 1].right(), columns[i].left()) << prefix << i;
            }
        }
        EXPECT_NEAR(columns[0].width(), columns[2].width(), 2) << prefix;
    }
    const QRect social = inside(child<QWidget>(u8("legal_column_1")));
    for (QLabel* badge : children<QLabel>(u8("social_badge"))) {
        EXPECT_TRUE(social.contains(inside(badge))) << badge->text().toStdString();
        EXPECT_GE(badge->width(), 80);
        EXPECT_EQ(badge->height(), 25);
    }
    const QRect compliance = inside(child<QWidget>(u8("legal_column_2")));
    for (QLabel* badge : children<QLabel>(u8("compliance_badge")))
        EXPECT_TRUE(compliance.contains(inside(badge))) << badge->text().toStdString();
}

}  // namespace
}  // namespace qcm::testing
