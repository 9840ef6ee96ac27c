#include "ui/appearance.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>

#include "ui/accessibility.h"
#include "ui/emoji_text.h"
#include "ui/theme.h"

namespace qcm::ui {

Appearance& Appearance::instance() {
    static Appearance* appearance = new Appearance();  // lives as long as the process
    return *appearance;
}

void Appearance::set_mode(Mode mode) {
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    apply_palette();
    emit changed(mode_);
}

void Appearance::set_appearance_mode(const QString& name) {
    const QString lower = name.trimmed().toLower();
    if (lower == QLatin1String("dark")) {
        set_mode(Mode::dark);
    } else if (lower == QLatin1String("light")) {
        set_mode(Mode::light);
    }
}

QString Appearance::appearance_mode() const {
    return dark() ? QStringLiteral("dark") : QStringLiteral("light");
}

// Widgets not made by the helpers (message boxes, file dialogs) follow the palette.
void Appearance::apply_palette() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    const auto colour = [this](const ColorPair& pair) { return to_qcolor(pick(pair)); };
    QPalette palette;
    palette.setColor(QPalette::Window, colour(theme::window_fill));
    palette.setColor(QPalette::WindowText, colour(theme::text));
    palette.setColor(QPalette::Base, colour(theme::entry_fill));
    palette.setColor(QPalette::AlternateBase, colour(theme::frame_fill));
    palette.setColor(QPalette::Text, colour(theme::text));
    palette.setColor(QPalette::Button, colour(theme::frame_nested_fill));
    palette.setColor(QPalette::ButtonText, colour(theme::text));
    palette.setColor(QPalette::Highlight, colour(theme::button_fill));
    palette.setColor(QPalette::HighlightedText, colour(theme::button_text));
    palette.setColor(QPalette::ToolTipBase, colour(theme::frame_fill));
    palette.setColor(QPalette::ToolTipText, colour(theme::text));
    palette.setColor(QPalette::PlaceholderText, colour(theme::placeholder));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colour(theme::text_disabled));
    palette.setColor(QPalette::Disabled, QPalette::Text, colour(theme::text_disabled));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colour(theme::text_disabled));
    QApplication::setPalette(palette);
}

namespace {

// Texts of Qt that its French catalogue lacks: Qt 6 asks for them under a context that the
// catalogue of Qt 5's days does not have.
class MissingFrenchTexts : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        static const struct {
            const char* context;
            const char* source;
            const char* french;
        } texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Dossier"},
            {"QAbstractFileIconProvider", "Shortcut", "Raccourci"},
            {"QAbstractFileIconProvider", "Unknown", "Inconnu"},
        };
        for (const auto& text : texts) {
            if (qstrcmp(context, text.context) == 0 && qstrcmp(source, text.source) == 0) {
                return QString::fromUtf8(text.french);
            }
        }
        return QString();  // not this catalogue's: the next one answers
    }
};

// Qt's own texts (standard buttons, file dialog, text box menus) in French whatever the system's
// language: from a "translations" folder next to the program when it ships one, else from Qt's
// own folder. Numbers, dates and file types follow the French locale.
void install_french_translations(QApplication& app) {
    const QLocale french(QLocale::French, QLocale::France);
    QLocale::setDefault(french);
    QCoreApplication::installTranslator(new MissingFrenchTexts(&app));
    auto* translator = new QTranslator(&app);
    const QStringList folders{
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        if (translator->load(french, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
    delete translator;  // the dialogs service still names its own buttons in French
}

}  // namespace

void setup_toolkit(QApplication& app) {
    install_french_translations(app);
    // Fusion draws from the palette alone, so unstyled widgets follow the appearance too,
    // with the emoji sequences in the colour emoji font.
    app.setStyle(new ToolkitStyle());
    QFont font(QStringLiteral("sans-serif"));
    const QString family = QFontInfo(font).family();
    const QString emoji = emoji_family();
    font.setFamilies(emoji.isEmpty() ? QStringList{family} : QStringList{family, emoji});
    font.setPixelSize(theme::default_font_px);
    font.setWeight(QFont::Normal);
    QApplication::setFont(font);

    Appearance& appearance = Appearance::instance();
    appearance.set_default_color_theme(QStringLiteral("blue"));
    appearance.set_appearance_mode(QStringLiteral("dark"));
    appearance.apply_palette();
    setup_keyboard_access();
}

}  // namespace qcm::ui
