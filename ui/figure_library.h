#pragma once

#include <map>
#include <memory>
#include <string>

#include <QCache>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;
class QRectF;

namespace qcm::ui {

// The question figures of one folder (bank/figures), found by id, checked as data/figure.h says
// and drawn by Qt SVG. A figure that cannot be shown is logged once, in French, with why.
class FigureLibrary {
  public:
    // The folder shipped with the application: bank/figures in the program's data folder
    // (platform/data_folder.h), share/qcm-orvel/bank/figures once installed.
    static QString default_folder();

    explicit FigureLibrary(QString folder = default_folder());
    ~FigureLibrary();
    FigureLibrary(const FigureLibrary&) = delete;
    FigureLibrary& operator=(const FigureLibrary&) = delete;

    const QString& folder() const { return folder_; }

    bool available(const std::string& id) const;
    // Whether the folder holds a file for `id`, without reading it (the start-up count).
    bool has_file(const std::string& id) const;
    // Its size at 100 %: the SVG's own width and height, else its viewBox's, at most
    // max_real_side a side (proportions kept). Empty when unavailable.
    QSize real_size(const std::string& id) const;
    // The figure as large as fits in `room` (logical pixels), proportions kept, drawn at the
    // device pixel ratio; the same pixmap again for the same id, room and ratio. Null when
    // unavailable.
    QPixmap pixmap(const std::string& id, QSize room, qreal ratio) const;
    // The figure into `box` as vectors (a PDF page); false when unavailable.
    bool paint(const std::string& id, QPainter& painter, const QRectF& box) const;

    static constexpr int max_real_side = 2000;

  private:
    struct Figure;
    const Figure& figure(const std::string& id) const;

    QString folder_;
    mutable std::map<std::string, std::unique_ptr<Figure>> figures_;
    mutable QCache<QString, QPixmap> pixmaps_;  // cost: kilobytes
};

// The size that `real` takes when fitted into `room`, proportions kept (1 px a side at least).
QSize fitted_size(QSize real, QSize room);

}  // namespace qcm::ui
