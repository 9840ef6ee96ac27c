#include "training/exam_tab.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>

#include "data/exam_draw.h"
#include "data/exam_estimate.h"
#include "data/exam_report.h"
#include "data/exam_store.h"
#include "data/exam_table.h"
#include "data/pending_sessions.h"
#include "training/exam_result_view.h"
#include "training/exam_start_view.h"
#include "training/exam_view.h"
#include "training/progress_report_pdf.h"
#include "training/quiz_engine.h"
#include "training/tab_context.h"
#include "ui/blocking_call.h"
#include "ui/dialogs.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

using ui::u8;

// Between answers the time used is written down every ten seconds: a kill loses no more.
constexpr int ticks_between_saves = 10;
constexpr double urgent_seconds = 5 * 60;

}  // namespace

ExamTab::ExamTab(const TabContext& context, QWidget* page, Services services)
    : context_(context), page_(page), services_(services) {}

ExamTab::~ExamTab() {
    cancel_tick();
    // The time used until the window closed, for the next start.
    if (attempt_)
        save_progress(false);
}

void ExamTab::create_exam_tab() {
    // An attempt handed in but not stored is stored now, which may mean the backend.
    unfinished_ = ui::run_blocking([this] { return services_.store.unfinished(); });
    show_start();
}

void ExamTab::offer_resume() {
    const std::vector<std::string> notices = services_.store.take_notices();
    if (!notices.empty()) {
        std::string text;
        for (const std::string& notice : notices) text += (text.empty() ? "" : "\n") + notice;
        ui::dialogs().information(context_.root, u8("Examens illisibles"), u8(text));
    }
    if (!unfinished_ || attempt_)
        return;
    const std::string text =
        resume_offer_text(*unfinished_, exam_name(unfinished_->exam),
                          unfinished_->seconds_left(unfinished_->used_seconds));
    if (ui::dialogs().ask_yes_no(context_.root, u8("Examen en cours"),
                                 u8(text) + u8("\nReprendre l'examen en cours ?"))) {
        context_.select_tab(TrainingTab::exam);
        resume_exam();
    }
}

bool ExamTab::handle_key(const QKeyEvent& key) {
    if (!attempt_)
        return false;
    const QString text = key.text();
    if (key.key() == Qt::Key_Left) {
        prev_question();
    } else if (key.key() == Qt::Key_Right) {
        next_question();
    } else if (text.size() == 1) {
        const QChar c = text[0].toLower();
        if (c >= QLatin1Char('1') && c <= QLatin1Char('4'))
            choose_answer(static_cast<std::size_t>(c.unicode() - '1'));
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('d'))
            choose_answer(static_cast<std::size_t>(c.unicode() - 'a'));
        else if (c == QLatin1Char('f'))
            toggle_flag();
    }
    return true;
}

void ExamTab::start_exam(const std::string& exam_key) {
    const ExamDefinition* exam = find_exam(exam_key);
    if (attempt_ || exam == nullptr)
        return;
    if (unfinished_ && !ui::dialogs().ask_yes_no(
                           context_.root, u8("Examen en cours"),
                           u8("Un examen blanc n'a pas été terminé. Le commencer abandonne "
                              "celui-ci, qui ne sera ni noté ni enregistré.\nCommencer quand "
                              "même ?"))) {
        return;
    }
    ExamPaper paper =
        draw_exam(*exam, context_.modules, services_.store.attempts(), services_.random);
    if (paper.items.empty()) {
        ui::dialogs().warning(context_.root, u8("Examen indisponible"),
                              u8("La banque de questions ne contient aucune question des "
                                 "modules de cet examen."));
        return;
    }
    if (paper.items.size() < static_cast<std::size_t>(exam->question_count) &&
        !ui::dialogs().ask_yes_no(
            context_.root, u8("Banque incomplète"),
            u8("La banque ne compte que ") + QString::number(paper.items.size()) +
                u8(" questions pour cet examen, au lieu de ") +
                QString::number(exam->question_count) + u8(" : il sera plus court, réussi à ") +
                QString::number(paper.pass_mark) +
                u8(" bonnes réponses.\nCommencer quand même ?"))) {
        return;
    }
    if (unfinished_) {
        try {
            services_.store.discard_draft();
        } catch (const ProgressSaveError&) {
            // The new attempt's first save replaces it.
        }
        unfinished_.reset();
    }
    ExamAttempt attempt;
    attempt.client_id = new_client_id();
    attempt.exam = exam->key;
    attempt.started_at = exam_start_time(services_.store.now());
    if (exam->duration_minutes)
        attempt.limit_seconds = *exam->duration_minutes * 60;
    attempt.pass_mark = paper.pass_mark;
    attempt.items = std::move(paper.items);
    begin(std::move(attempt));
}

void ExamTab::resume_exam() {
    if (attempt_ || !unfinished_)
        return;
    ExamAttempt attempt = std::move(*unfinished_);
    unfinished_.reset();
    begin(std::move(attempt));
}

void ExamTab::begin(ExamAttempt attempt) {
    attempt_ = std::move(attempt);
    counted_since_ = services_.clock.steady_now();
    ticks_since_save_ = 0;
    save_failure_told_ = false;
    if (context_.lock_other_tabs)
        context_.lock_other_tabs(true);
    ExamView::Actions actions;
    actions.choose = [this](std::size_t position) { choose_answer(position); };
    actions.jump = [this](std::size_t index) { show_question(index); };
    actions.flag = [this] { toggle_flag(); };
    actions.previous = [this] { prev_question(); };
    actions.next = [this] { next_question(); };
    actions.finish = [this] { finish_exam(); };
    actions.abandon = [this] { abandon_exam(); };
    exam_view_ =
        new ExamView(page_, exam_name(attempt_->exam), context_.figures, std::move(actions));
    set_view(exam_view_);
    refresh_exam_view();
    save_progress();
    const std::optional<double> left = attempt_->seconds_left(used_seconds());
    if (left && *left <= 0) {
        hand_in(true);
        return;
    }
    schedule_tick();
}

double ExamTab::used_seconds() const {
    if (!attempt_)
        return 0.0;
    return attempt_->used_seconds +
           std::chrono::duration<double>(services_.clock.steady_now() - counted_since_).count();
}

void ExamTab::refresh_exam_view() {
    if (!attempt_ || exam_view_ == nullptr)
        return;
    exam_view_->show_attempt(*attempt_);
    refresh_clock();
}

void ExamTab::refresh_clock() {
    if (!attempt_ || exam_view_ == nullptr)
        return;
    const double used = used_seconds();
    if (const std::optional<double> left = attempt_->seconds_left(used)) {
        exam_view_->set_clock(u8("⏳ ") + u8(exam_clock_text(*left)), *left <= urgent_seconds);
    } else {
        exam_view_->set_clock(u8("⏱️ ") + u8(exam_clock_text(std::floor(used))), false);
    }
}

void ExamTab::choose_answer(std::size_t position) {
    if (!attempt_ || !choose_option(attempt_->items[attempt_->current], position))
        return;
    exam_view_->update_marks(*attempt_);
    save_progress();
}

void ExamTab::toggle_flag() {
    if (!attempt_)
        return;
    ExamItem& item = attempt_->items[attempt_->current];
    item.flagged = !item.flagged;
    exam_view_->update_marks(*attempt_);
    save_progress();
}

void ExamTab::show_question(std::size_t index) {
    if (!attempt_ || index >= attempt_->items.size() || index == attempt_->current)
        return;
    attempt_->current = index;
    refresh_exam_view();
    save_progress();
}

void ExamTab::next_question() {
    if (attempt_)
        show_question(attempt_->current + 1);
}

void ExamTab::prev_question() {
    if (attempt_ && attempt_->current > 0)
        show_question(attempt_->current - 1);
}

void ExamTab::finish_exam() {
    if (!attempt_)
        return;
    if (ui::dialogs().ask_yes_no(context_.root, u8("Terminer l'examen"),
                                 u8(finish_question_text(*attempt_)))) {
        hand_in(false);
    }
}

void ExamTab::abandon_exam() {
    if (!attempt_)
        return;
    // The clock may have handed the exam in while the question was open.
    if (!ui::dialogs().ask_yes_no(context_.root, u8("Abandonner l'examen"),
                                  u8("Abandonner l'examen en cours ?\nIl ne sera ni noté ni "
                                     "enregistré.")) ||
        !attempt_) {
        return;
    }
    cancel_tick();
    end_running();
    try {
        services_.store.discard_draft();
    } catch (const ProgressSaveError& error) {
        ui::dialogs().error(context_.root, u8("Erreur"),
                            u8("Impossible d'effacer l'examen abandonné:\n") + u8(error.what()));
    }
    show_start();
}

void ExamTab::hand_in(bool timed_out) {
    if (!attempt_)
        return;
    cancel_tick();
    double used = used_seconds();
    if (attempt_->limit_seconds)
        used = std::min(used, static_cast<double>(*attempt_->limit_seconds));
    attempt_->used_seconds = used;
    counted_since_ = services_.clock.steady_now();
    // Marked as handed in first: an attempt whose storing is cut short is stored at the next
    // start rather than offered again.
    attempt_->handed_in = true;
    save_progress(false);
    const FinishedAttempt result = mark_attempt(*attempt_, used);
    ExamAttempt taken = std::move(*attempt_);
    end_running();

    std::optional<std::string> failure;
    try {
        ui::run_blocking([&] { services_.store.add_attempt(result); });
    } catch (const ProgressSaveError& error) {
        failure = error.what();
    }
    record_reviews(result);
    show_result(std::move(taken), result);
    if (timed_out) {
        ui::dialogs().information(
            context_.root, u8("Temps écoulé"),
            u8("⏰ Le temps est écoulé : l'examen a été remis automatiquement.\n") +
                u8(exam_score_text(result.score, result.total)) + u8(" — ") +
                u8(exam_verdict_text(result.passed)));
    }
    if (failure)
        ui::dialogs().warning(context_.root, u8("Enregistrement de l'examen"), u8(*failure));
}

// Every answer of the exam schedules its question's next review, as a quiz's answers do; the
// attempt itself is kept whatever happens here.
void ExamTab::record_reviews(const FinishedAttempt& result) {
    const std::vector<GradedAnswer> reviews = exam_reviews(result);
    if (reviews.empty())
        return;
    try {
        context_.progress_data.record_reviews(reviews);
        context_.progress_data.send_reviews();
    } catch (const ProgressSaveError& error) {
        ui::dialogs().warning(
            context_.root, u8("Révision"),
            u8("Impossible de retenir les réponses pour la révision:\n") + u8(error.what()));
        return;
    }
    if (reviews_recorded_)
        reviews_recorded_();
}

void ExamTab::end_running() {
    attempt_.reset();
    exam_view_ = nullptr;
    if (context_.lock_other_tabs)
        context_.lock_other_tabs(false);
}

// The view shown goes once the handler that replaced it (often one of its own buttons) has
// returned. It stays in the window, hidden, until then: taking it out would restyle every one
// of its widgets, a third of the time the exam view takes to appear.
void ExamTab::set_view(QWidget* view) {
    auto* layout = qobject_cast<QVBoxLayout*>(page_->layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(page_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* shown = item->widget()) {
            shown->hide();
            shown->deleteLater();
        }
        delete item;
    }
    layout->addWidget(view);
    start_shown_ = false;
}

void ExamTab::refresh_start_view() {
    if (start_shown_ && !attempt_)
        show_start();
}

void ExamTab::show_start() {
    const std::vector<FinishedAttempt>& attempts = services_.store.attempts();
    const EvidenceSummary evidence = summarize_evidence(exam_evidence(
        context_.progress_data.data, context_.progress_data.session_order(), attempts));
    std::vector<ExamStartView::Card> cards;
    for (const ExamDefinition& exam : exam_table()) {
        ExamStartView::Card card{&exam, {}, estimate_chance(exam, evidence)};
        for (auto it = attempts.rbegin();
             it != attempts.rend() && card.recent.size() < exam_card_results; ++it) {
            if (it->exam == exam.key)
                card.recent.push_back(&*it);
        }
        cards.push_back(std::move(card));
    }
    std::vector<const FinishedAttempt*> history;
    for (auto it = attempts.rbegin(); it != attempts.rend() && history.size() < exam_history_length;
         ++it) {
        history.push_back(&*it);
    }
    std::optional<std::string> resume;
    if (unfinished_) {
        resume = resume_offer_text(*unfinished_, exam_name(unfinished_->exam),
                                   unfinished_->seconds_left(unfinished_->used_seconds));
    }
    ExamStartView::Actions actions;
    actions.start = [this](const std::string& key) { start_exam(key); };
    actions.resume = [this] { resume_exam(); };
    actions.discard = [this] {
        if (!unfinished_ ||
            !ui::dialogs().ask_yes_no(context_.root, u8("Abandonner l'examen"),
                                      u8("Abandonner l'examen en cours ?\nIl ne sera ni noté ni "
                                         "enregistré."))) {
            return;
        }
        try {
            services_.store.discard_draft();
            unfinished_.reset();
        } catch (const ProgressSaveError& error) {
            ui::dialogs().error(
                context_.root, u8("Erreur"),
                u8("Impossible d'effacer l'examen abandonné:\n") + u8(error.what()));
        }
        show_start();
    };
    set_view(new ExamStartView(page_, cards, history, resume, std::move(actions)));
    start_shown_ = true;
}

void ExamTab::show_result(ExamAttempt taken, FinishedAttempt result) {
    taken_ = std::move(taken);
    result_ = std::move(result);
    ExamResultView::Actions actions;
    actions.export_pdf = [this] { export_pdf(); };
    actions.back = [this] { show_start(); };
    set_view(new ExamResultView(page_, exam_name(result_->exam), *taken_, *result_,
                                context_.figures, std::move(actions)));
}

void ExamTab::export_pdf() {
    if (!taken_ || !result_)
        return;
    const std::optional<QString> chosen =
        ui::ask_pdf_path(context_.root, u8("Exporter l'examen en PDF"));
    if (!chosen)
        return;
    const QString& path = *chosen;
    try {
        ReportOptions options;
        options.email = context_.account_email;
        options.cleaner = {clean_question_text, clean_option_text};
        export_exam_report(build_exam_report(*taken_, *result_, options),
                           QFile::encodeName(path).toStdString(), &context_.figures);
    } catch (const std::exception& error) {
        ui::dialogs().error(context_.root, u8("Erreur"),
                            u8("Impossible d'exporter le PDF:\n") + u8(error.what()));
        return;
    }
    ui::dialogs().information(context_.root, u8("Export"),
                              u8("Examen exporté dans :\n") + QDir::toNativeSeparators(path));
}

void ExamTab::schedule_tick() {
    if (!attempt_)
        return;
    const double used = used_seconds();
    long long delay;
    if (const std::optional<double> left = attempt_->seconds_left(used)) {
        // At each change of the shown second, and at 0:00 exactly.
        const long long left_ms = std::llround(*left * 1000);
        delay = left_ms <= 0 ? 0 : (left_ms % 1000 == 0 ? 1000 : left_ms % 1000);
    } else {
        delay = 1000 - std::llround(used * 1000) % 1000;
    }
    tick_ = services_.scheduler.schedule_after(static_cast<int>(delay), [this] {
        tick_.reset();
        on_tick();
    });
}

void ExamTab::on_tick() {
    if (!attempt_)
        return;
    refresh_clock();
    const std::optional<double> left = attempt_->seconds_left(used_seconds());
    if (left && *left <= 0) {
        hand_in(true);
        return;
    }
    if (++ticks_since_save_ >= ticks_between_saves) {
        ticks_since_save_ = 0;
        save_progress();
    }
    schedule_tick();
}

void ExamTab::cancel_tick() {
    if (tick_)
        services_.scheduler.cancel(*tick_);
    tick_.reset();
}

void ExamTab::save_progress(bool tell) {
    if (!attempt_)
        return;
    attempt_->used_seconds = used_seconds();
    counted_since_ = services_.clock.steady_now();
    services_.store.save_draft(*attempt_);
    // A write that failed is known by the next save.
    const std::optional<std::string> failure = services_.store.take_draft_failure();
    if (failure && tell && !save_failure_told_) {
        save_failure_told_ = true;
        ui::dialogs().warning(context_.root, u8("Examen non sauvegardé"),
                              u8("L'examen continue, mais son état n'a pas pu être écrit :\n") +
                                  u8(*failure) +
                                  u8("\nS'il est interrompu, il ne pourra pas être repris."));
    }
}

}  // namespace qcm
