// "查看结果" shows the results in the file manager: over D-Bus when a file manager answers
// there (a stand-in service on the test's own session bus), else with the default handler of
// folders (xdg-open, with the handler chosen in a private XDG setup), and never by starting this
// program on the results. Runs under dbus-run-session.
#include <QtTest>

#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

#include <filesystem>
#include <fstream>
#include <memory>

#include "qt/ZentavoImageDecodeDlg.h"
#include "support/temp_dir.h"

using zentavo::test::TempDir;

// A file manager's D-Bus face: records what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList folders;

public slots:
    Q_SCRIPTABLE void ShowFolders(const QStringList& uris, const QString&) { folders << uris; }
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { folders << uris; }
};

namespace {

const char kService[] = "org.freedesktop.FileManager1";

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// A program that writes its arguments to `log`.
void WriteRecorder(const std::string& path, const std::string& log) {
    WriteText(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class FileManagerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileManagerOnTheBusShowsTheFolder();
    void withoutOneTheDefaultHandlerShowsIt_data();
    void withoutOneTheDefaultHandlerShowsIt();

private:
    std::unique_ptr<TempDir> m_home;
    std::unique_ptr<CZentavoImageDecodeDlg> m_dlg;
    QDBusConnection m_fakeBus{QString()};
    FakeFileManager m_fake;

    // The results button clicked with `root` as the last batch's output root; waits until the
    // window has done what it does.
    void ClickResults(const std::string& root) {
        g_strResultDir = root;
        QTest::mouseClick(m_dlg->findChild<QPushButton*>(QStringLiteral("IDC_VIEW_RESULTS")), Qt::LeftButton);
    }
    QString StatusLine() {
        QTextDocument line;
        line.setHtml(m_dlg->findChild<QLabel*>(QStringLiteral("IDC_BATCH_STATUS"))->text());
        return line.toPlainText();
    }
};

void FileManagerTest::initTestCase() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus: run under dbus-run-session");
    // The stand-in answers on a connection of its own, as another process would.
    m_fakeBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
    QVERIFY(m_fakeBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fake,
                                     QDBusConnection::ExportScriptableSlots));
}

void FileManagerTest::init() {
    // A private desktop: no desktop environment, handlers only from these folders.
    m_home = std::make_unique<TempDir>();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(*m_home / "config"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(*m_home / "data"));
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(*m_home / "system"));
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "XDG_SESSION_DESKTOP", "BROWSER"})
        qunsetenv(name);
    qputenv("DISPLAY", ":0");  // xdg-open asks the handler of folders only on a desktop
    m_fake.folders.clear();
    g_strResultDir.clear();
    m_dlg = std::make_unique<CZentavoImageDecodeDlg>();
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
}

void FileManagerTest::cleanup() {
    m_fakeBus.unregisterService(QLatin1String(kService));
    m_dlg.reset();
    g_strResultDir.clear();
}

void FileManagerTest::fileManagerOnTheBusShowsTheFolder() {
    QVERIFY(m_fakeBus.registerService(QLatin1String(kService)));
    const std::string log = *m_home / "opened.txt";
    WriteRecorder(*m_home / "bin/fm", log);  // a default handler that must not be needed
    WriteText(*m_home / "data/applications/fm.desktop",
              "[Desktop Entry]\nType=Application\nName=fm\nExec=" + (*m_home / "bin/fm") + " %U\n");
    WriteText(*m_home / "config/mimeapps.list", "[Default Applications]\ninode/directory=fm.desktop\n");
    const std::string root = *m_home / "影楼 2024/1000";
    std::filesystem::create_directories(root);

    ClickResults(root);
    QVERIFY(QTest::qWaitFor([&] { return !m_fake.folders.isEmpty(); }, 10000));
    QCOMPARE(m_fake.folders, QStringList{QUrl::fromLocalFile(QString::fromStdString(root)).toString(QUrl::FullyEncoded)});
    QTest::qWait(300);
    QVERIFY2(!std::filesystem::exists(log), ReadText(log).c_str());
    QCOMPARE(StatusLine(), QString());
}

void FileManagerTest::withoutOneTheDefaultHandlerShowsIt_data() {
    QTest::addColumn<QString>("exec");          // Exec of the default handler; empty: no handler
    QTest::addColumn<bool>("shownByHandler");
    QTest::newRow("another program") << QStringLiteral("BIN/fm %U") << true;
    QTest::newRow("this program by name") << QStringLiteral("ZentavoImageDecode %F") << false;
    QTest::newRow("this program by path, quoted") << QStringLiteral("\"BIN/ZentavoImageDecode\" --max-side 800 %F") << false;
    QTest::newRow("this program through env") << QStringLiteral("env LANG=zh_CN.UTF-8 ZentavoImageDecode %F") << false;
    QTest::newRow("no handler") << QString() << false;
}

// No file manager on the bus: xdg-open shows the folder when its handler is another program;
// when it would start this program (which would make copies of the results), or there is none,
// nothing is started and the status line says where the results are.
void FileManagerTest::withoutOneTheDefaultHandlerShowsIt() {
    QFETCH(QString, exec);
    QFETCH(bool, shownByHandler);
    const std::string bin = *m_home / "bin", log = *m_home / "opened.txt";
    WriteRecorder(bin + "/fm", log);
    WriteRecorder(bin + "/ZentavoImageDecode", log);
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + qgetenv("PATH"));
    if (!exec.isEmpty()) {
        exec.replace(QStringLiteral("BIN"), QString::fromStdString(bin));
        WriteText(*m_home / "data/applications/handler.desktop",
                  "[Desktop Entry]\nType=Application\nName=handler\nExec=" + exec.toStdString() + "\n");
        WriteText(*m_home / "config/mimeapps.list", "[Default Applications]\ninode/directory=handler.desktop\n");
    }
    const std::string root = *m_home / "影楼/1000";
    std::filesystem::create_directories(root);

    ClickResults(root);
    if (shownByHandler) {
        QVERIFY(QTest::qWaitFor([&] { return std::filesystem::exists(log); }, 10000));
        QTest::qWait(300);
        QCOMPARE(QString::fromStdString(ReadText(log)), QString::fromStdString(root + "\n"));
        QCOMPARE(StatusLine(), QString());
    } else {
        QVERIFY(QTest::qWaitFor([&] { return !StatusLine().isEmpty() || std::filesystem::exists(log); }, 10000));
        QTest::qWait(500);
        QVERIFY2(!std::filesystem::exists(log), ("started on the results: " + ReadText(log)).c_str());
        QCOMPARE(StatusLine(), QStringLiteral("未能打开文件管理器，结果在 ") + QString::fromStdString(root));
    }
    QVERIFY(m_fake.folders.isEmpty());
}

QTEST_MAIN(FileManagerTest)
#include "file_manager_test.moc"
