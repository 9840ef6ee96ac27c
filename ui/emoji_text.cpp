#include "ui/emoji_text.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHash>

#include <QFontDatabase>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QTextLayout>

namespace qcm::ui {

namespace {

constexpr char32_t variation_emoji = 0xFE0F;
constexpr char32_t variation_text = 0xFE0E;
constexpr char32_t zero_width_joiner = 0x200D;
constexpr char32_t keycap = 0x20E3;

// Code points below the emoji planes whose default presentation is emoji.
constexpr char32_t bmp_emoji[][2] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE},
    {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
    {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4},
    {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD},
    {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E},
    {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
};

bool emoji_by_default(char32_t code) {
    if (code >= 0x1F000 && code <= 0x1FAFF) {
        return true;
    }
    for (const auto& range : bmp_emoji) {
        if (code >= range[0] && code <= range[1]) {
            return true;
        }
    }
    return false;
}

bool joins_previous(char32_t code) {
    return code == variation_emoji || code == keycap || (code >= 0x1F3FB && code <= 0x1F3FF) ||
           (code >= 0xE0020 && code <= 0xE007F);
}

struct CodePoint {
    char32_t value;
    int start;
    int length;
};

std::vector<CodePoint> code_points(const QString& text) {
    std::vector<CodePoint> points;
    for (int i = 0; i < text.size();) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            points.push_back({QChar::surrogateToUcs4(unit, text.at(i + 1)), i, 2});
            i += 2;
        } else {
            points.push_back({unit.unicode(), i, 1});
            ++i;
        }
    }
    return points;
}

}  // namespace

std::vector<TextRun> emoji_runs(const QString& text) {
    const std::vector<CodePoint> points = code_points(text);
    std::vector<TextRun> runs;
    const auto add = [&runs](int start, int end, bool emoji) {
        if (end <= start) {
            return;
        }
        if (!runs.empty() && runs.back().emoji == emoji) {
            runs.back().length = end - runs.back().start;
        } else {
            runs.push_back({start, end - start, emoji});
        }
    };
    std::size_t i = 0;
    while (i < points.size()) {
        const auto next_is = [&](std::size_t at, char32_t code) {
            return at < points.size() && points[at].value == code;
        };
        const bool starts_emoji =
            (emoji_by_default(points[i].value) && !next_is(i + 1, variation_text)) ||
            next_is(i + 1, variation_emoji);
        if (!starts_emoji) {
            add(points[i].start, points[i].start + points[i].length, false);
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < points.size()) {
            if (joins_previous(points[end].value)) {
                ++end;
            } else if (points[end].value == zero_width_joiner && end + 1 < points.size()) {
                end += 2;
            } else {
                break;
            }
        }
        const CodePoint& last = points[end - 1];
        add(points[i].start, last.start + last.length, true);
        i = end;
    }
    return runs;
}

bool has_emoji(const QString& text) {
    for (const TextRun& run : emoji_runs(text)) {
        if (run.emoji) {
            return true;
        }
    }
    return false;
}

QString emoji_family() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"Noto Color Emoji", "Segoe UI Emoji", "Apple Color Emoji",
                                 "Twemoji Mozilla", "JoyPixels"}) {
            const QString candidate = QString::fromLatin1(name);
            if (installed.contains(candidate, Qt::CaseInsensitive)) {
                return candidate;
            }
        }
        return QString();
    }();
    return family;
}

int emoji_extra_width(const QFont& font, const QString& text) {
    const QString family = emoji_family();
    if (family.isEmpty() || !has_emoji(text))
        return 0;
    // Views rebuilt whole make the same labels again and again; widgets live on one thread.
    static QHash<QString, int> measured_before;
    const QString key = font.key() + QChar(0) + text;
    if (const auto known = measured_before.constFind(key); known != measured_before.cend())
        return *known;
    const int extra = [&] {
        QTextLayout layout(text, font);
        QList<QTextLayout::FormatRange> formats;
        for (const TextRun& run : emoji_runs(text)) {
            if (run.emoji) {
                QTextCharFormat format;
                format.setFontFamilies({family});
                formats.append({run.start, run.length, format});
            }
        }
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
        const qreal drawn = line.isValid() ? line.naturalTextWidth() : 0;
        const qreal measured = QFontMetricsF(font).horizontalAdvance(text);
        return drawn > measured ? static_cast<int>(std::ceil(drawn - measured)) : 0;
    }();
    if (measured_before.size() > 4096)  // texts with changing figures: never grows for ever
        measured_before.clear();
    measured_before.insert(key, extra);
    return extra;
}

ToolkitStyle::ToolkitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

namespace {

// The text as drawn: mnemonic marks removed ("&&" stays one "&"), line breaks as separators.
QString drawn_text(const QString& text, int flags) {
    QString out;
    out.reserve(text.size());
    const bool mnemonics = (flags & (Qt::TextShowMnemonic | Qt::TextHideMnemonic)) != 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (mnemonics && c == u'&' && i + 1 < text.size()) {
            out += text.at(++i);
        } else if (c == u'\n') {
            out += QChar::LineSeparator;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void ToolkitStyle::drawItemText(QPainter* painter, const QRect& rect, int flags,
                                const QPalette& palette, bool enabled, const QString& text,
                                QPalette::ColorRole text_role) const {
    const QString family = emoji_family();
    if (family.isEmpty() || !has_emoji(text)) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, text_role);
        return;
    }
    const QString shown = drawn_text(text, flags);
    const QPen pen = text_role != QPalette::NoRole
                         ? QPen(palette.brush(text_role), painter->pen().widthF())
                         : painter->pen();
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
    // Qt loads a colour emoji's bitmap again, PNG decoding included, each time it lays out or
    // draws it at another size than the font's own: the drawn text is kept as a picture, with
    // where it goes from the rectangle's corner, so that a repaint does neither.
    const QString key = QStringLiteral("qcm-emoji-text|%1|%2|%3|%4x%5|%6|%7")
                            .arg(painter->font().key(), shown)
                            .arg(flags)
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(pen.color().rgba())
                            .arg(ratio);
    // On screen only: a printer or a PDF keeps its text as text.
    const bool raster =
        painter->paintEngine() != nullptr && painter->paintEngine()->type() == QPaintEngine::Raster;
    static QHash<QString, QPoint> offsets;
    QPixmap picture;
    if (const auto offset = offsets.constFind(key);
        raster && offset != offsets.cend() && QPixmapCache::find(key, &picture)) {
        painter->drawPixmap(rect.topLeft() + *offset, picture);
        return;
    }

    QTextLayout layout(shown, painter->font(), painter->device());
    QList<QTextLayout::FormatRange> formats;
    for (const TextRun& run : emoji_runs(shown)) {
        if (run.emoji) {
            QTextCharFormat format;
            format.setFontFamilies({family});
            formats.append({run.start, run.length, format});
        }
    }
    layout.setFormats(formats);
    QTextOption option(Qt::Alignment(flags) & Qt::AlignHorizontal_Mask);
    option.setWrapMode((flags & Qt::TextWordWrap) != 0 ? QTextOption::WordWrap
                                                       : QTextOption::ManualWrap);
    layout.setTextOption(option);

    const qreal width = rect.width();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();

    // From the rectangle's top left corner.
    qreal top = 0;
    if ((flags & Qt::AlignBottom) != 0) {
        top = rect.height() - height;
    } else if ((flags & Qt::AlignVCenter) != 0) {
        top = (rect.height() - height) / 2.0;
    }
    const QRectF bounds = layout.boundingRect().translated(0, top);
    const QPoint origin(static_cast<int>(std::floor(bounds.left())),
                        static_cast<int>(std::floor(bounds.top())));
    const QSize size(static_cast<int>(std::ceil(bounds.right())) - origin.x(),
                     static_cast<int>(std::ceil(bounds.bottom())) - origin.y());
    if (!raster || size.isEmpty()) {
        const QPen saved = painter->pen();
        painter->setPen(pen);
        layout.draw(painter, QPointF(rect.left(), rect.top() + top));
        painter->setPen(saved);
        return;
    }
    picture = QPixmap(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter drawing(&picture);
        drawing.setFont(painter->font());
        drawing.setPen(pen);
        drawing.setRenderHints(painter->renderHints());
        layout.draw(&drawing, QPointF(-origin.x(), top - origin.y()));
    }
    QPixmapCache::insert(key, picture);
    if (offsets.size() > 4096)  // texts with changing figures: never grows for ever
        offsets.clear();
    offsets.insert(key, origin);
    painter->drawPixmap(rect.topLeft() + origin, picture);
}

}  // namespace qcm::ui
