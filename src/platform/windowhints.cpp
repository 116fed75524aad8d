/*
 * Takes the buttons off a dialog's frame in two steps: Qt's window flags first, then an event
 * filter that rewrites the X11 frame property whenever the native window changes or is shown.
 * motifHints reads the same property back. Off X11 connection() gives null and both do nothing; in
 * a build without XCB the filter lets events pass and motifHints returns nullopt.
 */
#include "platform/windowhints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#ifdef DORVAN_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace platform {

namespace {

#ifdef DORVAN_HAVE_XCB
// The Motif hint bits (the property's layout is the window managers' common ground).
enum : uint32_t {
    // The hint bits go into the first word and tell which of the next two count; the func bits
    // fill the second word and the decor bits the third, so equal values do not clash.
    hintFunctions = 1u << 0,
    hintDecorations = 1u << 1,
    funcResize = 1u << 1,
    funcMove = 1u << 2,
    decorBorder = 1u << 1,
    decorResizeHandle = 1u << 2,
    decorTitle = 1u << 3,
};

// The connection belongs to Qt and must not be closed here.
xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t motifAtom(xcb_connection_t* c) {
    static const char name[] = "_MOTIF_WM_HINTS";
    // The zero argument has the server create the atom if it is missing. The reply is allocated by
    // xcb and has to be freed here.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// A title and a border, moving and resizing; no window menu, no minimise, maximise or close.
void writeHints(QWidget* w) {
    xcb_connection_t* c = connection();
    // internalWinId() gives 0 while there is no native window; winId() would create one.
    if (!c || !w->isWindow() || !w->internalWinId())
        return;
    const xcb_atom_t atom = motifAtom(c);
    if (atom == XCB_ATOM_NONE)
        return;
    // The words come to 3, 6 and 14: both groups count, move and resize, and border, handle and
    // title.
    const uint32_t hints[5] = {hintFunctions | hintDecorations, funcMove | funcResize,
                               decorBorder | decorResizeHandle | decorTitle, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(w->internalWinId()), atom, atom, 32,
                        5, hints);
    // Requests are buffered, so without the flush the hints could reach the server late.
    xcb_flush(c);
}
#endif

// Qt writes its own frame hints whenever it makes the native window or changes its flags; ours
// follow, before the window is mapped.
class HintWriter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
#ifdef DORVAN_HAVE_XCB
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            writeHints(static_cast<QWidget*>(watched));
#else
        (void)watched;
        (void)event;
#endif
        // The event is only watched; the dialog still has to handle it.
        return false;
    }
};

}  // namespace

void withoutWindowButtons(QWidget* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The dialog is the filter's parent and deletes it.
    dialog->installEventFilter(new HintWriter(dialog));
}

std::optional<std::array<uint32_t, 5>> motifHints(QWidget* window) {
#ifdef DORVAN_HAVE_XCB
    xcb_connection_t* c = connection();
    if (!c || !window->internalWinId())
        return std::nullopt;
    const xcb_atom_t atom = motifAtom(c);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window->internalWinId()), atom, atom, 0, 5), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<std::array<uint32_t, 5>> out;
    // Five words of four bytes make 20; a shorter property counts as none.
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 20) {
        std::array<uint32_t, 5> v{};
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < 5; ++i)
            v[static_cast<size_t>(i)] = data[i];
        out = v;
    }
    std::free(reply);
    return out;
#else
    (void)window;
    return std::nullopt;
#endif
}

}  // namespace platform
