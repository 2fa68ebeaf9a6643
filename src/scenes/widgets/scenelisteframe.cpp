/*
 * Implements the scene editor's two panels. TSFrame holds the active video's TSceneList and
 * rebuilds its list widget from each item's text, turning row changes into sceneChosen. Loading,
 * saving and exports go through the scene-file routines, with the main window's
 * TSceneFrameServices supplying context, paths and the opener; failures go to reportError when one
 * is set. TSceneBase keeps one shared scene, seeks the navigator to its start when it is shown,
 * and redraws the labels, thumbnail and caption from it. RefreshShown can be called again after
 * edits without moving the video.
 */
#include "scenes/widgets/scenelisteframe.h"

#include "platform/shell/pathroutines.h"
#include "scenes/edittitres.h"
#include "scenes/scenefile.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace vidora {
namespace {

// Opens the file with the desktop's program, where there is a desktop.
void OpenWithDesktop(const QString &file)
{
    // The offscreen and minimal Qt platforms have no desktop session, so the exported file is just
    // left on disk.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

} // namespace

// This is the default outputPath of the services: the video's companion file name with the given
// ending.
QString TSceneFrameServices::CompanionName(const QString &video, const QString &ending)
{
    return CompanionFileName(video, ending);
}

TSFrame::TSFrame(TSceneFrameServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    // Calling an empty std::function throws std::bad_function_call, and ExportOffice always calls
    // openFile after a successful export, so the desktop opener is filled in here.
    if (!m_services.openFile)
        m_services.openFile = OpenWithDesktop;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lb = new QListWidget(this);
    labSelect = new QLabel(this);
    labSelect->setAlignment(Qt::AlignCenter);
    // The list takes all the spare height (stretch 1), and the selection label keeps its own
    // height below it.
    layout->addWidget(lb, 1);
    layout->addWidget(labSelect);
    // Emptying the list reports row -1, and the range check passes only rows that index m_scenes.
    // ClearScenes and RefreshList block the list's signals while rebuilding, so a rebuild never
    // emits sceneChosen.
    connect(lb, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < Count())
            emit sceneChosen(row);
    });
}

void TSFrame::ShowFrame()
{
    show();
    raise();
}

void TSFrame::HideFrame()
{
    hide();
}

void TSFrame::ShowScenes(const QString &videoName, std::uint32_t frameCount)
{
    // A video with a saved scene file gets its stored list; any other video gets the unanalysed
    // list built for frameCount frames.
    if (HasScnFile(videoName))
        LoadScenes(videoName);
    else
        ShowUnanalysed(videoName, frameCount);
}

void TSFrame::LoadScenes(const QString &videoName)
{
    ClearScenes();
    m_scenes = LoadSceneListOf(videoName, m_services.context());
    RefreshList();
    // The list now matches the file on disk, so it starts out unmodified.
    Modified = false;
    VideoName = videoName;
}

void TSFrame::ShowUnanalysed(const QString &videoName, std::uint32_t frameCount)
{
    ClearScenes();
    VideoName = videoName;
    Modified = false;
    m_scenes = UnanalysedSceneList(frameCount, m_services.context());
    RefreshList();
}

void TSFrame::ClearScenes()
{
    // The blocker keeps clear() from emitting currentRowChanged(-1) while the items go.
    const QSignalBlocker block(lb);
    lb->clear();
    m_scenes.clear();
}

void TSFrame::RefreshList()
{
    const QSignalBlocker block(lb);
    // The current row is restored after the items are added again, so an edit keeps the selection.
    // For example, row 3 stays current when at least 4 items remain; otherwise no row is current.
    const int row = lb->currentRow();
    lb->clear();
    for (const TSceneItem &item : m_scenes)
        lb->addItem(item.Text);
    if (row >= 0 && row < lb->count())
        lb->setCurrentRow(row);
}

std::shared_ptr<TSceneClass> TSFrame::GetScene(int index) const
{
    // An out-of-range index, including -1 for no selection, gives an empty pointer; a valid one
    // shares ownership of the list's scene.
    if (index < 0 || index >= Count())
        return nullptr;
    return m_scenes[static_cast<std::size_t>(index)].Scene;
}

void TSFrame::Fail(const QString &message)
{
    // Without a reportError handler the message is dropped, and only the false return tells the
    // caller.
    if (m_services.reportError)
        m_services.reportError(message);
}

bool TSFrame::SaveScn(const QString &videoName)
{
    QString error;
    if (!SaveSceneList(videoName, m_scenes, error)) {
        Fail(error);
        return false;
    }
    // Modified is cleared only after a successful save, so a failed save keeps the list marked as
    // changed.
    Modified = false;
    return true;
}

bool TSFrame::ExportText(const QString &videoName)
{
    QString error;
    if (!ExportSceneText(videoName, m_scenes, m_services.listing, error)) {
        Fail(error);
        return false;
    }
    return true;
}

bool TSFrame::ExportOffice(TOfficeFormat format, const QString &videoName)
{
    // The output path comes from outputPath with the format's ending, and the file is handed to
    // openFile only once the export has succeeded.
    const QString out = m_services.outputPath(videoName, OfficeEnding(format));
    QString error;
    if (!ExportSceneOffice(format, videoName, out, m_scenes, m_services.office, error)) {
        Fail(error);
        return false;
    }
    m_services.openFile(out);
    return true;
}

bool TSFrame::ExportExcel(const QString &videoName)
{
    return ExportOffice(TOfficeFormat::Xls, videoName);
}

bool TSFrame::ExportWord(const QString &videoName)
{
    return ExportOffice(TOfficeFormat::Doc, videoName);
}

bool TSFrame::ExportCalc(const QString &videoName)
{
    return ExportOffice(TOfficeFormat::Ods, videoName);
}

bool TSFrame::ExportWriter(const QString &videoName)
{
    return ExportOffice(TOfficeFormat::Odt, videoName);
}

std::uint32_t TSFrame::NextSceneStart(std::uint32_t position, std::uint32_t fallback) const
{
    return vidora::NextSceneStart(m_scenes, position, fallback);
}

std::uint32_t TSFrame::PrevSceneStart(std::uint32_t position) const
{
    return vidora::PrevSceneStart(m_scenes, position);
}

void TSFrame::GoNextScene(std::uint32_t frameCount)
{
    // Without a navigator there is no video to move, so nothing happens.
    ISceneNavigator *nav = m_services.navigator;
    if (!nav)
        return;
    // Playback is paused before the seek so the view rests on the target frame. frameCount is
    // passed as NextSceneStart's fallback.
    nav->Pause();
    nav->SeekTo(NextSceneStart(nav->CurrentFrame(), frameCount));
}

void TSFrame::GoPrevScene()
{
    ISceneNavigator *nav = m_services.navigator;
    if (!nav)
        return;
    nav->Pause();
    nav->SeekTo(PrevSceneStart(nav->CurrentFrame()));
}

TSceneBase::TSceneBase(TSceneFrameServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    // The panel stands in the information frame's place, 296 × 208: the
    // heading, the scene's texts at the left with its thumbnail beside them,
    // the caption below.
    setAutoFillBackground(true);
    auto *heading = new QLabel(QStringLiteral("Scenes Editor"), this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setGeometry(4, 2, 288, 16);
    // Five labels are stacked 17 pixels apart from y = 20, so the fifth, labDatecode, sits at 20 +
    // 4 × 17 = 88. Each stops 8 pixels short of the image: 148 − 8 = 140 wide.
    constexpr int kTop = 20, kRow = 17;
    int row = 0;
    for (QLabel **label : {&labScene, &labDuree, &labTimeStamp, &labTimecode, &labDatecode}) {
        *label = new QLabel(this);
        (*label)->setGeometry(4, kTop + row++ * kRow, ImageBounds.left() - 8, 16);
    }
    image = new QLabel(this);
    image->setGeometry(ImageBounds);
    image->setAlignment(Qt::AlignCenter);
    memoTitre = new QPlainTextEdit(this);
    // QRect::bottom of (148, 20, 144, 108) is 20 + 108 − 1 = 127. The caption therefore starts at
    // 131 and is 204 − 127 − 4 = 73 pixels high.
    memoTitre->setGeometry(4, ImageBounds.bottom() + 4, 288, 204 - ImageBounds.bottom() - 4);
    // The caption is at most kMaxCaption characters.
    connect(memoTitre, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = memoTitre->toPlainText();
        // The blocker keeps the shortening setPlainText from running this handler again.
        // setPlainText moves the cursor away from the end, so it is put back there for further
        // typing.
        if (text.size() > kMaxCaption) {
            const QSignalBlocker block(memoTitre);
            memoTitre->setPlainText(text.left(kMaxCaption));
            memoTitre->moveCursor(QTextCursor::End);
        }
    });
}

void TSceneBase::ShowScene(std::shared_ptr<TSceneClass> scene)
{
    // An empty scene is stored as shown, but nothing is redrawn and the video stays put, so the
    // labels keep the previous scene's texts.
    m_shown = std::move(scene);
    if (!m_shown)
        return;
    if (m_services.navigator)
        m_services.navigator->SeekTo(m_shown->StartFrame);
    RefreshShown();
}

void TSceneBase::RefreshShown()
{
    if (!m_shown)
        return;
    const TSceneContext context = m_services.context();
    labDuree->setText(QStringLiteral("Duration ") + FormatDuration(m_shown->Length(), context));
    labScene->setText(QStringLiteral("Scene ") + QString::number(m_shown->Number));
    labDatecode->setText(m_shown->DatecodeText);
    labTimecode->setText(m_shown->TimecodeText);
    labTimeStamp->setText(m_shown->StartText);
    QImage thumb = m_shown->Thumbnail;
    // A scene without a thumbnail gets a black image of ThumbnailSize for the video's dimensions.
    // Without a video, or with an empty size, the null image goes on to the fit.
    if (thumb.isNull() && context.video) {
        // A scene whose picture was not made shows black at the picture's size.
        const QSize size = ThumbnailSize(context.video->width, context.video->height);
        if (!size.isEmpty()) {
            thumb = QImage(size, QImage::Format_BGR888);
            thumb.fill(Qt::black);
        }
    }
    // The label is moved to the fitted rectangle and the pixmap is scaled to it. ImageBounds keeps
    // the full area, so each refresh fits from it and not from the last fitted rectangle.
    const std::optional<QRect> fit = FitRectKeepAspect(thumb.width(), thumb.height(), ImageBounds);
    if (fit) {
        image->setGeometry(*fit);
        image->setPixmap(QPixmap::fromImage(thumb).scaled(fit->size()));
    } else {
        image->clear();
    }
    // Blocking keeps this programmatic text out of the length-limit handler. The title is the
    // first line and the subtitle follows after the newline.
    const QSignalBlocker block(memoTitre);
    memoTitre->setPlainText(m_shown->Title + QLatin1Char('\n') + m_shown->Subtitle);
}

} // namespace vidora
