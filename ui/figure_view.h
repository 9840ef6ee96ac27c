#pragma once

#include <optional>
#include <string>

#include <QFrame>
#include <QPointer>

class QLabel;
class QScrollArea;

namespace qcm::ui {

class FigureLibrary;

// The figure of a question on a light card, never beyond its size at 100 %; a click opens it
// full size (FigureDialog). A figure that cannot be shown reads "Figure indisponible"; no figure
// at all hides the view.
class FigureView : public QFrame {
    Q_OBJECT
  public:
    FigureView(QWidget* parent, const FigureLibrary& library);

    // In a scrolling column, the view takes the height its other rows leave in the column's
    // window (never less than min_card_height), so that the figure is as large as it can be
    // while every other row stays in view. Elsewhere it takes the height the figure needs.
    void fill_room_of(QScrollArea* column);

    void show_figure(const std::optional<std::string>& id);
    const std::optional<std::string>& figure() const { return id_; }
    bool figure_available() const { return available_; }
    // Where the figure is drawn, in the view's coordinates; empty when none is.
    QRect figure_rect() const;
    // The full-size dialog, modal; returns when it is closed.
    void open_full_size();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int min_card_height = 40;
    static constexpr int padding = 8;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The card's height for the figure at this width, at 100 % at most.
    int needed_height(int width) const;
    void refit();
    // Later, once the layout pass under way is over: changing a size inside it is lost.
    void refit_soon();

    const FigureLibrary& library_;
    std::optional<std::string> id_;
    bool available_ = false;
    int height_ = min_card_height;
    bool refit_pending_ = false;
    QPointer<QScrollArea> column_;
    QLabel* missing_label_;
    QLabel* zoom_hint_;
};

}  // namespace qcm::ui
