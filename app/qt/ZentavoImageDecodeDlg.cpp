#include "qt/ZentavoImageDecodeDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSessionManager>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>

#include "qt/DialogUnits.h"
#include "batch/command_line_path.h"
#include "qt/DropPaths.h"
#include "qt/DropSwallowingButton.h"
#include "qt/FileManager.h"
#include "qt/MarkDialog.h"
#include "shared/mark_choice.h"

std::string g_strResultDir;

namespace {

using zentavo::app::DialogFont;
using zentavo::app::DluToPixels;

const QString kUriListMime = QStringLiteral("text/uri-list");

constexpr std::size_t kTooltipLines = 20;  // the rest is in the details view

// Pixels the status line keeps free at its right end: the rich-text layout may draw a line a
// little wider than the font metrics measure it.
constexpr int kStatusSlack = 4;

const QString kProblemStyle = QStringLiteral("color: #b3261e;");  // red, for what went wrong

int ClampToInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

// file:// URL of a path given as bytes; bytes that are not UTF-8 stay percent-encoded.
QUrl UrlForLocalPath(const std::string& path) {
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + bytes.toPercentEncoding("/"));
}

QString TooltipFor(const std::string& details) {
    // Paths may hold "<" or "&"; escape so the tooltip never reads them as markup.
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>")
        .arg(QString::fromUtf8(zentavo::ui::DetailsPreview(details, kTooltipLines)).toHtmlEscaped());
}

}  // namespace

CZentavoImageDecodeDlg::CZentavoImageDecodeDlg(QWidget* parent)
    : QDialog(parent), m_folders(new zentavo::app::FolderShower(this)) {
    // Folders go to the file manager, never to the default handler blindly: that may be this
    // program, which would make copies of the results.
    m_openUrl = [this](const QUrl& url) {
        if (url.isLocalFile())
            m_folders->Show(url);
        else
            QDesktopServices::openUrl(url);
    };
    connect(m_folders, &zentavo::app::FolderShower::shown, this, [this](const QUrl& folder, zentavo::app::ShownBy by) {
        if (by != zentavo::app::ShownBy::Nothing)
            return;
        // Nothing could show it: say where the copies are, keeping the batch's details.
        zentavo::ui::BatchReport report;
        report.line = (QStringLiteral(ZT_NO_FILE_MANAGER) + folder.toLocalFile()).toStdString();
        report.details = m_failureDetails.toStdString();
        ShowReport(report);
    });
    OnInitDialog();
}

CZentavoImageDecodeDlg::~CZentavoImageDecodeDlg() = default;

void CZentavoImageDecodeDlg::done(int result) {
    m_batches->StopAll();
    QDialog::done(result);
}

void CZentavoImageDecodeDlg::SetUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

void CZentavoImageDecodeDlg::OnInitDialog() {
    setWindowTitle(QStringLiteral(ZT_CAPTION));
    // A normal window (so it gets a taskbar entry) with minimise and close but no maximise,
    // kept above the file manager that files are dragged from.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setWindowIcon(QApplication::windowIcon());
    setFont(DialogFont(font()));
    setAcceptDrops(true);

    CreateControls();
    FillSizeBox();

    const QRect frame = DluToPixels(QRect(0, 0, 308, 118), font());
    setFixedSize(frame.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect centred(QPoint(0, 0), frame.size());
        centred.moveCenter(screen->availableGeometry().center());
        move(centred.topLeft());
    }

    setTabOrder(m_viewResults, m_maxSide);
    setTabOrder(m_maxSide, m_markCheck);
    setTabOrder(m_markCheck, m_markButton);
    setTabOrder(m_markButton, m_makerLink);
    m_viewResults->setFocus(Qt::OtherFocusReason);

    m_batches = std::make_unique<zentavo::app::BatchQueue>(
        [this] { return m_maxSide->currentText().toStdString(); },
        [this](std::shared_ptr<const zentavo::Mark>* mark, std::string* refusal) {
            return MarkForBatch(mark, refusal);
        });
    connect(m_batches.get(), &zentavo::app::BatchQueue::batchStarting, this,
            &CZentavoImageDecodeDlg::OnBatchStarting);
    connect(m_batches.get(), &zentavo::app::BatchQueue::imagesFound, this,
            &CZentavoImageDecodeDlg::OnBatchStart);
    connect(m_batches.get(), &zentavo::app::BatchQueue::imageDone, this,
            &CZentavoImageDecodeDlg::OnImageDone);
    connect(m_batches.get(), &zentavo::app::BatchQueue::batchDone, this,
            &CZentavoImageDecodeDlg::OnBatchDone);
    connect(m_batches.get(), &zentavo::app::BatchQueue::batchRefused, this,
            &CZentavoImageDecodeDlg::OnBatchRefused);
    // The session ending closes the window like the close box, so a running batch stops.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { reject(); });
}

void CZentavoImageDecodeDlg::CreateControls() {
    const QFont dialogFont = font();
    auto place = [&](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(DluToPixels(QRect(x, y, width, height), dialogFont));
    };

    auto* sizeCaption = new QLabel(QStringLiteral(ZT_MAX_SIDE_LABEL), this);
    place(sizeCaption, "IDC_STATIC_MAX_SIDE", 11, 7, 52, 8);

    auto* unit = new QLabel(QStringLiteral(ZT_PIXELS_LABEL), this);
    place(unit, "IDC_STATIC_PIXELS", 117, 7, 16, 8);

    auto* instructions = new QLabel(QStringLiteral(ZT_INSTRUCTIONS), this);
    instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    instructions->setWordWrap(true);
    place(instructions, "IDC_INSTRUCTIONS", 14, 28, 281, 81);

    m_viewResults = new zentavo::app::DropSwallowingButton(QStringLiteral(ZT_VIEW_RESULTS), this);
    place(m_viewResults, "IDC_VIEW_RESULTS", 229, 81, 59, 13);
    // Not the window's default button: Enter on another control must not open the results.
    m_viewResults->setAutoDefault(false);
    m_viewResults->installEventFilter(this);
    connect(m_viewResults, &QPushButton::clicked, this,
            &CZentavoImageDecodeDlg::OnBnClickedViewResults);

    // Not in the original layout: the one line where a batch tells what went wrong, in the
    // free strip below the last instruction line, left of the results button.
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::RichText);
    m_status->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_status->setStyleSheet(kProblemStyle);
    place(m_status, "IDC_BATCH_STATUS", 14, 93, 212, 9);
    connect(m_status, &QLabel::linkActivated, this, &CZentavoImageDecodeDlg::ShowFailureDetails);

    auto* progressLabel = new QLabel(this);
    place(progressLabel, "IDC_PROGRESS_LABEL", 14, 100, 50, 8);

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    place(m_progress, "IDC_PROGRESS", 12, 103, 284, 11);

    m_maxSide = new QComboBox(this);
    m_maxSide->setEditable(true);
    m_maxSide->setInsertPolicy(QComboBox::NoInsert);
    // The box keeps exactly what is typed: no completion from the list ("100" must not become
    // "1000", and Enter, which would take a suggestion, ends the program).
    m_maxSide->setCompleter(nullptr);
    // Drops over the size box are batches, not text for its edit field.
    m_maxSide->lineEdit()->setAcceptDrops(false);
    // The height in the layout includes the drop-down list; the box itself keeps its own height.
    place(m_maxSide, "IDC_MAX_SIDE", 63, 5, 47, 30);
    m_maxSide->resize(m_maxSide->width(), m_maxSide->sizeHint().height());
    // Enter in the size box ends the program. The combo box hands the key to its edit field a
    // second time, so only the first returnPressed counts.
    connect(m_maxSide->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (isVisible())
            accept();
    });

    // The mark on proofs, between the unit and the maker link. Unticked at every start, like the
    // size box starts at 1000, so no finished delivery is marked by accident.
    m_markCheck = new QCheckBox(QStringLiteral(ZT_MARK_CHECK), this);
    place(m_markCheck, "IDC_MARK_CHECK", 140, 6, 40, 10);
    connect(m_markCheck, &QCheckBox::clicked, this, &CZentavoImageDecodeDlg::OnBnClickedMarkCheck);

    m_markButton = new QPushButton(QStringLiteral(ZT_MARK_BUTTON), this);
    place(m_markButton, "IDC_MARK_BUTTON", 184, 4, 40, 14);
    m_markButton->setAutoDefault(false);
    m_markButton->installEventFilter(this);
    connect(m_markButton, &QPushButton::clicked, this, &CZentavoImageDecodeDlg::OnBnClickedMarkButton);
    // A font that draws a text wider than its place widens the control to the right, into the
    // free strip before the maker link.
    for (QWidget* control : {static_cast<QWidget*>(m_markCheck), static_cast<QWidget*>(m_markButton)}) {
        const int wanted = control->sizeHint().width();
        if (wanted > control->width())
            control->resize(wanted, control->height());
    }
    if (m_markButton->x() < m_markCheck->geometry().right() + 1)
        m_markButton->move(m_markCheck->geometry().right() + 1, m_markButton->y());

    m_makerLink = new QLabel(this);
    m_makerLink->setTextFormat(Qt::RichText);
    m_makerLink->setText(QStringLiteral(ZT_MAKER_LINK_MARKUP));
    m_makerLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_makerLink->setFocusPolicy(Qt::TabFocus);
    m_makerLink->installEventFilter(this);
    place(m_makerLink, "IDC_MAKER_LINK", 241, 6, 65, 11);
    // Where the font draws the name wider than its place, grow to the left (free space there)
    // rather than cut the name off.
    const int missing = m_makerLink->sizeHint().width() - m_makerLink->width();
    if (missing > 0)
        m_makerLink->setGeometry(m_makerLink->geometry().adjusted(-missing, 0, 0, 0));
    connect(m_makerLink, &QLabel::linkActivated, this, &CZentavoImageDecodeDlg::OnNMClickMakerLink);
}

void CZentavoImageDecodeDlg::FillSizeBox() {
    m_maxSide->clear();
    m_maxSide->insertItem(0, QStringLiteral("1200"));
    m_maxSide->insertItem(0, QStringLiteral("1000"));
    m_maxSide->insertItem(0, QStringLiteral("800"));
    m_maxSide->setCurrentIndex(1);
}

void CZentavoImageDecodeDlg::SetMaxSideText(const QString& text) {
    const int listed = m_maxSide->findText(text);
    if (listed >= 0)
        m_maxSide->setCurrentIndex(listed);
    else
        m_maxSide->setEditText(text);
}

void CZentavoImageDecodeDlg::OnBnClickedViewResults() {
    if (g_strResultDir.empty())
        return;
    m_openUrl(UrlForLocalPath(g_strResultDir));
}

void CZentavoImageDecodeDlg::OnBnClickedMarkCheck(bool checked) {
    if (!checked || zentavo::ui::UsableMark(zentavo::app::KeptMarkSettings()))
        return;
    zentavo::app::MarkDialog dialog(this);
    // Kept with 确定, the file shown is the one the dialog decoded already; cancelled, the kept
    // settings are still the unusable ones.
    const bool kept = dialog.exec() == QDialog::Accepted;
    m_markCheck->setChecked(kept && dialog.LoadedMark() != nullptr);
}

void CZentavoImageDecodeDlg::OnBnClickedMarkButton() {
    zentavo::app::MarkDialog dialog(this);
    dialog.exec();
}

bool CZentavoImageDecodeDlg::MarkForBatch(std::shared_ptr<const zentavo::Mark>* mark, std::string* refusal) const {
    if (!m_markCheck->isChecked())
        return true;
    // Read and decoded here, once for the whole batch: the file kept now is the one used, even
    // when it was changed since the box was ticked.
    *mark = zentavo::ui::UsableMark(zentavo::app::KeptMarkSettings(), refusal);
    return *mark != nullptr;
}

void CZentavoImageDecodeDlg::OnNMClickMakerLink(const QString& href) { m_openUrl(QUrl(href)); }

bool CZentavoImageDecodeDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        (static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == m_makerLink && (enter || key == Qt::Key_Space)) {
            OnNMClickMakerLink(QString::fromLatin1(kMakerUrl));
            return true;
        }
        if ((watched == m_viewResults || watched == m_markButton) && enter) {
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CZentavoImageDecodeDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(kUriListMime))
        event->acceptProposedAction();
}

void CZentavoImageDecodeDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(kUriListMime))
        event->acceptProposedAction();
}

void CZentavoImageDecodeDlg::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(kUriListMime))
        return;
    event->acceptProposedAction();
    OnDropFiles(zentavo::app::LocalPathsFromUriList(event->mimeData()->data(kUriListMime)));
}

void CZentavoImageDecodeDlg::OnDropFiles(std::vector<std::string> paths) {
    m_batches->Add(std::move(paths));
}

void CZentavoImageDecodeDlg::OnStartPaths(std::vector<std::string> paths) {
    std::vector<std::string> found = zentavo::ui::SetAsideMissing(std::move(paths), &m_missingStartPaths);
    if (found.empty()) {
        ShowReport(zentavo::ui::WithMissingPaths({}, m_missingStartPaths, false));
        m_missingStartPaths.clear();
        return;
    }
    OnDropFiles(std::move(found));
}

void CZentavoImageDecodeDlg::OnBatchStarting() {
    g_strResultDir.clear();
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    ShowReport(zentavo::ui::WithMissingPaths({}, m_missingStartPaths, true));
    emit batchStarted();
}

void CZentavoImageDecodeDlg::OnBatchStart(std::size_t total) {
    m_progress->setRange(0, ClampToInt(total));
    m_progress->setValue(0);
}

void CZentavoImageDecodeDlg::OnImageDone(std::size_t finished) {
    m_progress->setValue(ClampToInt(finished));
}

void CZentavoImageDecodeDlg::OnBatchDone(const zentavo::BatchResult& result, bool marked) {
    if (result.outcome == zentavo::BatchOutcome::Ran)
        g_strResultDir = result.outputRoot;
    else if (result.outcome == zentavo::BatchOutcome::MaxSideNotPositive)
        m_progress->setRange(0, std::max(1, ClampToInt(result.imagesFound)));
    zentavo::ui::BatchReport report = zentavo::ui::ReportFor(result);
    if (marked && result.outcome == zentavo::BatchOutcome::Ran)
        report = zentavo::ui::WithMarkNote(std::move(report), true);
    ShowReport(zentavo::ui::WithMissingPaths(std::move(report), m_missingStartPaths, true));
    m_missingStartPaths.clear();  // they belong to the first batch only
    emit batchFinished();
}

void CZentavoImageDecodeDlg::OnBatchRefused(const std::string& line) {
    zentavo::ui::BatchReport report;
    report.line = line;
    ShowReport(zentavo::ui::WithMissingPaths(std::move(report), m_missingStartPaths, true));
    m_missingStartPaths.clear();
    emit batchFinished();
}

void CZentavoImageDecodeDlg::ShowReport(const zentavo::ui::BatchReport& report) {
    m_failureDetails = QString::fromUtf8(report.details);
    if (m_detailsView)
        m_detailsView->hide();
    m_status->setStyleSheet(report.isProblem ? kProblemStyle : QString());
    // One line that always ends with its "详情": a line too long for the strip is cut in the
    // middle (where a long path has the least to say), and the whole line goes to the tooltip.
    const QString full = QString::fromUtf8(report.line);
    const QString link = QStringLiteral("　<a href=\"#details\">" ZT_DETAILS_LINK "</a>");
    const QFontMetrics metrics(m_status->font());
    int room = m_status->contentsRect().width() - kStatusSlack;
    if (!report.details.empty())
        room -= metrics.horizontalAdvance(QStringLiteral("　" ZT_DETAILS_LINK));
    const QString shown = metrics.elidedText(full, Qt::ElideMiddle, std::max(room, 0));
    QString tooltip;
    if (shown != full)
        tooltip = QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(full.toHtmlEscaped());
    if (report.details.empty()) {
        m_status->setText(shown.toHtmlEscaped());
        m_status->setToolTip(tooltip);
        return;
    }
    m_status->setText(shown.toHtmlEscaped() + link);
    m_status->setToolTip(tooltip + TooltipFor(report.details));
}

void CZentavoImageDecodeDlg::ShowFailureDetails() {
    if (m_failureDetails.isEmpty())
        return;
    if (!m_detailsView) {
        m_detailsView = new QDialog(this, Qt::Window | Qt::WindowStaysOnTopHint);
        m_detailsView->setObjectName(QStringLiteral("IDD_FAILURE_DETAILS"));
        m_detailsView->setWindowTitle(QStringLiteral(ZT_DETAILS_TITLE));
        auto* text = new QPlainTextEdit(m_detailsView);
        text->setObjectName(QStringLiteral("IDC_FAILURE_LIST"));
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        auto* layout = new QVBoxLayout(m_detailsView);
        layout->addWidget(text);
        m_detailsView->resize(width(), height() * 2);
    }
    m_detailsView->findChild<QPlainTextEdit*>()->setPlainText(m_failureDetails);
    m_detailsView->show();
    m_detailsView->raise();
}
