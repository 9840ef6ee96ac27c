#pragma once

#include <string>

#include <QDialog>

namespace qcm::ui {

class FigureLibrary;

// A question's figure at 100 %, on its light card, scrolling when it is larger than the screen
// allows; "Fermer" or Escape closes it.
class FigureDialog : public QDialog {
    Q_OBJECT
  public:
    FigureDialog(QWidget* parent, const FigureLibrary& library, const std::string& id);
};

}  // namespace qcm::ui
