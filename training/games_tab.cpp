#include "training/tab_pages.h"
#include "training/training_window.h"

namespace qcm {

void QCMAdvanced::create_games_tab() {
    fresh_page_layout(tab_games);
}

}  // namespace qcm
