// The main window on the offscreen platform: its controls, drops, the batch behind a drop, the
// results button, the link and the ways to close it.
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QImage>
#include <QInputMethodEvent>
#include <QTextDocument>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "qt/ZentavoImageDecode.h"
#include "qt/ZentavoImageDecodeDlg.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

using zentavo::test::TempDir;

namespace {

// The expected instruction label text, joined with '\n' in windowAndTexts; the empty entries are
// blank lines, and the leading spaces must match the label exactly.
const char* const kInstructionLines[] = {
    "使用说明：",
    "",
    "        第1步.  选择想要压缩的高(宽)最大像素",
    "",
    "        第2步.  选择要压缩的图片文件夹或者图片文件，然后将文件拖动到当前窗口中",
    "        (按住Ctrl键可以多选)",
    "",
    "        第3步.  压缩完成后，点击右边按钮查看结果",
};

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Writes a real JPEG of the given size under dir, so the batch has something to decode and reduce.
void WriteJpeg(const TempDir& dir, const std::string& relative, int width, int height) {
    zentavo::test::WritePhoto(dir, relative, width, height);
}

QByteArray FileUrl(const std::string& path) {
    return QByteArrayLiteral("file://") +
           QByteArray(path.data(), static_cast<qsizetype>(path.size())).toPercentEncoding("/");
}

// Ends every entry with CRLF, the line ending the text/uri-list format uses.
QByteArray UriList(const std::vector<std::string>& paths) {
    QByteArray list;
    for (const std::string& p : paths)
        list += FileUrl(p) + "\r\n";
    return list;
}

// Drags `uriList` over `window` and releases it at `pos`, the way Qt routes a real drop: the
// drag enters the widget under the point, climbs to the first one that accepts it, and the
// drop goes there.
void DropAt(QWidget* window, QPoint pos, const QByteArray& uriList) {
    // The mime data lives on the stack; both events are sent synchronously, so it outlives them.
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), uriList);
    // childAt returns the deepest widget under the point, or null over empty window area, in which
    // case the window itself takes the drop.
    QWidget* target = window->childAt(pos);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, pos);
    QDragEnterEvent enter(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // No DragMove is sent between enter and drop; the drop goes straight to the same widget at the
    // same point.
    QDropEvent drop(QPointF(local), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// geometry() is in the child's parent coordinates, and DropAt reads the point as window
// coordinates, so this only lines up for children placed directly in the window; findChild returns
// null for an unknown name, which then crashes here.
QPoint CentreOf(QWidget* window, const char* childName) {
    auto* child = window->findChild<QWidget*>(QLatin1String(childName));
    return child->geometry().center();
}

}  // namespace

// init and cleanup run around every test function and every data row, so each row gets a new
// dialog and an empty g_strResultDir, which is global and would otherwise carry over between
// tests.
class DialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndTexts();
    void sizeBoxListsThreeSizesShowing1000();
    void sizeBoxKeepsWhatIsTyped_data();
    void sizeBoxKeepsWhatIsTyped();
    void focusStartsOnResultsButtonAndTabsInOrder();
    void statusLineCoversNothing();
    void resultsButtonOpensOutputRootAsBytes();
    void makerLinkOpensAddress();
    void dropAnywhereButTheButtonRunsBatchToEnd_data();
    void dropAnywhereButTheButtonRunsBatchToEnd();
    void dropOnResultsButtonRunsNothing();
    void dropThatConvertsNothingClearsResult_data();
    void dropThatConvertsNothingClearsResult();
    void failuresShowInStatusLine();
    void longStatusLineStillEndsWithDetails();
    void sameDropAgainSaysCopiesWereSkipped();
    void dropsDuringBatchRunAfterItInOrder();
    void sizeListMakesEverySizeAndOpensTheFirst();
    void keysOnEachControl_data();
    void keysOnEachControl();
    void closingDuringBatchStopsIt_data();
    void closingDuringBatchStopsIt();
    void initInstanceRunsDialogModallyThenReturnsFalse();
    void startWithPathsRunsThemAsOneDrop();
    void startPathsThatNameNothingAreNamed_data();
    void startPathsThatNameNothingAreNamed();

private:
    std::unique_ptr<CZentavoImageDecodeDlg> m_dlg;
    // Collects the URLs the dialog asks to open, through SetUrlOpener, so no browser or file
    // manager is launched.
    QList<QUrl> m_opened;

    // Finds a control by its objectName; returns null if none has that name.
    template <typename T>
    T* Child(const char* name) {
        return m_dlg->findChild<T*>(QLatin1String(name));
    }
    // finished counts every batch since the spy was made, so a second batch is awaited with count
    // 2; gives up after 20 s.
    bool WaitForBatches(int count, QSignalSpy& finished) {
        return QTest::qWaitFor([&] { return finished.count() >= count; }, 20000);
    }
};

void DialogTest::init() {
    g_strResultDir.clear();
    m_opened.clear();
    m_dlg = std::make_unique<CZentavoImageDecodeDlg>();
    // The opener is installed before show so that no click can reach the real one.
    m_dlg->SetUrlOpener([this](const QUrl& url) { m_opened << url; });
    m_dlg->show();
    // Waiting for exposure makes geometry and childAt reliable before any drop is simulated.
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
}

// The dialog is destroyed first, stopping any batch still running, and only then is the global
// cleared so a late batch cannot set it again.
void DialogTest::cleanup() {
    m_dlg.reset();
    g_strResultDir.clear();
}

void DialogTest::windowAndTexts() {
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Zentavo影楼缩图助手"));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(m_dlg->minimumSize(), m_dlg->maximumSize());
    const Qt::WindowFlags flags = m_dlg->windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(m_dlg->windowType(), Qt::Window);

    QStringList lines;
    for (const char* line : kInstructionLines)
        lines << QString::fromUtf8(line);
    QCOMPARE(Child<QLabel>("IDC_INSTRUCTIONS")->text(), lines.join(QLatin1Char('\n')));
    QCOMPARE(Child<QLabel>("IDC_STATIC_MAX_SIDE")->text(), QStringLiteral("高(宽)最大值："));
    QCOMPARE(Child<QLabel>("IDC_STATIC_PIXELS")->text(), QStringLiteral("像素"));
    QCOMPARE(Child<QPushButton>("IDC_VIEW_RESULTS")->text(), QStringLiteral("查看结果"));
    QVERIFY(Child<QLabel>("IDC_PROGRESS_LABEL")->text().isEmpty());
    QVERIFY(Child<QLabel>("IDC_BATCH_STATUS")->text().isEmpty());
    QCOMPARE(Child<QLabel>("IDC_MAKER_LINK")->text(),
             QStringLiteral("<a href=\"https://zentavo.example/\">Zentavo影楼管理软件</a>"));
    auto* bar = Child<QProgressBar>("IDC_PROGRESS");
    // Before any batch the bar shows 0 of 100; later tests show a batch sets its maximum to the
    // number of images found.
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->maximum(), 100);
}

void DialogTest::sizeBoxListsThreeSizesShowing1000() {
    auto* box = Child<QComboBox>("IDC_MAX_SIDE");
    QVERIFY(box->isEditable());
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(0), QStringLiteral("800"));
    QCOMPARE(box->itemText(1), QStringLiteral("1000"));
    QCOMPARE(box->itemText(2), QStringLiteral("1200"));
    QCOMPARE(box->currentText(), QStringLiteral("1000"));
}

// side is the first size the typed text is read as, which names the output folder and the copy's
// width.
void DialogTest::sizeBoxKeepsWhatIsTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("side");  // the first size it reads as
    QTest::newRow("100, the start of 1000") << QStringLiteral("100") << 100;
    QTest::newRow("80, the start of 800") << QStringLiteral("80") << 80;
    QTest::newRow("120, the start of 1200") << QStringLiteral("120") << 120;
    // A Chinese input method in full-width mode; a list far wider than the box.
    QTest::newRow("full-width digits") << QStringLiteral("８００") << 800;
    // Separated by full-width commas and longer than the box is wide; only the first size, 800, is
    // checked here.
    QTest::newRow("a long full-width list") << QStringLiteral("８００，１０００，１２００，１６００") << 800;
}

// Typed keys are the size: nothing from the list is filled in after them.
void DialogTest::sizeBoxKeepsWhatIsTyped() {
    QFETCH(QString, typed);
    QFETCH(int, side);
    TempDir dir;
    WriteJpeg(dir, "shots/x.jpg", 1600, 1200);
    auto* box = Child<QComboBox>("IDC_MAX_SIDE");
    // Selecting all makes the first key replace the "1000" already shown.
    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    // Key by key; what is not ASCII comes from the input method, as a Chinese one commits it.
    for (const QChar c : typed) {
        // ASCII goes through keyClick; other characters cannot be sent as Latin-1 keys, so they
        // arrive as an input-method commit.
        if (c.unicode() < 0x80) {
            QTest::keyClick(box->lineEdit(), c.toLatin1());
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(box->lineEdit(), &commit);
    }
    // The text must match exactly with nothing selected: "100" must not be completed to "1000"
    // from the list.
    QCOMPARE(box->currentText(), typed);
    QVERIFY(box->lineEdit()->selectedText().isEmpty());
    QSignalSpy finished(m_dlg.get(), &CZentavoImageDecodeDlg::batchFinished);

    DropAt(m_dlg.get(), CentreOf(m_dlg.get(), "IDC_INSTRUCTIONS"), UriList({dir / "shots/x.jpg"}));
    QVERIFY(WaitForBatches(1, finished));

    // The output root sits in the dropped file's folder and is named by the size, e.g. shots/x.jpg
    // at 100 gives shots/100.
    const std::string root = dir / ("shots/" + std::to_string(side));
    QCOMPARE(QString::fromStdString(g_strResultDir), QString::fromStdString(root));
    zentavo::test::Decoded picture;
    QVERIFY(zentavo::test::DecodeJpeg(zentavo::test::ReadFileBytes(root + "/x.jpg"), &picture));
    // The 1600x1200 source is wider than tall, so the copy's width equals the side, e.g. 800 gives
    // 800x600.
    QCOMPARE(picture.width, side);
}

void DialogTest::focusStartsOnResultsButtonAndTabsInOrder() {
    // Focus is only tracked for the active window, so the dialog is activated first.
    QApplication::setActiveWindow(m_dlg.get());
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    auto* button = Child<QWidget>("IDC_VIEW_RESULTS");
    auto* box = Child<QComboBox>("IDC_MAX_SIDE");
    auto* link = Child<QWidget>("IDC_MAKER_LINK");
    // An editable combo box hands focus to its line edit, so focus on either counts as being in
    // the box.
    auto inBox = [box] { return box->isAncestorOf(QApplication::focusWidget()) ||
                                QApplication::focusWidget() == box; };

    // Tab order cycles results button, size box, mark checkbox, mark button, link, and back to the
    // button.
    QCOMPARE(QApplication::focusWidget(), button);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(inBox());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Child<QWidget>("IDC_MARK_CHECK"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Child<QWidget>("IDC_MARK_BUTTON"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), link);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button);
}

void DialogTest::statusLineCoversNothing() {
    auto* instructions = Child<QLabel>("IDC_INSTRUCTIONS");
    const QRect status = Child<QWidget>("IDC_BATCH_STATUS")->geometry();
    // heightForWidth gives the height of the wrapped text, so the check is against where the words
    // end, not against the label's own rectangle.
    const int textBottom = instructions->y() + instructions->heightForWidth(instructions->width());
    QVERIFY2(status.top() >= textBottom,
             qPrintable(QStringLiteral("status top %1, text bottom %2").arg(status.top()).arg(textBottom)));
    QVERIFY(!status.intersects(Child<QWidget>("IDC_VIEW_RESULTS")->geometry()));
    QVERIFY(!status.intersects(Child<QWidget>("IDC_PROGRESS")->geometry()));
    QVERIFY(m_dlg->rect().contains(status));
}

void DialogTest::resultsButtonOpensOutputRootAsBytes() {
    auto* button = Child<QPushButton>("IDC_VIEW_RESULTS");
    QTest::mouseClick(button, Qt::LeftButton);
    // With no earlier result, the button opens nothing.
    QVERIFY(m_opened.isEmpty());  // nothing before any batch

    // The test marks these as GBK bytes, not UTF-8; the URL must carry them through unchanged.
    g_strResultDir = "/studio/\xD3\xB0\xC2\xA5 2017/1000";  // GBK bytes, not UTF-8
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_opened.size(), 1);
    const QUrl url = m_opened.front();
    QVERIFY(url.isLocalFile());
    // Decoding the fully encoded path back to bytes must give g_strResultDir exactly, proving the
    // bytes were percent-encoded rather than recoded as text.
    QCOMPARE(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()),
             QByteArray(g_strResultDir.c_str()));
}

void DialogTest::makerLinkOpensAddress() {
    auto* link = Child<QLabel>("IDC_MAKER_LINK");
    // Clicks 4 px in from the left at mid-height, over the start of the link text; (height + 1) /
    // 2 rounds up for odd heights.
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(4, (link->height() + 1) / 2));
    // QTRY polls because link activation may arrive through the event loop after the click
    // returns.
    QTRY_COMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.front(), QUrl(QString::fromLatin1(CZentavoImageDecodeDlg::kMakerUrl)));
}

// Every control except the results button must pass a drop on to the batch.
void DialogTest::dropAnywhereButTheButtonRunsBatchToEnd_data() {
    QTest::addColumn<QString>("over");
    QTest::newRow("instructions") << QStringLiteral("IDC_INSTRUCTIONS");
    QTest::newRow("size box") << QStringLiteral("IDC_MAX_SIDE");
    QTest::newRow("progress bar") << QStringLiteral("IDC_PROGRESS");
    QTest::newRow("maker link") << QStringLiteral("IDC_MAKER_LINK");
    QTest::newRow("mark checkbox") << QStringLiteral("IDC_MARK_CHECK");
    QTest::newRow("mark button") << QStringLiteral("IDC_MARK_BUTTON");
}

void DialogTest::dropAnywhereButTheButtonRunsBatchToEnd() {
    QFETCH(QString, over);
    TempDir dir;
    // Three images in two levels; the bar's maximum must equal 3 and its last value 3.
    WriteJpeg(dir, "2017/Wedding/A.JPG", 1600, 1200);
    WriteJpeg(dir, "2017/Wedding/Album/b.jpeg", 900, 1800);
    WriteJpeg(dir, "2017/Wedding/Album/c.jpg", 300, 200);
    auto* bar = Child<QProgressBar>("IDC_PROGRESS");
    QSignalSpy finished(m_dlg.get(), &CZentavoImageDecodeDlg::batchFinished);
    QSignalSpy steps(bar, &QProgressBar::valueChanged);

    DropAt(m_dlg.get(), CentreOf(m_dlg.get(), qPrintable(over)), UriList({dir / "2017/Wedding"}));
    QVERIFY(WaitForBatches(1, finished));

    // Dropping the folder 2017/Wedding gives the root 2017/1000, with Wedding and its subfolders
    // mirrored under it.
    const std::string root = dir / "2017/1000";
    QCOMPARE(QString::fromStdString(g_strResultDir), QString::fromStdString(root));
    QVERIFY(Exists(root + "/Wedding/A.JPG"));
    QVERIFY(Exists(root + "/Wedding/Album/b.jpeg"));
    QVERIFY(Exists(root + "/Wedding/Album/c.jpg"));
    QCOMPARE(bar->maximum(), 3);
    QCOMPARE(bar->value(), 3);
    QList<int> values;
    // Each emitted value is recorded; seeing 1 and 2 proves the bar advances per image and does
    // not jump straight to the end.
    for (const QList<QVariant>& call : steps)
        values << call.at(0).toInt();
    QVERIFY2(values.contains(1) && values.contains(2), "the bar moves image by image");
    // A batch without failures or skipped copies leaves the status line empty.
    QVERIFY(Child<QLabel>("IDC_BATCH_STATUS")->text().isEmpty());

    QTest::mouseClick(Child<QPushButton>("IDC_VIEW_RESULTS"), Qt::LeftButton);
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.front().toLocalFile(), QString::fromStdString(root));
}

void DialogTest::dropOnResultsButtonRunsNothing() {
    TempDir dir;
    WriteJpeg(dir, "shots/x.jpg", 100, 80);
    g_strResultDir = "/earlier/1000";
    QSignalSpy started(m_dlg.get(), &CZentavoImageDecodeDlg::batchStarted);

    DropAt(m_dlg.get(), CentreOf(m_dlg.get(), "IDC_VIEW_RESULTS"), UriList({dir / "shots/x.jpg"}));
    // Gives any queued start 200 ms to show itself; none must appear.
    QTest::qWait(200);

    QCOMPARE(started.count(), 0);
    QVERIFY(!m_dlg->IsBatchRunning());
    QCOMPARE(g_strResultDir, std::string("/earlier/1000"));
    QVERIFY(!Exists(dir / "shots/1000"));
}

void DialogTest::dropThatConvertsNothingClearsResult_data() {
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<bool>("withJpeg");
    QTest::addColumn<QString>("statusPart");
    QTest::newRow("no JPEG") << QStringLiteral("1000") << false << QStringLiteral("没有 JPEG");
    // Zero, negative and non-numeric sizes all give the same "not positive" line and convert
    // nothing.
    QTest::newRow("size 0") << QStringLiteral("0") << true << QStringLiteral("大于 0");
    QTest::newRow("negative size") << QStringLiteral("-800") << true << QStringLiteral("大于 0");
    QTest::newRow("letters") << QStringLiteral("abc") << true << QStringLiteral("大于 0");
}

void DialogTest::dropThatConvertsNothingClearsResult() {
    QFETCH(QString, sizeText);
    QFETCH(bool, withJpeg);
    QFETCH(QString, statusPart);
    TempDir dir;
    // The text file is not a JPEG and is ignored, so a folder with only it yields the no-images
    // outcome.
    dir.WriteFile("in/readme.txt", "not a picture");
    if (withJpeg)
        WriteJpeg(dir, "in/a.jpg", 120, 90);
    Child<QComboBox>("IDC_MAX_SIDE")->setEditText(sizeText);
    g_strResultDir = "/earlier/1000";  // an earlier batch's result
    QSignalSpy finished(m_dlg.get(), &CZentavoImageDecodeDlg::batchFinished);

    DropAt(m_dlg.get(), CentreOf(m_dlg.get(), "IDC_INSTRUCTIONS"), UriList({dir / "in"}));
    QVERIFY(WaitForBatches(1, finished));

    // A batch that converts nothing clears the earlier result, so the results button then opens
    // nothing.
    QVERIFY(g_strResultDir.empty());
    QVERIFY2(Child<QLabel>("IDC_BATCH_STATUS")->text().contains(statusPart),
             qPrintable(Child<QLabel>("IDC_BATCH_STATUS")->text()));
    // Only the dropped "in" folder remains in the temp dir: no size folder is made when nothing is
    // converted.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.path()),
                           std::filesystem::directory_iterator()),
             1);  // nothing created beside the dropped folder
    QTest::mouseClick(Child<QPushButton>("IDC_VIEW_RESULTS"), Qt::LeftButton);
    QVERIFY(m_opened.isEmpty());
}

void DialogTest::failuresShowInStatusLine() {
    TempDir dir;
    WriteJpeg(dir, "set/good.jpg", 200, 100);
    QStringList bad;
    // Twenty-five non-JPEG files whose names hold HTML markup, to check both the count and
    // escaping in the rich-text tooltip.
    for (int i = 0; i < 25; ++i)
        bad << QString::fromStdString(
            dir.WriteFile("set/bad<b>&amp;" + std::to_string(i) + ".jpg", "this is no picture"));
    QSignalSpy finished(m_dlg.get(), &CZentavoImageDecodeDlg::batchFinished);

    DropAt(m_dlg.get(), CentreOf(m_dlg.get(), "IDC_INSTRUCTIONS"), UriList({dir / "set"}));
    QVERIFY(WaitForBatches(1, finished));

    auto* status = Child<QLabel>("IDC_BATCH_STATUS");
    QVERIFY2(status->text().contains(QStringLiteral("有 25 张图片未能压缩")), qPrintable(status->text()));
    QVERIFY2(status->toolTip().contains(QStringLiteral("共 25 项")), qPrintable(status->toolTip()));
    // The tooltip is rich text; the paths in it still show as they are, not as markup.
    QTextDocument tooltip;
    tooltip.setHtml(status->toolTip());
    QVERIFY2(tooltip.toPlainText().contains(QStringLiteral("/set/bad<b>&amp;")), qPrintable(tooltip.toPlainText()));
    QVERIFY(Exists(dir / "1000/set/good.jpg"));
    // The one good image is still converted, so the result root is set despite the failures.
    QCOMPARE(QString::fromStdString(g_strResultDir), QString::fromStdString(dir / "1000"));

    // Every failed path, with its reason, is in the details view behind the line.
    emit status->linkActivated(QStringLiteral("#details"));
    auto* list = m_dlg->findChild<QPlainTextEdit*>(QStringLiteral("IDC_FAILURE_LIST"));
    QVERIFY(list && list->isVisible());
    const QString details = list->toPlainText();
    // One line per failure joined by '\n': 25 lines give 24 newlines, with no trailing one.
    QCOMPARE(details.count(QLatin1Char('\n')), 24);
    for (const QString& path : bad)
        QVERIFY2(details.contains(path), qPrintable(path));

    // A later batch without failures clears the line.
    WriteJpeg(dir, "other/ok.jpg", 50, 50);
    DropAt(m_dlg.get(), CentreOf(m_dlg.get(), "IDC_INSTRUCTIONS"), UriList({dir / "other"}));
    QVERIFY(WaitForBatches(2, finished));
    QVERIFY(status->text().isEmpty());
    QVERIFY(status->toolTip().isEmpty());
    QVERIFY(!list->isVisible());
}

// A status line longer than its strip (a long missing start path, failed photos) is cut in the
// middle so that "详情" is still drawn and can be clicked; the whole line is in the tooltip.
void DialogTest::longStatusLineStillEndsWithDetails() {
    TempDir dir;
    // A long path with non-ASCII text that does not exist, to force the status line past its
    // width.
    const std::string missing = dir / "2024-05-01 张三李四婚礼精修/客户原片/第一组";
    for (int i = 0; i < 3; ++i)
        dir.WriteFile("set/bad" + std::to_string(i) + ".jpg", "this is no picture");
    QSignalSpy finished(m_dlg.get(), &CZentavoImageDecodeDlg::batchFinished);
    // OnStartPaths runs the given paths as start paths: the missing one is named on the line, the
    // other folder runs.
    m_dlg->OnStartPaths({missing, dir / "set"});
    QVERIFY(WaitForBatches(1, finished));

    auto* status = Child<QLabel>("IDC_BATCH_STATUS");
    QTextDocument line;
    line.setHtml(status->text());
    const QString shown = line.toPlainText();
    // The line must end with the details link both as drawn text and as markup, so the cut falls
    // before it.
    QVERIFY2(shown.endsWith(QStringLiteral("详情")) && status->text().endsWith(QStringLiteral("详情</a>")),
             qPrintable(status->text()));
    // The ellipsis shows the line was shortened in the middle, keeping its start and its failure
    // count.
    QVERIFY2(shown.contains(QStringLiteral("…")), qPrintable(shown));
    QVERIFY2(shown.startsWith(QStringLiteral("找不到 ")) && shown.contains(QStringLiteral("未能压缩")), qPrintable(shown));
    // The shortened line must fit the label's width, or the link could be clipped off.
    QVERIFY2(status->sizeHint().width() <= status->width(),
             qPrintable(QStringLiteral("line drawn %1 px wide in %2 px").arg(status->sizeHint().width()).arg(status->width())));
    QTextDocument tooltip;
    tooltip.setHtml(status->toolTip());
    // The tooltip keeps the whole line, missing path included, without any cut.
    QVERIFY2(tooltip.toPlainText().contains(QString::fromStdString("找不到 " + missing + "，有 3 张图片未能压缩")),
             qPrintable(tooltip.toPlainText()));

    // What the user sees: the window's own pixels hold the link colour in the status row.
    const QImage window = m_dlg->grab().toImage();
    const QColor linkColour = status->palette().color(QPalette::Link);
    int linkPixels = 0;
    const QRect row = status->geometry();
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor c = window.pixelColor(x, y);
            // The comparison yields a bool, added as 0 or 1.
            linkPixels += std::abs(c.red() - linkColour.red()) + std::abs(c.green() - linkColour.green()) +
                              std::abs(c.blue() - linkColour.blue()) < 60;
        }
    QVERIFY2(linkPixels >= 10, qPrintable(QStringLiteral("%1 pixels of the link colour").arg(linkPixels)));

    emit status->linkActivated(QStringLiteral("#details"));
    auto* list = m_dlg->findChild<QPlainTextEdit*>(QStringLiteral("IDC_FAILURE_LIST"));
    QVERIFY(list && list->isVisible());
    QVERIFY(list->toPlainText().contains(QString::fromStdString(missing)));
}

// The bar still runs to the end over skipped images; the line is news, not a failure, until
// something fails.
void DialogTest::sameDropAgainSaysCopiesWereSkipped() {
    TempDir dir;
    WriteJpeg(dir, "set/a.jpg", 200, 100);
    WriteJpeg(dir, "set/b.jpg", 100, 200);
    QSignalSpy finished(m_dlg.get(), &CZentavoImageDecodeDlg::batchFinished);
    const QPoint where = CentreOf(m_dlg.get(), "IDC_INSTRUCTIONS");
    auto* status = Child<QLabel>("IDC_BATCH_STATUS");
    auto* bar = Child<QProgressBar>("IDC_PROGRESS");

    DropAt(m_dlg.get(), where, UriList({dir / "set"}));
    QVERIFY(WaitForBatches(1, finished));
    // The first drop converts both images, so nothing is reported.
    QVERIFY(status->text().isEmpty());
    DropAt(m_dlg.get(), where, UriList({dir / "set"}));
    QVERIFY(WaitForBatches(2, finished));
    // The second drop finds both copies up to date: the skipped count is worded without a colour
    // style, so it is not shown as a problem.
    QCOMPARE(status->text(), QStringLiteral("2 张图片未改动，已跳过"));
    QVERIFY2(!status->styleSheet().contains(QStringLiteral("color")), qPrintable(status->styleSheet()));
    // Skipped images still advance the bar to its maximum of 2.
    QCOMPARE(bar->value(), 2);
    QCOMPARE(bar->maximum(), 2);

    // A bad file added to the same folder: the third drop skips a and b, fails bad.jpg, and the
    // line switches to the failure wording and colour.
    dir.WriteFile("set/bad.jpg", "this is no picture");
    DropAt(m_dlg.get(), where, UriList({dir / "set"}));
    QVERIFY(WaitForBatches(3, finished));
    QVERIFY2(status->text().contains(QStringLiteral("有 1 张图片未能压缩")), qPrintable(status->text()));
    QVERIFY2(status->styleSheet().contains(QStringLiteral("#b3261e")), qPrintable(status->styleSheet()));
}

void DialogTest::dropsDuringBatchRunAfterItInOrder() {
    TempDir dir;
    // Six images keep the first batch running when the second drop arrives.
    for (int i = 0; i < 6; ++i)
        WriteJpeg(dir, "first/f" + std::to_string(i) + ".jpg", 1200, 900);
    WriteJpeg(dir, "second/s.jpg", 1200, 900);
    auto* box = Child<QComboBox>("IDC_MAX_SIDE");
    QSignalSpy finished(m_dlg.get(), &CZentavoImageDecodeDlg::batchFinished);

    const QPoint where = CentreOf(m_dlg.get(), "IDC_INSTRUCTIONS");
    DropAt(m_dlg.get(), where, UriList({dir / "first"}));
    // The second drop arrives while the first batch runs, so it is queued rather than started.
    DropAt(m_dlg.get(), where, UriList({dir / "second"}));
    QVERIFY(m_dlg->IsBatchRunning());
    QCOMPARE(m_dlg->PendingDrops(), std::size_t(1));
    // The size is read when the queued drop starts, not when it was dropped, so the second batch
    // uses 800.
    box->setEditText(QStringLiteral("800"));  // read when the second drop is taken up

    QVERIFY(WaitForBatches(2, finished));
    QVERIFY(Exists(dir / "1000/first/f5.jpg"));
    QVERIFY(Exists(dir / "800/second/s.jpg"));
    QVERIFY(!Exists(dir / "1000/second"));
    QCOMPARE(QString::fromStdString(g_strResultDir), QString::fromStdString(dir / "800"));
    // The bar shows the last batch, one image done.
    QCOMPARE(Child<QProgressBar>("IDC_PROGRESS")->value(), 1);
}

// A list of sizes typed into the size box makes one output folder per size; the results button
// opens the first listed one.
void DialogTest::sizeListMakesEverySizeAndOpensTheFirst() {
    TempDir dir;
    WriteJpeg(dir, "2017/Wedding/A.JPG", 1600, 1200);
    // A list in the size box, separated by a full-width comma, makes one root per size in listed
    // order.
    m_dlg->SetMaxSideText(QStringLiteral("1200，800"));
    QSignalSpy finished(m_dlg.get(), &CZentavoImageDecodeDlg::batchFinished);

    DropAt(m_dlg.get(), CentreOf(m_dlg.get(), "IDC_INSTRUCTIONS"), UriList({dir / "2017/Wedding"}));
    QVERIFY(WaitForBatches(1, finished));

    QVERIFY(Exists(dir / "2017/1200/Wedding/A.JPG"));
    QVERIFY(Exists(dir / "2017/800/Wedding/A.JPG"));
    QCOMPARE(QString::fromStdString(g_strResultDir), QString::fromStdString(dir / "2017/1200"));
    // The maximum counts images found (1), not images times sizes.
    QCOMPARE(Child<QProgressBar>("IDC_PROGRESS")->maximum(), 1);
}

void DialogTest::keysOnEachControl_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("key");
    // closedWith is the dialog's result code; -1 means the key must not close it.
    QTest::addColumn<int>("closedWith");  // -1 when the window stays open
    QTest::addColumn<QString>("opened");  // the address opened, if any
    const QString maker = QString::fromLatin1(CZentavoImageDecodeDlg::kMakerUrl);
    const QString results = QStringLiteral("file:///studio/1000");
    // Enter in the size box accepts the dialog, Esc rejects it; Enter on the button opens results,
    // and Enter, keypad Enter or Space on the link opens its address.
    QTest::newRow("Enter in the size box") << QStringLiteral("IDC_MAX_SIDE") << int(Qt::Key_Return)
                                           << int(QDialog::Accepted) << QString();
    QTest::newRow("Esc") << QStringLiteral("IDC_VIEW_RESULTS") << int(Qt::Key_Escape)
                         << int(QDialog::Rejected) << QString();
    QTest::newRow("Enter on the results button") << QStringLiteral("IDC_VIEW_RESULTS") << int(Qt::Key_Return)
                                                 << -1 << results;
    QTest::newRow("Enter on the maker link") << QStringLiteral("IDC_MAKER_LINK") << int(Qt::Key_Return) << -1
                                             << maker;
    QTest::newRow("keypad Enter on the maker link") << QStringLiteral("IDC_MAKER_LINK") << int(Qt::Key_Enter)
                                                    << -1 << maker;
    QTest::newRow("Space on the maker link") << QStringLiteral("IDC_MAKER_LINK") << int(Qt::Key_Space) << -1
                                             << maker;
}

// The key goes to the control that has the focus, as when the user tabbed there.
void DialogTest::keysOnEachControl() {
    QFETCH(QString, widget);
    QFETCH(int, key);
    QFETCH(int, closedWith);
    QFETCH(QString, opened);
    // Gives the results button something to open, so only the Enter-on-button row records one URL.
    g_strResultDir = "/studio/1000";  // an earlier batch's result, which only the button opens
    QApplication::setActiveWindow(m_dlg.get());
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    QSignalSpy done(m_dlg.get(), &QDialog::finished);
    QWidget* target = Child<QWidget>(qPrintable(widget));
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);
    // With text in the box, Enter there has a size; the key goes to the line edit, which holds the
    // real focus.
    if (auto* box = qobject_cast<QComboBox*>(target)) {
        box->setEditText(QStringLiteral("1500"));
        target = box->lineEdit();  // the box hands its keys to its edit field
    }
    // Keypad Enter carries KeypadModifier, as a real keypad key does.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);

    // The results button must not become the default button, so QDialog does not press it on an
    // Enter meant for the box.
    QVERIFY(!Child<QPushButton>("IDC_VIEW_RESULTS")->isDefault());
    QCOMPARE(m_opened.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(m_opened.front(), QUrl(opened));
    if (closedWith < 0) {
        QCOMPARE(done.count(), 0);
        QVERIFY(m_dlg->isVisible());
        return;
    }
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), closedWith);
    QVERIFY(!m_dlg->isVisible());
}

void DialogTest::closingDuringBatchStopsIt_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << QStringLiteral("esc");
    QTest::newRow("close box or window manager") << QStringLiteral("close");
    QTest::newRow("Enter in the size box") << QStringLiteral("enter");
}

void DialogTest::closingDuringBatchStopsIt() {
    QFETCH(QString, how);
    // Thirty large images keep the batch long enough to be stopped part-way.
    constexpr int kImages = 30;
    TempDir dir;
    const zentavo::test::Bytes photo = zentavo::test::MakePhoto(2400, 1600);
    for (int i = 0; i < kImages; ++i)
        dir.WriteFile("big/p" + std::to_string(i) + ".jpg", std::string(photo.begin(), photo.end()));
    // A second drop queued behind the first; closing must discard it.
    WriteJpeg(dir, "queued/q.jpg", 100, 100);
    const QPoint where = CentreOf(m_dlg.get(), "IDC_INSTRUCTIONS");
    DropAt(m_dlg.get(), where, UriList({dir / "big"}));
    DropAt(m_dlg.get(), where, UriList({dir / "queued"}));
    QVERIFY(m_dlg->IsBatchRunning());
    auto* bar = Child<QProgressBar>("IDC_PROGRESS");
    // Closing only after at least one image is done guarantees at least one finished copy.
    QVERIFY(QTest::qWaitFor([bar] { return bar->value() >= 1; }, 20000));

    if (how == QLatin1String("esc"))
        QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    else if (how == QLatin1String("close"))
        m_dlg->close();
    else
        QTest::keyClick(Child<QComboBox>("IDC_MAX_SIDE")->lineEdit(), Qt::Key_Return);
    QVERIFY(!m_dlg->isVisible());
    // Closing empties the queue, so the waiting drop never starts.
    QCOMPARE(m_dlg->PendingDrops(), std::size_t(0));
    // Destroying the dialog waits only for images already being written.
    m_dlg.reset();  // the program ends here: it waits only for the images in flight

    // The running batch stopped part-way and left only whole copies; the waiting drop never ran.
    int copies = 0;
    // Every file left in the output must decode as a whole JPEG whose width is 1000, e.g.
    // 2400x1600 gives 1000x666.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "1000/big")) {
        const std::string name = entry.path().filename().string();
        // A name starting with '.' would be a temporary left behind by a stopped write.
        QVERIFY2(name[0] != '.', name.c_str());  // no temporary left
        zentavo::test::Decoded picture;
        QVERIFY(zentavo::test::DecodeJpeg(zentavo::test::ReadFileBytes(entry.path().string()), &picture));
        QCOMPARE(picture.width, 1000);
        ++copies;
    }
    // At least one copy was made, but fewer than all 30, so the batch really stopped mid-way.
    QVERIFY2(copies >= 1 && copies < kImages, qPrintable(QString::number(copies)));
    QVERIFY(!Exists(dir / "1000/queued"));
}

void DialogTest::initInstanceRunsDialogModallyThenReturnsFalse() {
    bool sawModalDialog = false;
    // The timer fires inside InitInstance's modal loop, finds the new modal dialog (not the test's
    // m_dlg) and rejects it; InitInstance then returns false.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CZentavoImageDecodeDlg*>(QApplication::activeModalWidget());
        sawModalDialog = dlg && dlg->isVisible() && dlg != m_dlg.get();
        if (dlg)
            dlg->reject();  // the close box
    });
    QCOMPARE(theApp.InitInstance(), false);
    QVERIFY(sawModalDialog);
    // The icon comes from the library's resources, which must be registered by start-up.
    QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(64, 64)));
}

// `ZentavoImageDecode --max-side 800 2017/Wedding/ /abs/other/y.jpg`, as the file manager's
// action starts it: one batch at 800 whose output root is beside the first path.
void DialogTest::startWithPathsRunsThemAsOneDrop() {
    TempDir dir;
    WriteJpeg(dir, "2017/Wedding/A.JPG", 1600, 1200);
    WriteJpeg(dir, "other/y.jpg", 1200, 1600);
    // "2017/Wedding/" is relative and resolved against dir.path(), passed as the current folder;
    // the second path is absolute.
    QByteArrayList args{"ZentavoImageDecode", "--max-side", "800", "2017/Wedding/",
                        QByteArray::fromStdString(dir / "other/y.jpg")};
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    QCOMPARE(theApp.ParseCommandLine(static_cast<int>(argv.size()), argv.data(), dir.path()), -1);

    QString sizeText;
    bool ranToEnd = false;
    // Inside the modal loop: reads the size box, waits until no batch runs and no drop waits, then
    // closes the dialog.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CZentavoImageDecodeDlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        sizeText = dlg->findChild<QComboBox*>(QStringLiteral("IDC_MAX_SIDE"))->currentText();
        ranToEnd = QTest::qWaitFor(
            [&] { return !dlg->IsBatchRunning() && dlg->PendingDrops() == 0; }, 20000);
        dlg->reject();
    });
    const bool result = theApp.InitInstance();
    // m_start is reset before any QCOMPARE, since a failed compare returns at once and would leave
    // start paths for later tests.
    theApp.m_start = {};
    QCOMPARE(result, false);
    QCOMPARE(sizeText, QStringLiteral("800"));
    QVERIFY(ranToEnd);

    // The root comes from the first path: 2017/Wedding at 800 gives 2017/800.
    const std::string root = dir / "2017/800";
    QCOMPARE(QString::fromStdString(g_strResultDir), QString::fromStdString(root));
    zentavo::test::Decoded picture;
    QVERIFY(zentavo::test::DecodeJpeg(zentavo::test::ReadFileBytes(root + "/Wedding/A.JPG"), &picture));
    // A 1600 px wide source at 800 gives a copy 800 wide.
    QCOMPARE(picture.width, 800);
    // The second path went with the first drop, not into a batch of its own.
    QVERIFY(Exists(root + "/y.jpg"));
    QVERIFY(!Exists(dir / "other/800"));
}

void DialogTest::startPathsThatNameNothingAreNamed_data() {
    QTest::addColumn<QByteArrayList>("paths");
    QTest::addColumn<QString>("missing");  // below the temp folder
    QTest::addColumn<QString>("statusPart");
    QTest::addColumn<bool>("runs");
    // Paths are normalised lexically: "2017/Wedding/./" names the real folder, and
    // "2017/Wedding/../Weding" becomes "2017/Weding", which is missing and is named in that form.
    QTest::newRow("one of two") << QByteArrayList{"nowhere/W", "2017/Wedding/./"} << QStringLiteral("nowhere/W")
                                << QStringLiteral("找不到 ") << true;
    // When the only start path is missing, nothing runs and the line says no image was compressed.
    QTest::newRow("the only one") << QByteArrayList{"2017/Wedding/../Weding"} << QStringLiteral("2017/Weding")
                                  << QStringLiteral("，未压缩任何图片") << false;
}

// `ZentavoImageDecode PATH...` with a PATH that names nothing: the status line names it (read
// like the command line reads it), and the other PATHs run as one drop.
void DialogTest::startPathsThatNameNothingAreNamed() {
    QFETCH(QByteArrayList, paths);
    QFETCH(QString, missing);
    QFETCH(QString, statusPart);
    QFETCH(bool, runs);
    TempDir dir;
    WriteJpeg(dir, "2017/Wedding/A.JPG", 1600, 1200);
    QByteArrayList args{"ZentavoImageDecode"};
    args += paths;
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    QCOMPARE(theApp.ParseCommandLine(static_cast<int>(argv.size()), argv.data(), dir.path()), -1);

    QString status;
    bool ranToEnd = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CZentavoImageDecodeDlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        ranToEnd = QTest::qWaitFor([&] { return !dlg->IsBatchRunning() && dlg->PendingDrops() == 0; }, 20000);
        // A line too long for the window is cut in the middle; the tooltip has it whole.
        auto* label = dlg->findChild<QLabel*>(QStringLiteral("IDC_BATCH_STATUS"));
        QTextDocument tooltip;
        tooltip.setHtml(label->toolTip());
        // Label text and tooltip are joined, so the full missing path is found even if the shown
        // line was cut in the middle.
        status = label->text() + tooltip.toPlainText();
        dlg->reject();
    });
    theApp.InitInstance();
    // Cleared at once so the start paths do not carry into other tests.
    theApp.m_start = {};

    QVERIFY(ranToEnd);
    QVERIFY2(status.contains(QString::fromStdString(dir.path()) + QLatin1Char('/') + missing), qPrintable(status));
    QVERIFY2(status.contains(statusPart), qPrintable(status));
    // The existing folder runs exactly when the row says so: with "one of two" the missing path
    // does not stop the other.
    QCOMPARE(Exists(dir / "2017/1000/Wedding/A.JPG"), runs);
}

QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
