// The IPC framing and the tree reading, on hand-made bytes and trees: what a broken or hostile
// compositor answer does (nothing, never a crash or a huge allocation), and how frames and
// window rectangles are read.
#include "platform/sway/SwayIpcFrame.h"
#include "platform/sway/SwayTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tavorin;

namespace {

// A raw header with any magic, length and type in host order, and no payload. This lets the reader
// be fed lengths that no well-formed frame would carry.
QByteArray header(const char* magic, quint32 length, quint32 type) {
    QByteArray bytes(magic, 6);
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(reinterpret_cast<const char*>(&type), 4);
    return bytes;
}

// Invalid text gives an empty object.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The text of a tree of one output with one workspace floating `views` (comma-separated).
QByteArray treeText(const QByteArray& views) {
    // Kept as raw bytes rather than parsed, so bytes that are not UTF-8 reach parseSwayPayload
    // unchanged.
    return R"({"id":1,"type":"root","nodes":[{"id":3,"type":"output","name":"HEADLESS-1",
               "nodes":[{"id":4,"type":"workspace","name":"2","num":2,"floating_nodes":[)" +
           views + "]}]}]}";
}

// A tree of one output with one workspace holding `views` (JSON objects, comma-separated).
QJsonObject treeWith(const QByteArray& floating, const QByteArray& tiled = {}) {
    // tiled goes into the workspace's nodes and floating into its floating_nodes. Both sit on
    // workspace "2" (num 2) of HEADLESS-1.
    return QJsonDocument::fromJson(
               R"({"id":1,"type":"root","nodes":[{"id":3,"type":"output","name":"HEADLESS-1",
                   "nodes":[{"id":4,"type":"workspace","name":"2","num":2,
                   "nodes":[)" +
               tiled + R"(],"floating_nodes":[)" + floating + R"(]}]}]})")
        .object();
}

} // namespace

class SwayProtocolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void framesArriveWhole() {
        const QByteArray one = encodeSwayMessage(4, R"({"a":1})");
        // A type with its high bit set must come back unchanged.
        const QByteArray two = encodeSwayMessage(0x80000003u, "{}");
        SwayFrameReader reader;
        // Byte by byte: nothing until a frame is complete, then exactly that frame.
        const QByteArray stream = one + two;
        std::vector<SwayFrame> frames;
        // Feeding one byte at a time checks that a frame split anywhere, even inside its header,
        // is held until complete. The inner loop drains every frame that is ready.
        for (char byte : stream) {
            reader.append(QByteArray(1, byte));
            while (auto frame = reader.next())
                frames.push_back(*frame);
        }
        QCOMPARE(frames.size(), size_t(2));
        QCOMPARE(frames[0].type, 4u);
        QCOMPARE(frames[0].payload, QByteArray(R"({"a":1})"));
        QCOMPARE(frames[1].type, 0x80000003u);
        QVERIFY(!reader.corrupt());
    }

    void brokenStreamsStop_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The magic is off by one letter.
        QTest::newRow("wrong magic") << header("i3-ipx", 2, 4) + "{}";
        // Rejected from the header alone: no payload follows, so the reader must not wait for one
        // or reserve room for it.
        QTest::newRow("length past the cap") << header("i3-ipc", swayMaxPayload + 1, 4);
        // Accepting this length would mean a 4 GiB allocation.
        QTest::newRow("length of 4 GiB") << header("i3-ipc", 0xFFFFFFFFu, 4);
    }
    void brokenStreamsStop() {
        QFETCH(QByteArray, bytes);
        SwayFrameReader reader;
        reader.append(bytes);
        QVERIFY(!reader.next());
        QVERIFY(reader.corrupt());
        // Nothing after the fault is trusted, even a well-formed frame.
        reader.append(encodeSwayMessage(4, "{}"));
        QVERIFY(!reader.next());
    }

    void outerFrameIncludesTitleBarAndBorders_data() {
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<QRect>("frame");
        // sway's rect leaves the title bar out; deco_rect gives its height.
        QTest::newRow("normal border")
            << QByteArray(R"({"id":5,"type":"floating_con","shell":"xdg_shell","pid":10,
                "app_id":"a","name":"A","visible":true,
                "rect":{"x":101,"y":82,"width":333,"height":192},
                "deco_rect":{"x":101,"y":57,"width":333,"height":25}})")
            << QRect(101, 57, 333, 217);
        // An all-zero deco_rect adds nothing, so the frame equals rect, and a negative x is kept
        // as it is.
        QTest::newRow("pixel border, no title bar")
            << QByteArray(R"({"id":5,"type":"floating_con","shell":"xdg_shell","pid":10,
                "app_id":"a","rect":{"x":-40,"y":10,"width":300,"height":200},
                "deco_rect":{"x":0,"y":0,"width":0,"height":0}})")
            << QRect(-40, 10, 300, 200);
    }
    void outerFrameIncludesTitleBarAndBorders() {
        QFETCH(QByteArray, view);
        QFETCH(QRect, frame);
        // Uses the default placement, with the title bar outside rect. i3Trees passes InsideRect.
        const auto tree = parseSwayTree(treeWith(view));
        QVERIFY(tree);
        QCOMPARE(tree->windows.size(), size_t(1));
        QCOMPARE(tree->windows[0].frame, frame);
        QVERIFY(tree->windows[0].floating);
        QCOMPARE(tree->windows[0].workspace, QStringLiteral("2"));
        QCOMPARE(tree->windows[0].workspaceNumber, std::optional<int>(2));
        QCOMPARE(tree->windows[0].output, QStringLiteral("HEADLESS-1"));
    }

    // Fields of the wrong kind are dropped, a view without an id or a rect is passed over,
    // and nothing here crashes.
    void malformedNodesArePassedOver_data() {
        QTest::addColumn<QByteArray>("views");
        QTest::addColumn<int>("windows");
        // A coordinate given as a string makes the rect unusable, so the view is dropped.
        QTest::newRow("rect of strings")
            << QByteArray(R"({"id":5,"shell":"xdg_shell","type":"floating_con",
                "rect":{"x":"1","y":0,"width":1,"height":1}})")
            << 0;
        QTest::newRow("no id") << QByteArray(R"({"shell":"xdg_shell","type":"floating_con",
                "rect":{"x":1,"y":0,"width":1,"height":1}})")
                               << 0;
        // A negative width counts as an unusable rect.
        QTest::newRow("negative size")
            << QByteArray(R"({"id":5,"shell":"xdg_shell","type":"floating_con",
                "rect":{"x":1,"y":0,"width":-5,"height":1}})")
            << 0;
        // Wrong-kind pid, name and app_id are left empty but the window stays. The loop below
        // checks that each stayed empty.
        QTest::newRow("pid and title of the wrong kind")
            << QByteArray(R"({"id":5,"shell":"xdg_shell","type":"floating_con","pid":"x",
                "name":7,"app_id":[],"rect":{"x":1,"y":0,"width":1,"height":1}})")
            << 1;
        // Non-object entries are skipped. Node 6 has neither shell nor rect, and its nodes is not
        // an array, so no window results.
        QTest::newRow("children that are not objects")
            << QByteArray(R"(1,"x",null,{"id":6,"type":"floating_con","nodes":5,"focus":"x"})")
            << 0;
    }
    void malformedNodesArePassedOver() {
        QFETCH(QByteArray, views);
        QFETCH(int, windows);
        const auto tree = parseSwayTree(treeWith(views));
        QVERIFY(tree);
        QCOMPARE(int(tree->windows.size()), windows);
        // Only the pid and title row yields a window. For it, each wrong-kind field must read as
        // absent rather than as a converted value.
        for (const SwayWindow& window : tree->windows) {
            QVERIFY(!window.pid);
            QVERIFY(!window.title);
            QVERIFY(!window.appId);
        }
    }

    // i3 counts the title bar in the rect, and its bars sit in dock areas.
    void i3Trees() {
        // The dockarea holds a bar with an X window id, which must not be reported. The real
        // window has no shell field and an id too large for 32 bits.
        const QJsonObject root = QJsonDocument::fromJson(R"({"id":1,"type":"root","nodes":[
            {"id":2,"type":"output","name":"screen","nodes":[
              {"id":3,"type":"dockarea","nodes":[{"id":4,"type":"con","window":6291462,
                "rect":{"x":0,"y":701,"width":1280,"height":19}}]},
              {"id":5,"type":"con","name":"content","nodes":[
                {"id":6,"type":"workspace","name":"1","num":1,"nodes":[
                  {"id":94429848313904,"type":"con","window":8388620,"name":"X1",
                   "window_properties":{"class":"XTest","instance":"xterm"},
                   "rect":{"x":0,"y":0,"width":1280,"height":701},
                   "deco_rect":{"x":0,"y":0,"width":1280,"height":18}}]}]}]}]})")
                                     .object();
        const auto tree = parseSwayTree(root, TitleBarPlacement::InsideRect);
        QVERIFY(tree);
        QCOMPARE(tree->windows.size(), size_t(1));
        const SwayWindow& w = tree->windows[0];
        QCOMPARE(w.id, 94429848313904);
        // With InsideRect the frame is rect as given; the 18-pixel deco height is not added again.
        QCOMPARE(w.frame, QRect(0, 0, 1280, 701));
        QCOMPARE(w.x11Class, QStringLiteral("XTest"));
        QCOMPARE(w.workspaceNumber, std::optional<int>(1));
        QVERIFY(!w.floating);
    }

    void notATree() {
        // A top node that is not of type root, or an empty object, gives no tree at all.
        QVERIFY(!parseSwayTree(json(R"({"type":"output"})")));
        QVERIFY(!parseSwayTree(QJsonObject()));
    }

    void deepNestingStops() {
        // The window lies under 500 nested containers. The tree must still be returned, with the
        // window too deep to be reported, and no crash.
        QByteArray nested = R"({"id":99,"type":"con","shell":"xdg_shell",
            "rect":{"x":0,"y":0,"width":1,"height":1}})";
        for (int level = 0; level < 500; ++level)
            nested = R"({"id":)" + QByteArray::number(100 + level) + R"(,"type":"con","nodes":[)" +
                     nested + "]}";
        const auto tree = parseSwayTree(treeWith({}, nested));
        QVERIFY(tree);
        QVERIFY(tree->windows.empty());
    }

    // Front-most first: the focus list decides, floating and tiled alike.
    void windowsInFocusOrder() {
        const QByteArray tiled = R"({"id":7,"type":"con","shell":"xdg_shell",
            "rect":{"x":0,"y":0,"width":10,"height":10}})";
        const QByteArray floating = R"({"id":8,"type":"floating_con","shell":"xdg_shell",
            "rect":{"x":0,"y":0,"width":10,"height":10}})";
        // QJsonObject values are copies, so each edited level must be written back up to root.
        QJsonObject root = treeWith(floating, tiled);
        QJsonObject output = root["nodes"].toArray()[0].toObject();
        QJsonObject workspace = output["nodes"].toArray()[0].toObject();
        // The focus list puts floating 8 before tiled 7, and that order must carry into
        // tree->windows.
        workspace["focus"] = QJsonArray{8, 7};
        output["nodes"] = QJsonArray{workspace};
        root["nodes"] = QJsonArray{output};
        const auto tree = parseSwayTree(root);
        QVERIFY(tree);
        QCOMPARE(tree->windows.size(), size_t(2));
        QCOMPARE(tree->windows[0].id, 8);
        QVERIFY(tree->windows[0].floating);
        QCOMPARE(tree->windows[1].id, 7);
        QVERIFY(!tree->windows[1].floating);
    }

    // Titles and application ids come as the clients set them: bytes that are not UTF-8 read
    // as U+FFFD and leave every window of the tree readable.
    void titlesThatAreNotUtf8_data() {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("appId");
        QTest::addColumn<QString>("readTitle");
        QTest::addColumn<QString>("readAppId");
        // Each byte that cannot start or finish a sequence becomes one U+FFFD. A truncated
        // three-byte sequence gives two, and an encoded surrogate gives three.
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9") << QByteArray("foot")
                               << QStringLiteral("café") << QStringLiteral("foot");
        QTest::newRow("stray bytes in the title")
            << QByteArray("bad\xff\xfe title") << QByteArray("foot")
            << QStringLiteral("bad\uFFFD\uFFFD title") << QStringLiteral("foot");
        QTest::newRow("a sequence cut short in the application id")
            << QByteArray("title") << QByteArray("app\xe2\x82") << QStringLiteral("title")
            << QStringLiteral("app\uFFFD\uFFFD");
        QTest::newRow("an encoded surrogate")
            << QByteArray("half \xed\xa0\x80") << QByteArray("foot")
            << QStringLiteral("half \uFFFD\uFFFD\uFFFD") << QStringLiteral("foot");
    }
    void titlesThatAreNotUtf8() {
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, appId);
        QFETCH(QString, readTitle);
        QFETCH(QString, readAppId);
        // A view left open so each window can append its own id, app_id and name before the
        // closing brace.
        const QByteArray view = R"({"type":"floating_con","shell":"xdg_shell",
            "rect":{"x":0,"y":0,"width":10,"height":10},)";
        const QByteArray payload =
            treeText(view + "\"id\":7,\"app_id\":\"" + appId + "\",\"name\":\"" + title + "\"}," +
                     view + R"("id":8,"app_id":"other","name":"the other window"})");
        const std::optional<QJsonDocument> document = parseSwayPayload(payload);
        QVERIFY(document);
        const auto tree = parseSwayTree(document->object());
        QVERIFY(tree);
        QCOMPARE(tree->windows.size(), size_t(2));
        // Window 8 reading cleanly shows that a bad title elsewhere does not spoil the rest of the
        // tree.
        QCOMPARE(tree->window(7)->title, readTitle);
        QCOMPARE(tree->window(7)->appId, readAppId);
        QCOMPARE(tree->window(8)->title, QStringLiteral("the other window"));
        // This text has no closing brace, so it is refused. Its stray byte alone would have been
        // replaced.
        QVERIFY(!parseSwayPayload("{\"name\":\"bad\xff\""));
    }
};

QTEST_GUILESS_MAIN(SwayProtocolTest)
#include "SwayProtocolTest.moc"
