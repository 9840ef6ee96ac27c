#include <gtest/gtest.h>

#include "data/curl_backend_client.h"
#include "data/question_json.h"
#include "data/supabase_qcm_loader.h"

namespace {

using qcm::Json;
using qcm::QuestionList;
using qcm::QuestionRecord;
using qcm::SupabaseQCMLoader;

Json option(const std::string& text, bool correct = false) {
    return {{"text", text}, {"isCorrect", correct}};
}

Json row(const std::string& question, Json answers) {
    return {{"id", 1},
            {"category", "metar"},
            {"question", question},
            {"answers", answers},
            {"explanation", "Parce que."}};
}

TEST(ConvertToLocalFormat, ComposesTextAndNumbersEntries) {
    Json rows = Json::array({
        row("Quelle altitude ?", {option("120 m", true), option("150 m"), option("50 m")}),
        row("Deux bonnes ?", {option("un"), option("deux", true), option("trois", true)}),
        row("Aucune bonne ?", {option("x"), option("y")}),
    });
    QuestionList list = SupabaseQCMLoader::convert_to_local_format(rows);
    ASSERT_EQ(list.size(), 3u);

    EXPECT_EQ(list[0].order, 1);
    EXPECT_EQ(list[0].question, "Quelle altitude ?\nA\n120 m\nB\n150 m\nC\n50 m");
    ASSERT_EQ(list[0].answers.size(), 4u);
    EXPECT_EQ(list[0].answers[0].answer, list[0].question);
    EXPECT_EQ(list[0].answers[0].index, 1);
    EXPECT_FALSE(list[0].answers[0].correct);
    EXPECT_EQ(list[0].answers[1].answer, "120 m");
    EXPECT_EQ(list[0].answers[1].index, 2);
    EXPECT_TRUE(list[0].answers[1].correct);
    EXPECT_EQ(list[0].answers[3].index, 4);
    EXPECT_EQ(list[0].correct_answer_index, 2);
    EXPECT_EQ(list[0].explanation, "Parce que.");

    EXPECT_EQ(list[1].order, 2);
    EXPECT_EQ(list[1].correct_answer_index, 3);
    EXPECT_TRUE(list[1].answers[2].correct);
    EXPECT_TRUE(list[1].answers[3].correct);

    EXPECT_EQ(list[2].order, 3);
    EXPECT_EQ(list[2].correct_answer_index, 2);
}

TEST(ConvertToLocalFormat, SixOptionsAndNoOption) {
    Json six = Json::array();
    for (const char* text : {"1", "2", "3", "4", "5", "6"}) six.push_back(option(text));
    six[5]["isCorrect"] = true;
    Json none_column = {{"question", "Nue"}};
    QuestionList list =
        SupabaseQCMLoader::convert_to_local_format({row("Six ?", six),
                                                    row("Vide ?", Json::array()),
                                                    none_column,
                                                    {{"question", "Nulle"}, {"answers", nullptr}}});

    EXPECT_EQ(list[0].question, "Six ?\nA\n1\nB\n2\nC\n3\nD\n4\nE\n5");
    ASSERT_EQ(list[0].answers.size(), 7u);
    EXPECT_EQ(list[0].answers[6].answer, "6");
    EXPECT_EQ(list[0].answers[6].index, 7);
    EXPECT_EQ(list[0].correct_answer_index, 7);

    for (std::size_t i = 1; i < list.size(); ++i) {
        EXPECT_EQ(list[i].question, i == 1 ? "Vide ?" : i == 2 ? "Nue" : "Nulle");
        ASSERT_EQ(list[i].answers.size(), 1u);
        EXPECT_EQ(list[i].answers[0].answer, list[i].question);
        EXPECT_EQ(list[i].correct_answer_index, 2);
    }
    EXPECT_EQ(list[2].explanation, "");  // no column: the empty text
}

TEST(ConvertToLocalFormat, FlagsAndExplanations) {
    Json missing_flag = {{"text", "sans drapeau"}};
    Json null_flag = {{"text", "drapeau nul"}, {"isCorrect", nullptr}};
    Json r1 = row("Q", {missing_flag, null_flag, option("oui", true)});
    Json r2 = row("Q", {option("a")});
    r2["explanation"] = nullptr;
    Json r3 = row("Q", {option("a")});
    r3["explanation"] = "";
    Json r4 = {{"question", "Météo ✈️ « accentuée » 🌧"},
               {"answers", {option("Brume sèche ☀", true)}}};
    QuestionList list = SupabaseQCMLoader::convert_to_local_format({r1, r2, r3, r4});

    EXPECT_FALSE(list[0].answers[1].correct);
    EXPECT_FALSE(list[0].answers[2].correct);
    EXPECT_EQ(list[0].correct_answer_index, 4);
    EXPECT_EQ(list[1].explanation, std::nullopt);
    EXPECT_EQ(list[2].explanation, "");
    EXPECT_EQ(list[3].question, "Météo ✈️ « accentuée » 🌧\nA\nBrume sèche ☀");
    EXPECT_EQ(qcm::to_json(list[1])["explanation"], nullptr);
    EXPECT_EQ(qcm::to_json(list[2])["explanation"], "");
}

TEST(ConvertToLocalFormat, TheSourceIsKeptButNotWrittenIntoTheLocalFormat) {
    Json sourced = row("Q", {option("a", true)});
    sourced["source"] = "Règlement (UE) 2019/947, UAS.OPEN.020";
    Json null_source = row("Q", {option("a", true)});
    null_source["source"] = nullptr;
    QuestionList list = SupabaseQCMLoader::convert_to_local_format({sourced, null_source});
    EXPECT_EQ(list[0].source, "Règlement (UE) 2019/947, UAS.OPEN.020");
    EXPECT_EQ(list[1].source, std::nullopt);
    // Mistakes embed the record in the progress file, whose form stays as it was.
    EXPECT_FALSE(qcm::to_json(list[0]).contains("source"));
}

TEST(ConvertToLocalFormat, MalformedRowsFailWithAClearMessage) {
    struct Case {
        const char* name;
        Json row;
        const char* message;
    };
    const Case cases[] = {
        {"no question",
         {{"answers", Json::array()}},
         "question 2 de la liste : le champ « question » est absent"},
        {"question not text",
         {{"question", 3}},
         "question 2 de la liste : le champ « question » n'est pas un texte"},
        {"answers not a list",
         {{"question", "Q"}, {"answers", "A;B"}},
         "question 2 de la liste : le champ « answers » n'est pas une liste"},
        {"answers an object",
         {{"question", "Q"}, {"answers", {{"text", "a"}}}},
         "question 2 de la liste : le champ « answers » n'est pas une liste"},
        {"option without text",
         {{"question", "Q"}, {"answers", {option("a"), {{"isCorrect", true}}}}},
         "question 2 de la liste : option 2 sans champ « text »"},
        {"option text null",
         {{"question", "Q"}, {"answers", {{{"text", nullptr}}}}},
         "question 2 de la liste : option 1 : « text » n'est pas un texte"},
        {"option not an object",
         {{"question", "Q"}, {"answers", {"a"}}},
         "question 2 de la liste : option 1 n'est pas un objet"},
        {"flag as text",
         {{"question", "Q"}, {"answers", {{{"text", "a"}, {"isCorrect", "true"}}}}},
         "question 2 de la liste : option 1 : « isCorrect » n'est pas un booléen"},
        {"flag as number",
         {{"question", "Q"}, {"answers", {{{"text", "a"}, {"isCorrect", 1}}}}},
         "question 2 de la liste : option 1 : « isCorrect » n'est pas un booléen"},
        {"explanation a number",
         {{"question", "Q"}, {"explanation", 4}},
         "question 2 de la liste : le champ « explanation » n'est pas un texte"},
        {"source a list",
         {{"question", "Q"}, {"source", {"UAS.OPEN.020"}}},
         "question 2 de la liste : le champ « source » n'est pas un texte"},
        {"row not an object", "texte", "question 2 de la liste : la ligne n'est pas un objet"},
        {"stable id a number",
         {{"question", "Q"}, {"question_id", 42}},
         "question 2 de la liste : le champ « question_id » n'est pas un texte"},
        {"figure an object",
         {{"question", "Q"}, {"figure", {{"id", "carte-oaci-01"}}}},
         "question 2 de la liste : le champ « figure » n'est pas un texte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json rows = {row("bonne", {option("a")}), c.row};
        try {
            SupabaseQCMLoader::convert_to_local_format(rows);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(QuestionRecordJson, KeepsKeyOrderAndRoundTrips) {
    QuestionList list = SupabaseQCMLoader::convert_to_local_format(
        Json::array({row("Q ?", {option("a"), option("b", true)})}));
    Json json = qcm::to_json(list[0]);
    EXPECT_EQ(
        json.dump(),
        R"({"order":1,"question":"Q ?\nA\na\nB\nb","answers":[)"
        R"({"answer":"Q ?\nA\na\nB\nb","index":1,"correct":false},)"
        R"({"answer":"a","index":2,"correct":false},{"answer":"b","index":3,"correct":true}],)"
        R"("explanation":"Parce que.","correct_answer_index":3})");
    auto back = qcm::question_record_from_json(json);
    EXPECT_EQ(qcm::to_json(back), json);

    json["explanation"] = nullptr;
    EXPECT_EQ(qcm::question_record_from_json(json).explanation, std::nullopt);
    json.erase("explanation");
    EXPECT_EQ(qcm::question_record_from_json(json).explanation, "");
}

// The bank's stable id comes from question_id, never from the backend's own bigint id, and goes
// into the local format last, only when there is one: a record written before ids reads and
// writes back byte for byte.
TEST(QuestionRecordJson, CarriesTheStableIdOnlyWhenTheRowHasOne) {
    Json with_id = row("Q ?", {option("a", true)});
    with_id["question_id"] = "metar-007";
    Json null_id = row("R ?", {option("a", true)});
    null_id["question_id"] = nullptr;
    QuestionList list = SupabaseQCMLoader::convert_to_local_format(
        {with_id, null_id, row("S ?", {option("a", true)})});
    EXPECT_EQ(list[0].id, "metar-007");
    EXPECT_EQ(list[1].id, std::nullopt);
    EXPECT_EQ(list[2].id, std::nullopt);

    const std::string fresh = qcm::to_json(list[0]).dump();
    EXPECT_EQ(fresh.substr(fresh.find("\"correct_answer_index\"")),
              R"("correct_answer_index":2,"id":"metar-007"})");
    EXPECT_EQ(qcm::to_json(qcm::question_record_from_json(Json::parse(fresh))).dump(), fresh);
    EXPECT_FALSE(qcm::to_json(list[1]).contains("id"));

    const std::string old =
        R"({"order":4,"question":"Q ?\nA\na","answers":[{"answer":"Q ?\nA\na","index":1,)"
        R"("correct":false},{"answer":"a","index":2,"correct":true}],"explanation":null,)"
        R"("correct_answer_index":2})";
    const QuestionRecord record = qcm::question_record_from_json(Json::parse(old));
    EXPECT_EQ(record.id, std::nullopt);
    EXPECT_EQ(qcm::to_json(record).dump(), old);
}

// The figure goes after the id, only when the row names one; the id and the figure each come
// and go alone, and an old record without either stays byte for byte (above).
TEST(QuestionRecordJson, CarriesTheFigureAfterTheIdOnlyWhenTheRowNamesOne) {
    Json both = row("Q ?", {option("a", true)});
    both["question_id"] = "navigation-012";
    both["figure"] = "carte-oaci-01";
    Json figure_only = row("R ?", {option("a", true)});
    figure_only["figure"] = "nuages-03";
    Json null_figure = row("S ?", {option("a", true)});
    null_figure["figure"] = nullptr;
    const QuestionList list =
        SupabaseQCMLoader::convert_to_local_format({both, figure_only, null_figure});
    EXPECT_EQ(list[0].figure, "carte-oaci-01");
    EXPECT_EQ(list[2].figure, std::nullopt);

    for (const auto& [record, tail] :
         {std::pair{list[0],
                    R"("correct_answer_index":2,"id":"navigation-012","figure":"carte-oaci-01"})"},
          std::pair{list[1], R"("correct_answer_index":2,"figure":"nuages-03"})"},
          std::pair{list[2], R"("correct_answer_index":2})"}}) {
        const std::string text = qcm::to_json(record).dump();
        EXPECT_EQ(text.substr(text.find("\"correct_answer_index\"")), tail);
        const QuestionRecord back = qcm::question_record_from_json(Json::parse(text));
        EXPECT_EQ(back.figure, record.figure);
        EXPECT_EQ(qcm::to_json(back).dump(), text);
    }
}

TEST(ModuleMapping, CategoriesInOrder) {
    const auto& mapping = SupabaseQCMLoader::MODULE_MAPPING;
    ASSERT_EQ(mapping.size(), 8u);
    std::size_t categories = 0;
    for (const auto& [name, cats] : mapping) {
        EXPECT_EQ(name.substr(0, 7), "Module ");
        EXPECT_EQ(name.substr(9, 3), " - ");
        categories += cats.size();
    }
    EXPECT_EQ(categories, 13u);
    EXPECT_EQ(mapping[0].first, "Module 01 - Réglementation aérienne");
    auto loader =
        SupabaseQCMLoader(std::make_shared<qcm::CurlBackendClient>("http://127.0.0.1:9", "k"));
    EXPECT_EQ(loader.get_categories_for_module("Module 06 - Météorologie"),
              (std::vector<std::string>{"meteorologie", "metar", "brouillard", "brises-foehn"}));
    EXPECT_TRUE(loader.get_categories_for_module("Module 09 - Inconnu").empty());
}

}  // namespace
