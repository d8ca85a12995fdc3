// Self
#include "packaging/TroskIcon.h"

// Qt
#include <QtGlobal>

// The resources live in a static library: nothing in the program refers to
// the object rcc generated, so the linker would drop it together with its
// static initialiser. Calling the initialiser by name pulls it in.
// Q_INIT_RESOURCE declares that function, so it must be called outside
// namespace trosk.
static void InitIconResources() { Q_INIT_RESOURCE(trosk_icons); }

namespace trosk {

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

QIcon AppIcon() {
    static const bool Initialised = (InitIconResources(), true);
    Q_UNUSED(Initialised);
    QIcon Icon;
    for (const int Size : kIconSizes) {
        Icon.addFile(QStringLiteral(":/icons/trosk-%1.png").arg(Size), QSize(Size, Size));
    }
    return Icon;
}

QString AppId() { return QStringLiteral(TROSK_APP_ID); }

}  // namespace trosk
