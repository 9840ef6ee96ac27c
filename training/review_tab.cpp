#include "training/tab_pages.h"
#include "training/training_window.h"

namespace qcm {

void QCMAdvanced::create_review_tab() {
    fresh_page_layout(tab_review);
    update_bookmarks_list();
}

void QCMAdvanced::update_bookmarks_list() {}

}  // namespace qcm
