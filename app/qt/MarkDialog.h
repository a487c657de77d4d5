// The mark dialog: which image is stamped on the proofs, where, how large and how opaque, with a
// live preview on a neutral sample picture; "确定" keeps the settings for the next start.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "mark/mark.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace zentavo::app {

// The mark settings kept between starts, in the user's configuration folder
// ($XDG_CONFIG_HOME/Zentavo/ZentavoImageDecode.conf, group "watermark"); each value missing or
// out of range reads as its default.
MarkSettings KeptMarkSettings();
void KeepMarkSettings(const MarkSettings& settings);

class MarkDialog : public QDialog {
    Q_OBJECT

public:
    // Asks for the mark file, starting at `current` (may be empty); returns the chosen path, or
    // an empty text when nothing was chosen.
    using FileChooser = std::function<QString(QWidget* parent, const QString& current)>;

    // Shows the kept settings (and decodes their file, if any).
    explicit MarkDialog(QWidget* parent = nullptr);
    ~MarkDialog() override;

    // The settings as shown.
    MarkSettings Settings() const;
    // Takes `path` (a local path, as the core's paths are written) as the mark file, as the file
    // chooser and a drop do: the file is read and decoded once, here.
    void SetFile(const std::string& path);
    // Replaces the file chooser (by default a QFileDialog titled ZT_MARK_CHOOSE_TITLE).
    void SetFileChooser(FileChooser chooser);

    // The decoded mark of the file shown; null when there is none or it cannot be used.
    const std::shared_ptr<const Mark>& LoadedMark() const { return m_loaded; }

    // "确定": keeps the settings shown, then closes.
    void accept() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ChooseFile();
    void ShowFileName();
    void Redraw();

    FileChooser m_chooseFile;
    std::string m_file;
    // The file's decoded mark (its settings do not matter: each redraw makes a Mark of the
    // image with the settings shown), or null with the reason in m_problem.
    std::shared_ptr<const Mark> m_loaded;
    QString m_problem;

    QLabel* m_fileName = nullptr;
    QPushButton* m_browse = nullptr;
    QComboBox* m_place = nullptr;
    QSpinBox* m_size = nullptr;
    QSpinBox* m_opacity = nullptr;
    QLabel* m_preview = nullptr;
};

}  // namespace zentavo::app
