/*
 * Encodes requests and decodes the i3 IPC stream. encodeSwayMessage writes the header and then the
 * payload. SwayFrameReader buffers incoming bytes and hands out whole frames as they complete.
 * parseSwayPayload turns a frame's payload into JSON.
 */
#include "platform/sway/SwayIpcFrame.h"

#include <QByteArrayView>
#include <QJsonParseError>
#include <QString>

#include <cstring>

namespace tavorin {

namespace {

constexpr char magic[] = "i3-ipc";
constexpr int magicLength = 6;
// 6 magic bytes plus two 32-bit fields gives 14 bytes before every payload.
constexpr int headerLength = magicLength + 8;

} // namespace

QByteArray encodeSwayMessage(quint32 type, const QByteArray& payload) {
    QByteArray message(magic, magicLength);
    const quint32 length = quint32(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    return message;
}

std::optional<QJsonDocument> parseSwayPayload(const QByteArray& payload) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(
        QByteArrayView(payload).isValidUtf8() ? payload : QString::fromUtf8(payload).toUtf8(),
        &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

std::optional<SwayFrame> SwayFrameReader::next() {
    // A buffer shorter than a header waits for more bytes; it is not yet corrupt.
    if (corrupt_ || buffer_.size() < headerLength)
        return std::nullopt;
    if (std::memcmp(buffer_.constData(), magic, magicLength) != 0) {
        corrupt_ = true;
        return std::nullopt;
    }
    quint32 length = 0;
    quint32 type = 0;
    std::memcpy(&length, buffer_.constData() + magicLength, sizeof length);
    std::memcpy(&type, buffer_.constData() + magicLength + 4, sizeof type);
    if (length > swayMaxPayload) {
        corrupt_ = true;
        return std::nullopt;
    }
    // Widened to 64 bits so that header plus length cannot wrap. For example, a 20-byte buffer
    // with length 10 needs 24 bytes and waits for more.
    if (quint64(buffer_.size()) < quint64(headerLength) + length)
        return std::nullopt;
    SwayFrame frame{type, buffer_.mid(headerLength, qsizetype(length))};
    // Removing the frame leaves the buffer starting at the next header, if any.
    buffer_.remove(0, headerLength + qsizetype(length));
    return frame;
}

} // namespace tavorin
