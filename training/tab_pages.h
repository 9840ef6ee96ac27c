#pragma once

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/widgets.h"

namespace qcm {

// The page's layout, emptied: the start of a tab builder that rebuilds the page whole.
inline QVBoxLayout* fresh_page_layout(QWidget* page) {
    if (auto* existing = qobject_cast<QVBoxLayout*>(page->layout())) {
        ui::clear_layout(existing);
        return existing;
    }
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

}  // namespace qcm
