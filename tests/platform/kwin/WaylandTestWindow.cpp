// A native Wayland test window: `tavorin-wayland-test-window APP_ID WIDTH HEIGHT [TITLE]` shows one
// plain window of that client size whose app_id is APP_ID, and stays until it is closed.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

namespace {

class PlainWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan);
    }
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    QGuiApplication::setDesktopFileName(args.at(1));
    PlainWindow window;
    window.setTitle(args.size() > 4 ? args.at(4) : args.at(1));
    window.resize(args.at(2).toInt(), args.at(3).toInt());
    window.show();
    return app.exec();
}
