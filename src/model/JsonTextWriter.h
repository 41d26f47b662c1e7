// Streams compact JSON text straight into a byte array. QJsonDocument builds a tree first and
// takes several times longer for the same document; this writer matters for large lists.
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QRectF>
#include <QStringView>
#include <QUuid>

#include <algorithm>
#include <string>

namespace tavorin {

class JsonTextWriter {
public:
    explicit JsonTextWriter(qsizetype expectedSize = 0) { buffer_.resize(size_t(expectedSize)); }

    // The text written so far; the writer is empty afterwards.
    QByteArray take();

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // Keys are the plain ASCII field names of the records, written without escaping.
    void key(QLatin1StringView name);

    void string(QStringView text);
    void integer(qint64 n);
    // The shortest text that reads back as exactly `d`. The caller keeps NaN and infinities
    // out: JSON has no spelling for them.
    void number(double d);
    void boolean(bool b);
    // Canonical 36-character form with upper-case hexadecimal digits.
    void uuid(const QUuid& id);
    // [[x, y], [width, height]]
    void rect(const QRectF& r);

private:
    void beforeValue();

    // Room for at least `n` more bytes; write them at the pointer returned, then commit().
    // Text is mostly written a character at a time, so capacity is checked once per token.
    char* room(size_t n) {
        if (used_ + n > buffer_.size())
            buffer_.resize(std::max(buffer_.size() * 2, used_ + n));
        return buffer_.data() + used_;
    }
    void commit(const char* end) { used_ = size_t(end - buffer_.data()); }
    void put(char c) { *room(1) = c, ++used_; }
    void put(const char* text, size_t n);

    std::string buffer_;
    size_t used_ = 0;
    bool needsComma_ = false;
};

} // namespace tavorin
