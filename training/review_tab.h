#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "data/review_summary.h"

class QWidget;
class QVBoxLayout;

namespace qcm {

namespace ui {
class ScrollFrame;
}

class MemoryPanel;
struct TabContext;

// The row text of a bookmarked question: "Q{n}: {first 80 characters}...".
QString bookmark_row_text(std::size_t position, const std::string& question);

// The review tab: the two review entry buttons, the memory of the questions, and the list of
// the quiz's bookmarked questions, each with an "Aller" button back to it.
class ReviewTab {
  public:
    ReviewTab(const TabContext& context, QWidget* page);
    ~ReviewTab();

    void create_review_tab();
    // Rebuilds the bookmark list; called at each bookmark toggle.
    void update_bookmarks_list();
    void start_review_mistakes();
    void start_review_bookmarks();
    // New reviews: the memory panel follows at once when it is on screen, else when shown.
    void memory_changed();

  private:
    // Shows that question in the quiz tab; a row left from a longer quiz only refreshes the
    // list.
    void go_to(std::size_t position);
    // A review quiz of these questions (ids of the bank), in the quiz tab.
    void start_review(const std::string& heading, const std::vector<std::string>& question_ids);

    const TabContext& context_;
    QWidget* page_;  // the tab's page in the window's tab view
    QuestionIndex index_;
    std::unique_ptr<MemoryPanel> memory_;
    ui::ScrollFrame* bookmarks_list = nullptr;
    QVBoxLayout* rows_ = nullptr;  // the list's content
};

}  // namespace qcm
