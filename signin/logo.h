#pragma once

#include <QSize>
#include <QString>

#include "ui/widgets.h"

class QLabel;
class QWidget;

namespace qcm {

// audio/img/logo-nuvolis.png in the program's data folder (platform/data_folder.h): beside the
// program in a build tree, under <prefix>/share/qcm-orvel once installed.
QString default_logo_path();

// A label showing the logo image scaled to `size`. When the image cannot be read, logs
// "Logo non trouvé: {error}" and shows "NUVOLIS" in the fallback's look instead.
QLabel* make_logo(QWidget* parent, const QString& path, QSize size,
                  const ui::LabelOptions& fallback);

}  // namespace qcm
