// The single sink for Tavorin's log lines: standard error (the journal under systemd) and
// any listeners, such as tests that read the exact lines.
#pragma once

#include "support/JournalStream.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

namespace tavorin {

class LogSink {
public:
    using Listener = std::function<void(const QString& line)>;

    static LogSink& instance();

    // The priority ranks the line in the journal; standard error and listeners get the line.
    void write(const QString& text, LogPriority priority = LogPriority::info);

    int addListener(Listener listener);
    void removeListener(int token);

    // The command line keeps its own output clean unless asked for the log.
    void setEchoToStandardError(bool echo);
    bool echoesToStandardError() const;

private:
    LogSink() = default;

    mutable std::mutex mutex_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextToken_ = 1;
    bool echo_ = true;
};

// Writes one log line as given, with its control characters, bidirectional controls and line
// separators escaped (escapedForLog).
void logLine(const QString& line, LogPriority priority = LogPriority::info);

// Calls `react` for every line written while it lives.
class OnLogLine {
public:
    explicit OnLogLine(LogSink::Listener react)
        : token_(LogSink::instance().addListener(std::move(react))) {}
    ~OnLogLine() { LogSink::instance().removeListener(token_); }
    OnLogLine(const OnLogLine&) = delete;
    OnLogLine& operator=(const OnLogLine&) = delete;

private:
    int token_;
};

// Collects every line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& line) const;
    bool containsPrefix(const QString& prefix) const;
    int count(const QString& line) const;
    // Index of the first line equal to `line` at or after `from`, or -1.
    int indexOf(const QString& line, int from = 0) const;
    void clear();

private:
    mutable std::mutex mutex_;
    QStringList lines_;
    int token_;
};

} // namespace tavorin
