#include "support/Log.h"

#include "support/PrintableText.h"

#include <cstdio>

namespace tavorin {

LogSink& LogSink::instance() {
    static LogSink sink;
    return sink;
}

void LogSink::write(const QString& text, LogPriority priority) {
    // Lines carry names and titles from outside: one with a newline must not forge a second
    // line, nor an escape sequence reach the terminal or the journal.
    const QString line = escapedForLog(text);
    std::vector<Listener> listeners;
    bool echo;
    {
        std::lock_guard lock(mutex_);
        echo = echo_;
        listeners.reserve(listeners_.size());
        for (const auto& [token, listener] : listeners_)
            listeners.push_back(listener);
    }
    if (echo) {
        const QByteArray bytes = line.toUtf8();
        // Under systemd the entry carries its priority; a line the journal refuses still goes
        // to the stream, which systemd reads as well.
        if (!standardErrorIsJournal() || !sendToJournal(bytes, priority)) {
            const QByteArray withNewline = bytes + '\n';
            std::fwrite(withNewline.constData(), 1, static_cast<size_t>(withNewline.size()),
                        stderr);
            std::fflush(stderr);
        }
    }
    for (const auto& listener : listeners)
        listener(line);
}

int LogSink::addListener(Listener listener) {
    std::lock_guard lock(mutex_);
    const int token = nextToken_++;
    listeners_.emplace_back(token, std::move(listener));
    return token;
}

void LogSink::removeListener(int token) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
}

void LogSink::setEchoToStandardError(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

bool LogSink::echoesToStandardError() const {
    std::lock_guard lock(mutex_);
    return echo_;
}

void logLine(const QString& line, LogPriority priority) {
    LogSink::instance().write(line, priority);
}

LogCapture::LogCapture() {
    token_ = LogSink::instance().addListener([this](const QString& line) {
        std::lock_guard lock(mutex_);
        lines_.append(line);
    });
}

LogCapture::~LogCapture() {
    LogSink::instance().removeListener(token_);
}

QStringList LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(const QString& line) const {
    return indexOf(line) >= 0;
}

bool LogCapture::containsPrefix(const QString& prefix) const {
    std::lock_guard lock(mutex_);
    for (const QString& line : lines_) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

int LogCapture::count(const QString& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(lines_.count(line));
}

int LogCapture::indexOf(const QString& line, int from) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(lines_.indexOf(line, from));
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace tavorin
