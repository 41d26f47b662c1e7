/*
 * Translates between the service's virtual key codes and X keysyms through two maps built once
 * from one table. Each listed code has one keysym, while a code can be reached from several
 * keysyms: letters by both cases and some keys by aliases. Codes or keysyms not listed give
 * nothing.
 */
#include "platform/VirtualKeys.h"

#include <X11/keysym.h>

#include <map>
#include <utility>

namespace tavorin {

namespace {

// Lookups both ways; codeByKeysym holds more entries than keysymByCode.
struct Tables {
    std::map<quint16, quint32> keysymByCode;
    std::map<quint32, quint16> codeByKeysym;
};

const Tables& tables() {
    // Built on the first call; the language runs this initialisation once even when threads call
    // at the same time, and later calls share the result.
    static const Tables built = [] {
        // Virtual key code -> the keysym it is grabbed and recognised by.
        const std::pair<quint16, quint32> primary[] = {
            // Letters
            {0, XK_a},
            {11, XK_b},
            {8, XK_c},
            {2, XK_d},
            {14, XK_e},
            {3, XK_f},
            {5, XK_g},
            {4, XK_h},
            {34, XK_i},
            {38, XK_j},
            {40, XK_k},
            {37, XK_l},
            {46, XK_m},
            {45, XK_n},
            {31, XK_o},
            {35, XK_p},
            {12, XK_q},
            {15, XK_r},
            {1, XK_s},
            {17, XK_t},
            {32, XK_u},
            {9, XK_v},
            {13, XK_w},
            {7, XK_x},
            {16, XK_y},
            {6, XK_z},
            // Digits of the main row
            {18, XK_1},
            {19, XK_2},
            {20, XK_3},
            {21, XK_4},
            {23, XK_5},
            {22, XK_6},
            {26, XK_7},
            {28, XK_8},
            {25, XK_9},
            {29, XK_0},
            // Function keys
            {122, XK_F1},
            {120, XK_F2},
            {99, XK_F3},
            {118, XK_F4},
            {96, XK_F5},
            {97, XK_F6},
            {98, XK_F7},
            {100, XK_F8},
            {101, XK_F9},
            {109, XK_F10},
            {103, XK_F11},
            {111, XK_F12},
            // Named keys; "Delete" is the key left of the backspace position, BackSpace here.
            {49, XK_space},
            {36, XK_Return},
            {48, XK_Tab},
            {51, XK_BackSpace},
            {53, XK_Escape},
            {123, XK_Left},
            {124, XK_Right},
            {125, XK_Down},
            {126, XK_Up},
            // Keys without a written name: recorded and grabbed by code all the same.
            {24, XK_equal},
            {27, XK_minus},
            {30, XK_bracketright},
            {33, XK_bracketleft},
            {39, XK_apostrophe},
            {41, XK_semicolon},
            {42, XK_backslash},
            {43, XK_comma},
            {44, XK_slash},
            {47, XK_period},
            {50, XK_grave},
            {115, XK_Home},
            {116, XK_Prior},
            {117, XK_Delete},
            {119, XK_End},
            {121, XK_Next},
            {114, XK_Insert},
            {65, XK_KP_Decimal},
            {67, XK_KP_Multiply},
            {69, XK_KP_Add},
            {75, XK_KP_Divide},
            {76, XK_KP_Enter},
            {78, XK_KP_Subtract},
            {81, XK_KP_Equal},
            {82, XK_KP_0},
            {83, XK_KP_1},
            {84, XK_KP_2},
            {85, XK_KP_3},
            {86, XK_KP_4},
            {87, XK_KP_5},
            {88, XK_KP_6},
            {89, XK_KP_7},
            {91, XK_KP_8},
            {92, XK_KP_9},
        };
        // Other keysyms the same keys report.
        const std::pair<quint32, quint16> aliases[] = {
            {XK_ISO_Left_Tab, 48}, {XK_KP_Insert, 82}, {XK_KP_End, 83},   {XK_KP_Down, 84},
            {XK_KP_Next, 85},      {XK_KP_Left, 86},   {XK_KP_Begin, 87}, {XK_KP_Right, 88},
            {XK_KP_Home, 89},      {XK_KP_Up, 91},     {XK_KP_Prior, 92}, {XK_KP_Delete, 65},
        };
        Tables t;
        for (const auto& [code, keysym] : primary) {
            t.keysymByCode.emplace(code, keysym);
            t.codeByKeysym.emplace(keysym, code);
            // Letter keysyms a to z and A to Z run in parallel, so the offset gives the capital:
            // XK_q with code 12 also makes XK_Q find 12, while keysymForVirtualKey(12) stays XK_q.
            if (keysym >= XK_a && keysym <= XK_z)
                t.codeByKeysym.emplace(keysym - XK_a + XK_A, code);
        }
        // emplace keeps an entry already present, so an alias never displaces a keysym the main
        // table mapped; here XK_ISO_Left_Tab finds 48 like XK_Tab.
        for (const auto& [keysym, code] : aliases)
            t.codeByKeysym.emplace(keysym, code);
        return t;
    }();
    return built;
}

} // namespace

// The keysym a key is grabbed by; nullopt for an unlisted code.
std::optional<quint32> keysymForVirtualKey(quint16 virtualKeyCode) {
    const auto& map = tables().keysymByCode;
    if (const auto it = map.find(virtualKeyCode); it != map.end())
        return it->second;
    return std::nullopt;
}

// Recognises a pressed keysym as a code, including capitals and aliases; nullopt when the keysym
// is not listed.
std::optional<quint16> virtualKeyForKeysym(quint32 keysym) {
    const auto& map = tables().codeByKeysym;
    if (const auto it = map.find(keysym); it != map.end())
        return it->second;
    return std::nullopt;
}

} // namespace tavorin
