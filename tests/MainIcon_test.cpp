/*
 * Checks the program's icon at two levels: the QIcon that LoadMainIcon returns, and the PNG files
 * in the source tree. The loaded icon must offer exactly the sizes in kSizes and paint pixel for
 * pixel like a QIcon built from the resource images. The last test reads the files from disk, so
 * it needs TARNWICK_SOURCE_DIR set.
 */
#include "ui/MainIcon.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

const int kSizes[] = {16, 24, 32, 48, 256};

TEST(MainIcon, HasEveryDrawnSize) {
    const QIcon icon = LoadMainIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QSize> expected;
    for (int size : kSizes) expected << QSize(size, size);
    // List equality includes order, so kSizes has to stay in the order the icon reports.
    EXPECT_EQ(icon.availableSizes(), expected);
    for (int size : kSizes) {
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // Transparent outside the rounded tile, opaque in the middle of it.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }
}

TEST(MainIcon, PaintsAsAnIconOfItsImagesWould) {
    const QIcon icon = LoadMainIcon();
    QIcon images;
    for (int size : kSizes)
        images.addFile(QStringLiteral(":/icons/main/%1.png").arg(size), QSize(size, size));
    const auto painted = [](const QIcon& from, int size, QIcon::Mode mode) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would make the comparison of two
        // paintings meaningless.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        from.paint(&painter, QRect(0, 0, size, size), Qt::AlignCenter, mode);
        return image;
    };
    // 40 is not in kSizes, so it covers painting from an image of another size.
    for (int size : {16, 40, 48}) {
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            const QImage image = painted(icon, size, mode);
            EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
            EXPECT_EQ(image, painted(images, size, mode)) << size << " mode " << mode;
        }
    }
}

TEST(MainIcon, CommittedImagesAreTheirSize) {
    const QDir icons(qEnvironmentVariable("TARNWICK_SOURCE_DIR") +
                     QStringLiteral("/resources/icons"));
    ASSERT_TRUE(icons.exists(QStringLiteral("tarnwick.svg")));
    for (int size : kSizes) {
        const QImage image(icons.filePath(QStringLiteral("tarnwick-%1.png").arg(size)));
        // A file that fails to load gives a null image of size 0x0, which fails here too.
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

}  // namespace
