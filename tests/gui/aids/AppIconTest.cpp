// The window icon: every rendering the desktop may ask for, compiled into
// the program at build time, pixel for pixel the PNG files installed into
// the icon theme.
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <iterator>

#include "packaging/TroskIcon.h"

namespace trosk {
namespace {

TEST(AppIconTest, OffersEveryRenderingAsTheInstalledFileShowsIt) {
    const QIcon Icon = AppIcon();
    const QList<QSize> Sizes = Icon.availableSizes();
    const int Expected[] = {16, 22, 24, 32, 48, 64, 128, 256};
    EXPECT_EQ(Sizes.size(), static_cast<qsizetype>(std::size(Expected)));
    for (const int Size : Expected) {
        SCOPED_TRACE(Size);
        EXPECT_TRUE(Sizes.contains(QSize(Size, Size)));
        const QImage Installed =
            QImage(QStringLiteral(TROSK_ICON_DIR "/trosk-%1.png").arg(Size))
                .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(Installed.isNull());
        const QImage Offered =
            Icon.pixmap(QSize(Size, Size)).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(Offered, Installed);
    }
}

}  // namespace
}  // namespace trosk
