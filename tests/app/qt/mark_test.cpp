// The studio's mark in the main window, offscreen: the checkbox and button of the top row, the
// mark dialog (file, drop, place, size, opacity, preview, kept settings) and marked runs. The
// settings live in a temporary folder of each test, never in the user's own.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTextDocument>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/copy_record.h"
#include "qt/MarkDialog.h"
#include "qt/ZentavoImageDecodeDlg.h"
#include "shared/mark_choice.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

using zentavo::MarkPlace;
using zentavo::MarkSettings;
using zentavo::app::MarkDialog;
using zentavo::test::TempDir;

namespace {

// Shorthand for std::filesystem::exists on a string path.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

QByteArray UriList(const std::vector<std::string>& paths) {
    QByteArray list;
    for (const std::string& p : paths)
        list += QByteArrayLiteral("file://") +
                QByteArray(p.data(), static_cast<qsizetype>(p.size())).toPercentEncoding("/") + "\r\n";
    return list;
}

// Drags `uriList` over the middle of `widget` and releases it there, sent as Qt routes a real
// drop: to the innermost widget under the point, climbing to the first that takes it. True when
// the drop was taken.
bool DropOn(QWidget* widget, const QByteArray& uriList) {
    // The widget's own child under its centre gets the events first; with no child there, the
    // widget itself does.
    QWidget* target = widget;
    if (QWidget* inner = widget->childAt(widget->rect().center()))
        target = inner;
    // As file managers send it: the URLs, and the same as text.
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), uriList);
    mime.setText(QString::fromUtf8(uriList));
    // Event positions are given in the target's own coordinates, so the centre is mapped from the
    // outer widget.
    const QPoint at = target->mapFrom(widget, widget->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // As with a real drag, a refused enter means no drop is ever sent.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Whether the drop was taken shows on the event once the target has handled it.
    return drop.isAccepted();
}

// A logo as studios make them: a PNG with alpha, an opaque dark red block in a transparent frame
// and a half-transparent white bar.
std::string WriteMarkPng(const TempDir& dir, const std::string& relative) {
    // ARGB32 keeps the alpha channel, so the transparent fill leaves the frame around the painted
    // blocks see-through.
    QImage logo(60, 30, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.fillRect(5, 5, 50, 12, QColor(150, 10, 20));
    painter.fillRect(5, 20, 50, 6, QColor(255, 255, 255, 128));
    painter.end();
    const std::string path = dir / relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // On a failed save the caller gets an empty string instead of a path.
    if (!logo.save(QString::fromStdString(path), "PNG"))
        return {};
    return path;
}

// Runs `act` on the mark dialog once it is shown modally (by the code that runs next).
void OnMarkDialog(std::function<void(MarkDialog*)> act, bool* seen) {
    *seen = false;
    // The zero-delay timer fires only once events are processed, which happens inside the modal
    // dialog's own event loop started by the click that follows. If no MarkDialog is the active
    // modal widget when it fires, `seen` stays false, which is how tests tell that no dialog
    // opened.
    QTimer::singleShot(0, [act = std::move(act), seen] {
        auto* dialog = qobject_cast<MarkDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        *seen = true;
        act(dialog);
    });
}

// Reads the preview as an image taken from the label's pixmap, so successive previews can be
// compared pixel for pixel.
QImage PreviewOf(MarkDialog& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("IDC_MARK_PREVIEW"))->pixmap().toImage();
}

}  // namespace

// Every test gets a fresh settings folder and a fresh main window from init, and both are dropped
// in cleanup.
class MarkTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void topRowHoldsTheMarkControlsInOrder();
    void boxStartsUntickedEvenWithAKeptMark();
    void tickingWithoutAUsableMarkOpensTheDialog_data();
    void tickingWithoutAUsableMarkOpensTheDialog();
    void buttonOpensTheDialogAtAnyTime();
    void okKeepsTheSettingsCancelDoesNot();
    void fileChooserAndDropSetTheFile();
    void unusableFileShowsTheReasonInsteadOfThePreview();
    void previewFollowsPlaceSizeAndOpacity();
    void markedRunMakesMarkedCopies();
    void keptMarkDeletedMeanwhileRunsNothing();

private:
    std::unique_ptr<TempDir> m_config;  // the user's configuration folder of this test
    std::unique_ptr<CZentavoImageDecodeDlg> m_dlg;

    // Finds a main-window widget by object name; yields null when there is no such widget or it
    // has another type.
    template <typename T>
    T* Child(const char* name) {
        return m_dlg->findChild<T*>(QLatin1String(name));
    }
    // Stores mark settings through the same call the dialog's OK uses, so windows and dialogs made
    // afterwards read them. The default arguments are the dialog's own defaults.
    void Keep(const std::string& file, MarkPlace place = MarkPlace::BottomRight, int size = 25, int opacity = 50) {
        MarkSettings settings;
        settings.file = file;
        settings.place = place;
        settings.sizePercent = size;
        settings.opacityPercent = opacity;
        zentavo::app::KeepMarkSettings(settings);
    }
    // Replaces any earlier window. Its URL opener is swapped for one that does nothing, so nothing
    // outside the test is started from the window.
    void NewWindow() {
        m_dlg = std::make_unique<CZentavoImageDecodeDlg>();
        m_dlg->SetUrlOpener([](const QUrl&) {});
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
};

// Settings are pointed at this test's folder before the window exists, because the window may read
// kept settings as it is built.
void MarkTest::init() {
    g_strResultDir.clear();
    m_config = std::make_unique<TempDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_config->path()));
    NewWindow();
}

// The window goes before the settings folder it may still write to.
void MarkTest::cleanup() {
    m_dlg.reset();
    m_config.reset();
    g_strResultDir.clear();
}

// "像素", the box, the button, the maker link: left to right, apart, each text whole. (The tab
// order is the dialog suite's.)
void MarkTest::topRowHoldsTheMarkControlsInOrder() {
    auto* check = Child<QCheckBox>("IDC_MARK_CHECK");
    auto* button = Child<QPushButton>("IDC_MARK_BUTTON");
    QVERIFY(check && button);
    QCOMPARE(check->text(), QStringLiteral("加水印"));
    QCOMPARE(button->text(), QStringLiteral("水印…"));
    const QList<QWidget*> row = {Child<QWidget>("IDC_MAX_SIDE"), Child<QWidget>("IDC_STATIC_PIXELS"), check, button,
                                 Child<QWidget>("IDC_MAKER_LINK")};
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QRect r = row[i]->geometry();
        QVERIFY2(m_dlg->rect().contains(r), qPrintable(row[i]->objectName()));
        // The size combo box is allowed to be narrower than its size hint.
        QVERIFY2(r.width() >= row[i]->sizeHint().width() || qobject_cast<QComboBox*>(row[i]),
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(row[i]->objectName()).arg(r.width())
                                .arg(row[i]->sizeHint().width())));
        if (i > 0) {
            const QRect before = row[i - 1]->geometry();
            // Strictly right of the previous control's right edge, so neighbours never touch or
            // overlap.
            QVERIFY2(r.left() > before.right(), qPrintable(QStringLiteral("%1 starts at %2, %3 ends at %4")
                                                               .arg(row[i]->objectName()).arg(r.left())
                                                               .arg(row[i - 1]->objectName()).arg(before.right())));
        }
        // Above the instructions.
        QVERIFY(r.bottom() < Child<QWidget>("IDC_INSTRUCTIONS")->geometry().top() ||
                qobject_cast<QComboBox*>(row[i]));
    }
}

// The window is rebuilt after Keep so that it starts with a usable mark already kept.
void MarkTest::boxStartsUntickedEvenWithAKeptMark() {
    TempDir dir;
    Keep(WriteMarkPng(dir, "logo.png"));
    NewWindow();
    QVERIFY(!Child<QCheckBox>("IDC_MARK_CHECK")->isChecked());
}

// The box ends ticked only when a usable mark is kept, or when a file is chosen and OK is pressed;
// OK without a file leaves it unticked.
void MarkTest::tickingWithoutAUsableMarkOpensTheDialog_data() {
    QTest::addColumn<QString>("kept");    // "none", "usable" or "deleted"
    QTest::addColumn<QString>("inDialog");  // "cancel", "ok", "choose and ok", "choose and cancel"
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("nothing kept, cancelled") << "none" << "cancel" << true << false;
    QTest::newRow("nothing kept, OK without a file") << "none" << "ok" << true << false;
    QTest::newRow("nothing kept, a file chosen, OK") << "none" << "choose and ok" << true << true;
    QTest::newRow("nothing kept, a file chosen, cancelled") << "none" << "choose and cancel" << true << false;
    QTest::newRow("kept file deleted, cancelled") << "deleted" << "cancel" << true << false;
    QTest::newRow("kept file deleted, another chosen, OK") << "deleted" << "choose and ok" << true << true;
    QTest::newRow("usable mark kept: no dialog") << "usable" << "" << false << true;
}

void MarkTest::tickingWithoutAUsableMarkOpensTheDialog() {
    QFETCH(QString, kept);
    QFETCH(QString, inDialog);
    QFETCH(bool, opens);
    QFETCH(bool, ticked);
    TempDir dir;
    const std::string logo = WriteMarkPng(dir, "logo.png");
    const std::string other = WriteMarkPng(dir, "other.png");
    if (kept == QLatin1String("usable"))
        Keep(logo);
    // The settings name a file that is then removed, so the kept mark points at nothing.
    if (kept == QLatin1String("deleted")) {
        Keep(logo);
        std::filesystem::remove(logo);
    }
    bool seen = false;
    // Armed before the click, so the handler runs inside the dialog's modal loop, chooses a file
    // if the row says so, and then closes the dialog.
    OnMarkDialog(
        [&](MarkDialog* dialog) {
            if (inDialog.startsWith(QLatin1String("choose")))
                dialog->SetFile(other);
            if (inDialog.endsWith(QLatin1String("ok")))
                dialog->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
            else
                dialog->findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
        },
        &seen);
    auto* check = Child<QCheckBox>("IDC_MARK_CHECK");
    // If the dialog opens, this click returns only after the handler has closed it.
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(seen, opens);
    QCOMPARE(check->isChecked(), ticked);

    // Unticking never asks anything.
    if (ticked) {
        // A rejecting handler is armed in case unticking opens a dialog; processEvents lets the
        // pending timer fire, so `seen` then shows whether any dialog was active.
        OnMarkDialog([](MarkDialog* dialog) { dialog->reject(); }, &seen);
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(!check->isChecked());
        QCoreApplication::processEvents();
        QVERIFY(!seen);
    }
}

void MarkTest::buttonOpensTheDialogAtAnyTime() {
    TempDir dir;
    // Values other than the defaults, so the check proves the dialog shows the kept settings
    // rather than its defaults.
    Keep(WriteMarkPng(dir, "logo.png"), MarkPlace::Tile, 40, 70);
    auto* check = Child<QCheckBox>("IDC_MARK_CHECK");
    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(check->isChecked());
    MarkSettings shown;
    bool seen = false;
    OnMarkDialog([&](MarkDialog* dialog) { shown = dialog->Settings(); dialog->reject(); }, &seen);
    QTest::mouseClick(Child<QPushButton>("IDC_MARK_BUTTON"), Qt::LeftButton);
    QVERIFY(seen);
    QCOMPARE(shown.place, MarkPlace::Tile);
    QCOMPARE(shown.sizePercent, 40);
    QCOMPARE(shown.opacityPercent, 70);
    QVERIFY(check->isChecked());  // the box is left as it was

    // Enter on the focused button opens it too.
    QApplication::setActiveWindow(m_dlg.get());
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    Child<QWidget>("IDC_MARK_BUTTON")->setFocus(Qt::TabFocusReason);
    OnMarkDialog([](MarkDialog* dialog) { dialog->reject(); }, &seen);
    QTest::keyClick(Child<QWidget>("IDC_MARK_BUTTON"), Qt::Key_Return);
    QVERIFY(seen);
    // Return opened the dialog but left the main window open.
    QVERIFY(m_dlg->isVisible());
}

// "确定" keeps what the dialog shows for every later dialog and window; "取消" keeps the old.
void MarkTest::okKeepsTheSettingsCancelDoesNot() {
    TempDir dir;
    const std::string logo = WriteMarkPng(dir, "标志/logo.png");
    const std::string other = WriteMarkPng(dir, "other.png");
    {
        // Built directly rather than run modally; clicking OK sets the result and keeps the
        // settings.
        MarkDialog dialog(m_dlg.get());
        const MarkSettings defaults = dialog.Settings();
        QVERIFY(defaults.file.empty());
        QCOMPARE(defaults.place, MarkPlace::BottomRight);
        QCOMPARE(defaults.sizePercent, 25);
        QCOMPARE(defaults.opacityPercent, 50);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("IDC_MARK_FILE"))->text(),
                 QStringLiteral("（未选择，可把图片拖到这里）"));
        dialog.SetFile(logo);
        auto* place = dialog.findChild<QComboBox*>(QStringLiteral("IDC_MARK_PLACE"));
        // Ten places, from "左上" first to "平铺" last.
        QCOMPARE(place->count(), 10);
        QCOMPARE(place->itemText(0), QStringLiteral("左上"));
        QCOMPARE(place->itemText(9), QStringLiteral("平铺"));
        place->setCurrentIndex(place->findText(QStringLiteral("左上")));
        dialog.findChild<QSpinBox*>(QStringLiteral("IDC_MARK_SIZE"))->setValue(12);
        dialog.findChild<QSpinBox*>(QStringLiteral("IDC_MARK_OPACITY"))->setValue(100);
        dialog.findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // A dialog with no parent reads the kept settings on construction; a non-null LoadedMark shows
    // the kept file was also loaded.
    auto expectKept = [&](const char* when) {
        MarkDialog dialog;
        const MarkSettings shown = dialog.Settings();
        QVERIFY2(shown.file == logo, when);
        QVERIFY2(shown.place == MarkPlace::TopLeft, when);
        QVERIFY2(shown.sizePercent == 12, when);
        QVERIFY2(shown.opacityPercent == 100, when);
        QVERIFY2(dialog.findChild<QLabel*>(QStringLiteral("IDC_MARK_FILE"))->toolTip() == QString::fromStdString(logo),
                 when);
        QVERIFY2(dialog.LoadedMark() != nullptr, when);
    };
    expectKept("after OK");
    {
        MarkDialog dialog(m_dlg.get());
        dialog.SetFile(other);
        dialog.findChild<QSpinBox*>(QStringLiteral("IDC_MARK_SIZE"))->setValue(80);
        dialog.findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    expectKept("after Cancel");
    // In the settings file, under the names both windows use.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zentavo"),
                    QStringLiteral("ZentavoImageDecode"));
    // The settings file lies under this test's folder, which proves the path set in init took
    // effect.
    QVERIFY2(QFileInfo(store.fileName()).absolutePath().startsWith(QString::fromStdString(m_config->path())),
             qPrintable(store.fileName()));
    store.beginGroup(QStringLiteral("watermark"));
    // Values are stored as text: the place under a fixed key such as "top-left", and the numbers
    // as strings.
    QCOMPARE(store.value(QStringLiteral("place")).toString(), QStringLiteral("top-left"));
    QCOMPARE(store.value(QStringLiteral("size")).toString(), QStringLiteral("12"));
    QCOMPARE(store.value(QStringLiteral("opacity")).toString(), QStringLiteral("100"));
    QCOMPARE(store.value(QStringLiteral("file")).toString(), QString::fromStdString(logo));
}

void MarkTest::fileChooserAndDropSetTheFile() {
    TempDir dir;
    const std::string logo = WriteMarkPng(dir, "logo.png");
    const std::string dropped = WriteMarkPng(dir, "dropped.png");
    MarkDialog dialog(m_dlg.get());
    auto* fileName = dialog.findChild<QLabel*>(QStringLiteral("IDC_MARK_FILE"));
    auto* browse = dialog.findChild<QPushButton*>(QStringLiteral("IDC_MARK_BROWSE"));
    QCOMPARE(browse->text(), QStringLiteral("选择…"));

    // The file chooser's title and filter.
    QString title;
    QStringList filters;
    // Catches the real file chooser in its modal loop, records its title and filters, and rejects
    // it so no file is chosen.
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        title = chooser->windowTitle();
        filters = chooser->nameFilters();
        chooser->reject();
    });
    browse->click();
    QCOMPARE(title, QStringLiteral("选择水印图片"));
    QCOMPARE(filters, QStringList{QStringLiteral("水印图片 (*.png *.jpg *.jpeg)")});
    QVERIFY(dialog.Settings().file.empty());  // nothing chosen: nothing changes

    QString startedAt;
    // With a chooser function set, it is handed the current file and its answer becomes the mark
    // file. It is handed an empty string at first, and the kept file after that.
    dialog.SetFileChooser([&](QWidget*, const QString& current) {
        startedAt = current;
        return QString::fromStdString(logo);
    });
    browse->click();
    QVERIFY(startedAt.isEmpty());
    QCOMPARE(dialog.Settings().file, logo);
    QCOMPARE(fileName->toolTip(), QString::fromStdString(logo));
    QVERIFY(dialog.LoadedMark());

    // A drop of one file onto any part of the dialog sets it; a drop of two is not taken.
    QVERIFY(!DropOn(&dialog, UriList({dropped, logo})));
    QCOMPARE(dialog.Settings().file, logo);
    // Drops onto the preview label and onto the size box are both taken, so a drop reaches the
    // dialog from any of its children.
    QVERIFY(DropOn(dialog.findChild<QLabel*>(QStringLiteral("IDC_MARK_PREVIEW")), UriList({dropped})));
    QCOMPARE(dialog.Settings().file, dropped);
    QVERIFY(DropOn(dialog.findChild<QSpinBox*>(QStringLiteral("IDC_MARK_SIZE")), UriList({logo})));
    QCOMPARE(dialog.Settings().file, logo);
    // A drop changes only the file; the size keeps its default of 25.
    QCOMPARE(dialog.findChild<QSpinBox*>(QStringLiteral("IDC_MARK_SIZE"))->value(), 25);
    browse->click();
    QCOMPARE(startedAt, QString::fromStdString(logo));
}

void MarkTest::unusableFileShowsTheReasonInsteadOfThePreview() {
    TempDir dir;
    // Four unusable cases: a missing file named by the kept settings, a PNG signature followed by
    // cut-off data, plain text named .png, and a folder.
    const std::string damaged = dir.WriteFile("damaged.png", std::string("\x89PNG\r\n\x1a\n", 8) + "cut short");
    const std::string text = dir.WriteFile("notes.png", "no picture at all");
    const std::string logo = WriteMarkPng(dir, "logo.png");
    Keep(dir / "gone.png");
    MarkDialog dialog(m_dlg.get());
    auto* preview = dialog.findChild<QLabel*>(QStringLiteral("IDC_MARK_PREVIEW"));
    // The missing file is already loaded from the kept settings when the dialog is built, so only
    // the other three are set here.
    for (const std::string& bad : {dir / "gone.png", damaged, text, dir.path()}) {
        if (bad != dir / "gone.png")
            dialog.SetFile(bad);
        std::string expected;
        // The expected reason comes from the shared check on the same settings, and the preview
        // must show it word for word.
        QVERIFY(!zentavo::ui::UsableMark(dialog.Settings(), &expected));
        QCOMPARE(preview->text(), QString::fromStdString(expected));
        QVERIFY(preview->text().startsWith(QStringLiteral("水印图片不能用")));
        QVERIFY(preview->pixmap().isNull());
        QVERIFY(!dialog.LoadedMark());
    }
    // A usable file replaces the reason text with a picture.
    dialog.SetFile(logo);
    QVERIFY(preview->text().isEmpty());
    QVERIFY(!preview->pixmap().isNull());
}

// Every change of place, size or opacity redraws the preview at once; opacity 0 shows the sample
// alone.
void MarkTest::previewFollowsPlaceSizeAndOpacity() {
    TempDir dir;
    MarkDialog dialog(m_dlg.get());
    // Before any file is set, the preview is the sample picture alone and is not empty.
    const QImage sample = PreviewOf(dialog);
    QVERIFY(!sample.isNull());
    dialog.SetFile(WriteMarkPng(dir, "logo.png"));
    auto* place = dialog.findChild<QComboBox*>(QStringLiteral("IDC_MARK_PLACE"));
    auto* size = dialog.findChild<QSpinBox*>(QStringLiteral("IDC_MARK_SIZE"));
    auto* opacity = dialog.findChild<QSpinBox*>(QStringLiteral("IDC_MARK_OPACITY"));
    // Each new preview must differ from every earlier one, not just the last, so a change cannot
    // bring back an earlier picture.
    QList<QImage> seen = {sample, PreviewOf(dialog)};
    const std::function<void()> changes[] = {
        [&] { place->setCurrentIndex(place->findText(QStringLiteral("居中"))); },
        [&] { place->setCurrentIndex(place->findText(QStringLiteral("平铺"))); },
        [&] { size->setValue(60); },
        [&] { opacity->setValue(100); },
        [&] { opacity->setValue(20); },
    };
    for (const auto& change : changes) {
        change();
        const QImage now = PreviewOf(dialog);
        QCOMPARE(now.size(), sample.size());
        for (const QImage& before : seen)
            QVERIFY(now != before);
        seen << now;
    }
    // At opacity 0 the preview must equal the bare sample exactly.
    opacity->setValue(0);
    QCOMPARE(PreviewOf(dialog), sample);
}

// A drop with the box ticked makes copies with the mark on them: other pixels where the mark is
// (bottom right), the same elsewhere, another record, and the status line says so.
void MarkTest::markedRunMakesMarkedCopies() {
    TempDir dir;
    // A 1600 × 1200 photo; the copy lands under the "1000" output folder. At 1000 wide, the same
    // 4:3 shape gives the 750 height used below.
    zentavo::test::WritePhoto(dir, "shoot/a.jpg", 1600, 1200);
    const std::string copy = dir / "1000/shoot/a.jpg";
    auto* status = Child<QLabel>("IDC_BATCH_STATUS");
    // Counts batchFinished, so each drop's run is awaited by its number.
    QSignalSpy finished(m_dlg.get(), &CZentavoImageDecodeDlg::batchFinished);

    QVERIFY(DropOn(m_dlg.get(), UriList({dir / "shoot"})));
    QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    QVERIFY(!status->text().contains(QStringLiteral("水印")));
    // The unmarked copy's bytes are kept to compare with the marked and the later unmarked runs.
    const zentavo::test::Bytes plainBytes = zentavo::test::ReadFileBytes(copy);

    Keep(WriteMarkPng(dir, "logo.png"), MarkPlace::BottomRight, 30, 100);
    auto* check = Child<QCheckBox>("IDC_MARK_CHECK");
    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(check->isChecked());
    QVERIFY(DropOn(m_dlg.get(), UriList({dir / "shoot"})));
    QVERIFY(QTest::qWaitFor([&] { return finished.count() == 2; }, 20000));
    QVERIFY2(status->text().contains(QStringLiteral("已加水印")), qPrintable(status->text()));
    const zentavo::test::Bytes markedBytes = zentavo::test::ReadFileBytes(copy);

    std::string plainRecord, markedRecord;
    // Both copies carry a copy record, and the record of the marked copy differs from the plain
    // one.
    QVERIFY(zentavo::FindCopyRecord(plainBytes.data(), plainBytes.size(), &plainRecord));
    QVERIFY(zentavo::FindCopyRecord(markedBytes.data(), markedBytes.size(), &markedRecord));
    QVERIFY(plainRecord != markedRecord);
    zentavo::test::Decoded plain, marked;
    QVERIFY(zentavo::test::DecodeJpeg(plainBytes, &plain));
    QVERIFY(zentavo::test::DecodeJpeg(markedBytes, &marked));
    QCOMPARE(marked.width, 1000);
    QCOMPARE(marked.height, plain.height);
    // True when any pixel component in the half-open box [x0, x1) × [y0, y1) differs between the
    // two copies.
    auto differs = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < plain.components; ++c)
                    if (plain.at(x, y, c) != marked.at(x, y, c))
                        return true;
        return false;
    };
    // The mark, 30 % of 750 = 225 wide, lies within the bottom right 300 × 150 pixels.
    QVERIFY(differs(marked.width - 300, marked.height - 150, marked.width, marked.height));
    // A 20-pixel band between the checked regions is left unchecked, so changes that JPEG coding
    // spreads just past the mark's edge do not count.
    QVERIFY(!differs(0, 0, marked.width - 320, marked.height - 170));

    // Unticked again: the copy is made again without the mark, and the line says nothing of it.
    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(DropOn(m_dlg.get(), UriList({dir / "shoot"})));
    QVERIFY(QTest::qWaitFor([&] { return finished.count() == 3; }, 20000));
    QVERIFY(!status->text().contains(QStringLiteral("水印")));
    // Unticking again gives a copy identical in every byte to the first unmarked one.
    QVERIFY(zentavo::test::ReadFileBytes(copy) == plainBytes);
}

// The kept mark file was removed after the box was ticked: the drop names the reason and
// writes nothing; the next drop after the file is back runs.
void MarkTest::keptMarkDeletedMeanwhileRunsNothing() {
    TempDir dir;
    zentavo::test::WritePhoto(dir, "shoot/a.jpg", 800, 600);
    const std::string logo = WriteMarkPng(dir, "logo.png");
    // The mark is usable when the box is ticked; removing the file afterwards tests the check made
    // at drop time.
    Keep(logo);
    auto* check = Child<QCheckBox>("IDC_MARK_CHECK");
    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(check->isChecked());
    std::filesystem::remove(logo);
    auto* status = Child<QLabel>("IDC_BATCH_STATUS");
    QSignalSpy finished(m_dlg.get(), &CZentavoImageDecodeDlg::batchFinished);

    QVERIFY(DropOn(m_dlg.get(), UriList({dir / "shoot"})));
    QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    std::string expected;
    // The expected reason is the shared check's message for the kept settings.
    QVERIFY(!zentavo::ui::UsableMark(zentavo::app::KeptMarkSettings(), &expected));
    QTextDocument tooltip;
    tooltip.setHtml(status->toolTip());
    // The reason may sit in the tooltip as HTML, read here as plain text, or, with no tooltip, in
    // the label's text.
    const QString shown = status->toolTip().isEmpty() ? status->text() : tooltip.toPlainText();
    QVERIFY2(shown.contains(QString::fromStdString(expected)), qPrintable(shown));
    QVERIFY(status->styleSheet().contains(QStringLiteral("#b3261e")));
    // Nothing was written, no result folder was recorded, no batch is still running, and the box
    // stays ticked.
    QVERIFY(!Exists(dir / "1000"));
    QVERIFY(g_strResultDir.empty());
    QVERIFY(!m_dlg->IsBatchRunning());
    QVERIFY(check->isChecked());

    // The mark file is written again under the same name, so the kept settings become usable once
    // more.
    WriteMarkPng(dir, "logo.png");
    QVERIFY(DropOn(m_dlg.get(), UriList({dir / "shoot"})));
    QVERIFY(QTest::qWaitFor([&] { return finished.count() == 2; }, 20000));
    QVERIFY(Exists(dir / "1000/shoot/a.jpg"));
    QVERIFY2(status->text().contains(QStringLiteral("已加水印")), qPrintable(status->text()));
}

QTEST_MAIN(MarkTest)
#include "mark_test.moc"
