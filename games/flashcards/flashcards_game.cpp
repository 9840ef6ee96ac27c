#include "games/flashcards/flashcards_game.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "games/game_widgets.h"
#include "ui/accessibility.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace qcm::games {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

const ui::ColorPair dark_text{palette::ink};
const ui::ColorPair teal{palette::teal};

// Keeps its one child centred at 70 % of its width and 60 % of its height, but never smaller
// than the card's content needs: the area is at least that tall.
class CardArea : public QWidget {
  public:
    using QWidget::QWidget;
    QWidget* card = nullptr;

    void set_card(QWidget* child) {
        card = child;
        // Its new texts are laid out from the event loop: the area then follows.
        card->installEventFilter(this);
    }

    bool hasHeightForWidth() const override { return card != nullptr; }
    int heightForWidth(int width) const override { return card_height(card_width(width)); }
    // The height its wrapped texts take comes from heightForWidth.
    QSize minimumSizeHint() const override {
        const QLayout* layout = card != nullptr ? card->layout() : nullptr;
        return layout != nullptr ? layout->totalMinimumSize() : QSize();
    }
    QSize sizeHint() const override { return minimumSizeHint(); }
    // The card's content changed.
    void card_changed() {
        updateGeometry();
        place();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == card && event->type() == QEvent::LayoutRequest) {
            QMetaObject::invokeMethod(
                this, [this] { card_changed(); }, Qt::QueuedConnection);
        }
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        place();
    }

  private:
    int card_minimum_width() const {
        return card != nullptr && card->layout() != nullptr
                   ? card->layout()->totalMinimumSize().width()
                   : 0;
    }
    int card_width(int area_width) const {
        return std::clamp(area_width * 7 / 10, card_minimum_width(),
                          std::max(area_width, card_minimum_width()));
    }
    int card_height(int width) const {
        const QLayout* layout = card != nullptr ? card->layout() : nullptr;
        if (layout == nullptr) {
            return 0;
        }
        return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                           : layout->totalMinimumSize().height();
    }
    void place() {
        if (card == nullptr) {
            return;
        }
        const int w = card_width(width());
        const int h = std::min(std::max(height() * 6 / 10, card_height(w)), height());
        card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }
};

QPushButton* row_button(QWidget* parent, const char* text, const char* fill, const char* hover,
                        const char* name) {
    QPushButton* button = ui::make_button(parent, QString::fromUtf8(text),
                                          ui::ButtonOptions{}
                                              .sized(140, 60)
                                              .colored(fill)
                                              .hovered(hover)
                                              .text_colored(palette::on_color)
                                              .font_size(16, true));
    button->setObjectName(QString::fromUtf8(name));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

}  // namespace

FlashcardsGame::FlashcardsGame(QWidget* parent, std::function<void()> on_back,
                               const ModuleBank* modules_data, GameServices services)
    : QFrame(parent), on_back_(std::move(on_back)) {
    setObjectName(QStringLiteral("flashcards_game"));
    if (modules_data != nullptr) {
        modules_data_ = without_figure_questions(*modules_data);
    }
    if (services.random == nullptr) {
        own_random_ = std::make_unique<StdRandomSource>();
        services.random = own_random_.get();
    }
    random_ = services.random;
    ui::set_look(this, ui::Look{});
    create_ui();
    reset_game();
}

FlashcardsGame::~FlashcardsGame() = default;

void FlashcardsGame::create_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 10);
    layout->setSpacing(20);

    QFrame* header =
        ui::make_frame(this, ui::FrameOptions{}.colored(palette::flashcards_header).rounded(15));
    header->setObjectName(QStringLiteral("header"));
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(30, 20, 30, 20);
    header_layout->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(ui::make_label(
        header, QStringLiteral("📇 Flashcards"),
        ui::LabelOptions{}.sized(28, true).colored(palette::on_color).aligned(Qt::AlignLeft)));
    titles->addWidget(ui::make_label(
        header, QStringLiteral("Révisez rapidement les concepts importants"),
        ui::LabelOptions{}.sized(14).colored(palette::flashcards_subtitle).aligned(Qt::AlignLeft)));
    header_layout->addLayout(titles, 1);
    if (on_back_) {
        header_layout->addWidget(make_back_button(header, on_back_), 0, Qt::AlignVCenter);
    }
    const HeaderBox known = make_header_box(header, palette::known_box, QStringLiteral("✓ CONNUES"),
                                            palette::known_caption, QStringLiteral("0"), 28);
    known_label_ = known.value;
    known_label_->setObjectName(QStringLiteral("known_label"));
    header_layout->addWidget(known.frame);
    const HeaderBox unknown =
        make_header_box(header, palette::unknown_box, QStringLiteral("✗ À REVOIR"),
                        palette::unknown_caption, QStringLiteral("0"), 28);
    unknown_label_ = unknown.value;
    unknown_label_->setObjectName(QStringLiteral("unknown_label"));
    header_layout->addWidget(unknown.frame);
    layout->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setSpacing(6);
    progress_label_ = ui::make_label(this, QStringLiteral("Carte 1/20"),
                                     ui::LabelOptions{}.sized(16, true).colored(palette::muted));
    progress_label_->setObjectName(QStringLiteral("progress_label"));
    body->addWidget(progress_label_);
    progress_bar_ = ui::make_progress_bar(this, 8);
    progress_bar_->setObjectName(QStringLiteral("progress_bar"));
    progress_bar_->setFixedWidth(600);
    ui::change_look(progress_bar_, [](ui::Look& look) { look.accent = teal; });
    body->addWidget(progress_bar_, 0, Qt::AlignHCenter);

    auto* area = new CardArea(this);
    area->setObjectName(QStringLiteral("card_area"));
    card_area_ = area;
    card_frame_ = ui::make_frame(
        area, ui::FrameOptions{}.colored(palette::card).rounded(20).bordered(teal, 3));
    card_frame_->setObjectName(QStringLiteral("card_frame"));
    card_frame_->setCursor(Qt::PointingHandCursor);
    card_frame_->installEventFilter(this);
    // Named by what it shows, the question or the answer.
    ui::make_pressable(card_frame_, [this] { flip_card(); });
    ui::set_accessible(card_frame_, {}, QStringLiteral("Retourne la carte"));
    auto* card_layout = new QVBoxLayout(card_frame_);
    card_layout->setContentsMargins(0, 0, 0, 0);
    card_layout->setSpacing(0);
    area->set_card(card_frame_);
    body->addWidget(area, 1);

    body->addSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    QPushButton* unknown_btn =
        row_button(this, "✗ Je ne sais pas", palette::danger, palette::danger_hover, "unknown_btn");
    QPushButton* flip_btn =
        row_button(this, "🔄 Retourner", palette::info, palette::info_hover, "flip_btn");
    QPushButton* known_btn =
        row_button(this, "✓ Je sais", palette::success, palette::success_hover, "known_btn");
    connect(unknown_btn, &QPushButton::clicked, this, [this] { mark_card(false); });
    connect(flip_btn, &QPushButton::clicked, this, [this] { flip_card(); });
    connect(known_btn, &QPushButton::clicked, this, [this] { mark_card(true); });
    for (QPushButton* button : {unknown_btn, flip_btn, known_btn}) {
        row->addWidget(button, 1);
    }
    body->addLayout(row);
    body->addSpacing(4);
    QPushButton* reset = ui::make_button(this, QStringLiteral("↻ Recommencer"),
                                         ui::ButtonOptions{}
                                             .sized(250, 45)
                                             .colored(palette::muted)
                                             .hovered(palette::muted_hover)
                                             .text_colored(palette::on_color)
                                             .font_size(14, true));
    reset->setObjectName(QStringLiteral("reset_btn"));
    connect(reset, &QPushButton::clicked, this, [this] { reset_game(); });
    body->addWidget(reset, 0, Qt::AlignHCenter);
    layout->addLayout(body, 1);
}

bool FlashcardsGame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_frame_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        flip_card();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void FlashcardsGame::reset_game() {
    deck_.reset_game(*random_);
    update_stats();
    display_card();
}

void FlashcardsGame::review_unknown() {
    if (!deck_.review_unknown(*random_)) {
        return;
    }
    update_stats();
    display_card();
}

void FlashcardsGame::flip_card() {
    if (deck_.flip_card()) {
        display_card();
    }
}

void FlashcardsGame::mark_card(bool known) {
    if (!deck_.mark_card(known)) {
        return;
    }
    update_stats();
    display_card();
}

void FlashcardsGame::update_stats() {
    known_label_->setText(QString::number(deck_.known_count()));
    unknown_label_->setText(QString::number(deck_.unknown_count()));
}

void FlashcardsGame::display_card() {
    if (deck_.on_summary()) {
        show_summary();
        return;
    }
    auto* layout = qobject_cast<QVBoxLayout*>(card_frame_->layout());
    ui::clear_layout(layout);
    const int total = deck_.pass_size();
    const int current = static_cast<int>(deck_.current_card_index) + 1;
    ui::set_progress(progress_bar_, static_cast<double>(current) / total);
    progress_label_->setText(QStringLiteral("Carte %1/%2").arg(current).arg(total));

    const Flashcard& card = *deck_.current();
    const bool answer = deck_.show_answer;
    layout->addSpacing(30);
    QLabel* side = ui::make_label(
        card_frame_, answer ? QStringLiteral("RÉPONSE") : QStringLiteral("QUESTION"),
        ui::LabelOptions{}
            .sized(12, true)
            .colored(answer ? palette::answer_side : palette::question_side)
            .filled(answer ? palette::answer_side_fill : palette::question_side_fill, 5)
            .padded(10, 4));
    side->setObjectName(QStringLiteral("side_label"));
    layout->addWidget(side, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    QLabel* text = ui::make_label(
        card_frame_, qs(answer ? card.answer : card.question),
        ui::LabelOptions{}.sized(answer ? 20 : 24, !answer).colored(dark_text).wrapped(600));
    text->setObjectName(QStringLiteral("card_text"));
    auto* text_box = new QVBoxLayout;
    text_box->setContentsMargins(40, 40, 40, 40);
    add_centred(text_box, text);
    layout->addLayout(text_box, 1);
    if (!answer) {
        QLabel* hint =
            ui::make_label(card_frame_, QStringLiteral("Cliquez sur la carte pour voir la réponse"),
                           ui::LabelOptions{}.sized(12).colored(palette::subtle));
        hint->setObjectName(QStringLiteral("hint_label"));
        layout->addWidget(hint);
        layout->addSpacing(30);
    } else if (card.category) {
        auto* band_row = new QHBoxLayout;
        band_row->setContentsMargins(40, 0, 40, 0);
        QFrame* band =
            ui::make_frame(card_frame_, ui::FrameOptions{}.colored(palette::teal_tint).rounded(8));
        band->setObjectName(QStringLiteral("category_band"));
        auto* band_layout = new QVBoxLayout(band);
        band_layout->setContentsMargins(10, 8, 10, 8);
        QLabel* category =
            ui::make_label(band, QStringLiteral("Catégorie\u00a0: ") + qs(*card.category),
                           ui::LabelOptions{}.sized(13).colored(teal));
        category->setObjectName(QStringLiteral("category_label"));
        band_layout->addWidget(category);
        band_row->addWidget(band);
        layout->addLayout(band_row);
        layout->addSpacing(30);
    } else {
        layout->addSpacing(30);
    }
    static_cast<CardArea*>(card_area_)->card_changed();
}

void FlashcardsGame::show_summary() {
    auto* layout = qobject_cast<QVBoxLayout*>(card_frame_->layout());
    ui::clear_layout(layout);
    layout->addStretch(1);
    const Verdict verdict = deck_.verdict();
    QLabel* verdict_label =
        ui::make_label(card_frame_, qs(verdict.text),
                       ui::LabelOptions{}.sized(32, true).colored(qs(verdict.color)));
    verdict_label->setObjectName(QStringLiteral("summary_verdict"));
    layout->addWidget(verdict_label);
    layout->addSpacing(10);
    QLabel* count = ui::make_label(
        card_frame_,
        QStringLiteral("%1/%2 cartes maîtrisées").arg(deck_.known_count()).arg(deck_.pass_size()),
        ui::LabelOptions{}.sized(20).colored(dark_text));
    count->setObjectName(QStringLiteral("summary_count"));
    layout->addWidget(count);
    layout->addSpacing(6);
    QLabel* percent =
        ui::make_label(card_frame_, QStringLiteral("%1% de réussite").arg(deck_.shown_percentage()),
                       ui::LabelOptions{}.sized(18).colored(palette::muted));
    percent->setObjectName(QStringLiteral("summary_percent"));
    layout->addWidget(percent);
    if (deck_.unknown_count() > 0) {
        layout->addSpacing(30);
        auto* band_row = new QHBoxLayout;
        band_row->setContentsMargins(40, 0, 40, 0);
        QFrame* band = ui::make_frame(
            card_frame_, ui::FrameOptions{}.colored(palette::warning_fill).rounded(10));
        band->setObjectName(QStringLiteral("review_band"));
        auto* band_layout = new QVBoxLayout(band);
        band_layout->setContentsMargins(20, 15, 20, 15);
        band_layout->setSpacing(10);
        QLabel* review = ui::make_label(
            band, QStringLiteral("💡 %1 carte(s) à réviser").arg(deck_.unknown_count()),
            ui::LabelOptions{}.sized(14, true).colored(palette::warning_ink));
        review->setObjectName(QStringLiteral("review_label"));
        band_layout->addWidget(review);
        QPushButton* again =
            ui::make_button(band, QStringLiteral("🔄 Réviser les cartes difficiles"),
                            ui::ButtonOptions{}
                                .sized(280, 40)
                                .colored(palette::warning)
                                .hovered(palette::warning_hover)
                                .text_colored(palette::on_color)
                                .font_size(13, true));
        again->setObjectName(QStringLiteral("review_btn"));
        connect(again, &QPushButton::clicked, this, [this] { review_unknown(); });
        band_layout->addWidget(again, 0, Qt::AlignHCenter);
        band_row->addWidget(band);
        layout->addLayout(band_row);
        layout->addSpacing(20);
    }
    layout->addStretch(1);
    static_cast<CardArea*>(card_area_)->card_changed();
}

}  // namespace qcm::games
