// Draws the Nuvolis logo (a cloud carrying a quadcopter, and the name) to a PNG file at twice
// the size the windows show it, so that it stays sharp when scaled down. Light shapes on a
// transparent background: it sits on the splash's dark frame and on the login's blue panel.
// With --icon SIZE, the application's icon instead: the cloud and its drone on a blue tile,
// SIZE pixels square, drawn at that size rather than scaled so that small icons stay crisp.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int width = 690;
constexpr int height = 300;

QPainterPath cloud() {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QPointF(88, 170), 58, 52);
    path.addEllipse(QPointF(150, 128), 74, 72);
    path.addEllipse(QPointF(214, 168), 54, 50);
    path.addRoundedRect(QRectF(40, 160, 222, 66), 33, 33);
    return path.simplified();
}

void draw_drone(QPainter& painter) {
    const QColor ink(0x1f, 0x5f, 0x99);
    const QPointF centre(150, 166);
    painter.setPen(QPen(ink, 9, Qt::SolidLine, Qt::RoundCap));
    const QPointF arms[] = {{-52, -30}, {52, -30}, {-52, 30}, {52, 30}};
    for (const QPointF& arm : arms) {
        painter.drawLine(centre, centre + arm);
    }
    painter.setPen(Qt::NoPen);
    for (const QPointF& arm : arms) {
        const QPointF hub = centre + arm;
        painter.setBrush(QColor(0x3b, 0x8e, 0xd0, 150));
        painter.drawEllipse(hub, 30, 9);
        painter.setBrush(ink);
        painter.drawEllipse(hub, 7, 7);
    }
    painter.setBrush(ink);
    painter.drawRoundedRect(QRectF(centre.x() - 24, centre.y() - 15, 48, 30), 12, 12);
    painter.setBrush(QColor(0x9c, 0xd2, 0xff));
    painter.drawEllipse(centre + QPointF(0, 2), 7, 7);
}

QFont fitted_font(const QString& text, qreal room, int weight, qreal spacing) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setLetterSpacing(QFont::PercentageSpacing, spacing);
    for (int px = 110; px > 10; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(text) <= room) {
            break;
        }
    }
    return font;
}

void draw_cloud_and_drone(QPainter& painter) {
    // A soft shadow under the cloud keeps its edge visible on a light blue background.
    const QPainterPath shape = cloud();
    painter.fillPath(shape.translated(0, 6), QColor(0, 0, 0, 45));
    QLinearGradient fill(0, 60, 0, 230);
    fill.setColorAt(0, QColor(0xff, 0xff, 0xff));
    fill.setColorAt(1, QColor(0xd6, 0xe9, 0xf8));
    painter.fillPath(shape, fill);
    draw_drone(painter);
}

QImage draw_logo() {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw_cloud_and_drone(painter);

    const qreal text_left = 292;
    const qreal room = width - text_left - 8;
    const QString name = QStringLiteral("NUVOLIS");
    const QFont name_font = fitted_font(name, room, QFont::Black, 104);
    painter.setFont(name_font);
    const QFontMetricsF name_metrics(name_font);
    const qreal baseline = 168;
    painter.setPen(QColor(0, 0, 0, 60));
    painter.drawText(QPointF(text_left + 2, baseline + 4), name);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(text_left, baseline), name);

    const QString tagline = QStringLiteral("FORMATION DRONE");
    const QFont tag_font =
        fitted_font(tagline, name_metrics.horizontalAdvance(name), QFont::Bold, 118);
    painter.setFont(tag_font);
    painter.setPen(QColor(0xd6, 0xe9, 0xf8));
    painter.drawText(QPointF(text_left + 4, baseline + 20 + QFontMetricsF(tag_font).ascent()),
                     tagline);
    return image;
}

// The tile has the login panel's blues; the cloud fills most of it, as desktop icons do.
QImage draw_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = size;
    QLinearGradient tile(0, 0, 0, side);
    tile.setColorAt(0, QColor(0x3b, 0x8e, 0xd0));
    tile.setColorAt(1, QColor(0x1f, 0x6a, 0xa5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    const qreal margin = side / 32;
    painter.drawRoundedRect(QRectF(margin, margin, side - 2 * margin, side - 2 * margin),
                            side * 0.2, side * 0.2);

    // The cloud's bounds in the logo's coordinates, its shadow included.
    const QRectF cloud_bounds(30, 56, 238, 176);
    const qreal scale = side * 0.8 / cloud_bounds.width();
    painter.translate(side / 2, side / 2);
    painter.scale(scale, scale);
    painter.translate(-cloud_bounds.center());
    draw_cloud_and_drone(painter);
    return image;
}

int usage() {
    std::fprintf(stderr,
                 "usage: qcm-draw-logo OUT.png\n       qcm-draw-logo --icon SIZE OUT.png\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bool icon = argc == 4 && std::strcmp(argv[1], "--icon") == 0;
    if (argc != 2 && !icon) {
        return usage();
    }
    int size = 0;
    if (icon) {
        char* end = nullptr;
        const long asked = std::strtol(argv[2], &end, 10);
        if (*end != '\0' || asked < 16 || asked > 1024) {
            return usage();
        }
        size = static_cast<int>(asked);
    }
    QGuiApplication app(argc, argv);
    const QImage image = icon ? draw_icon(size) : draw_logo();
    const char* out = argv[argc - 1];
    if (!image.save(QString::fromLocal8Bit(out), "PNG")) {
        std::fprintf(stderr, "qcm-draw-logo: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
