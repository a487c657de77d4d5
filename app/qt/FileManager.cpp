#include "qt/FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace zentavo::app {

namespace {

// The name the program is installed under; a copy started from elsewhere answers to its own
// file name too.
const QString kProgramName = QStringLiteral("ZentavoImageDecode");

// The words of a desktop file's Exec value, quotes taken off.
QStringList ExecWords(const QString& exec) {
    QStringList words;
    QString word;
    bool quoted = false;
    for (const QChar c : exec) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (c.isSpace() && !quoted) {
            if (!word.isEmpty()) words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty()) words << word;
    return words;
}

// The Exec value of the [Desktop Entry] group of the desktop file at `path`.
QString ExecOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return {};
}

}  // namespace

QStringList DefaultFolderHandlerCommand() {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("inode/directory")});
    if (!query.waitForFinished(10000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    // One desktop id; some versions list several, the first is the one used.
    const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed().section(QLatin1Char(';'), 0, 0);
    if (id.isEmpty())
        return {};
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    return path.isEmpty() ? QStringList() : ExecWords(ExecOf(path));
}

bool IsThisProgram(const QString& program) {
    const QString name = QFileInfo(program).fileName();
    if (name == kProgramName)
        return true;
    const QString self = QCoreApplication::applicationFilePath();
    return !self.isEmpty() && (name == QFileInfo(self).fileName() ||
                               QFileInfo(program).canonicalFilePath() == QFileInfo(self).canonicalFilePath());
}

void FolderShower::Show(const QUrl& folder) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenWithDefaultHandler(folder);
        return;
    }
    // The call file managers and browsers make to show a folder; the bus starts the desktop's
    // file manager when none runs. Asynchronous: starting one may take seconds.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
    call << QStringList{QString::fromUtf8(folder.toEncoded())} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, folder](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            OpenWithDefaultHandler(folder);
        else
            emit shown(folder, ShownBy::FileManagerService);
    });
}

void FolderShower::OpenWithDefaultHandler(const QUrl& folder) {
    // xdg-open starts the default handler of folders; when that is this program (or there is
    // none), it would run a batch on the results or fail, so nothing is started.
    const QStringList command = DefaultFolderHandlerCommand();
    // Any word: the program may be started through another ("env", "sh -c").
    if (command.isEmpty() || std::any_of(command.begin(), command.end(), IsThisProgram) ||
        !QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromUtf8(folder.toEncoded())})) {
        emit shown(folder, ShownBy::Nothing);
        return;
    }
    emit shown(folder, ShownBy::DefaultHandler);
}

}  // namespace zentavo::app
