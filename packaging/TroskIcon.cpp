// Self
#include "packaging/TroskIcon.h"

// Qt
#include <QImage>
#include <QPixmap>

// Local
#include "packaging/TroskIconPixels.h"

namespace trosk {

QIcon AppIcon() {
    // The renderings were decoded at build time: the start only wraps the
    // pixels compiled into the program. Every size is offered, since the
    // window system is handed all of them with the window.
    QIcon Icon;
    for (int I = 0; I < IconPixelsCount; ++I) {
        const TIconPixels& Rendering = IconPixels[I];
        const QImage Image(reinterpret_cast<const uchar*>(Rendering.Pixels), Rendering.Size,
                           Rendering.Size, Rendering.Size * 4, QImage::Format_ARGB32);
        // Kept as they are: the window system takes them in this format,
        // and a premultiplied copy would be converted back for it.
        Icon.addPixmap(QPixmap::fromImage(Image, Qt::NoFormatConversion));
    }
    return Icon;
}

QString AppId() { return QStringLiteral(TROSK_APP_ID); }

}  // namespace trosk
