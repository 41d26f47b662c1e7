// The i3 IPC wire format that sway and i3 speak: "i3-ipc", a 32-bit payload length and a
// 32-bit message type in native byte order, then the JSON payload.
#pragma once

#include <QByteArray>
#include <QJsonDocument>

#include <optional>

namespace tavorin {

// Bit set in the type of every event (as opposed to a reply).
constexpr quint32 swayEventBit = 0x80000000u;

// A payload larger than this is taken as a broken stream, not allocated: a tree of thousands
// of windows stays well under it.
constexpr quint32 swayMaxPayload = 32u * 1024u * 1024u;

QByteArray encodeSwayMessage(quint32 type, const QByteArray& payload);

// A payload's JSON; nothing when it is not JSON. Compositors pass titles and application ids
// on as their clients set them, which need not be UTF-8: such bytes read as U+FFFD instead of
// making the whole reply, every other window with it, unreadable.
std::optional<QJsonDocument> parseSwayPayload(const QByteArray& payload);

struct SwayFrame {
    quint32 type = 0;
    QByteArray payload;
};

// Cuts frames off a byte stream as they complete.
class SwayFrameReader {
public:
    void append(const QByteArray& bytes) { buffer_.append(bytes); }

    // The next complete frame, if one has arrived. Once the stream is found corrupt (a wrong
    // magic or an oversized length) no frame is given any more.
    std::optional<SwayFrame> next();
    bool corrupt() const { return corrupt_; }

private:
    QByteArray buffer_;
    bool corrupt_ = false;
};

} // namespace tavorin
