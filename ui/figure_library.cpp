#include "ui/figure_library.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include "data/figure.h"
#include "data/log.h"
#include "platform/data_folder.h"

namespace qcm::ui {

namespace {

// Room for a few dozen figures at the sizes a window shows them.
constexpr int pixmap_cache_kb = 96 * 1024;

QSize bounded_real_size(QSizeF size) {
    if (!(size.width() > 0 && size.height() > 0))
        return {};
    const double scale = std::min({1.0, FigureLibrary::max_real_side / size.width(),
                                   FigureLibrary::max_real_side / size.height()});
    return {std::max(1, static_cast<int>(std::lround(size.width() * scale))),
            std::max(1, static_cast<int>(std::lround(size.height() * scale)))};
}

}  // namespace

struct FigureLibrary::Figure {
    std::unique_ptr<QSvgRenderer> renderer;  // null when unavailable
    QSize real;
};

QString FigureLibrary::default_folder() {
    // Inside the shipped bank folder, wherever the program finds its data files.
    return QString::fromStdString(platform::data_file("bank/figures").string());
}

FigureLibrary::FigureLibrary(QString folder) : folder_(std::move(folder)) {
    pixmaps_.setMaxCost(pixmap_cache_kb);
}

FigureLibrary::~FigureLibrary() = default;

const FigureLibrary::Figure& FigureLibrary::figure(const std::string& id) const {
    auto found = figures_.find(id);
    if (found != figures_.end())
        return *found->second;
    auto loaded = std::make_unique<Figure>();
    const FigureFile file = read_figure(QFile::encodeName(folder_).toStdString(), id);
    std::string problem = file.problem;
    if (file.ok()) {
        auto renderer = std::make_unique<QSvgRenderer>(
            QByteArray(file.svg.data(), static_cast<qsizetype>(file.svg.size())));
        if (renderer->isValid()) {
            renderer->setAspectRatioMode(Qt::KeepAspectRatio);
            QSizeF own = renderer->defaultSize();
            if (own.isEmpty())
                own = QSizeF(file.width, file.height);
            loaded->real = bounded_real_size(own);
            loaded->renderer = std::move(renderer);
        } else {
            problem = file.path + " : Qt SVG ne sait pas dessiner ce fichier";
        }
    }
    if (!loaded->renderer)
        log_line("[Warning] Figure indisponible « " + printable_figure_id(id) + " » : " + problem);
    return *figures_.emplace(id, std::move(loaded)).first->second;
}

bool FigureLibrary::available(const std::string& id) const {
    return figure(id).renderer != nullptr;
}

bool FigureLibrary::has_file(const std::string& id) const {
    return is_figure_id(id) && QFileInfo(folder_ + QLatin1Char('/') + QString::fromStdString(id) +
                                         QStringLiteral(".svg"))
                                   .isFile();
}

QSize FigureLibrary::real_size(const std::string& id) const {
    return figure(id).real;
}

QSize fitted_size(QSize real, QSize room) {
    if (real.isEmpty() || room.isEmpty())
        return {};
    return real.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QPixmap FigureLibrary::pixmap(const std::string& id, QSize room, qreal ratio) const {
    const Figure& shown = figure(id);
    const QSize size = fitted_size(shown.real, room);
    if (!shown.renderer || size.isEmpty())
        return {};
    const QString key = QString::fromStdString(id) +
                        QStringLiteral("@%1x%2@%3").arg(size.width()).arg(size.height()).arg(ratio);
    if (const QPixmap* cached = pixmaps_.object(key))
        return *cached;
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(QGuiApplication::font());
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        shown.renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    const qsizetype kb = std::max<qsizetype>(1, pixmap.width() * pixmap.height() * 4 / 1024);
    pixmaps_.insert(key, new QPixmap(pixmap), kb);
    return pixmap;
}

bool FigureLibrary::paint(const std::string& id, QPainter& painter, const QRectF& box) const {
    const Figure& shown = figure(id);
    if (!shown.renderer)
        return false;
    // What the SVG does not say comes from the painter (the weight of its text, say): the
    // application's plain font, as on screen, not the caller's last heading.
    painter.save();
    painter.setFont(QGuiApplication::font());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    shown.renderer->render(&painter, box);
    painter.restore();
    return true;
}

}  // namespace qcm::ui
