#include "training/tab_pages.h"
#include "training/training_window.h"

namespace qcm {

void QCMAdvanced::create_stats_tab() {
    fresh_page_layout(tab_stats);
}

}  // namespace qcm
