#pragma once

#include <QString>

class QWidget;

// Writes `widget` as folder/name.png once its layouts have settled (nested layouts in scrolled
// boards take a few passes of posted events) and prints the path; false, with a French line on
// stderr, when the file cannot be written.
bool save_png(QWidget* widget, const QString& folder, const QString& name);
