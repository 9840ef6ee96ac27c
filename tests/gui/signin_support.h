#pragma once

// What the sign-in window tests share beyond gui_support.h: time the test advances, a recorder
// of the texts a label actually showed, and the sign-in windows' paths.
#include <string>
#include <vector>

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>

#include "data/error_messages.h"

#include "gui_support.h"
#include "support/manual_time.h"

namespace qcm::testing {

inline const QString logo_png = QString::fromUtf8(QCM_LOGO_PNG);

// Every distinct text a label was painted with, in order.
class PaintedTexts : public QObject {
  public:
    explicit PaintedTexts(QLabel* label) : label_(label) {
        label->installEventFilter(this);
        texts_.push_back(label->text());
    }
    const std::vector<QString>& texts() const { return texts_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint &&
            label_->text() != texts_.back()) {
            texts_.push_back(label_->text());
        }
        return false;
    }

  private:
    QPointer<QLabel> label_;
    std::vector<QString> texts_;
};

// The widest of the texts in the label's font: the one a status line must show whole.
inline QString widest_text(const QLabel* label, const std::vector<QString>& texts) {
    const QFontMetrics metrics(label->font());
    QString widest;
    for (const QString& text : texts) {
        if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) {
            widest = text;
        }
    }
    return widest;
}

// "Erreur: " and each sentence of the French error table, as the status lines show them.
inline std::vector<QString> french_error_lines(const QString& prefix) {
    std::vector<QString> lines;
    for (const std::string& sentence : french_error_sentences()) {
        lines.push_back(prefix + QString::fromStdString(sentence));
    }
    return lines;
}

// Every line of the label's text is drawn whole: wrapped inside its width, as tall as its lines,
// and not clipped by the window or a scrolling frame around it.
inline void expect_shown_whole(const QLabel* label) {
    const QRect inside = label->contentsRect();
    const QRect needed = QFontMetrics(label->font())
                             .boundingRect(QRect(0, 0, inside.width(), 100000),
                                           Qt::TextWordWrap | Qt::AlignHCenter, label->text());
    EXPECT_LE(needed.width(), inside.width()) << label->text().toStdString();
    EXPECT_LE(needed.height(), inside.height()) << label->text().toStdString();
    EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect()) << label->text().toStdString();
    const QWidget* window = label->window();
    const QRect in_window(label->mapTo(window, QPoint(0, 0)), label->size());
    EXPECT_TRUE(window->rect().contains(in_window)) << label->text().toStdString();
}

}  // namespace qcm::testing
