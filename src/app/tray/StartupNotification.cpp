#include "app/tray/StartupNotification.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tavorin {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The message's value, quoted as the startup-notification protocol reads it: the id comes
// from the environment, and a space or quote in it must not end the value early.
QByteArray quotedValue(const QByteArray& value) {
    QByteArray quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

QByteArray launcherStartupId() {
    return qgetenv("DESKTOP_STARTUP_ID");
}

void completeStartupNotification(const QByteArray& startupId) {
    if (startupId.isEmpty())
        return;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) == 0) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
        const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
        if (screens.rem > 0 && begin != XCB_ATOM_NONE && more != XCB_ATOM_NONE) {
            const xcb_window_t root = screens.data->root;
            // Receivers tell messages apart by the window they name.
            const xcb_window_t window = xcb_generate_id(connection);
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
            // The message ends with its NUL, sent in pieces of 20 bytes.
            const QByteArray message = "remove: ID=" + quotedValue(startupId) + '\0';
            for (qsizetype offset = 0; offset < message.size(); offset += 20) {
                xcb_client_message_event_t event{};
                event.response_type = XCB_CLIENT_MESSAGE;
                event.format = 8;
                event.window = window;
                event.type = offset == 0 ? begin : more;
                const qsizetype length = std::min<qsizetype>(20, message.size() - offset);
                std::memcpy(event.data.data8, message.constData() + offset,
                            static_cast<size_t>(length));
                xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                               reinterpret_cast<const char*>(&event));
            }
            xcb_destroy_window(connection, window);
            // A round trip: the server has handled the messages before the connection closes,
            // which could otherwise lose them.
            std::free(
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
    }
    xcb_disconnect(connection);
}

} // namespace tavorin
