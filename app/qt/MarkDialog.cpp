/*
 * A dialog for choosing the mark: its image file, place, size and opacity, with a live preview on
 * a sample picture. The constructor fills the controls from the settings kept in QSettings, and
 * accept writes them back. SetFile loads the chosen file through ui::UsableMark and keeps either
 * the loaded mark or the text saying why it cannot be used. Redraw then shows one or the other.
 * The file comes from the browse button, through a replaceable chooser, or from a drop naming
 * exactly one local file anywhere on the dialog.
 */
#include "qt/MarkDialog.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include <QLineEdit>

#include <algorithm>
#include <utility>
#include <vector>

#include "qt/DialogUnits.h"
#include "qt/DropPaths.h"
#include "shared/dialog_texts.h"
#include "shared/mark_choice.h"

namespace zentavo::app {

namespace {

const QString kUriListMime = QStringLiteral("text/uri-list");
const QString kProblemStyle = QStringLiteral("color: #b3261e;");

// The sample picture of the preview, 3:2 like most photographs, its width in dialog units.
constexpr int kPreviewWidthDlu = 160;

// Each call opens its own store inside the "watermark" group, so the keys read and written through
// it land under that group.
std::unique_ptr<QSettings> KeptStore() {
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zentavo"),
                                             QStringLiteral("ZentavoImageDecode"));
    store->beginGroup(QStringLiteral("watermark"));
    return store;
}

// The local path as the file system takes it, and back (UTF-8 on Linux).
QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
// The inverse of PathText: the file system's encoding of the text, so a path read from the
// settings comes back as the same bytes.
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The one local file a drop names, or empty when it names none or several.
std::string OneDroppedFile(const QMimeData* mime) {
    if (!mime->hasFormat(kUriListMime))
        return {};
    // E.g. a drop of two files yields two paths and so an empty result, and the drag is refused.
    std::vector<std::string> paths = LocalPathsFromUriList(mime->data(kUriListMime));
    return paths.size() == 1 ? std::move(paths.front()) : std::string();
}

QImage ToQImage(const Picture& picture) {
    const QImage::Format format = picture.components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    if (picture.components != 1 && picture.components != 3)
        return {};
    // The QImage is built over the Picture's buffer without owning it; copy() gives it its own
    // pixels, so the pixmap does not point into the sample after it goes away. Pictures with other
    // than 1 or 3 components give a null image.
    return QImage(picture.pixels.data(), picture.width, picture.height, static_cast<qsizetype>(picture.stride()),
                  format)
        .copy();
}

}  // namespace

MarkSettings KeptMarkSettings() {
    const std::unique_ptr<QSettings> store = KeptStore();
    auto value = [&store](const char* name) {
        return store->value(QLatin1String(name)).toString().toUtf8().toStdString();
    };
    ui::KeptMark kept;
    // The file is stored as text and turned back into path bytes; the other three are read as
    // UTF-8 strings and converted by ui::MarkSettingsFromKept.
    kept.file = PathBytes(store->value(QLatin1String(ui::kKeptMarkFile)).toString());
    kept.place = value(ui::kKeptMarkPlace);
    kept.size = value(ui::kKeptMarkSize);
    kept.opacity = value(ui::kKeptMarkOpacity);
    return ui::MarkSettingsFromKept(kept);
}

void KeepMarkSettings(const MarkSettings& settings) {
    const ui::KeptMark kept = ui::KeptFromMarkSettings(settings);
    const std::unique_ptr<QSettings> store = KeptStore();
    store->setValue(QLatin1String(ui::kKeptMarkFile), PathText(kept.file));
    store->setValue(QLatin1String(ui::kKeptMarkPlace), QString::fromStdString(kept.place));
    store->setValue(QLatin1String(ui::kKeptMarkSize), QString::fromStdString(kept.size));
    store->setValue(QLatin1String(ui::kKeptMarkOpacity), QString::fromStdString(kept.opacity));
}

MarkDialog::MarkDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD_MARK"));
    setWindowTitle(QStringLiteral(ZT_MARK_TITLE));
    setFont(DialogFont(parent ? parent->font() : font()));
    setAcceptDrops(true);

    // The default chooser opens in the current file's folder, or the home folder when there is
    // none; cancelling returns an empty string, which ChooseFile ignores. SetFileChooser replaces
    // it.
    m_chooseFile = [](QWidget* owner, const QString& current) {
        QFileDialog chooser(owner, QStringLiteral(ZT_MARK_CHOOSE_TITLE),
                            current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath(),
                            QStringLiteral(ZT_MARK_FILTER_NAME));
        chooser.setObjectName(QStringLiteral("IDD_MARK_CHOOSE"));
        chooser.setFileMode(QFileDialog::ExistingFile);
        chooser.setAcceptMode(QFileDialog::AcceptOpen);
        if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
            return QString();
        return chooser.selectedFiles().front();
    };

    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    auto* grid = new QGridLayout(this);

    grid->addWidget(named(new QLabel(QStringLiteral(ZT_MARK_FILE_LABEL), this), "IDC_MARK_FILE_LABEL"), 0, 0);
    m_fileName = new QLabel(this);
    named(m_fileName, "IDC_MARK_FILE");
    m_fileName->setTextFormat(Qt::PlainText);
    m_fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(m_fileName, 0, 1);
    m_browse = new QPushButton(QStringLiteral(ZT_MARK_BROWSE), this);
    named(m_browse, "IDC_MARK_BROWSE");
    m_browse->setAutoDefault(false);
    grid->addWidget(m_browse, 0, 2);

    grid->addWidget(named(new QLabel(QStringLiteral(ZT_MARK_PLACE_LABEL), this), "IDC_MARK_PLACE_LABEL"), 1, 0);
    m_place = new QComboBox(this);
    named(m_place, "IDC_MARK_PLACE");
    // Each item carries its MarkPlace as int data, which Settings reads back.
    for (const MarkPlace place : kAllMarkPlaces)
        m_place->addItem(QString::fromUtf8(ui::MarkPlaceText(place)), static_cast<int>(place));
    grid->addWidget(m_place, 1, 1, Qt::AlignLeft);

    auto spinRow = [&](int row, const char* caption, const char* captionName, QSpinBox** spin,
                       const char* spinName, int min, int max, const char* unit, const char* unitName) {
        grid->addWidget(named(new QLabel(QString::fromUtf8(caption), this), captionName), row, 0);
        *spin = new QSpinBox(this);
        named(*spin, spinName);
        (*spin)->setRange(min, max);
        // A file dropped on it is the mark, not text for its field.
        for (QLineEdit* field : (*spin)->findChildren<QLineEdit*>())
            field->setAcceptDrops(false);
        auto* line = new QHBoxLayout;
        line->addWidget(*spin);
        line->addWidget(named(new QLabel(QString::fromUtf8(unit), this), unitName));
        line->addStretch(1);
        grid->addLayout(line, row, 1, 1, 2);
    };
    spinRow(2, ZT_MARK_SIZE_LABEL, "IDC_MARK_SIZE_LABEL", &m_size, "IDC_MARK_SIZE", kMinMarkSize, kMaxMarkSize,
            ZT_MARK_SIZE_UNIT, "IDC_MARK_SIZE_UNIT");
    spinRow(3, ZT_MARK_OPACITY_LABEL, "IDC_MARK_OPACITY_LABEL", &m_opacity, "IDC_MARK_OPACITY", kMinMarkOpacity,
            kMaxMarkOpacity, ZT_MARK_OPACITY_UNIT, "IDC_MARK_OPACITY_UNIT");

    grid->addWidget(named(new QLabel(QStringLiteral(ZT_MARK_PREVIEW_LABEL), this), "IDC_MARK_PREVIEW_LABEL"), 4, 0,
                    Qt::AlignTop);
    m_preview = new QLabel(this);
    named(m_preview, "IDC_MARK_PREVIEW");
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setWordWrap(true);
    m_preview->setTextFormat(Qt::PlainText);
    const int previewWidth = DluToPixels(QRect(0, 0, kPreviewWidthDlu, 0), font()).width();
    // E.g. an average character width of 7 gives 160 * 7 / 4 = 280 pixels wide and 280 * 2 / 3 =
    // 186 high.
    m_preview->setFixedSize(previewWidth, previewWidth * 2 / 3);
    grid->addWidget(m_preview, 4, 1, 1, 2);

    auto* ok = new QPushButton(QStringLiteral(ZT_MARK_OK), this);
    named(ok, "IDOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral(ZT_MARK_CANCEL), this);
    named(cancel, "IDCANCEL");
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // The window takes the layout's size and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // The kept values are set before SetFile, which reads them through Settings(), and before the
    // signals are connected, so the preview is drawn once, by SetFile, rather than once for each
    // initial value.
    const MarkSettings kept = KeptMarkSettings();
    m_place->setCurrentIndex(m_place->findData(static_cast<int>(kept.place)));
    m_size->setValue(kept.sizePercent);
    m_opacity->setValue(kept.opacityPercent);
    SetFile(kept.file);

    connect(m_browse, &QPushButton::clicked, this, &MarkDialog::ChooseFile);
    connect(ok, &QPushButton::clicked, this, &MarkDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &MarkDialog::reject);
    connect(m_place, &QComboBox::currentIndexChanged, this, &MarkDialog::Redraw);
    connect(m_size, &QSpinBox::valueChanged, this, &MarkDialog::Redraw);
    connect(m_opacity, &QSpinBox::valueChanged, this, &MarkDialog::Redraw);
}

MarkDialog::~MarkDialog() = default;

MarkSettings MarkDialog::Settings() const {
    MarkSettings settings;
    settings.file = m_file;
    settings.place = static_cast<MarkPlace>(m_place->currentData().toInt());
    settings.sizePercent = m_size->value();
    settings.opacityPercent = m_opacity->value();
    return settings;
}

void MarkDialog::SetFile(const std::string& path) {
    m_file = path;
    // Clearing both first means a path that fails to load never leaves the previous mark showing;
    // an empty path leaves neither a mark nor a problem.
    m_loaded.reset();
    m_problem.clear();
    if (!m_file.empty()) {
        std::string line;
        // Settings() already holds the new file together with the current place, size and opacity.
        m_loaded = ui::UsableMark(Settings(), &line);
        if (!m_loaded)
            m_problem = QString::fromUtf8(line);
    }
    ShowFileName();
    Redraw();
}

void MarkDialog::SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

void MarkDialog::accept() {
    // Saved whether or not the file loaded, so the chosen path is kept either way.
    KeepMarkSettings(Settings());
    QDialog::accept();
}

void MarkDialog::ChooseFile() {
    const QString chosen = m_chooseFile(this, PathText(m_file));
    if (!chosen.isEmpty())
        SetFile(PathBytes(chosen));
}

void MarkDialog::ShowFileName() {
    if (m_file.empty()) {
        m_fileName->setText(QStringLiteral(ZT_MARK_NO_FILE));
        m_fileName->setToolTip(QString());
        return;
    }
    // A long path is cut in the middle to fit; the tooltip has it whole.
    const QString full = QDir::toNativeSeparators(PathText(m_file));
    // At least 110 dialog units wide, e.g. 110 * 7 / 4 = 192.5, so 193 pixels, while the label has
    // not been laid out yet.
    const int room = std::max(m_fileName->width(), DluToPixels(QRect(0, 0, kPreviewWidthDlu - 50, 0), font()).width());
    m_fileName->setText(QFontMetrics(m_fileName->font()).elidedText(full, Qt::ElideMiddle, room));
    m_fileName->setToolTip(full);
}

void MarkDialog::Redraw() {
    // A file that cannot be used shows its reason in red in place of the picture.
    if (!m_problem.isEmpty()) {
        m_preview->setStyleSheet(kProblemStyle);
        m_preview->setPixmap(QPixmap());
        m_preview->setText(m_problem);
        return;
    }
    m_preview->setStyleSheet(QString());
    // Drawn at the screen's own pixels, so the mark's edges show as they will on a copy.
    const qreal ratio = devicePixelRatioF();
    // E.g. a 280 by 186 preview at ratio 2 is drawn at 560 by 372 pixels, and the pixmap's ratio
    // makes it show at 280 by 186.
    const int width = qRound(m_preview->width() * ratio);
    const int height = qRound(m_preview->height() * ratio);
    Picture sample;
    // The aliasing shared_ptr points at the loaded image but shares ownership of m_loaded, so the
    // image stays alive as long as the Mark.
    if (m_loaded) {
        // The decoded image is shared, not decoded again: only the settings change.
        const Mark mark(std::shared_ptr<const MarkImage>(m_loaded, &m_loaded->image()), Settings(),
                        m_loaded->digest());
        sample = MarkPreview(&mark, width, height);
    } else {
        // Without a loaded file, MarkPreview is given null for the mark.
        sample = MarkPreview(nullptr, width, height);
    }
    QPixmap pixmap = QPixmap::fromImage(ToQImage(sample));
    pixmap.setDevicePixelRatio(ratio);
    m_preview->setPixmap(pixmap);
}

// A drag is accepted only when it names exactly one local file, so the cursor shows whether a drop
// would be taken.
void MarkDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (!OneDroppedFile(event->mimeData()).empty())
        event->acceptProposedAction();
}

void MarkDialog::dragMoveEvent(QDragMoveEvent* event) {
    if (!OneDroppedFile(event->mimeData()).empty())
        event->acceptProposedAction();
}

void MarkDialog::dropEvent(QDropEvent* event) {
    std::string path = OneDroppedFile(event->mimeData());
    if (path.empty())
        return;
    // The dropped file replaces the mark file at once, just as a file chosen with the browse
    // button does.
    event->acceptProposedAction();
    SetFile(path);
}

}  // namespace zentavo::app
