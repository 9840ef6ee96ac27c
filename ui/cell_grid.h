#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "ui/accessibility.h"
#include "ui/color.h"

namespace qcm::ui {

// A grid of button-like cells painted in one widget, so that a map of hundreds of cells is
// redrawn from scratch at every change without creating widgets. Each cell has a text, a
// fill colour and an optional marker in its top-right corner. The keyboard reaches it as one
// control: the arrows move between cells, Space and Enter click the current one, and a screen
// reader sees each cell as a button with its own name.
class CellGrid : public QWidget, public PressableParts {
    Q_OBJECT
  public:
    struct Cell {
        QString text;
        ColorPair fill;
        bool marked = false;
        bool operator==(const Cell& other) const {
            return text == other.text && fill == other.fill && marked == other.marked;
        }
    };

    explicit CellGrid(QWidget* parent, int columns = 8, int cell_height = 40, int spacing = 2);

    // Replaces every cell; `names`, one per cell, are what a screen reader says of them
    // (without one, a cell's text).
    void set_cells(std::vector<Cell> cells, std::vector<QString> names = {});
    QString cell_name(int index) const;
    const std::vector<Cell>& cells() const { return cells_; }
    // The marker is drawn on a rounded plate of `plate` when one is given.
    void set_marker(QString marker, int pixel_size, std::optional<ColorPair> plate = std::nullopt);
    // The marker's area in a cell's rectangle.
    QRect marker_rect(const QRect& cell) const;
    // The cell's area in widget coordinates (for clicks in tests).
    QRect cell_rect(int index) const;
    int cell_at(const QPoint& point) const;
    // The cell the keyboard is on (-1 without cells); kept within the cells.
    int current() const { return current_; }
    void set_current(int index);
    // Clicks the cell, as the mouse or the keyboard does.
    void press_cell(int index);

    // PressableParts
    int part_count() const override { return static_cast<int>(cells_.size()); }
    QString part_name(int index) const override { return cell_name(index); }
    QRect part_rect(int index) const override { return cell_rect(index); }
    int current_part() const override { return current_; }
    void set_current_part(int index) override { set_current(index); }
    void press_part(int index) override { press_cell(index); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void cell_clicked(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // The parent's moves too: a scrolling frame moves its content, not the grid within it.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int rows() const;
    void set_hovered(int index);
    // The cell under the pointer now: a scroll or new cells move cells under a still pointer.
    void hover_under_pointer();
    void show_current();

    std::vector<Cell> cells_;
    std::vector<QString> names_;
    int columns_;
    int cell_height_;
    int spacing_;
    QString marker_ = QStringLiteral("🔖");
    int marker_px_ = 8;
    std::optional<ColorPair> marker_plate_;
    int hovered_ = -1;
    int pressed_ = -1;
    int current_ = -1;
};

}  // namespace qcm::ui
