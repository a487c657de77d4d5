// Showing a folder in the desktop's file manager, and never in this program: the installed
// desktop file offers this program for folders, so the default handler of folders may be it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace zentavo::app {

// How a folder came to be shown, or that it was not.
enum class ShownBy {
    FileManagerService,  // org.freedesktop.FileManager1 on the session bus took it
    DefaultHandler,      // xdg-open was started on it (the default handler is another program)
    Nothing,             // no file manager answers and the default handler is this program or none
};

// The command the default handler of folders runs, as xdg-open picks it, in words: the Exec of
// the desktop file that `xdg-mime query default inode/directory` names, read from the XDG data
// folders. Empty when there is none or it cannot be read.
QStringList DefaultFolderHandlerCommand();

// Whether `program` (a word of an Exec command: a name or a path) is this program.
bool IsThisProgram(const QString& program);

// Shows folders, one request at a time or several; reports each through shown().
class FolderShower : public QObject {
    Q_OBJECT

public:
    explicit FolderShower(QObject* parent = nullptr) : QObject(parent) {}

    // Asks the file manager over D-Bus (ShowFolders) to show the local folder `folder`; when no
    // file manager answers there, starts xdg-open on it unless the default handler of folders is
    // this program (which would make copies of the results instead of showing them). Returns at
    // once; shown() follows.
    void Show(const QUrl& folder);

signals:
    void shown(const QUrl& folder, zentavo::app::ShownBy by);

private:
    void OpenWithDefaultHandler(const QUrl& folder);
};

}  // namespace zentavo::app
