#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QFrame>
#include <QPointer>

class QBoxLayout;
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
    // `row` holds the view, then its neighbour. A figure that can be shown is laid beside the
    // neighbour, as large as the room allows while the neighbour, given at least
    // neighbour_min_width, still fits in height (neighbour_height: its height at a width);
    // anything else, and nothing, goes above it.
    void share_row(QBoxLayout* row, std::function<int(int width)> neighbour_height,
                   int neighbour_min_width);
    bool beside() const { return beside_; }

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

  signals:
    void beside_changed(bool beside);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The card's height for the figure at this width, at 100 % at most.
    int needed_height(int width) const;
    int hint_strip() const;
    // The height the column leaves to a row of its own of own_height.
    std::optional<int> room(int own_height) const;
    void refit();
    void set_beside(bool beside);
    // Beside the neighbour: the card's width and height; none when the neighbour cannot fit.
    std::optional<QSize> beside_size() const;
    // Later, once the layout pass under way is over: changing a size inside it is lost.
    void refit_soon();

    const FigureLibrary& library_;
    std::optional<std::string> id_;
    bool available_ = false;
    int height_ = min_card_height;
    int width_ = 0;  // fixed beside the neighbour; 0: the row's width
    bool beside_ = false;
    QBoxLayout* row_ = nullptr;
    std::function<int(int)> neighbour_height_;
    int neighbour_min_width_ = 0;
    bool refit_pending_ = false;
    QPointer<QScrollArea> column_;
    QLabel* missing_label_;
    QLabel* zoom_hint_;
};

}  // namespace qcm::ui
