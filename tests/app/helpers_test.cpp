// The dialog's plain helpers: reading a drop's uri-list and wording a batch's outcome.
#include <QtTest>

#include "BatchReport.h"
#include "DropPaths.h"
#include "ZentavoImageDecode.h"

using zentavo::BatchFailure;
using zentavo::BatchOutcome;
using zentavo::BatchResult;
using zentavo::Failure;
using zentavo::FailureKind;
using zentavo::Status;

namespace {
// Builds the list byte for byte from each std::string, so paths that are not valid UTF-8 compare
// as raw bytes; a round trip through QString would replace such bytes and hide a difference.
QByteArrayList AsList(const std::vector<std::string>& paths) {
    QByteArrayList list;
    for (const std::string& p : paths)
        list << QByteArray(p.data(), static_cast<qsizetype>(p.size()));
    return list;
}
}  // namespace

// Each private slot ending in _data fills a table of rows; QTest then runs the slot of the same
// name once per row, fetching the columns with QFETCH.
class HelpersTest : public QObject {
    Q_OBJECT

private slots:
    void localPathsFromUriList_data();
    void localPathsFromUriList();
    void reportFor_data();
    void reportFor();
    void parseCommandLine_data();
    void parseCommandLine();
    void reportForUpToDateCopies_data();
    void reportForUpToDateCopies();
};

// The rows pin down the rules LocalPathsFromUriList keeps: input order is kept, CRLF, bare LF or
// no ending on the last line all end a line, and percent escapes decode to bytes rather than text.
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
    // The escapes decode to bytes that are not UTF-8; they must reach the path unchanged, so any
    // decode step that goes through a text codec would fail this row.
    QTest::newRow("percent-encoded GBK name survives as bytes")
        << QByteArray("file:///photos/%D3%B0%C2%A5.jpg\r\n")
        << QByteArrayList{"/photos/\xD3\xB0\xC2\xA5.jpg"};
    // Unescaped 8-bit bytes and a bare LF ending are both accepted as they stand.
    QTest::newRow("raw 8-bit bytes in the list survive")
        << QByteArray("file:///photos/\xD3\xB0.jpg\n") << QByteArrayList{"/photos/\xD3\xB0.jpg"};
    // %25, %23 and %3F decode exactly once, to characters that are special in a URL, so "100%25"
    // becomes "100%" and is not decoded a second time.
    QTest::newRow("encoded percent, hash and question mark")
        << QByteArray("file:///x/100%25%23%3F.jpg\r\n") << QByteArrayList{"/x/100%#?.jpg"};
    // Lines starting with '#' and empty lines produce no path, wherever they appear in the list.
    QTest::newRow("comments and blank lines skipped")
        << QByteArray("# from the file manager\r\n\r\nfile:///a.jpg\r\n\r\n")
        << QByteArrayList{"/a.jpg"};
    // Only the file scheme yields a path; other schemes are dropped silently, not reported.
    QTest::newRow("web and trash URLs ignored")
        << QByteArray("https://example.org/a.jpg\r\ntrash:///b.jpg\r\nfile:///c.jpg\r\n")
        << QByteArrayList{"/c.jpg"};
    // An empty host or "localhost" counts as local; any other host is skipped, since its path is
    // on another machine.
    QTest::newRow("localhost is local, another host is not")
        << QByteArray("file://localhost/a.jpg\r\nfile://nas/b.jpg\r\n")
        << QByteArrayList{"/a.jpg"};
    // An empty payload gives an empty list, not an error.
    QTest::newRow("empty payload") << QByteArray() << QByteArrayList{};
}

void HelpersTest::localPathsFromUriList() {
    QFETCH(QByteArray, uriList);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(AsList(zentavo::app::LocalPathsFromUriList(uriList)), expected);
}

// Each row gives an outcome, the counts and two parallel lists (the kind of each failure and its
// path) plus the exact summary line expected; a null line means no status is shown.
void HelpersTest::reportFor_data() {
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("converted");
    QTest::addColumn<QList<int>>("kinds");  // FailureKind of each failed path
    QTest::addColumn<QStringList>("failedPaths");
    QTest::addColumn<QString>("line");

    // Enums are stored as int because the QTest columns hold plain types; reportFor casts them
    // back.
    const int image = int(FailureKind::ImageNotReduced);
    const int notRead = int(FailureKind::SourceFolderNotRead);
    const int notCreated = int(FailureKind::TargetFolderNotCreated);
    // For outcomes other than Ran, the line is fixed and names no count, whatever imagesFound
    // holds.
    QTest::newRow("no JPEG in the drop")
        << int(BatchOutcome::NoImages) << 0 << 0 << QList<int>{} << QStringList{}
        << QStringLiteral("拖入的文件和文件夹中没有 JPEG 图片");
    QTest::newRow("size box 0 or less")
        << int(BatchOutcome::MaxSideNotPositive) << 3 << 0 << QList<int>{} << QStringList{}
        << QStringLiteral("高(宽)最大值须是大于 0 的数字，未压缩任何图片");
    // A batch that converts everything yields a null line, so the dialog shows nothing.
    QTest::newRow("all converted says nothing")
        << int(BatchOutcome::Ran) << 4 << 4 << QList<int>{} << QStringList{} << QString();
    QTest::newRow("two of five images failed")
        << int(BatchOutcome::Ran) << 5 << 3 << QList<int>{image, image}
        << QStringList{"/s/a.jpg", "/s/影.jpg"} << QStringLiteral("有 2 张图片未能压缩");
    QTest::newRow("only a source folder not read")
        << int(BatchOutcome::Ran) << 2 << 2 << QList<int>{notRead} << QStringList{"/s/W/locked"}
        << QStringLiteral("有 1 个文件夹无法读取");
    QTest::newRow("only a target folder not created")
        << int(BatchOutcome::Ran) << 2 << 2 << QList<int>{notCreated} << QStringList{"/s/1000/empty"}
        << QStringLiteral("有 1 个文件夹未能创建");
    // The failure kinds arrive folder first, yet the line lists images first; the order of parts
    // comes from the kind, not from the order of failures, as "every kind" confirms with images,
    // unread folders, then uncreated folders.
    QTest::newRow("one folder and two images")
        << int(BatchOutcome::Ran) << 5 << 3 << QList<int>{notCreated, image, image}
        << QStringList{"/s/1000/W/Album", "/s/W/Album/a.jpg", "/s/W/Album/b.jpg"}
        << QStringLiteral("有 2 张图片未能压缩，1 个文件夹未能创建");
    QTest::newRow("every kind")
        << int(BatchOutcome::Ran) << 6 << 3 << QList<int>{notRead, notCreated, notCreated, image, image, image}
        << QStringList{"/s/W/locked", "/s/1000/W/x", "/s/1000/W/y", "/s/W/1.jpg", "/s/W/2.jpg", "/s/W/3.jpg"}
        << QStringLiteral("有 3 张图片未能压缩，1 个文件夹无法读取，2 个文件夹未能创建");
}

void HelpersTest::reportFor() {
    QFETCH(int, outcome);
    QFETCH(int, found);
    QFETCH(int, converted);
    QFETCH(QList<int>, kinds);
    QFETCH(QStringList, failedPaths);
    QFETCH(QString, line);

    // Builds the BatchResult by hand; every failure carries the same corrupt-data status with the
    // message "premature end", so each details entry can be checked for it.
    BatchResult result;
    result.outcome = static_cast<BatchOutcome>(outcome);
    result.imagesFound = static_cast<std::size_t>(found);
    result.converted = static_cast<std::size_t>(converted);
    for (qsizetype i = 0; i < failedPaths.size(); ++i)
        result.failures.push_back({static_cast<FailureKind>(kinds.at(i)), failedPaths.at(i).toStdString(),
                                   Status::Fail(Failure::Corrupt, "premature end")});
    // Only ImageNotReduced entries count as failed images; folder failures go into failures
    // without raising failed, e.g. kinds {notCreated, image, image} give failed = 2.
    result.failed = static_cast<std::size_t>(kinds.count(int(FailureKind::ImageNotReduced)));

    const zentavo::app::BatchReport report = zentavo::app::ReportFor(result);
    QCOMPARE(report.line, line);
    // Details are non-empty exactly when some failure exists; every failed path must appear in
    // them with the corrupt-data reason and its message in parentheses.
    QCOMPARE(report.details.isEmpty(), failedPaths.isEmpty());
    for (const QString& p : failedPaths) {
        QVERIFY2(report.details.contains(p), qPrintable(report.details));
        QVERIFY(report.details.contains(QStringLiteral("图片数据已损坏（premature end）")));
    }
}

// status -1 means the arguments were accepted and the program goes on to the dialog; 2 means they
// were rejected, and then no paths or size are checked.
void HelpersTest::parseCommandLine_data() {
    QTest::addColumn<QByteArrayList>("args");
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<int>("status");
    // A null QString marks "no --max-side given", which differs from a given but empty value.
    QTest::addColumn<QString>("maxSide");  // null: not given
    QTest::addColumn<QByteArrayList>("paths");

    const QString none;
    QTest::newRow("nothing: starts as always") << QByteArrayList{} << "/S" << -1 << none
                                               << QByteArrayList{};
    // Relative paths are joined to cwd and lose a trailing slash ("W/" gives "/S/W"); absolute
    // ones pass as they are, in the order given.
    QTest::newRow("paths in order, relative ones from the current folder")
        << QByteArrayList{"W/", "/T/x.jpg", "b.jpeg"} << "/S" << -1 << none
        << QByteArrayList{"/S/W", "/T/x.jpg", "/S/b.jpeg"};
    // The size text is kept verbatim, including the leading space and "px"; judging it is left to
    // the batch, which reports a size that is not positive.
    QTest::newRow("size text taken as it is, after or before paths")
        << QByteArrayList{"W", "--max-side", " 800px"} << "/S" << -1 << " 800px"
        << QByteArrayList{"/S/W"};
    QTest::newRow("equals form") << QByteArrayList{"--max-side=1200"} << "/S" << -1 << "1200"
                                 << QByteArrayList{};
    // After "--", option-looking words are paths and are resolved like any other relative path.
    QTest::newRow("after -- everything is a path")
        << QByteArrayList{"--", "--max-side", "-x"} << "/S" << -1 << none
        << QByteArrayList{"/S/--max-side", "/S/-x"};
    QTest::newRow("unknown option") << QByteArrayList{"--size", "800"} << "/S" << 2 << none
                                    << QByteArrayList{};
    QTest::newRow("size without value") << QByteArrayList{"W", "--max-side"} << "/S" << 2 << none
                                        << QByteArrayList{};
    // An empty path is rejected as a whole-command error rather than skipped.
    QTest::newRow("empty path") << QByteArrayList{""} << "/S" << 2 << none << QByteArrayList{};
    // A relative path with an empty cwd fails the whole parse, even though the absolute "/T"
    // before it could be resolved.
    QTest::newRow("relative path without a current folder")
        << QByteArrayList{"/T", "W"} << "" << 2 << none << QByteArrayList{};
}

void HelpersTest::parseCommandLine() {
    QFETCH(QByteArrayList, args);
    QFETCH(QString, cwd);
    QFETCH(int, status);
    QFETCH(QString, maxSide);
    QFETCH(QByteArrayList, paths);

    // argv[0] is supplied as a real start would pass it; the argv pointers aim into the QByteArray
    // buffers in args, which stay alive and unchanged until the call returns.
    args.prepend("ZentavoImageDecode");
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    CZentavoImageDecodeApp app;
    QCOMPARE(app.ParseCommandLine(static_cast<int>(argv.size()), argv.data(), cwd.toStdString()),
             status);
    // Only an accepted command line leaves m_start meaningful, so the rest is checked on status -1
    // alone.
    if (status != -1)
        return;
    QCOMPARE(app.m_start.maxSide.has_value(), !maxSide.isNull());
    if (app.m_start.maxSide)
        QCOMPARE(QString::fromStdString(*app.m_start.maxSide), maxSide);
    QCOMPARE(AsList(app.m_start.paths), paths);
}

// upToDate counts images whose copies were skipped; the line reports them without marking a
// problem until some image fails.
void HelpersTest::reportForUpToDateCopies_data() {
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("converted");
    QTest::addColumn<int>("upToDate");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isProblem");

    QTest::newRow("some skipped, none failed")
        << 1200 << 3 << 1197 << 0 << QStringLiteral("1197 张图片未改动，已跳过") << false;
    QTest::newRow("all skipped") << 4 << 0 << 4 << 0 << QStringLiteral("4 张图片未改动，已跳过") << false;
    // With 2 failures and 2 skipped, only the failures are worded and isProblem is true: failures
    // outrank the skipped-copies news.
    QTest::newRow("failures take precedence")
        << 5 << 1 << 2 << 2 << QStringLiteral("有 2 张图片未能压缩") << true;
}

void HelpersTest::reportForUpToDateCopies() {
    QFETCH(int, found);
    QFETCH(int, converted);
    QFETCH(int, upToDate);
    QFETCH(int, failed);
    QFETCH(QString, line);
    QFETCH(bool, isProblem);

    BatchResult result;
    result.outcome = BatchOutcome::Ran;
    result.imagesFound = static_cast<std::size_t>(found);
    result.converted = static_cast<std::size_t>(converted);
    result.upToDate = static_cast<std::size_t>(upToDate);
    // Each failure gets a distinct path, "/s/0.jpg", "/s/1.jpg" and so on, all as ImageNotReduced.
    for (int i = 0; i < failed; ++i)
        result.failures.push_back({FailureKind::ImageNotReduced, "/s/" + std::to_string(i) + ".jpg", Status::Fail(Failure::Corrupt)});

    const zentavo::app::BatchReport report = zentavo::app::ReportFor(result);
    QCOMPARE(report.line, line);
    QCOMPARE(report.isProblem, isProblem);
}

QTEST_GUILESS_MAIN(HelpersTest)
#include "helpers_test.moc"
