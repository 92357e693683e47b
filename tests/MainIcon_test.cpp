#include "platform/MainIcon.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPixmap>

namespace {

const int kSizes[] = {16, 24, 32, 48, 256};

TEST(MainIcon, HasEveryDrawnSize) {
    const QIcon icon = LoadMainIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QSize> expected;
    for (int size : kSizes) expected << QSize(size, size);
    EXPECT_EQ(icon.availableSizes(), expected);
    for (int size : kSizes) {
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // Transparent outside the rounded tile, opaque in the middle of it.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }
}

TEST(MainIcon, CommittedImagesAreTheirSize) {
    const QDir icons(qEnvironmentVariable("TARNWICK_SOURCE_DIR") +
                     QStringLiteral("/resources/icons"));
    ASSERT_TRUE(icons.exists(QStringLiteral("tarnwick.svg")));
    for (int size : kSizes) {
        const QImage image(icons.filePath(QStringLiteral("tarnwick-%1.png").arg(size)));
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

}  // namespace
