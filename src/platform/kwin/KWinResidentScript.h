// The script Tavorin keeps loaded in KWin: it reports windows, desktops and screens to Tavorin's
// receiver and carries out the commands it fetches from there.
#pragma once

#include <QString>

namespace tavorin {

struct KWinReceiverAddress {
    QString service;   // Tavorin's unique name on the session bus
    QString path;      // the receiver's object path
    QString interface; // the receiver's interface
    QString plugin;    // the name the script is loaded under, so it can unload itself
};

// The script text for the running KWin's major version (0 when unknown: the script then looks
// at what the scripting interface offers). The address is serialised as JSON, never spliced in
// as raw text.
QString kwinResidentScript(const KWinReceiverAddress& address, int kwinMajorVersion);

} // namespace tavorin
