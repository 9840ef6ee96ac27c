#include "training/tab_pages.h"
#include "training/training_window.h"

namespace qcm {

void QCMAdvanced::create_settings_tab() {
    fresh_page_layout(tab_settings);
}

}  // namespace qcm
