#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "data/exam_attempt.h"
#include "data/exam_draw.h"
#include "data/exam_table.h"
#include "data/supabase_qcm_loader.h"

namespace qcm {
namespace {

// A question with four options, the second one right.
QuestionRecord question(int order, const std::string& stem = "Question") {
    QuestionRecord record;
    record.order = order;
    record.question = stem + " " + std::to_string(order);
    record.answers.push_back({record.question, 1, false});
    for (int i = 0; i < 4; ++i)
        record.answers.push_back({"Option " + std::to_string(i), 2 + i, i == 1});
    record.correct_answer_index = 3;
    record.explanation = "Parce que.";
    return record;
}

// Every module of the mapping with `per_module` questions, or the sizes given per module.
ModuleBank bank_of(int per_module, const std::map<std::string, int>& sizes = {}) {
    ModuleBank bank;
    for (const auto& [module, categories] : SupabaseQCMLoader::MODULE_MAPPING) {
        const auto size = sizes.find(module);
        const int count = size == sizes.end() ? per_module : size->second;
        if (count == 0)
            continue;
        auto list = std::make_shared<QuestionList>();
        for (int i = 1; i <= count; ++i) list->push_back(question(i, module));
        bank.add(module, list);
    }
    return bank;
}

std::map<std::string, int> per_module(const std::vector<ExamItem>& items) {
    std::map<std::string, int> counts;
    for (const ExamItem& item : items) ++counts[item.module];
    return counts;
}

std::set<std::string> ids_of(const std::vector<ExamItem>& items) {
    std::set<std::string> ids;
    for (const ExamItem& item : items) ids.insert(item.id);
    return ids;
}

FinishedAttempt attempt_asking(const std::vector<std::string>& ids) {
    FinishedAttempt attempt;
    for (const std::string& id : ids) attempt.questions.push_back({id, "", -1, 3});
    return attempt;
}

const std::string weather = "Module 06 - Météorologie";
const std::string regulation = "Module 01 - Réglementation aérienne";

TEST(ExamTable, EachExamAsTheRegulationsSetIt) {
    struct Case {
        const char* key;
        int questions;
        int pass_mark;
        const char* duration;
        std::size_t modules;
    };
    const Case cases[] = {
        {"open-a1a3", 40, 30, "Sans limite de temps", 5},
        {"open-a2", 30, 23, "1 h", 3},
        {"cats", 40, 30, "1 h (durée indicative)", 8},
        {"cats-a2", 30, 23, "45 min (durée indicative)", 5},
    };
    ASSERT_EQ(exam_table().size(), std::size(cases));
    std::set<std::string> mapped;
    for (const auto& [module, categories] : SupabaseQCMLoader::MODULE_MAPPING)
        mapped.insert(module);
    for (const Case& c : cases) {
        const ExamDefinition* exam = find_exam(c.key);
        ASSERT_NE(exam, nullptr) << c.key;
        EXPECT_EQ(exam->question_count, c.questions) << c.key;
        EXPECT_EQ(exam->pass_mark, c.pass_mark) << c.key;
        EXPECT_EQ(exam_duration_text(*exam), c.duration) << c.key;
        EXPECT_EQ(exam->draws.size(), c.modules) << c.key;
        int drawn = 0;
        for (const ExamModuleDraw& draw : exam->draws) {
            EXPECT_EQ(mapped.count(draw.module), 1u) << draw.module;
            drawn += draw.count;
        }
        EXPECT_EQ(drawn, c.questions) << c.key;
        // What domain facts leave unconfirmed is said on the card.
        EXPECT_EQ(!exam->note.empty(), exam->duration_indicative) << c.key;
    }
    EXPECT_EQ(find_exam("catt"), nullptr);
    EXPECT_EQ(exam_pass_mark_text(*find_exam("open-a2")), "23/30 (7 erreurs admises)");
}

TEST(ExamTable, TheShortCatsLeavesOutTheA2Modules) {
    std::set<std::string> a2, short_cats, cats;
    for (const auto& d : find_exam("open-a2")->draws) a2.insert(d.module);
    for (const auto& d : find_exam("cats-a2")->draws) short_cats.insert(d.module);
    for (const auto& d : find_exam("cats")->draws) cats.insert(d.module);
    std::set<std::string> together = a2;
    together.insert(short_cats.begin(), short_cats.end());
    EXPECT_EQ(together, cats);
    EXPECT_EQ(a2.size() + short_cats.size(), cats.size());
    EXPECT_EQ(module_title(weather), "Météorologie");
    EXPECT_EQ(module_title("Autre"), "Autre");
}

TEST(ExamDraw, EachModuleGivesItsCountAndNoQuestionComesTwice) {
    const ModuleBank bank = bank_of(20);
    StdRandomSource random(1);
    for (const ExamDefinition& exam : exam_table()) {
        const ExamPaper paper = draw_exam(exam, bank, {}, random);
        ASSERT_EQ(paper.items.size(), static_cast<std::size_t>(exam.question_count)) << exam.key;
        EXPECT_EQ(ids_of(paper.items).size(), paper.items.size()) << exam.key;
        EXPECT_EQ(paper.pass_mark, exam.pass_mark);
        const auto counts = per_module(paper.items);
        for (const ExamModuleDraw& draw : exam.draws)
            EXPECT_EQ(counts.at(draw.module), draw.count) << exam.key << " " << draw.module;
        for (const ExamItem& item : paper.items) {
            EXPECT_EQ(item.chosen, -1);
            EXPECT_FALSE(item.flagged);
            EXPECT_EQ(item.id, exam_question_id(item.module, item.question));
        }
    }
}

TEST(ExamDraw, TheInjectedSourceDecides) {
    const ModuleBank bank = bank_of(20);
    const ExamDefinition& cats = *find_exam("cats");
    const auto order = [&](std::uint64_t seed) {
        StdRandomSource random(seed);
        std::vector<std::string> ids;
        for (const ExamItem& item : draw_exam(cats, bank, {}, random).items) ids.push_back(item.id);
        return ids;
    };
    EXPECT_EQ(order(7), order(7));
    EXPECT_NE(order(7), order(8));
    // The paper is shuffled, not grouped by module.
    const std::vector<std::string> ids = order(7);
    EXPECT_FALSE(std::is_sorted(ids.begin(), ids.end()));
}

TEST(ExamDraw, QuestionsNotAskedLatelyComeFirstThenThoseAskedLongestAgo) {
    // Météorologie has 7 questions; the A2 exam asks 10, so all 7 are drawn: give it 12.
    const ModuleBank bank = bank_of(12);
    const ExamDefinition& a2 = *find_exam("open-a2");
    const auto id = [&](int n) { return weather + "#" + std::to_string(n); };

    // The newest attempt asked 1 to 4, the one before 5 and 6: 7 to 12 are fresh, then 5 and 6
    // (asked longest ago), then two of 1 to 4.
    const std::vector<FinishedAttempt> history = {attempt_asking({id(5), id(6)}),
                                                  attempt_asking({id(1), id(2), id(3), id(4)})};
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        StdRandomSource random(seed);
        std::set<std::string> drawn;
        for (const ExamItem& item : draw_exam(a2, bank, history, random).items) {
            if (item.module == weather)
                drawn.insert(item.id);
        }
        ASSERT_EQ(drawn.size(), 10u);
        for (int n : {5, 6, 7, 8, 9, 10, 11, 12}) EXPECT_EQ(drawn.count(id(n)), 1u) << n;
    }

    // Attempts older than the draw's memory are forgotten: 1 and 2 come back among the fresh.
    const auto drawn_old = [&](std::size_t later_attempts) {
        std::vector<FinishedAttempt> older = {attempt_asking({id(1), id(2)})};
        older.resize(1 + later_attempts);
        int times = 0;
        for (std::uint64_t seed = 0; seed < 20; ++seed) {
            StdRandomSource random(seed);
            for (const ExamItem& item : draw_exam(a2, bank, older, random).items)
                times += item.id == id(1) || item.id == id(2) ? 1 : 0;
        }
        return times;
    };
    EXPECT_EQ(drawn_old(kDrawMemory - 1), 0);
    EXPECT_GT(drawn_old(kDrawMemory), 20);
}

TEST(ExamDraw, ShortModulesAreMadeUpByTheOthersOrTheMarkFollows) {
    struct Case {
        const char* exam;
        std::map<std::string, int> sizes;
        int per_module;
        std::size_t questions;
        int pass_mark;
    };
    const Case cases[] = {
        // Réglementation has 3 of its 5: the seven other modules make up the two missing.
        {"cats", {{regulation, 3}}, 20, 40, 30},
        // Only 16 questions in the A2 modules: a shorter paper, its mark scaled and rounded up.
        {"open-a2", {{weather, 10}}, 3, 16, 13},
        // A module missing from the bank altogether.
        {"cats", {{regulation, 0}}, 20, 40, 30},
        {"open-a2", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ModuleBank bank = bank_of(c.per_module, c.sizes);
        StdRandomSource random(5);
        const ExamPaper paper = draw_exam(*find_exam(c.exam), bank, {}, random);
        EXPECT_EQ(paper.items.size(), c.questions) << c.exam;
        EXPECT_EQ(ids_of(paper.items).size(), paper.items.size()) << c.exam;
        EXPECT_EQ(paper.pass_mark, c.pass_mark) << c.exam;
    }
}

TEST(ExamDraw, QuestionsAreNamedByTheBanksStableId) {
    QuestionRecord with_id = question(42, weather);
    with_id.id = "meteorologie-042";
    EXPECT_EQ(exam_question_id(weather, with_id), "meteorologie-042");
    EXPECT_EQ(exam_question_id(weather, question(42, weather)), weather + "#42");
    // Ids keep their meaning when the bank's order changes: a question asked lately stays so.
    ModuleBank bank = bank_of(20, {{weather, 0}});
    auto list = std::make_shared<QuestionList>();
    for (int i = 12; i >= 1; --i) {
        QuestionRecord q = question(13 - i, weather);
        q.id = "meteorologie-" + std::to_string(i);
        list->push_back(q);
    }
    bank.add(weather, list);
    StdRandomSource random(4);
    const FinishedAttempt last = attempt_asking({"meteorologie-1", "meteorologie-2"});
    for (const ExamItem& item : draw_exam(*find_exam("open-a2"), bank, {last}, random).items) {
        EXPECT_NE(item.id, "meteorologie-1");
        EXPECT_NE(item.id, "meteorologie-2");
    }
}

TEST(ExamDraw, ABankListingAQuestionTwiceAsksItOnce) {
    ModuleBank bank = bank_of(20, {{weather, 0}});
    auto list = std::make_shared<QuestionList>();
    for (int i = 0; i < 12; ++i) list->push_back(question(1 + i % 6, weather));
    bank.add(weather, list);
    StdRandomSource random(2);
    const ExamPaper paper = draw_exam(*find_exam("open-a2"), bank, {}, random);
    EXPECT_EQ(per_module(paper.items).at(weather), 6);
    EXPECT_EQ(ids_of(paper.items).size(), paper.items.size());
}

ExamAttempt attempt_of(int questions, int pass_mark) {
    ExamAttempt attempt;
    attempt.client_id = "c1";
    attempt.exam = "cats";
    attempt.started_at = "2026-12-22T10:00:00";
    attempt.limit_seconds = 3600;
    attempt.pass_mark = pass_mark;
    for (int i = 0; i < questions; ++i) {
        ExamItem item;
        item.module = i % 2 == 0 ? weather : regulation;
        item.question = question(i + 1, item.module);
        item.id = exam_question_id(item.module, item.question);
        attempt.items.push_back(item);
    }
    return attempt;
}

TEST(ExamAttempt, OptionsAreChosenByPositionAndCanBeChanged) {
    ExamAttempt attempt = attempt_of(2, 1);
    ExamItem& item = attempt.items[0];
    EXPECT_FALSE(chosen_position(item));
    EXPECT_EQ(correct_position(item), 1u);
    EXPECT_TRUE(choose_option(item, 0));
    EXPECT_EQ(item.chosen, 2);
    EXPECT_TRUE(choose_option(item, 3));
    EXPECT_EQ(chosen_position(item), 3u);
    EXPECT_FALSE(choose_option(item, 4));  // no fifth option: the choice stays
    EXPECT_EQ(item.chosen, 5);
    attempt.items[1].flagged = true;
    EXPECT_EQ(attempt.answered_count(), 1u);
    EXPECT_EQ(attempt.unanswered_count(), 1u);
    EXPECT_EQ(attempt.flagged_count(), 1u);
    EXPECT_EQ(attempt.seconds_left(100), 3500.0);
    EXPECT_EQ(attempt.seconds_left(4000), 0.0);
    attempt.limit_seconds.reset();
    EXPECT_FALSE(attempt.seconds_left(100));
}

TEST(ExamAttempt, MarkingCountsRightAnswersAgainstThePassMark) {
    struct Case {
        int right;
        int wrong;  // the rest is left unanswered
        bool passed;
    };
    const Case cases[] = {{40, 0, true}, {30, 10, true}, {29, 11, false},
                          {30, 0, true}, {29, 0, false}, {0, 0, false}};
    for (const Case& c : cases) {
        ExamAttempt attempt = attempt_of(40, 30);
        for (int i = 0; i < c.right; ++i) choose_option(attempt.items[i], 1);
        for (int i = c.right; i < c.right + c.wrong; ++i) choose_option(attempt.items[i], 0);
        const FinishedAttempt done = mark_attempt(attempt, 1200.5);
        EXPECT_EQ(done.score, c.right);
        EXPECT_EQ(done.total, 40);
        EXPECT_EQ(done.passed, c.passed) << c.right << " right";
        ASSERT_EQ(done.questions.size(), 40u);
        const auto unanswered = std::count_if(done.questions.begin(), done.questions.end(),
                                              [](const AttemptAnswer& a) { return a.chosen < 0; });
        EXPECT_EQ(unanswered, 40 - c.right - c.wrong);
        EXPECT_EQ(done.questions[0].correct, 3);
    }
}

TEST(ExamAttempt, ModulesComeInModuleOrderAndTheTimeStopsAtTheLimit) {
    ExamAttempt attempt = attempt_of(5, 4);
    choose_option(attempt.items[0], 1);  // météo, right
    choose_option(attempt.items[1], 1);  // réglementation, right
    choose_option(attempt.items[2], 0);  // météo, wrong
    FinishedAttempt done = mark_attempt(attempt, 5000);
    ASSERT_EQ(done.modules.size(), 2u);
    EXPECT_EQ(done.modules[0].module, regulation);
    EXPECT_EQ(done.modules[0].right, 1);
    EXPECT_EQ(done.modules[0].asked, 2);
    EXPECT_EQ(done.modules[1].module, weather);
    EXPECT_EQ(done.modules[1].right, 1);
    EXPECT_EQ(done.modules[1].asked, 3);
    EXPECT_EQ(done.duration_seconds, 3600.0);
    EXPECT_FALSE(done.passed);
    attempt.limit_seconds.reset();
    EXPECT_EQ(mark_attempt(attempt, 5000).duration_seconds, 5000.0);
    EXPECT_EQ(mark_attempt(attempt, -1).duration_seconds, 0.0);
}

TEST(ExamAttempt, BothFormsComeBackAsWritten) {
    ExamAttempt attempt = attempt_of(3, 2);
    choose_option(attempt.items[0], 1);
    attempt.items[2].flagged = true;
    attempt.current = 2;
    attempt.used_seconds = 61.25;
    const Json saved = to_json(attempt);
    const ExamAttempt back = exam_attempt_from_json(Json::parse(saved.dump()));
    EXPECT_EQ(to_json(back), saved);
    EXPECT_EQ(back.items[2].question.question, attempt.items[2].question.question);

    const FinishedAttempt done = mark_attempt(attempt, 61.25);
    const Json kept = to_json(done);
    std::vector<std::string> keys;
    for (const auto& item : kept.items()) keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"client_id", "exam", "started_at", "duration_s", "score",
                                        "total", "pass_mark", "passed", "modules", "questions"}));
    EXPECT_TRUE(kept["questions"][1]["chosen"].is_null());
    EXPECT_EQ(to_json(finished_attempt_from_json(Json::parse(kept.dump()))), kept);
}

TEST(ExamAttempt, DamagedFormsAreRefusedWithAReason) {
    const Json attempt = to_json(attempt_of(3, 2));
    const Json done = to_json(mark_attempt(attempt_of(3, 2), 10));
    struct Case {
        const char* what;
        bool finished;
        const char* pointer;
        Json value;
    };
    const Case cases[] = {
        {"score above total", true, "/score", 4},
        {"right above asked", true, "/modules/0/right", 9},
        {"text for a number", true, "/total", "3"},
        {"negative time", true, "/duration_s", -1.0},
        {"huge time", true, "/duration_s", 1e300},
        {"passed as text", true, "/passed", "oui"},
        {"id as number", true, "/questions/0/id", 5},
        {"modules not a list", true, "/modules", Json::object()},
        {"chosen not an option", false, "/items/0/chosen", 9},
        {"current past the end", false, "/current", 3},
        {"limit of zero", false, "/limit_s", 0},
        {"question without its text", false, "/items/1/question/question", nullptr},
        {"no items", false, "/items", Json::array()},
        {"not an object", false, "", Json::array()},
    };
    for (const Case& c : cases) {
        Json damaged = c.finished ? done : attempt;
        damaged[Json::json_pointer(c.pointer)] = c.value;
        if (c.finished)
            EXPECT_THROW(finished_attempt_from_json(damaged), std::runtime_error) << c.what;
        else
            EXPECT_THROW(exam_attempt_from_json(damaged), std::runtime_error) << c.what;
    }
    Json missing = done;
    missing.erase("exam");
    try {
        finished_attempt_from_json(missing);
        ADD_FAILURE() << "no exam accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "examen illisible : « exam » manque");
    }
    // As many questions as an attacker likes: refused before they are read.
    Json many = attempt;
    for (std::size_t i = 0; i <= kMaxAttemptQuestions; ++i)
        many["items"].push_back(many["items"][0]);
    EXPECT_THROW(exam_attempt_from_json(many), std::runtime_error);
}

TEST(ExamTexts, CountsAndQuestionsAgreeWithTheirNumbers) {
    ExamAttempt attempt = attempt_of(3, 2);
    attempt.limit_seconds = 3600;
    EXPECT_EQ(exam_counts_text(attempt), "0 répondue · 3 sans réponse · 0 à revoir");
    EXPECT_EQ(finish_question_text(attempt),
              "Remettre l'examen maintenant ?\n3 questions sans réponse, aucune question marquée "
              "à revoir.\nUn examen remis est noté et ne peut plus être modifié.");
    choose_option(attempt.items[0], 0);
    choose_option(attempt.items[1], 0);
    attempt.items[1].flagged = true;
    EXPECT_EQ(exam_counts_text(attempt), "2 répondues · 1 sans réponse · 1 à revoir");
    EXPECT_EQ(finish_question_text(attempt),
              "Remettre l'examen maintenant ?\n1 question sans réponse, 1 question marquée à "
              "revoir.\nUn examen remis est noté et ne peut plus être modifié.");
    choose_option(attempt.items[2], 0);
    attempt.items[2].flagged = true;
    EXPECT_EQ(finish_question_text(attempt),
              "Remettre l'examen maintenant ?\nAucune question sans réponse, 2 questions marquées "
              "à revoir.\nUn examen remis est noté et ne peut plus être modifié.");
    EXPECT_EQ(resume_offer_text(attempt, "CATS (scénarios standard)", 1925.0),
              "Un examen blanc n'a pas été terminé : CATS (scénarios standard), 3/3 réponses, "
              "32 min 05 s restantes.");
    EXPECT_EQ(resume_offer_text(attempt, "A1/A3", std::nullopt),
              "Un examen blanc n'a pas été terminé : A1/A3, 3/3 réponses.");
}

TEST(ExamTexts, ScoreVerdictAndTimes) {
    EXPECT_EQ(exam_score_text(31, 40), "31/40 — 77,5 %");
    EXPECT_EQ(exam_score_text(30, 40), "30/40 — 75 %");
    EXPECT_EQ(exam_score_text(23, 30), "23/30 — 76,7 %");
    EXPECT_EQ(exam_score_text(0, 0), "0/0 — 0 %");
    EXPECT_EQ(exam_verdict_text(true), "✅ Réussi");
    const std::string start = exam_start_time(std::chrono::system_clock::from_time_t(86400 * 400));
    EXPECT_TRUE(std::regex_match(start, std::regex(R"(1971-02-0[45]T\d\d:\d\d:00[+-]\d\d:\d\d)")))
        << start;
    EXPECT_EQ(exam_verdict_text(false), "❌ Non réussi");

    const std::pair<double, const char*> times[] = {{0, "0 s"},           {45.4, "45 s"},
                                                    {59.6, "1 min 00 s"}, {1925, "32 min 05 s"},
                                                    {3720, "1 h 02 min"}, {-5, "0 s"}};
    for (const auto& [seconds, text] : times) EXPECT_EQ(exam_time_text(seconds), text) << seconds;

    const std::pair<double, const char*> clocks[] = {
        {3600, "1:00:00"}, {2700, "45:00"}, {2699.2, "45:00"}, {299.5, "5:00"},
        {59.01, "1:00"},   {0.2, "0:01"},   {0, "0:00"},       {-3, "0:00"}};
    for (const auto& [seconds, text] : clocks) EXPECT_EQ(exam_clock_text(seconds), text) << seconds;
}

}  // namespace
}  // namespace qcm
