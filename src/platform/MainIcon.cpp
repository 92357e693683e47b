#include "platform/MainIcon.h"

#include <QString>

// At global scope, as the resource initialiser requires; calling it also keeps the compiled
// resources in the program although they come from a static library.
static void InitIconResources() {
    Q_INIT_RESOURCE(tarnwick);
}

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 256};

}  // namespace

QIcon LoadMainIcon() {
    InitIconResources();
    QIcon icon;
    for (int size : kSizes)
        icon.addFile(QStringLiteral(":/icons/main/%1.png").arg(size), QSize(size, size));
    return icon;
}
