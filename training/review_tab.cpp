#include "training/review_tab.h"

#include <chrono>
#include <functional>
#include <utility>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "training/memory_panel.h"
#include "training/quiz_engine.h"
#include "training/tab_context.h"
#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/dialogs.h"
#include "ui/palette.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

using ui::u8;

constexpr int shown_characters = 80;
constexpr int bookmarks_min_height = 90;

// Runs `action` each time the watched widget is shown.
class OnShow : public QObject {
  public:
    OnShow(QObject* watched, std::function<void()> action)
        : QObject(watched), action_(std::move(action)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            action_();
        return false;
    }

  private:
    std::function<void()> action_;
};

}  // namespace

QString bookmark_row_text(std::size_t position, const std::string& question) {
    // Characters, not bytes: an accent never gets cut in half.
    const QList<uint> characters = QString::fromStdString(clean_question_text(question)).toUcs4();
    const QString start =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                          std::min<qsizetype>(characters.size(), shown_characters));
    return QStringLiteral("Q%1: %2...").arg(position + 1).arg(start);
}

ReviewTab::ReviewTab(const TabContext& context, QWidget* page)
    : context_(context), page_(page), index_(context.modules) {}

ReviewTab::~ReviewTab() = default;

void ReviewTab::create_review_tab() {
    QVBoxLayout* page_layout = ui::fresh_page_layout(page_);
    page_layout->setContentsMargins(20, 20, 20, 20);
    QFrame* frame = ui::make_frame(page_, ui::FrameOptions().clear());
    page_layout->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addSpacing(20);
    layout->addWidget(
        ui::make_label(frame, u8("📚 Mode Révision"), ui::LabelOptions().sized(24, true)));
    layout->addSpacing(20);

    QFrame* options = ui::make_frame(frame, ui::FrameOptions().rounded(10));
    options->setObjectName(QStringLiteral("review_options"));
    // The two buttons side by side, so that the memory panel below fits the smallest window.
    auto* options_layout = new QHBoxLayout(options);
    options_layout->setContentsMargins(20, 20, 20, 20);
    options_layout->setSpacing(20);
    options_layout->addStretch(1);
    const auto review_button = [&](const char* text, const char* fill, const char* hover,
                                   const char* name) {
        QPushButton* button = ui::make_button(
            options, u8(text),
            ui::ButtonOptions().sized(250, 50).colored(fill).hovered(hover).font_size(14, true));
        button->setObjectName(QString::fromUtf8(name));
        options_layout->addWidget(button);
        return button;
    };
    QPushButton* mistakes_btn = review_button("❌ Réviser mes erreurs", palette::danger,
                                              palette::danger_hover, "review_mistakes_btn");
    QPushButton* bookmarks_btn = review_button("🔖 Questions marquées", palette::bookmark,
                                               palette::bookmark_hover, "review_bookmarks_btn");
    options_layout->addStretch(1);
    QObject::connect(mistakes_btn, &QPushButton::clicked, mistakes_btn,
                     [this] { start_review_mistakes(); });
    QObject::connect(bookmarks_btn, &QPushButton::clicked, bookmarks_btn,
                     [this] { start_review_bookmarks(); });
    layout->addSpacing(10);
    layout->addWidget(options);
    layout->addSpacing(10);

    // What the candidate has learnt so far, brought up to date whenever the tab comes up.
    memory_ = std::make_unique<MemoryPanel>(context_, frame);
    layout->addSpacing(10);
    layout->addWidget(memory_->frame());
    layout->addSpacing(10);
    new OnShow(page_, [this] { memory_->refresh(); });
    QObject::connect(&ui::Appearance::instance(), &ui::Appearance::changed, memory_->frame(),
                     [this] { memory_->refresh(); });

    QFrame* panel = ui::make_frame(frame, ui::FrameOptions().rounded(10));
    panel->setObjectName(QStringLiteral("bookmarks_panel"));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(20, 0, 20, 20);
    panel_layout->setSpacing(0);
    QLabel* heading =
        ui::make_label(panel, u8("📌 Questions marquées"), ui::LabelOptions().sized(16, true));
    panel_layout->addSpacing(10);
    panel_layout->addWidget(heading);
    panel_layout->addSpacing(10);
    // 400 px high when the window has room; the memory panel above takes some at its minimum.
    bookmarks_list = ui::make_scroll_frame(panel, ui::ScrollOptions().sized(200, 400));
    bookmarks_list->setMinimumHeight(bookmarks_min_height);
    bookmarks_list->setObjectName(QStringLiteral("bookmarks_list"));
    panel_layout->addWidget(bookmarks_list, 1);
    rows_ = new QVBoxLayout(bookmarks_list->content());
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    layout->addSpacing(10);
    layout->addWidget(panel, 1);
    layout->addSpacing(10);

    update_bookmarks_list();
}

void ReviewTab::update_bookmarks_list() {
    if (rows_ == nullptr)
        return;
    // "Aller" may be the button that asked: the rows are deleted by the event loop.
    ui::clear_layout(rows_);
    QWidget* list = bookmarks_list->content();
    const QuizEngine& engine = context_.engine;
    if (engine.bookmarked_indices().empty()) {
        QLabel* empty =
            ui::make_label(list, u8("Aucune question marquée"), ui::LabelOptions().sized(12));
        empty->setObjectName(QStringLiteral("no_bookmark_label"));
        rows_->addSpacing(20);
        rows_->addWidget(empty);
        rows_->addSpacing(20);
        rows_->addStretch(1);
        return;
    }
    for (const int index : engine.bookmarked_indices()) {  // a set: ascending
        if (index < 0 || static_cast<std::size_t>(index) >= engine.current_questions().size())
            continue;
        const auto position = static_cast<std::size_t>(index);
        QFrame* row = ui::make_frame(list, ui::FrameOptions().rounded(8));
        row->setObjectName(QStringLiteral("bookmark_row"));
        auto* row_layout = new QHBoxLayout(row);
        row_layout->setContentsMargins(0, 0, 5, 0);
        row_layout->setSpacing(0);
        QLabel* text = ui::make_label(
            row, bookmark_row_text(position, engine.current_questions()[position].question),
            ui::LabelOptions().sized(11).aligned(Qt::AlignLeft | Qt::AlignVCenter).padded(10, 10));
        text->setObjectName(QStringLiteral("bookmark_text"));
        text->setMinimumWidth(0);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row_layout->addWidget(text, 1);
        QPushButton* go = ui::make_button(row, u8("Aller"), ui::ButtonOptions().sized(60, 28));
        go->setObjectName(QStringLiteral("bookmark_go_btn"));
        ui::set_accessible(go, {}, ui::spoken_text(text->text()));
        QObject::connect(go, &QPushButton::clicked, go, [this, position] { go_to(position); });
        row_layout->addWidget(go);

        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(10, 5, 10, 5);
        cell->addWidget(row);
        auto* holder = new QWidget(list);
        holder->setLayout(cell);
        rows_->addWidget(holder);
    }
    rows_->addStretch(1);
}

void ReviewTab::go_to(std::size_t position) {
    if (position >= context_.engine.current_questions().size()) {
        update_bookmarks_list();
        return;
    }
    context_.jump_to_question(position);
    context_.select_tab(TrainingTab::quiz);
}

void ReviewTab::memory_changed() {
    if (memory_ && page_->isVisible())
        memory_->refresh();
}

void ReviewTab::start_review_mistakes() {
    const ReviewMemory& memory = context_.progress_data.review_memory();
    const fsrs::UnixMillis now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     context_.progress_data.now().time_since_epoch())
                                     .count();
    const ReviewPlan plan = plan_review(memory, index_, now);
    switch (plan.kind) {
        case ReviewPlan::Kind::due:
            start_review(due_review_heading(plan.questions.size(), plan.due_total), plan.questions);
            return;
        case ReviewPlan::Kind::none_due: {
            const QString text = u8("Aucune question n'est à revoir pour l'instant.\n"
                                    "Prochaine révision : ") +
                                 QString::fromStdString(review_time_text(*plan.next_due, now)) +
                                 QStringLiteral(".");
            if (ui::dialogs().ask_choice(context_.root, u8("Révision"), text,
                                         u8("Réviser quand même"), u8("Fermer"))) {
                const std::vector<std::string> ahead = questions_ahead(memory, index_, now);
                start_review(ahead_review_heading(ahead.size()), ahead);
            }
            return;
        }
        case ReviewPlan::Kind::never_missed:
            ui::dialogs().information(context_.root, u8("Révision"),
                                      u8("Aucune erreur enregistrée!"));
            return;
    }
}

void ReviewTab::start_review(const std::string& heading,
                             const std::vector<std::string>& question_ids) {
    std::vector<QuizEngine::ReviewQuestion> questions;
    for (const std::string& id : question_ids) {
        if (const QuestionIndex::Entry* entry = index_.find(id))
            questions.push_back({*entry->module, *entry->question});
    }
    if (questions.empty())
        return;
    context_.engine.start_review_quiz(heading, std::move(questions));
    context_.select_tab(TrainingTab::quiz);
}

void ReviewTab::start_review_bookmarks() {
    // The questions the list shows: none when every bookmark lies beyond the current quiz.
    if (!context_.engine.start_bookmarks_review()) {
        ui::dialogs().information(context_.root, u8("Révision"), u8("Aucune question marquée!"));
        return;
    }
    context_.select_tab(TrainingTab::quiz);
}

}  // namespace qcm
