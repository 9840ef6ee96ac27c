#include "app/desktop_identity.h"

#include <QApplication>
#include <QIcon>

namespace qcm {

void use_desktop_identity(QApplication& app) {
    const QString id = QStringLiteral(QCM_APP_ID);
    QGuiApplication::setDesktopFileName(id);
    if (QIcon::hasThemeIcon(id)) {
        app.setWindowIcon(QIcon::fromTheme(id));
    }
}

}  // namespace qcm
