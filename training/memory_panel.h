#pragma once

class QFrame;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace qcm {

struct TabContext;

// The review tab's panel of the memory of the questions: per module, the questions never seen,
// being learnt, mastered and due today, the mastered ones over the bank, and a chart of the
// reviews coming due over the next seven days. Rebuilt whole from the store's memory each time
// the tab is shown and the appearance changes.
class MemoryPanel {
  public:
    MemoryPanel(const TabContext& context, QWidget* parent);

    QFrame* frame() const { return frame_; }
    void refresh();

  private:
    const TabContext& context_;
    QFrame* frame_;
    QLabel* mastered_label;
    // The table "memory_table" (a row per module, then the total) and the week's chart.
    QHBoxLayout* body_;
};

}  // namespace qcm
