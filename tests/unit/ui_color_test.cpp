// X11 colour names as the toolkit converts them.
#include <gtest/gtest.h>

#include "ui/color.h"

namespace {

TEST(X11Colors, NamesBecomeTheirX11Values) {
    struct Case {
        const char* name;
        const char* css;
    };
    for (const Case& c :
         {Case{"gray92", "#ebebeb"}, Case{"gray90", "#e5e5e5"}, Case{"gray13", "#212121"},
          Case{"gray30", "#4d4d4d"}, Case{"grey50", "#7f7f7f"}, Case{"gray100", "#ffffff"},
          Case{"gray", "#bebebe"}, Case{"green", "#00ff00"}, Case{"white", "#ffffff"},
          Case{"#3B8ED0", "#3b8ed0"}, Case{"transparent", "transparent"},
          Case{"nonsense", "transparent"}}) {
        EXPECT_EQ(qcm::ui::css_color(QString::fromLatin1(c.name)).toStdString(), c.css) << c.name;
    }
    EXPECT_EQ(qcm::ui::to_qcolor(QStringLiteral("transparent")).alpha(), 0);
}

TEST(X11Colors, APairPicksItsMemberForTheAppearance) {
    const qcm::ui::ColorPair pair("#d1d5db", "#4b5563");
    EXPECT_EQ(pair.pick(false), QStringLiteral("#d1d5db"));
    EXPECT_EQ(pair.pick(true), QStringLiteral("#4b5563"));
    EXPECT_EQ(qcm::ui::ColorPair("#7f8c8d"), qcm::ui::ColorPair("#7f8c8d", "#7f8c8d"));
}

}  // namespace
