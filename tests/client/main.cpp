// tavorin-test-client: opens plain X11 windows exactly as a test describes them, and opens,
// retitles or closes more on commands read from standard input (one JSON object per line).
//
// Windows are made with XCB directly rather than through Qt's window classes so a test can
// set every property a real application might or might not set (leaving out _NET_WM_PID,
// WM_CLASS, a window type, ...), which Qt decides on its own.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// Owns one XCB connection: open builds a window property by property before mapping it, atoms are
// cached by name, and windows_ holds the windows this client opened so only those are closed on a
// delete request.
class Client {
public:
    bool connect() {
        // A null display name makes XCB use DISPLAY; xcb_connect returns a connection object even
        // when it fails, so the error is checked separately.
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return false;
        // Only the first screen of the server is used, for every window.
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // Parented to the application so it lives as long as the event loop; each time the X
        // socket is readable, queued events are drained.
        auto* notifier = new QSocketNotifier(xcb_get_file_descriptor(connection_),
                                             QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [this] { drainEvents(); });
        return true;
    }

    // Interns an atom on first use with a blocking round trip, then answers from the cache; a
    // failed lookup is cached as XCB_ATOM_NONE too.
    xcb_atom_t atom(const char* name) {
        auto it = atoms_.find(name);
        if (it != atoms_.end())
            return it->second;
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        atoms_.emplace(name, value);
        return value;
    }

    void setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 const QByteArray& text) {
        // Format 8, so the length is the byte count of the text.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            static_cast<uint32_t>(text.size()), text.constData());
    }

    // Sets the UTF-8 _NET_WM_NAME and the legacy WM_NAME; characters outside Latin-1 are not kept
    // in WM_NAME.
    void setTitle(xcb_window_t window, const QString& title) {
        setText(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), title.toUtf8());
        setText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title.toLatin1());
    }

    xcb_window_t open(const QJsonObject& spec) {
        // Position and size default to 100, 100 and 400 × 300 when the spec lacks them or holds no
        // number.
        const int x = spec.value(QStringLiteral("x")).toInt(100);
        const int y = spec.value(QStringLiteral("y")).toInt(100);
        const int w = spec.value(QStringLiteral("w")).toInt(400);
        const int h = spec.value(QStringLiteral("h")).toInt(300);
        const xcb_window_t window = xcb_generate_id(connection_);
        // The values follow the order of the mask bits: background pixel first, then the event
        // mask asking for structure and property-change events.
        const uint32_t values[] = {screen_->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                             XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root,
                          static_cast<int16_t>(x), static_cast<int16_t>(y),
                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        setTitle(window, spec.value(QStringLiteral("title")).toString());

        if (!spec.value(QStringLiteral("noClass")).toBool()) {
            // WM_CLASS holds two NUL-terminated strings, instance then class; either missing from
            // the spec takes the default shown.
            const QByteArray wmClass = spec.value(QStringLiteral("instance"))
                                           .toString(QStringLiteral("tavorin-test-client"))
                                           .toLatin1() +
                                       '\0' +
                                       spec.value(QStringLiteral("class"))
                                           .toString(QStringLiteral("Tavorin-test-client"))
                                           .toLatin1() +
                                       '\0';
            setText(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
        }
        // noPid leaves out both _NET_WM_PID and WM_CLIENT_MACHINE, as a client without either
        // would.
        if (!spec.value(QStringLiteral("noPid")).toBool()) {
            const uint32_t pid = static_cast<uint32_t>(getpid());
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &pid);
            // The zeroed buffer and a length one short of its size keep the host name
            // NUL-terminated even when cut off.
            char host[256] = {};
            gethostname(host, sizeof host - 1);
            setText(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, QByteArray(host));
        }

        // The normal hints repeat the requested position and size as user-specified, with
        // north-west gravity.
        xcb_size_hints_t hints{};
        xcb_icccm_size_hints_set_position(&hints, 1, x, y);
        xcb_icccm_size_hints_set_size(&hints, 1, w, h);
        xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_NORTH_WEST);
        xcb_icccm_set_wm_normal_hints(connection_, window, &hints);

        xcb_icccm_wm_hints_t wmHints{};
        xcb_icccm_wm_hints_set_input(&wmHints, 1);
        // The initial state is set before mapping, so a minimized spec makes the window start
        // iconic.
        if (spec.value(QStringLiteral("minimized")).toBool())
            xcb_icccm_wm_hints_set_iconic(&wmHints);
        else
            xcb_icccm_wm_hints_set_normal(&wmHints);
        xcb_icccm_set_wm_hints(connection_, window, &wmHints);

        // Advertising WM_DELETE_WINDOW lets the window manager ask for a close, which drainEvents
        // honours.
        const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("WM_PROTOCOLS"),
                            XCB_ATOM_ATOM, 32, 1, &deleteWindow);

        // The type name is uppercased and appended: "dialog" becomes _NET_WM_WINDOW_TYPE_DIALOG;
        // "none" sets no type at all.
        const QString type = spec.value(QStringLiteral("type")).toString(QStringLiteral("normal"));
        if (type != QLatin1String("none")) {
            const QByteArray name = "_NET_WM_WINDOW_TYPE_" + type.toUpper().toLatin1();
            const xcb_atom_t value = atom(name.constData());
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window,
                                atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &value);
        }
        // The states are written only when at least one is requested, so a plain window has no
        // _NET_WM_STATE property.
        std::vector<xcb_atom_t> states;
        if (spec.value(QStringLiteral("skipTaskbar")).toBool())
            states.push_back(atom("_NET_WM_STATE_SKIP_TASKBAR"));
        if (spec.value(QStringLiteral("maximized")).toBool()) {
            states.push_back(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
            states.push_back(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
        }
        if (!states.empty())
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"),
                                XCB_ATOM_ATOM, 32, static_cast<uint32_t>(states.size()),
                                states.data());
        if (spec.contains(QStringLiteral("desktop"))) {
            const uint32_t desktop =
                static_cast<uint32_t>(spec.value(QStringLiteral("desktop")).toInteger());
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_DESKTOP"),
                                XCB_ATOM_CARDINAL, 32, 1, &desktop);
        }
        if (spec.contains(QStringLiteral("gtkApplicationId")))
            setText(window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"),
                    spec.value(QStringLiteral("gtkApplicationId")).toString().toUtf8());
        if (spec.contains(QStringLiteral("opacity"))) {
            // The fraction is scaled to the full 32-bit range and truncated: 0.5 gives 2147483647.
            const uint32_t opacity = static_cast<uint32_t>(
                spec.value(QStringLiteral("opacity")).toDouble() * 4294967295.0);
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window,
                                atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 32, 1, &opacity);
        }
        // Mapped last, so every property is already in place when the window manager sees the
        // window.
        xcb_map_window(connection_, window);
        // The round trip ensures the id reported to the test names a window the server has created
        // and mapped.
        sync();
        windows_.insert(window);
        return window;
    }

    // Destroys the window and forgets it, so a later delete request for the same id is ignored.
    void close(xcb_window_t window) {
        xcb_destroy_window(connection_, window);
        windows_.erase(window);
        sync();
    }

    void retitle(xcb_window_t window, const QString& title) {
        setTitle(window, title);
        sync();
    }

    // A round trip: everything sent so far has been processed by the server.
    void sync() {
        // GetInputFocus serves only as a request with a reply; waiting for it forces the round
        // trip, and the reply itself is freed unused.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    // Reads every queued event without blocking; only delete requests from the window manager are
    // acted on, and every event is freed.
    void drainEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // Masking the top bit matches client messages sent through SendEvent as well.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == atom("WM_PROTOCOLS") &&
                    message->data.data32[0] == atom("WM_DELETE_WINDOW") &&
                    windows_.count(message->window))
                    close(message->window);
            }
            free(event);
        }
        // A broken connection ends the process with exit code 1.
        if (xcb_connection_has_error(connection_))
            QCoreApplication::exit(1);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::map<std::string, xcb_atom_t> atoms_;
    std::set<xcb_window_t> windows_;
};

// Writes one line and flushes at once, so a test reading a pipe sees each reply as soon as it is
// sent.
void say(const QByteArray& line) {
    fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Opens X11 windows for Tavorin's tests."));
    parser.addHelpOption();
    const QCommandLineOption window(QStringLiteral("window"),
                                    QStringLiteral("Open a window described by a JSON object."),
                                    QStringLiteral("json"));
    // A plain flag: with it, the process keeps reading commands after the initial windows are
    // open.
    const QCommandLineOption commands(
        QStringLiteral("stdin"), QStringLiteral("Read open/retitle/close/quit commands on stdin."));
    parser.addOption(window);
    parser.addOption(commands);
    parser.process(app);

    Client client;
    if (!client.connect()) {
        fprintf(stderr, "tavorin-test-client: cannot open the X display\n");
        return 1;
    }
    // Windows from repeated --window options open in command-line order, each reported as "opened"
    // with its id in hex, then "ready" once.
    for (const QString& text : parser.values(window)) {
        // Text that is not a JSON object yields an empty spec, and so a window with every default.
        const QJsonObject spec = QJsonDocument::fromJson(text.toUtf8()).object();
        say("opened " + QByteArray::number(client.open(spec), 16));
    }
    say("ready");

    if (parser.isSet(commands)) {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, [&client, input] {
            char buffer[65536];
            // Static so a partial line survives between reads until its newline arrives.
            static QByteArray pending;
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                input->setEnabled(false); // the test went away; keep the windows until killed
                return;
            }
            pending.append(buffer, got);
            int end;
            while ((end = pending.indexOf('\n')) >= 0) {
                // A line that is not a JSON object gives an empty command, which falls through to
                // the unknown-command reply.
                const QJsonObject command = QJsonDocument::fromJson(pending.left(end)).object();
                pending.remove(0, end + 1);
                const QString name = command.value(QStringLiteral("cmd")).toString();
                // The id is read as hex, the form the "opened" lines print; text that does not
                // parse gives 0.
                const xcb_window_t target =
                    command.value(QStringLiteral("window")).toString().toUInt(nullptr, 16);
                if (name == QLatin1String("open")) {
                    say("opened " + QByteArray::number(client.open(command), 16));
                } else if (name == QLatin1String("close")) {
                    client.close(target);
                    say("closed");
                } else if (name == QLatin1String("retitle")) {
                    client.retitle(target, command.value(QStringLiteral("title")).toString());
                    say("retitled");
                } else if (name == QLatin1String("quit")) {
                    // Quitting writes no reply line; the event loop ends and main returns.
                    QCoreApplication::quit();
                } else {
                    say("error unknown command");
                }
            }
        });
    }
    // Runs until quit, or until a broken X connection makes drainEvents exit with 1.
    return app.exec();
}
