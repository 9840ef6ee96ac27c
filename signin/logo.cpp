#include "signin/logo.h"

#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>

#include "data/log.h"
#include "platform/data_folder.h"

namespace qcm {

namespace {

// The logo drawn at its nominal size, or smaller with its proportions kept when the layout
// gives it less room.
class LogoLabel : public QLabel {
  public:
    LogoLabel(QWidget* parent, QImage image, QSize size)
        : QLabel(parent), image_(std::move(image)), nominal_(size) {
        setAlignment(Qt::AlignCenter);
        setMinimumSize(1, 1);
        setMaximumSize(size);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        redraw(size);
    }
    QSize sizeHint() const override { return nominal_; }
    QSize minimumSizeHint() const override { return {1, 1}; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        redraw(event->size());
    }

  private:
    void redraw(QSize room) {
        const QSize target = nominal_.scaled(room.boundedTo(nominal_), Qt::KeepAspectRatio);
        if (target == drawn_ || target.isEmpty()) {
            return;
        }
        drawn_ = target;
        // At the screen's pixel density, so the logo stays sharp on high-density screens.
        const qreal ratio = devicePixelRatioF();
        QPixmap pixmap = QPixmap::fromImage(
            image_.scaled(target * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
        setPixmap(pixmap);
    }

    QImage image_;
    QSize nominal_;
    QSize drawn_;
};

}  // namespace

QString default_logo_path() {
    return QString::fromStdString(platform::data_file("audio/img/logo-nuvolis.png").string());
}

QLabel* make_logo(QWidget* parent, const QString& path, QSize size,
                  const ui::LabelOptions& fallback) {
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        log_line("Logo non trouvé: " + path.toStdString() + ": " +
                 reader.errorString().toStdString());
        QLabel* text = ui::make_label(parent, QStringLiteral("NUVOLIS"), fallback);
        text->setObjectName(QStringLiteral("logo_text"));
        return text;
    }
    auto* label = new LogoLabel(parent, std::move(image), size);
    label->setObjectName(QStringLiteral("logo_image"));
    return label;
}

}  // namespace qcm
