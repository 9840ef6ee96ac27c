// The statistics tab's PDF export: the report of a real record, read back with poppler's
// pdftotext, pdfinfo, pdfimages and pdftoppm.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <regex>
#include <sstream>

#include <QColor>
#include <QImage>
#include <QLabel>

#include "data/curl_backend_client.h"
#include "data/exam_store.h"
#include "data/progress_data.h"
#include "data/supabase_progress_data.h"
#include "progress_tabs_fixture.h"
#include "ui/emoji_text.h"

namespace qcm::testing {
namespace {

// The standard output of a shell command.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

int page_count(const fs::path& pdf) {
    const std::string info = output_of("pdfinfo " + quoted(pdf) + " 2>&1");
    std::smatch found;
    if (!std::regex_search(info, found, std::regex("Pages:\\s+(\\d+)")))
        return -1;
    return std::stoi(found[1]);
}

// The text of one page (0: all pages).
std::string pdf_text(const fs::path& pdf, int page = 0) {
    const std::string pages =
        page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return output_of("pdftotext -enc UTF-8" + pages + " " + quoted(pdf) + " - 2>&1");
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The size of each picture the PDF holds ("128x128"), their soft masks left out.
std::vector<std::string> pdf_pictures(const fs::path& pdf) {
    std::istringstream lines(output_of("pdfimages -list " + quoted(pdf) + " 2>&1"));
    std::vector<std::string> sizes;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page, number, type, width, height;
        if (fields >> page >> number >> type >> width >> height && type == "image")
            sizes.push_back(width + "x" + height);
    }
    return sizes;
}

// How many pixels of the page, drawn at 50 dpi, are within a few steps of `colour`.
int pixels_of(const fs::path& pdf, int page, const QColor& colour) {
    const fs::path prefix = pdf.parent_path() / "page";
    output_of("pdftoppm -r 50 -png -singlefile -f " + std::to_string(page) + " -l " +
              std::to_string(page) + " " + quoted(pdf) + " " + quoted(prefix));
    const QImage image(QString::fromStdString(prefix.string() + ".png"));
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= 3 &&
                std::abs(pixel.green() - colour.green()) <= 3 &&
                std::abs(pixel.blue() - colour.blue()) <= 3)
                ++count;
        }
    }
    return count;
}

Json question(const std::string& stem, const std::string& right, const std::string& why) {
    return {{"order", 1},
            {"question", stem + "\nA\nUne autre réponse\nB\n" + right},
            {"answers",
             {{{"answer", stem}, {"index", 1}, {"correct", false}},
              {{"answer", "Une autre réponse"}, {"index", 2}, {"correct", false}},
              {{"answer", right}, {"index", 3}, {"correct", true}}}},
            {"explanation", why},
            {"correct_answer_index", 3}};
}

// `sessions` sessions over `modules` modules, session k dated day k and missing question
// "Question k" (the first `distinct` questions only, then again from the first).
ProgressRecord exported_record(int sessions, int modules, int distinct) {
    ProgressRecord record = default_progress_record();
    for (int k = 1; k <= sessions; ++k) {
        const int m = (k - 1) % modules + 1;
        const std::string name = "Module " + std::string(m < 10 ? "0" : "") + std::to_string(m) +
                                 " - Réglementation aérienne";
        const int q = (k - 1) % distinct + 1;
        // Day k of 2025 at noon, written as the local store writes its dates.
        const std::time_t day = 1735732800 + static_cast<std::time_t>(k - 1) * 86400;
        std::tm t{};
        gmtime_r(&day, &t);
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &t);
        Json mistake = {{"module", name},
                        {"question_index", 0},
                        {"question", question("Question n°" + std::to_string(q) +
                                                  " : quelle "
                                                  "hauteur maximale en catégorie Ouverte ?",
                                              "120 mètres au-dessus de la surface",
                                              "Règle générale de la catégorie Ouverte (été).")}};
        record["sessions"].push_back({{"date", date},
                                      {"module", name},
                                      {"score", 7},
                                      {"total", 10},
                                      {"percentage", 70.0},
                                      {"time_spent", 125.7},
                                      {"mistakes", Json::array({mistake})}});
        Json& stats = record["stats_by_module"][name];
        const int attempts = stats.is_object() ? stats["attempts"].get<int>() : 0;
        stats = {{"attempts", attempts + 1},
                 {"total_questions", 10},
                 {"total_correct", 7},
                 {"best_score", 70.0},
                 {"avg_time", 125.7}};
    }
    record["total_questions"] = 10 * sessions;
    record["total_correct"] = 7 * sessions;
    return record;
}

class StatsExportTest : public ProgressTabsTest {
  protected:
    // Exports to `path` through the button; the boxes it opened.
    void export_to(const std::optional<QString>& path) {
        dialogs->clear();
        dialogs->queue_save_path(path);
        show_tab(stats_tab);
        click("export_pdf_btn");
    }
};

struct Case {
    int sessions;
    int modules;
    int distinct;
    int min_pages, max_pages;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

TEST_F(StatsExportTest, ReportsOfZeroOneAndThreeHundredSessions) {
    const std::vector<Case> cases = {
        {0,
         1,
         1,
         1,
         1,
         {"Rapport de progression", "Édité le", "Aucune session enregistrée.", "Aucun module joué",
          "Aucune erreur enregistrée", "Questions", "0.0%"},
         {"Graphiques", "Compte :"}},
        {1,
         1,
         1,
         1,
         2,
         {"Graphiques", "Évolution des scores", "Sessions par module",
          "Module 01 - Réglementation aérienne", "01/01/2025 12:00", "7/10", "70.0%", "2:05",
          "Fiche de révision", "1 question manquée", "Question n°1 : quelle hauteur maximale",
          "Bonne réponse : B. 120 mètres au-dessus de la surface",
          "Règle générale de la catégorie Ouverte (été).", "Manquée le 01/01/2025 12:00"},
         {"Aucune session"}},
        // 60 modules make the module table run onto a second page; 150 distinct questions
        // are cut to the 100 most recent.
        {300,
         60,
         150,
         8,
         40,
         {"Les 20 plus récentes sur 300", "27/10/2025 12:00",
          "100 questions manquées (les 100 "
          "plus récentes)",
          "Question n°150 :", "Question n°51 :"},
         {"Question n°50 :"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sessions);
        write_progress(exported_record(c.sessions, c.modules, c.distinct));
        open();
        const fs::path pdf = work_path("rapport-" + std::to_string(c.sessions) + ".pdf");
        export_to(QString::fromStdString(pdf.string()));
        ASSERT_EQ(boxes().size(), 2u);
        EXPECT_EQ(boxes()[0].kind, BoxKind::save_file);
        EXPECT_EQ(boxes()[0].text, u8("PDF (*.pdf)"));
        EXPECT_EQ(boxes()[1].kind, BoxKind::information);
        EXPECT_EQ(boxes()[1].title, u8("Export"));
        EXPECT_TRUE(boxes()[1].text.contains(QString::fromStdString(pdf.string())))
            << boxes()[1].text.toStdString();

        EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
        const int pages = page_count(pdf);
        EXPECT_GE(pages, c.min_pages);
        EXPECT_LE(pages, c.max_pages);
        const std::string text = pdf_text(pdf);
        for (const std::string& part : c.present)
            EXPECT_NE(text.find(part), std::string::npos) << part;
        for (const std::string& part : c.absent)
            EXPECT_EQ(text.find(part), std::string::npos) << part;
        // Every page carries "page / total"; no question is split by a page break, and the
        // tables' headers come back on each page they run on.
        for (int p = 1; p <= pages; ++p) {
            const std::string page = pdf_text(pdf, p);
            // pdftotext drops the blanks around the slash when they are narrow.
            EXPECT_TRUE(std::regex_search(page, std::regex("\\b" + std::to_string(p) + " ?/ ?" +
                                                           std::to_string(pages) + "\\b")))
                << "page " << p;
            EXPECT_EQ(occurrences(page, "Bonne réponse"), occurrences(page, "Manquée le"))
                << "page " << p;
        }
        if (c.sessions == 300) {
            // The module table's two pages both start with its header.
            EXPECT_GE(occurrences(text, "Tentatives"), 2u);
            // Only the newest 20 sessions in their table: the 300th (27/10) to the 281st.
            const auto from = text.find("Dernières sessions");
            const auto to = text.find("Fiche de révision");
            ASSERT_LT(from, to);
            const std::string table = text.substr(from, to - from);
            EXPECT_NE(table.find("08/10/2025 12:00"), std::string::npos);
            EXPECT_EQ(table.find("07/10/2025 12:00"), std::string::npos);
        }
        root.reset();
        settle();
    }
}

// A name without extension gets ".pdf"; a cancelled dialog writes nothing and says nothing.
// The memory of the questions, as the review tab shows it, is in the report too.
TEST_F(StatsExportTest, TheReportHoldsTheMemoryOfTheQuestions) {
    open(nullptr, std::nullopt, review_backend());
    finish_quiz("Module 06", 2);
    const fs::path pdf = work_path("memoire.pdf");
    export_to(QString::fromStdString(pdf.string()));
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("Mémoire des questions"), std::string::npos) << text;
    EXPECT_NE(text.find("Questions maîtrisées : 0 / 38"), std::string::npos) << text;
    EXPECT_NE(text.find("06 - Météorologie"), std::string::npos) << text;
    EXPECT_NE(text.find("Révisions prévues sur 7 jours"), std::string::npos) << text;
    EXPECT_NE(text.find("Auj."), std::string::npos) << text;
}

TEST_F(StatsExportTest, DefaultExtensionAndCancel) {
    open();
    export_to(QString::fromStdString(work_path("sans-extension").string()));
    EXPECT_TRUE(fs::exists(work_path("sans-extension.pdf")));
    EXPECT_EQ(page_count(work_path("sans-extension.pdf")), 1);

    const auto before = std::distance(fs::directory_iterator(work_.path()), {});
    export_to(std::nullopt);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, BoxKind::save_file);
    EXPECT_EQ(std::distance(fs::directory_iterator(work_.path()), {}), before);
}

// A folder that does not exist, or one that cannot be written: the error box, no file, and an
// earlier report of that name left whole.
TEST_F(StatsExportTest, MissingFolderShowsTheError) {
    open();
    export_to(QString::fromStdString(work_path("absent/rapport.pdf").string()));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].kind, BoxKind::error);
    EXPECT_EQ(boxes()[1].title, u8("Erreur"));
    EXPECT_TRUE(boxes()[1].text.startsWith(u8("Impossible d'exporter le PDF:\n")))
        << boxes()[1].text.toStdString();
    EXPECT_GT(boxes()[1].text.size(), u8("Impossible d'exporter le PDF:\n").size());
    EXPECT_FALSE(fs::exists(work_path("absent")));

    // A file where the folder should be.
    write_file(work_path("fichier"), "pas un dossier");
    export_to(QString::fromStdString(work_path("fichier/rapport.pdf").string()));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].kind, BoxKind::error);
    EXPECT_EQ(read_file(work_path("fichier")), "pas un dossier");
}

// A hostile record (a module name of 5000 letters, a question of 200000 without a blank):
// the texts are cut and broken so that each question still fits on its page.
TEST_F(StatsExportTest, HostileTextsAreCutToFitThePage) {
    const std::string module(5000, 'M');
    Json hostile =
        question(std::string(200000, 'x'), std::string(20000, 'y'), std::string(100000, 'z'));
    ProgressRecord record = default_progress_record();
    record["sessions"].push_back(
        {{"date", std::string(1000, '9')},
         {"module", module},
         {"score", 0},
         {"total", 1},
         {"percentage", 0.0},
         {"time_spent", 1e300},
         {"mistakes", Json::array({{{"module", module}, {"question", hostile}}})}});
    write_progress(record);
    open();
    const fs::path pdf = work_path("hostile.pdf");
    export_to(QString::fromStdString(pdf.string()));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].kind, BoxKind::information);
    const int pages = page_count(pdf);
    EXPECT_GE(pages, 1);
    EXPECT_LE(pages, 3);
    const std::string text = pdf_text(pdf);
    EXPECT_EQ(occurrences(text, "Bonne réponse"), 1u);
    EXPECT_NE(text.find("…"), std::string::npos);
    for (int p = 1; p <= pages; ++p) {
        const std::string page = pdf_text(pdf, p);
        EXPECT_EQ(occurrences(page, "Bonne réponse"), occurrences(page, "Manquée le")) << p;
    }
}

// A question of an old record may carry emoji: the PDF gets its words, and the window's own
// emoji still draw in colour after the export (an emoji laid out on the PDF's painter left
// every later one blank on screen).
TEST_F(StatsExportTest, EmojiInAQuestionLeaveTheWindowsEmojiDrawn) {
    if (ui::emoji_family().isEmpty())
        GTEST_SKIP() << "no colour emoji font installed";
    ProgressRecord record = default_progress_record();
    record["sessions"].push_back(
        {{"date", "2026-12-20 10:00"},
         {"module", "Module 06 - Météorologie"},
         {"score", 0},
         {"total", 1},
         {"percentage", 0.0},
         {"time_spent", 30.0},
         {"mistakes", Json::array({{{"module", "Module 06 - Météorologie"},
                                    {"question", question("Quel nuage donne l'orage ? 🌩️ 🚁",
                                                          "Le cumulonimbus", "Il grandit.")}}})}});
    write_progress(record);
    open();
    const fs::path pdf = work_path("emoji.pdf");
    export_to(QString::fromStdString(pdf.string()));
    EXPECT_NE(pdf_text(pdf).find("Quel nuage donne l'orage ?"), std::string::npos);

    QLabel label(QString::fromUtf8("⏱️"));
    label.setStyleSheet(QStringLiteral("color: #00ff00; background: #000000;"));
    label.resize(40, 30);
    const QImage drawn = label.grab().toImage();
    bool colour = false;
    for (int y = 0; y < drawn.height() && !colour; ++y)
        for (int x = 0; x < drawn.width() && !colour; ++x)
            colour = qRed(drawn.pixel(x, y)) > 60 || qBlue(drawn.pixel(x, y)) > 60;
    EXPECT_TRUE(colour);
}

// The revision sheet prints a mistaken question's figure as vectors: the page shows it (the
// fixture's pink triangle) while the PDF holds no picture but the emoji's. A figure that cannot
// be drawn, or an id that names no figure, reads "Figure indisponible"; the question is printed
// all the same.
TEST_F(StatsExportTest, PrintsTheFiguresOfMistakenQuestionsAsVectors) {
    const std::string module = "Module 03 - Procédures opérationnelles";
    Json mistakes = Json::array();
    for (const char* figure : {"schema-test-01", "schema-absent-04", "../../../etc/passwd"}) {
        Json wrong =
            question(std::string("Avec le schéma ") + figure + " ?", "La bonne", "Parce que.");
        wrong["figure"] = figure;
        mistakes.push_back({{"module", module}, {"question_index", 0}, {"question", wrong}});
    }
    ProgressRecord record = default_progress_record();
    record["sessions"].push_back({{"date", "2026-12-24T10:00:00"},
                                  {"module", module},
                                  {"score", 0},
                                  {"total", 3},
                                  {"percentage", 0.0},
                                  {"time_spent", 30.0},
                                  {"mistakes", mistakes}});
    write_progress(record);
    open();
    const fs::path pdf = work_path("figures.pdf");
    export_to(QString::fromStdString(pdf.string()));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].kind, BoxKind::information);
    const std::string text = pdf_text(pdf);
    EXPECT_EQ(occurrences(text, "Figure indisponible"), 2u) << text;
    EXPECT_EQ(occurrences(text, "Bonne réponse : B. La bonne"), 3u) << text;

    int pink = 0;
    for (int p = 1; p <= page_count(pdf); ++p) pink += pixels_of(pdf, p, QColor("#f8d7da"));
    EXPECT_GT(pink, 200);
    const std::vector<std::string> pictures = pdf_pictures(pdf);
    EXPECT_FALSE(pictures.empty());
    for (const std::string& size : pictures) EXPECT_EQ(size, "128x128");
}

TEST_F(StatsExportTest, ReadOnlyFolderShowsTheErrorAndKeepsTheEarlierFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    open();
    const fs::path locked = work_path("verrouille");
    fs::create_directory(locked);
    write_file(locked / "rapport.pdf", "ancien");
    ::chmod(locked.c_str(), 0555);
    export_to(QString::fromStdString((locked / "rapport.pdf").string()));
    ::chmod(locked.c_str(), 0755);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].kind, BoxKind::error);
    EXPECT_EQ(read_file(locked / "rapport.pdf"), "ancien");
}

// The real dialogs service for the boxes, a chosen path for the save dialog.
class PathThenRealBoxes : public ui::QtDialogs {
  public:
    explicit PathThenRealBoxes(QString path) : path_(std::move(path)) {}
    std::optional<QString> save_file(QWidget*, const ui::SaveFileRequest&) override {
        return path_;
    }

  private:
    QString path_;
};

// The information box that names the file is a real modal box, closed here by a timer.
TEST_F(StatsExportTest, ARealBoxNamesTheWrittenFile) {
    open();
    const fs::path pdf = work_path("vrai.pdf");
    auto previous =
        ui::set_dialogs(std::make_unique<PathThenRealBoxes>(QString::fromStdString(pdf.string())));
    ModalBoxCloser closer;
    show_tab(stats_tab);
    child<QPushButton>(u8("export_pdf_btn"))->click();
    ui::set_dialogs(std::move(previous));
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].title, u8("Export"));
    EXPECT_TRUE(closer.seen()[0].text.contains(QString::fromStdString(pdf.string())))
        << closer.seen()[0].text.toStdString();
    EXPECT_EQ(page_count(pdf), 1);
}

// Signed in: the account's e-mail heads the report, and the mistakes come from the backend's
// session rows.
TEST_F(StatsExportTest, SignedInReportNamesTheAccountAndItsMistakes) {
    BackendProcess& backend = sample_backend();
    const TestUser user =
        backend.create_user("rapport-" + std::to_string(::getpid()) + "@example.com");
    auto client = std::make_shared<CurlBackendClient>(backend.url(), backend.anon_key());
    client->sign_in_with_password(user.email, user.password);
    open(client, user.id);
    ASSERT_NE(dynamic_cast<SupabaseProgressData*>(&window->progress_data()), nullptr);
    finish_quiz("Module 01", 1);

    const fs::path pdf = work_path("distant.pdf");
    export_to(QString::fromStdString(pdf.string()));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].kind, BoxKind::information);
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("Compte : " + user.email), std::string::npos) << text;
    EXPECT_NE(text.find("1 question manquée"), std::string::npos) << text;
    EXPECT_NE(text.find("Bonne réponse : "), std::string::npos);
}

// The mock exams kept beside the record get a section of their own.
TEST_F(StatsExportTest, TheReportListsTheMockExams) {
    {
        LocalExamStore exams(work_.path());
        FinishedAttempt attempt;
        attempt.client_id = "11111111-1111-4111-8111-111111111111";
        attempt.exam = "cats";
        attempt.started_at = "2026-12-22T10:00:00";
        attempt.duration_seconds = 1925;
        attempt.score = 31;
        attempt.total = 40;
        attempt.pass_mark = 30;
        attempt.passed = true;
        exams.add_attempt(attempt);
    }
    open();
    const fs::path pdf = work_path("examens.pdf");
    export_to(QString::fromStdString(pdf.string()));
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("Examens blancs"), std::string::npos) << text;
    EXPECT_NE(text.find("CATS (scénarios standard)"), std::string::npos) << text;
    EXPECT_NE(text.find("31/40 — 77,5 %"), std::string::npos) << text;
    EXPECT_NE(text.find("32 min 05 s"), std::string::npos) << text;
}

}  // namespace
}  // namespace qcm::testing
