// Times how long a window takes to appear or disappear after a click or a key press, as seen
// through the X server: the input is sent here through XTest and the clock stops at the map (or
// unmap) event itself, so no polling process is measured with it.
//
//   bench_map_wait map|unmap TITLE (--click X,Y | --key COMBO) [--timeout MS]
//
// Prints the milliseconds from the input to the event; exits 1 on a timeout.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Reply<T> owns an xcb reply and releases it with std::free; a failed request gives a null reply,
// which makes the pointer test false.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

// Interns the atom with only_if_exists set to 0, so the server creates it if it does not exist
// yet; this costs a blocking round trip, and a failed request yields XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The two atoms are interned once in main and passed to every title check, so each check does not
// repeat the round trips.
struct Names {
    xcb_atom_t netWmName;
    xcb_atom_t utf8;
};

// Asks for at most 1024 32-bit units (4096 bytes) of the property and requires the given type.
// When the type differs or the property is absent, the value has length 0 and an empty string
// comes back, so the title comparison fails.
std::string textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                         xcb_atom_t type) {
    auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
    if (!reply)
        return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, xcb_get_property_value_length(reply.get()));
}

bool hasTitle(xcb_connection_t* connection, const Names& names, xcb_window_t window,
              const std::string& title) {
    // The UTF-8 EWMH name is tried first, then the legacy Latin-1 WM_NAME; both are compared byte
    // for byte with no trimming.
    return textProperty(connection, window, names.netWmName, names.utf8) == title ||
           textProperty(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) == title;
}

// The window with the title at or under `window` (window managers put clients in frames).
std::optional<xcb_window_t> titled(xcb_connection_t* connection, const Names& names,
                                   xcb_window_t window, const std::string& title, int depth = 3) {
    // The window itself is checked before its children. With the default depth of 3, the search
    // reaches a top-level window, its children, their children and one level more, then stops.
    if (hasTitle(connection, names, window, title))
        return window;
    // At depth 0 the window has already been checked, so only its descendants are skipped.
    if (depth == 0)
        return std::nullopt;
    // A window destroyed after its parent was listed gives a null tree reply here and is skipped
    // rather than failing the search.
    auto tree =
        owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The search goes depth first in the order the server lists the children, and the first match
    // returned wins.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (auto found = titled(connection, names, children[i], title, depth - 1))
            return found;
    }
    return std::nullopt;
}

// VIEWABLE requires the window and every ancestor to be mapped. A mapped client inside an unmapped
// frame therefore reads as not viewable, and a destroyed window reads as not viewable too.
bool viewable(xcb_connection_t* connection, xcb_window_t window) {
    auto attributes = owned(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The top-level (child of the root) that shows a window with the title now, if any.
std::optional<xcb_window_t> shownTopLevel(xcb_connection_t* connection, const Names& names,
                                          xcb_window_t root, const std::string& title) {
    // Only the root's direct children are checked for visibility; the title search then looks
    // inside each one.
    auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // Visibility is checked first so hidden top-levels skip the more expensive tree walk.
        if (viewable(connection, children[i]) && titled(connection, names, children[i], title))
            return children[i];
    }
    return std::nullopt;
}

// Names match only in lower case, so "Ctrl" or "F1" give 0. Any other single character uses its
// own code as the keysym, so "ctrl+alt+t" yields three keysyms.
xcb_keysym_t keysymOf(const std::string& word) {
    static const std::pair<const char*, xcb_keysym_t> named[] = {
        {"super", 0xffeb},   {"shift", 0xffe1}, {"ctrl", 0xffe3},
        {"control", 0xffe3}, {"alt", 0xffe9},   {"escape", 0xff1b},
        {"return", 0xff0d},  {"tab", 0xff09},   {"space", 0x20},
    };
    for (const auto& [name, keysym] : named) {
        if (word == name)
            return keysym;
    }
    return word.size() == 1 ? static_cast<xcb_keysym_t>(word[0]) : 0;
}

// Every word is resolved before any key is sent, so one unknown word sends nothing at all. Keys go
// down in the order written and come up in reverse: "ctrl+shift+t" presses ctrl, shift, t and
// releases t, shift, ctrl.
bool sendKeys(xcb_connection_t* connection, const std::string& combination) {
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    std::vector<xcb_keycode_t> codes;
    std::stringstream words(combination);
    // The combination is split on '+', so an empty word, as in "ctrl++", resolves to 0 and is
    // rejected.
    for (std::string word; std::getline(words, word, '+');) {
        const xcb_keysym_t keysym = keysymOf(word);
        // xcb_key_symbols_get_keycode returns an array that the caller frees, ending at
        // XCB_NO_SYMBOL; only its first keycode is used.
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> code(
            keysym ? xcb_key_symbols_get_keycode(symbols.get(), keysym) : nullptr, &std::free);
        // A keysym with no key on the current keyboard map gives either no array or an array whose
        // first entry is already the terminator.
        if (!code || *code == XCB_NO_SYMBOL) {
            std::fprintf(stderr, "bench_map_wait: no key for '%s'\n", word.c_str());
            return false;
        }
        codes.push_back(*code);
    }
    for (xcb_keycode_t code : codes)
        xcb_test_fake_input(connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    return true;
}

// The pointer is first warped to absolute root coordinates, and then button 1 is pressed and
// released wherever it now is.
void sendClick(xcb_connection_t* connection, xcb_window_t root, int x, int y) {
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, x, y, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// An event already queued is returned without waiting. Otherwise the call sleeps in poll on the
// connection's socket for the time left, then loops to read. It returns null at the deadline or
// when the connection has failed.
std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> nextEvent(xcb_connection_t* connection,
                                                                     Clock::time_point deadline) {
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            return {event, &std::free};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(connection))
            return {nullptr, &std::free};
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        // The poll result is not checked: whether data arrived, a signal came or the time ran out,
        // the loop reads the queue and checks the deadline again.
        poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

int usage() {
    std::fprintf(stderr, "usage: bench_map_wait map|unmap TITLE (--click X,Y | --key COMBO) "
                         "[--timeout MS]\n");
    // Exit code 2 keeps bad usage apart from a timeout, which exits with 1.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Five words is the least a valid call needs: mode, title, and one option with its value.
    if (argc < 5)
        return usage();
    const std::string mode = argv[1];
    const std::string title = argv[2];
    std::string click, keys;
    int timeoutMs = 10000;
    // Options are read in pairs starting at argv[3], and a repeated option overrides the earlier
    // one.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--click")
            click = argv[i + 1];
        else if (option == "--key")
            keys = argv[i + 1];
        else if (option == "--timeout")
            timeoutMs = std::atoi(argv[i + 1]);
        else
            return usage();
    }
    // Comparing the two emptiness tests rejects both a call with both options and a call with
    // neither.
    if ((mode != "map" && mode != "unmap") || click.empty() == keys.empty())
        return usage();

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_map_wait: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const Names names{atom(connection, "_NET_WM_NAME"), atom(connection, "UTF8_STRING")};
    // SubstructureNotify on the root reports maps, unmaps and destroys of the root's direct
    // children only. A client inside a frame needs StructureNotify on itself, which the map loop
    // adds.
    const uint32_t substructure = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The selection is queued before the input and the server handles requests in order, so no
    // event caused by the input can come before it.
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &substructure);

    // In unmap mode the window is found before the clock starts, so that search is not timed.
    std::optional<xcb_window_t> leaving;
    if (mode == "unmap") {
        leaving = shownTopLevel(connection, names, root, title);
        if (!leaving) {
            std::fprintf(stderr, "bench_map_wait: no window '%s' on screen\n", title.c_str());
            return 1;
        }
    }

    // The timed span also includes parsing --click and looking up key codes.
    const Clock::time_point start = Clock::now();
    if (!click.empty()) {
        int x = 0, y = 0;
        if (std::sscanf(click.c_str(), "%d,%d", &x, &y) != 2)
            return usage();
        sendClick(connection, root, x, y);
    } else if (!sendKeys(connection, keys)) {
        return 2;
    }
    // Nothing has reached the server before this flush.
    xcb_flush(connection);

    // The deadline counts from start, not from the end of sending the input.
    const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
    std::optional<xcb_window_t> awaitedClient; // mapped inside a frame that is already shown
    for (;;) {
        auto event = nextEvent(connection, deadline);
        if (!event) {
            std::fprintf(stderr, "bench_map_wait: no %s of '%s' within %d ms\n", mode.c_str(),
                         title.c_str(), timeoutMs);
            return 1;
        }
        // The high bit marks events sent with SendEvent; masking it off treats those like real
        // ones. Errors have type 0 and match no branch.
        const uint8_t type = event->response_type & 0x7f;
        bool done = false;
        if (mode == "map" && type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
            // Once a client is awaited, only its own MapNotify stops the clock, and every other
            // map event is ignored.
            if (awaitedClient) {
                done = map->window == *awaitedClient;
            } else if (auto client = titled(connection, names, map->window, title)) {
                // A client mapped before its frame makes the frame's map the moment the window
                // appears.
                done = viewable(connection, *client);
                if (!done) {
                    // The frame came first; the clock stops when the client inside is mapped.
                    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                    xcb_change_window_attributes(connection, *client, XCB_CW_EVENT_MASK,
                                                 &structure);
                    awaitedClient = client;
                    // Checking again after selecting StructureNotify covers a client mapped
                    // between the first check and the selection, whose MapNotify would otherwise
                    // never arrive.
                    done = viewable(connection, *client);
                }
            }
        } else if (mode == "unmap" && (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY)) {
            // The unmap and destroy events keep the window in different layouts, so the field is
            // read according to the type.
            const xcb_window_t window =
                type == XCB_UNMAP_NOTIFY
                    ? reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window
                    : reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window;
            // Only the top-level recorded before the input counts. A frame that is destroyed
            // without first being unmapped still stops the clock.
            done = window == *leaving;
        }
        if (done)
            break;
    }
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Prints milliseconds with one decimal.
    std::printf("%.1f\n", elapsed);
    xcb_disconnect(connection);
    return 0;
}
