// Figure ids, the figure format and reading a figure from its folder, without Qt.
#include <sys/stat.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "data/figure.h"
#include "data/question.h"
#include "support/temp_dir.h"

namespace {

using qcm::check_figure_svg;
using qcm::is_figure_id;
using qcm::testing::TempDir;

const std::string fixtures = std::string(QCM_FIXTURES_DIR) + "/figures";

TEST(FigureId, IsAFamilyInLowerCaseThenTwoDigits) {
    for (const char* id : {"carte-oaci-01", "nuages-03", "a-01", "vol-3d-12", "x1-99"})
        EXPECT_TRUE(is_figure_id(id)) << id;
    for (const char* id : {"",
                           "-01",
                           "carte-1",
                           "carte-001",
                           "carte01",
                           "Carte-01",
                           "carte-OACI-01",
                           "carte--oaci-01",
                           "carte-oaci--01",
                           "-carte-01",
                           "1carte-01",
                           "carte-oaci",
                           "../x-01",
                           "x/../y-01",
                           "carte/zone-01",
                           "carte-01.svg",
                           "carte oaci-01",
                           "carte_oaci-01",
                           "carte-01\n",
                           "caf\xc3\xa9-01"})
        EXPECT_FALSE(is_figure_id(id)) << id;
    EXPECT_FALSE(is_figure_id(std::string("carte-01\0x", 10)));
    EXPECT_TRUE(is_figure_id(std::string(61, 'a') + "-01"));
    EXPECT_FALSE(is_figure_id(std::string(62, 'a') + "-01"));
}

std::string svg(const std::string& body,
                const std::string& root_attributes = R"( viewBox="0 0 400 300")") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"" + root_attributes + ">" + body + "</svg>";
}

TEST(FigureSvg, AcceptsWhatTheDrawingProgramWrites) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"the bare root", svg("")},
        {"declaration, comments, a processing instruction and a byte order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- dessin -->\n<?qcm ok?>" +
             svg("<!-- ici -->") + "\n<!-- fin -->\n"},
        {"shapes, groups and text with references",
         svg(R"(<g fill='#fff'><rect x="0" y="0" width="10" height="10"/><circle r="2"/>)"
             R"(<path d="M0 0L1 1"/><line x2="1"/><polyline points="0,0 1,1"/>)"
             R"(<polygon points="0,0 1,1 1,0"/><ellipse rx="1" ry="2"/></g>)"
             R"(<text x="1">Zone &lt;R&gt; &amp; &#233;t&#xE9; <tspan>«&#160;D&#160;»</tspan></text>)"
             R"(<title>Carte</title><desc>Une carte</desc>)")},
        {"a self-closing root", "<svg viewBox='0,0,1.5,2e2'/>"},
        {"text in a CDATA section", svg("<text><![CDATA[a < b & c]]></text>")},
        {"a viewBox with signs and spaces", svg("", " viewBox=\"  -10 +0 800.25   600 \"")},
    };
    for (const auto& c : cases) {
        const qcm::SvgCheck check = check_figure_svg(c.text);
        EXPECT_TRUE(check.ok()) << c.what << ": " << check.problem;
    }
    const qcm::SvgCheck sized = check_figure_svg(svg("", " viewBox=\"0 0 800.5 600\""));
    EXPECT_DOUBLE_EQ(sized.width, 800.5);
    EXPECT_DOUBLE_EQ(sized.height, 600);
}

TEST(FigureSvg, RefusesWhatIsNotAFigureWithItsReason) {
    const struct {
        const char* what;
        std::string text;
        const char* problem;
    } cases[] = {
        {"empty", "", "aucun élément racine"},
        {"not XML", "{\"svg\": true}", "aucun élément racine"},
        {"another root", "<html viewBox='0 0 1 1'></html>", "l'élément racine est <html>"},
        {"no viewBox", "<svg width='10' height='10'/>", "<svg> sans viewBox"},
        {"a viewBox of three numbers", svg("", " viewBox='0 0 10'"), "viewBox « 0 0 10 »"},
        {"a viewBox of no height", svg("", " viewBox='0 0 10 0'"), "largeur et hauteur positives"},
        {"a viewBox in words", svg("", " viewBox='0 0 dix 10'"), "il faut quatre nombres"},
        {"an image", svg("<image href='file:///etc/passwd' width='9' height='9'/>"),
         "élément <image> refusé"},
        {"a use", svg("<g id='a'/><use href='#a'/>"), "élément <use> refusé"},
        {"a script", svg("<script>alert(1)</script>"), "élément <script> refusé"},
        {"a style sheet", svg("<style>rect{fill:red}</style>"), "élément <style> refusé"},
        {"a nested svg", svg("<svg viewBox='0 0 1 1'/>"), "<svg> dans <svg>"},
        {"a DOCTYPE with entities",
         "<!DOCTYPE svg [<!ENTITY a 'aaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]>" +
             svg("<text>&b;</text>"),
         "DOCTYPE refusé"},
        {"an unknown entity", svg("<text>&nbsp;</text>"), "référence « &nbsp; » inconnue"},
        {"a bare ampersand", svg("<text>R & D</text>"), "« & » sans référence"},
        {"a reference to a control character", svg("<text>&#1;</text>"), "inconnue"},
        {"an unclosed root", "<svg viewBox='0 0 1 1'><g>",
         "fin du fichier avant la fermeture de <g>"},
        {"crossed tags", svg("<g><text></g></text>"), "</g> ne ferme pas <text>"},
        {"text after the root", svg("") + "texte", "contenu après l'élément racine"},
        {"a second root", svg("") + svg(""), "contenu après l'élément racine"},
        {"an attribute twice", svg("<rect x='1' x='2'/>"), "attribut « x » en double"},
        {"an unquoted attribute", svg("<rect x=1/>"), "valeur d'attribut sans guillemets"},
        {"attributes run together", svg("<rect x='1'y='2'/>"), "attributs de <rect> mal séparés"},
        {"a less-than in a value", svg("<text x='<'/>"), "« < » dans une valeur d'attribut"},
        {"a broken comment", svg("<!-- a -- b -->"), "commentaire mal formé"},
        {"a late XML declaration", svg("<?xml version='1.0'?>"), "déclaration XML ailleurs"},
        {"a control character", svg("<text>\x01</text>"), "UTF-8 valide pour XML"},
        {"a lone continuation byte", svg("<text>\x80</text>"), "UTF-8 valide pour XML"},
        {"an overlong encoding", svg("<text>\xC0\xAF</text>"), "UTF-8 valide pour XML"},
        {"a surrogate", svg("<text>\xED\xA0\x80</text>"), "UTF-8 valide pour XML"},
        {"a cut sequence", svg("<text>\xE2\x82</text>"), "UTF-8 valide pour XML"},
    };
    for (const auto& c : cases) {
        const qcm::SvgCheck check = check_figure_svg(c.text);
        EXPECT_NE(check.problem.find(c.problem), std::string::npos)
            << c.what << ": « " << check.problem << " »";
    }
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// What an attacker could put in the folder: each answered at once, whatever its size or depth.
TEST(FigureSvg, AnswersHugeAndDeepFilesInLinearTime) {
    const std::string deep =
        "<svg viewBox='0 0 1 1'>" + repeated("<g>", 200000) + repeated("</g>", 200000) + "</svg>";
    const std::string just_deep_enough = svg(repeated("<g>", qcm::max_figure_depth - 1) +
                                             repeated("</g>", qcm::max_figure_depth - 1));
    const std::string many =
        svg(repeated("<rect/>", qcm::max_figure_elements));  // the root makes one more
    std::string attributes = "<rect";
    for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "=''";
    attributes = svg(attributes + "/>");
    const std::string one_long_path =
        svg("<path d='M0 0" + repeated(" L1 1", (qcm::max_figure_bytes - 200) / 5) + "'/>");
    const std::string references = svg("<text>" + repeated("&amp;", 300000) + "</text>");
    const std::string unclosed = "<svg viewBox='0 0 1 1'><text>" + repeated("&lt", 400000);
    const std::string comment = "<svg viewBox='0 0 1 1'><!--" + repeated("-", 1500000);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(check_figure_svg(deep).problem.find("imbriqués sur plus de 32 niveaux"),
              std::string::npos);
    EXPECT_TRUE(check_figure_svg(just_deep_enough).ok());
    EXPECT_NE(check_figure_svg(many).problem.find("plus de 20000 éléments"), std::string::npos);
    EXPECT_NE(check_figure_svg(attributes).problem.find("plus de 64 attributs"), std::string::npos);
    EXPECT_TRUE(check_figure_svg(one_long_path).ok()) << one_long_path.size();
    EXPECT_TRUE(check_figure_svg(references).ok());
    EXPECT_FALSE(check_figure_svg(unclosed).ok());
    EXPECT_NE(check_figure_svg(comment).problem.find("commentaire mal formé"), std::string::npos);
    EXPECT_NE(check_figure_svg(one_long_path + repeated(" ", qcm::max_figure_bytes))
                  .problem.find("fichier de plus de 2048 Kio"),
              std::string::npos);
    // Well under a second for all of them; a quadratic pass would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(ReadFigure, FindsTheFileOfAnIdAndSaysWhyAnotherIsUnavailable) {
    const qcm::FigureFile landscape = qcm::read_figure(fixtures, "schema-test-01");
    EXPECT_TRUE(landscape.ok()) << landscape.problem;
    EXPECT_EQ(landscape.path, fixtures + "/schema-test-01.svg");
    EXPECT_DOUBLE_EQ(landscape.width, 480);
    EXPECT_DOUBLE_EQ(landscape.height, 300);
    EXPECT_NE(landscape.svg.find("Repère Alpha"), std::string::npos);

    TempDir folder;
    folder.write("trop-gros-01.svg", svg(std::string(qcm::max_figure_bytes, ' ')));
    ASSERT_EQ(::mkfifo(folder.file("tube-01.svg").c_str(), 0600), 0);
    ::mkdir(folder.file("dossier-01.svg").c_str(), 0700);
    const struct {
        std::string folder;
        std::string id;
        std::string problem;
    } cases[] = {
        {fixtures, "../figures/schema-test-01", "identifiant de figure refusé"},
        {fixtures, "/etc/passwd", "identifiant de figure refusé"},
        {fixtures, "schema-absent-04",
         "fichier introuvable : " + fixtures + "/schema-absent-04.svg"},
        {fixtures, "schema-casse-03", "schema-casse-03.svg : </svg> ne ferme pas <rect>"},
        {folder.path(), "trop-gros-01", "fichier de plus de 2048 Kio"},
        {folder.path(), "tube-01", "tube-01.svg : "},
        {folder.path(), "dossier-01", "dossier-01.svg : "},
    };
    for (const auto& c : cases) {
        const qcm::FigureFile figure = qcm::read_figure(c.folder, c.id);
        EXPECT_FALSE(figure.ok()) << c.id;
        EXPECT_TRUE(figure.svg.empty()) << c.id;
        EXPECT_NE(figure.problem.find(c.problem), std::string::npos)
            << c.id << ": « " << figure.problem << " »";
    }
    EXPECT_EQ(qcm::read_figure(fixtures, "../x-01").path, "");
    EXPECT_EQ(qcm::printable_figure_id("a\nb\x1b" + std::string(100, 'c')),
              "a?b?" + std::string(76, 'c') + "…");
}

TEST(WithoutFigureQuestions, LeavesFigureQuestionsAndEmptiedModulesOut) {
    const auto question = [](const char* text, std::optional<std::string> figure) {
        qcm::QuestionRecord record;
        record.question = text;
        record.figure = std::move(figure);
        return record;
    };
    const auto plain = std::make_shared<const qcm::QuestionList>(
        qcm::QuestionList{question("a", std::nullopt), question("b", std::nullopt)});
    qcm::ModuleBank bank;
    bank.add("Module 01", plain);
    bank.add("Module 03", std::make_shared<const qcm::QuestionList>(qcm::QuestionList{
                              question("c", "carte-oaci-01"), question("d", std::nullopt)}));
    bank.add("Module 06", std::make_shared<const qcm::QuestionList>(
                              qcm::QuestionList{question("e", "nuages-02")}));

    const qcm::ModuleBank kept = qcm::without_figure_questions(bank);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.modules()[0].second, plain);  // shared, not copied
    EXPECT_EQ(kept.modules()[1].first, "Module 03");
    ASSERT_EQ(kept.find("Module 03")->size(), 1u);
    EXPECT_EQ(kept.find("Module 03")->front().question, "d");
    EXPECT_EQ(bank.find("Module 03")->size(), 2u);
}

}  // namespace
