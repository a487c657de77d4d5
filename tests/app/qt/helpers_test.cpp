// The dialog's plain helpers: reading a drop's uri-list and the start arguments. (What a
// batch's outcome reads like is the shared layer's, tested in tests/ui.)
#include <QtTest>

#include "qt/DropPaths.h"
#include "qt/ZentavoImageDecode.h"


namespace {
// Builds the byte list from each string's data and size, so paths holding raw 8-bit bytes that are
// not UTF-8 compare byte for byte in QCOMPARE, with no text decoding on the way.
QByteArrayList AsList(const std::vector<std::string>& paths) {
    QByteArrayList list;
    for (const std::string& p : paths)
        list << QByteArray(p.data(), static_cast<qsizetype>(p.size()));
    return list;
}
}  // namespace

class HelpersTest : public QObject {
    Q_OBJECT

private slots:
    void localPathsFromUriList_data();
    void localPathsFromUriList();
    void parseCommandLine_data();
    void parseCommandLine();
};

// Each row pairs a raw text/uri-list payload with the exact byte paths expected, in payload order.
// Only file URLs whose host is empty or "localhost" give a path, percent escapes turn into raw
// bytes rather than text, and lines that are comments or blank are dropped.
void HelpersTest::localPathsFromUriList_data() {
    QTest::addColumn<QByteArray>("uriList");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("one file") << QByteArray("file:///home/st/a.jpg\r\n")
                              << QByteArrayList{"/home/st/a.jpg"};
    QTest::newRow("order kept, last line without CRLF")
        << QByteArray("file:///b/2.jpg\r\nfile:///a/1.jpg\r\nfile:///c")
        << QByteArrayList{"/b/2.jpg", "/a/1.jpg", "/c"};
    QTest::newRow("percent-encoded UTF-8 name")
        << QByteArray("file:///%E5%BD%B1%E6%A5%BC/a%20b.JPG\r\n")
        << QByteArrayList{"/\xE5\xBD\xB1\xE6\xA5\xBC/a b.JPG"};
    QTest::newRow("percent-encoded GBK name survives as bytes")
        << QByteArray("file:///photos/%D3%B0%C2%A5.jpg\r\n")
        << QByteArrayList{"/photos/\xD3\xB0\xC2\xA5.jpg"};
    QTest::newRow("raw 8-bit bytes in the list survive")
        << QByteArray("file:///photos/\xD3\xB0.jpg\n") << QByteArrayList{"/photos/\xD3\xB0.jpg"};
    // The escapes must become part of the name, not mark a fragment or query: "100%25%23%3F.jpg"
    // yields "100%#?.jpg".
    QTest::newRow("encoded percent, hash and question mark")
        << QByteArray("file:///x/100%25%23%3F.jpg\r\n") << QByteArrayList{"/x/100%#?.jpg"};
    QTest::newRow("comments and blank lines skipped")
        << QByteArray("# from the file manager\r\n\r\nfile:///a.jpg\r\n\r\n")
        << QByteArrayList{"/a.jpg"};
    QTest::newRow("web and trash URLs ignored")
        << QByteArray("https://example.org/a.jpg\r\ntrash:///b.jpg\r\nfile:///c.jpg\r\n")
        << QByteArrayList{"/c.jpg"};
    QTest::newRow("localhost is local, another host is not")
        << QByteArray("file://localhost/a.jpg\r\nfile://nas/b.jpg\r\n")
        << QByteArrayList{"/a.jpg"};
    // An empty payload gives an empty list, not a failure.
    QTest::newRow("empty payload") << QByteArray() << QByteArrayList{};
}

void HelpersTest::localPathsFromUriList() {
    QFETCH(QByteArray, uriList);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(AsList(zentavo::app::LocalPathsFromUriList(uriList)), expected);
}

// Status -1 means the arguments were taken and the start options filled; 2 means they were
// refused, and then nothing else in the row is checked. With cwd "/S", relative paths are joined
// to it and a trailing slash is dropped, so "W/" becomes "/S/W"; an empty cwd means no current
// folder.
void HelpersTest::parseCommandLine_data() {
    QTest::addColumn<QByteArrayList>("args");
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("maxSide");  // null: not given
    QTest::addColumn<QByteArrayList>("paths");

    // A null QString, unlike an empty one, stands for "--max-side not given" in the maxSide
    // column.
    const QString none;
    QTest::newRow("nothing: starts as always") << QByteArrayList{} << "/S" << -1 << none
                                               << QByteArrayList{};
    QTest::newRow("paths in order, relative ones from the current folder")
        << QByteArrayList{"W/", "/T/x.jpg", "b.jpeg"} << "/S" << -1 << none
        << QByteArrayList{"/S/W", "/T/x.jpg", "/S/b.jpeg"};
    // The size text is passed on untouched, with its spaces and full-width comma, for the size box
    // to read later.
    QTest::newRow("size text taken as it is, after or before paths")
        << QByteArrayList{"W", "--max-side", " 800 ，1200"} << "/S" << -1 << " 800 ，1200"
        << QByteArrayList{"/S/W"};
    // Giving the same size text twice is accepted; a second, different value is refused with
    // status 2.
    QTest::newRow("same size twice") << QByteArrayList{"--max-side=800", "W", "--max-side", "800"}
                                     << "/S" << -1 << "800" << QByteArrayList{"/S/W"};
    // As zentavo-shrink reads them: a shell's "*" over a photo named like an option, and text
    // that is no size list, which the size box would read by its leading digits.
    QTest::newRow("another size given again")
        << QByteArrayList{"--max-side", "800", "--max-side=1.jpg", "a.jpg"} << "/S" << 2 << none
        << QByteArrayList{};
    QTest::newRow("size with a unit") << QByteArrayList{"--max-side", "800px", "W"} << "/S" << 2
                                      << none << QByteArrayList{};
    QTest::newRow("equals form") << QByteArrayList{"--max-side=1200"} << "/S" << -1 << "1200"
                                 << QByteArrayList{};
    // After "--", arguments that look like options are taken as relative paths.
    QTest::newRow("after -- everything is a path")
        << QByteArrayList{"--", "--max-side", "-x"} << "/S" << -1 << none
        << QByteArrayList{"/S/--max-side", "/S/-x"};
    QTest::newRow("unknown option") << QByteArrayList{"--size", "800"} << "/S" << 2 << none
                                    << QByteArrayList{};
    QTest::newRow("size without value") << QByteArrayList{"W", "--max-side"} << "/S" << 2 << none
                                        << QByteArrayList{};
    QTest::newRow("empty path") << QByteArrayList{""} << "/S" << 2 << none << QByteArrayList{};
    QTest::newRow("relative path without a current folder")
        << QByteArrayList{"/T", "W"} << "" << 2 << none << QByteArrayList{};
    // Absolute paths need no current folder and are normalised: "/S/./W/" becomes "/S/W".
    QTest::newRow("absolute paths without a current folder")
        << QByteArrayList{"/T", "/S/./W/"} << "" << -1 << none << QByteArrayList{"/T", "/S/W"};
}

void HelpersTest::parseCommandLine() {
    QFETCH(QByteArrayList, args);
    QFETCH(QString, cwd);
    QFETCH(int, status);
    QFETCH(QString, maxSide);
    QFETCH(QByteArrayList, paths);

    // argv[0] is the program name, as a started process receives it, so the parser sees the row's
    // arguments from index 1 on.
    args.prepend("ZentavoImageDecode");
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    // A fresh app for each row, so no start options carry over from the row before.
    CZentavoImageDecodeApp app;
    QCOMPARE(app.ParseCommandLine(static_cast<int>(argv.size()), argv.data(), cwd.toStdString()),
             status);
    // Only accepted command lines have start options worth comparing.
    if (status != -1)
        return;
    // Compares "given" against "not given" on its own, before the value, so a missing option and
    // an empty value stay apart.
    QCOMPARE(app.m_start.maxSide.has_value(), !maxSide.isNull());
    if (app.m_start.maxSide)
        QCOMPARE(QString::fromStdString(*app.m_start.maxSide), maxSide);
    QCOMPARE(AsList(app.m_start.paths), paths);
}

QTEST_GUILESS_MAIN(HelpersTest)
#include "helpers_test.moc"
