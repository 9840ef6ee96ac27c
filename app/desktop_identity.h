#pragma once

class QApplication;

namespace qcm {

// The name the desktop knows the application by (its menu entry fr.nuvolis.QcmOrvel.desktop):
// a Wayland session matches the windows to the entry by it, and the windows take the
// entry's icon when the icon theme has it (an installed copy).
void use_desktop_identity(QApplication& app);

}  // namespace qcm
