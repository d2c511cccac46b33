/*
 * Captures thumbnails of listed sites' pages. Sizes come from the settings file into the boxes,
 * and layoutArea checks them and stores them in m_size; the genre list fills the site grid, where
 * rows are marked for capture. A test or run settles the layout, covers the window with the
 * capture area through showArea, loads each page, grabs picWeb into SiteCapture.bmp and scales
 * that into a JPEG. Page loads and wait spin nested event loops, so m_busy turns away a second
 * test, run or close meanwhile, and cmdStop only clears m_running for the loop to see.
 */
#include "gui/SiteCaptureWindow.h"

#include "capture/CaptureRules.h"
#include "core/Numeric.h"
#include "core/ProgramFolder.h"
#include "gui/App.h"
#include "gui/PaintedPageLoad.h"
#include "gui/Prompter.h"
#include "gui/WebView.h"
#include "sites/SiteListing.h"
#include "ui_SiteCaptureWindow.h"

#include <QEventLoop>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <array>
#include <climits>

namespace gui {
namespace {

constexpr int kTwips = 15;
// In pixels 500 / 15 = 33 (integer division), the strip above picWeb that holds the message label
// and cmdStop.
constexpr int kAreaTop = 500 / kTwips; // the capture area's browser sits 500 twips below its top
// Time limit handed to each page load, after which loadAndCapture reports false.
constexpr int kLoadSeconds = 30;
const QColor kStepColour(192, 255, 192);
const char* const kCapturing = "サイトキャプチャー中です。。。キャプチャ中はマウス操作などをしないでください。";

} // namespace

SiteCaptureWindow::SiteCaptureWindow(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SiteCaptureWindow>()) {
    // Opened before the form is built; a core::DbError thrown during construction reaches
    // openSiteCapture, which reports it and shows no window.
    m_db = core::Database::open(app().path("link.mdb"));
    m_ui->setupUi(this);
    restoreArrayNames(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_sites = CaptureSiteList(m_ui->msgList);
    m_pageLoad = new PaintedPageLoad(m_ui->webView, this);
    m_ui->txtSettingURL->setText(manualPage("index.html").toString());
    for (const auto& g : sites::loadGenres(*m_db, app().mode)) m_ui->lstGenreTitle->addItem(qs(g.text()));
    m_sites.splitColumns();
    m_ui->lstGenreTitle->installEventFilter(this);
    m_ui->msgList->installEventFilter(this);
    // The capture area covers the whole window during a test or a run.
    m_ui->picWebArea->hide();
    // m_loading is still true here, so filling the boxes does not run the size and quality
    // handlers; it is cleared only at the end.
    loadSettings();
    connectControls();
    showStep(0);
    setWindowState(windowState() | Qt::WindowMaximized);
    m_loading = false;
}

SiteCaptureWindow::~SiteCaptureWindow() = default;

void SiteCaptureWindow::connectControls() {
    const std::array<QPushButton*, 3> navi = {m_ui->cmdNavi_0_, m_ui->cmdNavi_1_, m_ui->cmdNavi_2_};
    // i is captured by value, so each button shows its own step.
    for (int i = 0; i < 3; ++i) connect(navi[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, i] { showStep(i); });
    connect(m_ui->cmdUnload, &QPushButton::clicked, this, &SiteCaptureWindow::closeWindow);
    connect(m_ui->cmdSettingTest, &QPushButton::clicked, this, &SiteCaptureWindow::captureTest);
    connect(m_ui->cmdSettingAreaTest, &QPushButton::clicked, this, &SiteCaptureWindow::showAreaTest);
    QListWidget* genres = m_ui->lstGenreTitle;
    connect(genres, &QListWidget::itemClicked, this, [this, genres](QListWidgetItem* item) { listEntry(genres->row(item)); });
    // Only while a key is moving through the list; on a click the row change is ignored here,
    // since itemClicked already lists the entry.
    connect(genres, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_keyboardListing) listEntry(row);
    });
    connect(m_ui->cmdOutImageAge, &QPushButton::clicked, this, &SiteCaptureWindow::removeRecentlyCaptured);
    connect(m_ui->msgList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { toggleMark(row); });
    connect(m_ui->msgList, &QTableWidget::customContextMenuRequested, this, &SiteCaptureWindow::showSiteMenu);
    connect(m_ui->cmdStartSiteCapture, &QPushButton::clicked, this, &SiteCaptureWindow::startRun);
    connect(m_ui->cmdStop, &QPushButton::clicked, this, &SiteCaptureWindow::stopRun);
    // txtCSize_1_ is among these, but layoutArea writes it under a QSignalBlocker, so its computed
    // height does not start another layout.
    for (QLineEdit* e : {m_ui->txtCSize_0_, m_ui->txtCSize_1_, m_ui->txtRSize_0_, m_ui->txtRSize_1_})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!m_loading) layoutArea();
        });
    connect(m_ui->txtCjpg, &QLineEdit::textChanged, this, [this] {
        if (m_loading) return;
        const std::string fixed = capture::correctedQuality(ss(m_ui->txtCjpg->text()));
        // setText fires this handler again, which finds the text already corrected and stops.
        if (fixed != ss(m_ui->txtCjpg->text())) m_ui->txtCjpg->setText(qs(fixed));
    });
}

void SiteCaptureWindow::loadSettings() {
    const capture::CaptureSettings s = capture::loadCaptureSettings(app().settings.iniPath);
    m_ui->txtCSize_0_->setText(qs(s.captureWidth));
    m_ui->txtCSize_1_->setText(qs(s.captureHeight));
    m_ui->txtRSize_0_->setText(qs(s.browserWidth));
    m_ui->txtRSize_1_->setText(qs(s.browserHeight));
    m_ui->txtCjpg->setText(qs(s.quality));
    m_ui->txtImageAge->setText(qs(s.imageAge));
}

QTableWidget* SiteCaptureWindow::grid() const { return m_ui->msgList; }

bool SiteCaptureWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->msgList && event->type() == QEvent::Resize) m_sites.splitColumns();
    if (watched == m_ui->lstGenreTitle && event->type() == QEvent::KeyPress) {
        // Moving through the list with the keys lists each entry, as a click does; the flag
        // outlives only the key's own handling.
        m_keyboardListing = true;
        // The zero-delay timer fires after the key's currentRowChanged has been emitted and
        // handled, then clears the flag.
        QTimer::singleShot(0, this, [this] { m_keyboardListing = false; });
    }
    return QDialog::eventFilter(watched, event);
}

void SiteCaptureWindow::showStep(int step) {
    const std::array<QPushButton*, 3> navi = {m_ui->cmdNavi_0_, m_ui->cmdNavi_1_, m_ui->cmdNavi_2_};
    // The step's button gets kStepColour; an empty style sheet puts the others back to their
    // default look.
    for (int i = 0; i < 3; ++i)
        navi[static_cast<size_t>(i)]->setStyleSheet(
            i == step ? QString("background-color: %1;").arg(kStepColour.name()) : QString());
    m_ui->panels->setCurrentIndex(step);
}

void SiteCaptureWindow::showSiteMenu(const QPoint& pos) {
    if (m_sites.rowCount() == 0) return;
    QMenu menu(this);
    QAction* on = menu.addAction("『取得する』　にする");
    menu.addAction("『取得する』　を解除");
    // exec returns null when the menu is dismissed, leaving the marks alone; choosing the second
    // entry turns them off.
    if (QAction* chosen = menu.exec(m_ui->msgList->viewport()->mapToGlobal(pos))) setMarks(chosen == on);
}

void SiteCaptureWindow::showAreaTest() {
    if (m_busy) return;
    // The countdown does not wait for the page; an address captureAddress rejects leaves the web
    // view as it was.
    if (auto url = capture::captureAddress(m_ui->txtSettingURL->text())) m_ui->webView->navigate(*url);
    settleLayout();
    showArea(true);
    for (const char* n : {"５", "４", "３", "２", "１"}) {
        m_ui->lblWebMessage->setText(
            QString("ブラウザ領域の表示テストです。%1秒で設定画面に戻ります。").arg(QString::fromUtf8(n)));
        // Five one-second waits, each a nested event loop, keep the area up for about five
        // seconds.
        wait(1000);
    }
    showArea(false);
}

bool SiteCaptureWindow::layoutArea() {
    QLineEdit* const qualityBox = m_ui->txtCjpg;
    // The quality is corrected first, so its box holds a usable value even when a size correction
    // returns early below.
    const std::string quality = capture::correctedQuality(ss(qualityBox->text()));
    if (quality != ss(qualityBox->text())) qualityBox->setText(qs(quality));
    capture::CaptureSettings s;
    s.captureWidth = ss(m_ui->txtCSize_0_->text());
    s.browserWidth = ss(m_ui->txtRSize_0_->text());
    s.browserHeight = ss(m_ui->txtRSize_1_->text());
    // Only one box is corrected per call; the nested layout started by setText catches any further
    // one, and this outer call returns false.
    if (auto fix = capture::sizeCorrection(s)) {
        QLineEdit* target = fix->box == capture::SizeCorrection::BrowserWidth    ? m_ui->txtRSize_0_
                            : fix->box == capture::SizeCorrection::BrowserHeight ? m_ui->txtRSize_1_
                                                                                  : m_ui->txtCSize_0_;
        target->setText(qs(fix->value)); // runs the layout again
        return false;
    }
    // The boxes accept any number ("1e2", "80.0"); they are read once, as whole pixels, so that the
    // test and the run use exactly what the layout checked.
    const int bw = *core::numericToInt32(s.browserWidth);
    const int bh = *core::numericToInt32(s.browserHeight);
    const int cw = *core::numericToInt32(s.captureWidth);
    // captureHeight gives a long, which is clamped into int range before the cast; a negative
    // result becomes 0.
    const int ch = static_cast<int>(std::clamp<long>(capture::captureHeight(cw, bw, bh), 0, INT_MAX - 2));
    // Quality falls back to 80 when the corrected text is still not an integer.
    m_size = {cw, ch, bw, bh, core::numericToInt32(quality).value_or(80)};
    {
        const QSignalBlocker block(m_ui->txtCSize_1_);
        m_ui->txtCSize_1_->setText(QString::number(ch));
    }
    m_ui->picWebArea->setGeometry(rect());
    m_ui->picWeb->setGeometry(0, kAreaTop, bw, bh);
    // The web view is 16 px wider and taller than picWeb; min keeps the addition within int.
    m_ui->webView->setGeometry(0, 0, std::min(bw, INT_MAX - 16) + 16, std::min(bh, INT_MAX - 16) + 16);
    // 2 px larger than the thumbnail each way, held under QWIDGETSIZE_MAX.
    m_ui->picCapture->setFixedSize(std::min(cw, QWIDGETSIZE_MAX - 2) + 2, std::min(ch, QWIDGETSIZE_MAX - 2) + 2);
    // With a 1280 px window the label is 960 px wide and cmdStop sits at x 980, 290 px wide; the
    // label's width never goes below 0.
    m_ui->lblWebMessage->setGeometry(4, 4, std::max(0, width() - 320), kAreaTop - 8);
    m_ui->cmdStop->setGeometry(width() - 300, 2, 290, kAreaTop - 4);
    // picWeb's width is bw, set above; for example bw 1400 in a 1280 px window reports 1280,
    // resets the box to 800, and that text change lays out again.
    if (m_ui->picWeb->width() > width()) {
        prompter().message(Icon::None, {}, QString("ブラウザ領域の幅が大きすぎます。\nお使いのディスプレイ（解像度）では、最大値は、%1 前後となります。").arg(width()));
        m_ui->txtRSize_0_->setText("800");
        return false;
    }
    // The height allowed is the window's height less the 33 px strip above picWeb.
    if (m_ui->picWeb->height() > height() - kAreaTop) {
        prompter().message(Icon::None, {}, QString("ブラウザ領域の高さが大きすぎます。\nお使いのディスプレイ（解像度）では、最大値は、%1 前後となります。").arg(height() - kAreaTop));
        m_ui->txtRSize_1_->setText("600");
        return false;
    }
    m_ui->picWebArea->raise();
    return true;
}

void SiteCaptureWindow::settleLayout() {
    // A correction puts the new text into its box, whose change signal runs the layout again with
    // it (and m_size follows); the test or run then goes on with the corrected values rather than
    // leaving the user to start it again. Looping here would only repeat the size boxes.
    layoutArea();
}

void SiteCaptureWindow::showArea(bool on) {
    // The area only covers the controls, the keyboard still reaches them: while it is up everything
    // but cmdStop is disabled, or a key on a button behind it would start a second pass inside this
    // one's event loop, or close the window under it.
    QWidget* const area = m_ui->picWebArea;
    // Parking happens only on the first call while not busy, so showing the area twice does not
    // park twice.
    if (on && !m_busy) {
        m_busy = true;
        m_focusBefore = focusWidget();
        m_parked.park(this, area);
    }
    area->setVisible(on);
    if (on) {
        area->raise();
        m_ui->cmdStop->setFocus(Qt::OtherFocusReason);
    } else if (m_busy) {
        m_parked.release();
        // m_focusBefore is a QPointer, so a widget deleted meanwhile leaves it null and no focus
        // is set.
        if (m_focusBefore) m_focusBefore->setFocus(Qt::OtherFocusReason);
        m_busy = false;
    }
}

void SiteCaptureWindow::wait(int ms) {
    // A local event loop, so events, cmdStop's click included, are handled during the wait; the
    // timer is parented to the loop and goes with it.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool SiteCaptureWindow::loadAndCapture(const QUrl& url, const QString& prefix) {
    const bool completed = m_pageLoad->load(url, kLoadSeconds, [this, &prefix](int left) {
        // The prefix, when given, is followed by two full-width spaces before the seconds left.
        m_ui->lblWebMessage->setText(prefix + (prefix.isEmpty() ? "" : "　　") + QString::number(left) +
                                     "　　キャプチャ中はマウス操作などをしないでください。");
    });
    QWidget* const picture = m_ui->picWeb;
    // Grabbed even after a time-out, so startRun can keep whatever loaded; the picture covers
    // picWeb's own area only.
    picture->grab(QRect(QPoint(0, 0), picture->size())).toImage().save(qs(app().path("SiteCapture.bmp")), "BMP");
    return completed;
}

bool SiteCaptureWindow::saveThumbnail(const Sizes& size, const std::string& path) {
    // Read back from the bitmap file loadAndCapture wrote, not from memory.
    const QImage thumb =
        capture::scaleCapture(QImage(qs(app().path("SiteCapture.bmp"))), size.captureWidth, size.captureHeight);
    if (thumb.isNull()) {
        prompter().message(Icon::Warning, "サイトキャプチャー", "サイトキャプチャを縮小中にエラーが発生しました。");
        return false;
    }
    m_ui->picCapture->setPixmap(QPixmap::fromImage(thumb));
    capture::writeJpeg(thumb, path, size.quality);
    return true;
}

void SiteCaptureWindow::captureTest() {
    if (m_busy) return;
    m_ui->lblWebMessage->setText(kCapturing);
    settleLayout();
    showArea(true);
    const auto url = capture::captureAddress(m_ui->txtSettingURL->text());
    // An address captureAddress rejects skips the load and ends like a time-out.
    const bool completed = url && loadAndCapture(*url, {});
    showArea(false);
    if (!completed) {
        prompter().message(Icon::Warning, "サイトキャプチャー", "接続がタイムアウトしたため、取得を中止しました。");
        return;
    }
    // The test thumbnail goes to SiteCapture.jpg with the sizes the settled layout stored.
    saveThumbnail(m_size, app().path("SiteCapture.jpg"));
}

void SiteCaptureWindow::listEntry(int index) {
    if (index < 0) return;
    QListWidget* const genres = m_ui->lstGenreTitle;
    genres->setCurrentRow(index);
    sites::SiteQuery query;
    // Entry 0 lists every site after asking whether set-aside sites are included too, and entry 1
    // runs the mismatch query; any later entry needs a genre ID read from its text, or nothing is
    // listed.
    if (index == 0) {
        const bool setAsideToo = prompter().message(Icon::None, "表示範囲の選択", "ダメサイト、保留サイト　も表示しますか？",
                                                Buttons::YesNo) == Answer::Yes;
        query = sites::allSitesQuery(app().mode, setAsideToo);
    } else if (index == 1) {
        query = sites::mismatchQuery(app().mode);
    } else if (auto id = sites::genreIdOfEntry(ss(genres->item(index)->text()))) {
        query = sites::genreQuery(app().mode, *id);
    } else {
        return;
    }
    const WaitCursor wait;
    m_sites.show(sites::fillGrid(*m_db, query, app().settings.sinseiInterval, core::todayIsoDate()));
}

void SiteCaptureWindow::removeRecentlyCaptured() {
    const std::string days = capture::correctedImageAge(ss(m_ui->txtImageAge->text()));
    m_ui->txtImageAge->setText(qs(days));
    // The corrected text is written back to the box first; 30 days applies if it is still not an
    // integer.
    m_sites.unmarkRecent(core::numericToInt32(days).value_or(30), QDate::currentDate());
}

void SiteCaptureWindow::startRun() {
    if (m_busy) return;
    if (m_sites.rowCount() == 0) {
        prompter().message(Icon::Information, "サイトキャプチャ", "取得対象のサイトがありません。");
        return;
    }
    m_ui->lblWebMessage->setText(kCapturing);
    settleLayout();
    showArea(true);
    // Lets the area paint before the first load starts.
    QCoreApplication::processEvents();
    m_running = true;
    // Copied once, so the whole run uses the same sizes.
    const Sizes size = m_size;
    for (int row = 0; row < m_sites.rowCount(); ++row) {
        // cmdStop only clears m_running; the question is asked at the next row, and No resumes the
        // run.
        if (!m_running) {
            if (prompter().message(Icon::None, "サイトキャプチャ", "ここで中断してもよろしいですか？", Buttons::YesNo) ==
                Answer::Yes) {
                showArea(false);
                return;
            }
            m_running = true;
        }
        if (!isMarked(row)) continue;
        // Not a web page: skipped as a page that never loads, without asking to keep the area's
        // picture, which still shows the previous site.
        const auto url = capture::captureAddress(m_sites.address(row));
        if (!url) continue;
        const QString prefix = QString("%1 / %2サイト").arg(row + 1).arg(m_sites.rowCount() + 1);
        // On a time-out, Yes keeps the partial picture and saves it; otherwise the site is
        // skipped.
        if (!loadAndCapture(*url, prefix) &&
            prompter().message(Icon::None, "サイトキャプチャー", "接続がタイムアウトしました。\n\n今の状態をキャプチャしますか？",
                               Buttons::YesNo) != Answer::Yes)
            continue;
        saveThumbnail(size, app().path(capture::thumbnailName(m_sites.linkId(row))));
    }
    showArea(false);
    prompter().message(Icon::Information, "サイトキャプチャ", "完了しました。");
}

void SiteCaptureWindow::closeWindow() {
    if (m_busy) return;
    // All six boxes are saved as their text stands, before accept closes the window; reject is
    // overridden and does nothing.
    capture::CaptureSettings s;
    s.captureWidth = ss(m_ui->txtCSize_0_->text());
    s.captureHeight = ss(m_ui->txtCSize_1_->text());
    s.browserWidth = ss(m_ui->txtRSize_0_->text());
    s.browserHeight = ss(m_ui->txtRSize_1_->text());
    s.quality = ss(m_ui->txtCjpg->text());
    s.imageAge = ss(m_ui->txtImageAge->text());
    capture::saveCaptureSettings(app().settings.iniPath, s);
    accept();
}

void openSiteCapture(QWidget* parent) {
    try {
        // The window lives on the stack and is destroyed when exec returns.
        SiteCaptureWindow window(parent);
        window.exec();
    } catch (const core::DbError& e) {
        prompter().message(Icon::Error, "サイトキャプチャ", "link.mdb を開けませんでした。\n\n" + qs(e.what()));
    }
}

} // namespace gui
