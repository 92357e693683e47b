#include "ui/MainIcon.h"

#include <QIconEngine>
#include <QString>
#include <optional>

// At global scope, as the resource initialiser requires; calling it also keeps the compiled
// resources in the program although they come from a static library.
static void InitIconResources() {
    Q_INIT_RESOURCE(tarnwick);
}

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 256};

// The images are decoded when the icon is first drawn, not when it is loaded: a window whose
// icon the window system never asks for (offscreen, or a desktop that shows no window icons)
// starts without decoding them. Its sizes are known without decoding.
class DeferredIconEngine final : public QIconEngine {
public:
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    bool isNull() override { return false; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : kSizes) sizes << QSize(size, size);
        return sizes;
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Images().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Images().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Images().pixmap(size, scale, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Images().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

private:
    const QIcon& Images() {
        if (!m_images) {
            m_images.emplace();
            for (int size : kSizes)
                m_images->addFile(QStringLiteral(":/icons/main/%1.png").arg(size),
                                  QSize(size, size));
        }
        return *m_images;
    }

    std::optional<QIcon> m_images;
};

}  // namespace

QIcon LoadMainIcon() {
    InitIconResources();
    return QIcon(new DeferredIconEngine);
}
