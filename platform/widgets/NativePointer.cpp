#include "platform/widgets/NativePointer.h"

// Qt
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

// Standard
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#if QT_CONFIG(xcb) && defined(TROSK_HAVE_XCB)
#include <xcb/xcb.h>
#define TROSK_NATIVE_POINTER 1
#endif

namespace trosk {

namespace {

#ifdef TROSK_NATIVE_POINTER
// The window's top-left corner on the root window, in screen pixels. Asked
// once and kept while the window stays where Qt believes it is.
struct TOriginCache {
    unsigned long Window = 0;
    QPoint Logical;  // the window's place in Qt's units when asked
    QPoint Native;
};

std::optional<QPoint> NativeOrigin(const QWidget* Window) {
    static TOriginCache Cache;
    auto* X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (X11 == nullptr || X11->connection() == nullptr || Window->windowHandle() == nullptr)
        return std::nullopt;
    const auto Id = static_cast<unsigned long>(Window->winId());
    const QPoint Logical = Window->mapToGlobal(QPoint(0, 0));
    if (Cache.Window == Id && Cache.Logical == Logical) return Cache.Native;
    xcb_connection_t* C = X11->connection();
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
    if (Screen == nullptr) return std::nullopt;
    const xcb_translate_coordinates_cookie_t Cookie =
        xcb_translate_coordinates(C, static_cast<xcb_window_t>(Id), Screen->root, 0, 0);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> Reply(
        xcb_translate_coordinates_reply(C, Cookie, nullptr), &std::free);
    if (!Reply) return std::nullopt;
    Cache = {Id, Logical, QPoint(Reply->dst_x, Reply->dst_y)};
    return Cache.Native;
}
#endif

}  // namespace

std::optional<QPointF> ExactWindowPosition(const QWidget* Window, const QPointF& Global) {
#ifdef TROSK_NATIVE_POINTER
    if (Window == nullptr || !Window->isWindow()) return std::nullopt;
    // Global positions are the screen's pixels divided by the scale on a
    // screen whose corner is the desktop's origin; others are left to Qt.
    const QScreen* Screen = Window->screen();
    if (Screen == nullptr || Screen->geometry().topLeft() != QPoint(0, 0)) return std::nullopt;
    const std::optional<QPoint> Origin = NativeOrigin(Window);
    if (!Origin) return std::nullopt;
    const double Ratio = Window->devicePixelRatioF();
    return Global * Ratio - QPointF(*Origin);
#else
    (void)Window;
    (void)Global;
    return std::nullopt;
#endif
}

std::optional<QMargins> NativeFrameMargins(const QWidget* Window) {
#ifdef TROSK_NATIVE_POINTER
    if (Window == nullptr || !Window->isWindow() || Window->windowHandle() == nullptr)
        return std::nullopt;
    auto* X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (X11 == nullptr || X11->connection() == nullptr) return std::nullopt;
    xcb_connection_t* C = X11->connection();
    // The window manager states its frame on the window: left, right, top,
    // bottom. The property's name is looked up once.
    static xcb_atom_t Extents = XCB_ATOM_NONE;
    if (Extents == XCB_ATOM_NONE) {
        static const char Name[] = "_NET_FRAME_EXTENTS";
        const xcb_intern_atom_cookie_t AtomCookie =
            xcb_intern_atom(C, 1, static_cast<uint16_t>(sizeof(Name) - 1), Name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> Atom(
            xcb_intern_atom_reply(C, AtomCookie, nullptr), &std::free);
        if (!Atom || Atom->atom == XCB_ATOM_NONE) return std::nullopt;
        Extents = Atom->atom;
    }
    const xcb_get_property_cookie_t Cookie =
        xcb_get_property(C, 0, static_cast<xcb_window_t>(Window->winId()), Extents,
                         XCB_ATOM_CARDINAL, 0, 4);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> Reply(
        xcb_get_property_reply(C, Cookie, nullptr), &std::free);
    if (!Reply || Reply->format != 32 || xcb_get_property_value_length(Reply.get()) != 16)
        return std::nullopt;
    const auto* E = static_cast<const uint32_t*>(xcb_get_property_value(Reply.get()));
    const auto Edge = [](uint32_t V) { return static_cast<int>(std::min<uint32_t>(V, 10000)); };
    return QMargins(Edge(E[0]), Edge(E[2]), Edge(E[1]), Edge(E[3]));
#else
    (void)Window;
    return std::nullopt;
#endif
}

QPointF ExactLocalPosition(const QWidget* Widget, const QPointF& Local, const QPointF& Global) {
    const QWidget* Window = Widget->window();
    const double Ratio = Widget->devicePixelRatioF();
    // Where Qt's units are screen pixels nothing is rounded.
    if (Ratio == 1.0) return Local;
    const std::optional<QPointF> Device = ExactWindowPosition(Window, Global);
    if (!Device) return Local;
    const QPointF Exact = *Device / Ratio - QPointF(Widget->mapTo(Window, QPoint(0, 0)));
    if (std::abs(Exact.x() - Local.x()) > 1.0 || std::abs(Exact.y() - Local.y()) > 1.0) return Local;
    return Exact;
}

}  // namespace trosk
