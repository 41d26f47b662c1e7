/*
 * Describes test windows as JSON, writes desktop entries that launch the test client, and drives a
 * test client process over a line protocol. Each command is one compact JSON object on the
 * client's standard input. Each answer is one line on its standard output, judged by its prefix.
 * start waits for the client's "ready" line before any command is sent. open reads the new
 * window's id in hexadecimal from the answer, and close and retitle send ids back in the same
 * base.
 */
#include "TestClient.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace tavorin::test {

QJsonObject ClientWindowSpec::toJson() const {
    QJsonObject object{{QStringLiteral("title"), title},
                       {QStringLiteral("x"), geometry.x()},
                       {QStringLiteral("y"), geometry.y()},
                       {QStringLiteral("w"), geometry.width()},
                       {QStringLiteral("h"), geometry.height()},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("skipTaskbar"), skipTaskbar},
                       {QStringLiteral("minimized"), minimized},
                       {QStringLiteral("maximized"), maximized},
                       {QStringLiteral("instance"), instance},
                       {QStringLiteral("class"), className},
                       {QStringLiteral("noClass"), noClass},
                       {QStringLiteral("noPid"), noPid}};
    // Optional fields are written only when set, so their absence lets the client fall back on its
    // own defaults.
    if (desktop)
        object.insert(QStringLiteral("desktop"), static_cast<qint64>(*desktop));
    if (gtkApplicationId)
        object.insert(QStringLiteral("gtkApplicationId"), *gtkApplicationId);
    if (opacity)
        object.insert(QStringLiteral("opacity"), *opacity);
    return object;
}

QString testClientPath() {
    // The path comes from a macro that must be defined at build time.
    return QStringLiteral(TAVORIN_TEST_CLIENT_PATH);
}

bool writeDesktopEntry(const QString& dataDirectory, const QString& id, const QString& name,
                       const QString& startupWmClass) {
    // A failed mkpath is not checked here; it shows up as the open failure below.
    QDir().mkpath(dataDirectory + QStringLiteral("/applications"));
    QFile file(dataDirectory + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() +
                      "\nExec=" + testClientPath().toUtf8() + "\n";
    // The StartupWMClass line is left out when the class is empty.
    if (!startupWmClass.isEmpty())
        text += "StartupWMClass=" + startupWmClass.toUtf8() + "\n";
    // Returns true only when the whole text was written.
    return file.write(text) == text.size();
}

TestClient::TestClient(QProcessEnvironment environment) : environment_(std::move(environment)) {}

TestClient::~TestClient() = default;

bool TestClient::start() {
    // && short-circuits, so the "ready" line is awaited only after a successful start, for up to
    // 10 s.
    return process_.start(testClientPath(), {QStringLiteral("--stdin")}, environment_) &&
           process_.readLine(10000) == "ready";
}

bool TestClient::command(const QJsonObject& command, const QByteArray& expectedPrefix,
                         QByteArray* answer) {
    // Compact JSON holds no newlines, so the appended '\n' ends exactly one command line.
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    // readLine returns an empty line on timeout or exit, which fails any non-empty prefix.
    const QByteArray line = process_.readLine(10000);
    if (answer)
        *answer = line;
    return line.startsWith(expectedPrefix);
}

std::optional<xcb_window_t> TestClient::open(const ClientWindowSpec& spec) {
    QJsonObject object = spec.toJson();
    object.insert(QStringLiteral("cmd"), QStringLiteral("open"));
    QByteArray answer;
    if (!command(object, "opened ", &answer))
        return std::nullopt;
    bool ok = false;
    // mid(7) skips the 7 characters of "opened ", and the rest is parsed as hexadecimal; "opened
    // 1e00003" gives 0x1e00003. A parse failure gives nullopt.
    const xcb_window_t window = answer.mid(7).toUInt(&ok, 16);
    return ok ? std::optional<xcb_window_t>(window) : std::nullopt;
}

bool TestClient::close(xcb_window_t window) {
    // The window id is sent in hexadecimal, the base the client used in its "opened" answer.
    return command({{QStringLiteral("cmd"), QStringLiteral("close")},
                    {QStringLiteral("window"), QString::number(window, 16)}},
                   "closed");
}

bool TestClient::retitle(xcb_window_t window, const QString& title) {
    return command({{QStringLiteral("cmd"), QStringLiteral("retitle")},
                    {QStringLiteral("window"), QString::number(window, 16)},
                    {QStringLiteral("title"), title}},
                   "retitled");
}

} // namespace tavorin::test
