#include "gui/SiteCaptureWindow.h"

#include "capture/CaptureRules.h"
#include "core/Numeric.h"
#include "core/ProgramFolder.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/Prompter.h"
#include "gui/WebView.h"
#include "sites/SiteListing.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace gui {
namespace {

constexpr int kTwips = 15;
constexpr int kAreaTop = 500 / kTwips; // the capture area's browser sits 500 twips below its top
const QColor kStepColour(192, 255, 192);
const char* const kCapturing = "サイトキャプチャー中です。。。キャプチャ中はマウス操作などをしないでください。";
const char* const kMark = "取得する";

QLabel* text(const char* t, const char* colour = nullptr) {
    auto* l = new QLabel(QString::fromUtf8(t));
    l->setTextFormat(Qt::PlainText);
    if (colour) l->setStyleSheet(QString("color: %1;").arg(colour));
    return l;
}

QPushButton* button(const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(name);
    return b;
}

} // namespace

SiteCaptureWindow::SiteCaptureWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSiteCapture");
    setWindowTitle("サイトキャプチャ");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_db = core::Database::open(app().path("link.mdb"));
    auto* root = new QVBoxLayout(this);

    auto* steps = new QHBoxLayout;
    const char* captions[] = {"１．初期設定", "２．取得するサイトを選択", "３．キャプチャをスタート"};
    for (int i = 0; i < 3; ++i) {
        m_navi[i] = new QPushButton(QString::fromUtf8(captions[i]));
        m_navi[i]->setObjectName(QString("cmdNavi(%1)").arg(i));
        m_navi[i]->setFixedHeight(40);
        connect(m_navi[i], &QPushButton::clicked, this, [this, i] { showStep(i); });
        steps->addWidget(m_navi[i]);
    }
    steps->addStretch();
    auto* unload = button("cmdUnload", "閉じる");
    connect(unload, &QPushButton::clicked, this, &SiteCaptureWindow::closeWindow);
    steps->addWidget(unload);
    root->addLayout(steps);

    m_panels = new QStackedWidget;
    root->addWidget(m_panels, 1);

    // Step 1: settings.
    auto* setting = new QWidget;
    setting->setObjectName("picSetting");
    auto* sg = new QGridLayout(setting);
    auto box = [](const QString& name) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        e->setMaximumWidth(80);
        return e;
    };
    m_cSize[0] = box("txtCSize(0)");
    m_cSize[1] = box("txtCSize(1)");
    m_cSize[1]->setReadOnly(true);
    m_rSize[0] = box("txtRSize(0)");
    m_rSize[1] = box("txtRSize(1)");
    m_quality = box("txtCjpg");
    const std::pair<const char*, QLineEdit*> rows[] = {{"キャプチャ後の幅", m_cSize[0]},
                                                        {"キャプチャ後の高さ", m_cSize[1]},
                                                        {"ブラウザ領域の幅", m_rSize[0]},
                                                        {"ブラウザ領域の高さ", m_rSize[1]},
                                                        {"JPEGファイルの圧縮率", m_quality}};
    int r = 0;
    for (const auto& [label, edit] : rows) {
        sg->addWidget(text(label), r, 0);
        sg->addWidget(edit, r, 1);
        if (edit != m_quality) sg->addWidget(text("ピクセル"), r, 2);
        ++r;
    }
    m_testUrl = box("txtSettingURL");
    m_testUrl->setMaximumWidth(QWIDGETSIZE_MAX);
    m_testUrl->setText(manualPage("index.html").toString());
    sg->addWidget(m_testUrl, r++, 0, 1, 3);
    auto* areaTest = button("cmdSettingAreaTest", "ブラウザ領域のサイズを確認");
    auto* captureTestButton = button("cmdSettingTest", "キャプチャテスト");
    sg->addWidget(areaTest, r, 0);
    sg->addWidget(captureTestButton, r++, 1, 1, 2);
    m_picCapture = new QLabel;
    m_picCapture->setObjectName("picCapture");
    m_picCapture->setFrameShape(QFrame::Box);
    sg->addWidget(m_picCapture, r++, 0, 1, 3, Qt::AlignLeft | Qt::AlignTop);
    sg->addWidget(text("※サイトキャプチャでは、 GDI+ と呼ばれる機能を使用しています。", "red"), r++, 0, 1, 3);
    for (const char* line : {"Windows XP では、GDI+が標準でサポートされているため、", "問題なく利用できます。",
                             "Windows98,Me,2000 をお使いの方は、 サイトキャプチャの ",
                             "利用を諦めるか、別途自前で GDI+ をインストールしてください。"})
        sg->addWidget(text(line), r++, 0, 1, 3);
    sg->setRowStretch(r, 1);
    sg->setColumnStretch(3, 1);
    m_panels->addWidget(setting);
    connect(captureTestButton, &QPushButton::clicked, this, &SiteCaptureWindow::captureTest);
    connect(areaTest, &QPushButton::clicked, this, [this] {
        if (m_busy) return;
        if (auto url = capture::captureAddress(m_testUrl->text())) m_web->navigate(*url);
        settleLayout();
        showArea(true);
        const char* counts[] = {"５", "４", "３", "２", "１"};
        for (const char* n : counts) {
            m_message->setText(QString("ブラウザ領域の表示テストです。%1秒で設定画面に戻ります。").arg(QString::fromUtf8(n)));
            wait(1000);
        }
        showArea(false);
    });

    // Step 2: the sites to capture.
    auto* list = new QWidget;
    list->setObjectName("fraSiteList");
    auto* lg = new QHBoxLayout(list);
    auto* left = new QVBoxLayout;
    m_genres = new QListWidget;
    m_genres->setObjectName("lstGenreTitle");
    m_genres->addItem("全て表示");
    m_genres->addItem("状態が一致しないサイト");
    for (const auto& g : sites::loadGenres(*m_db, app().mode)) m_genres->addItem(qs(g.text()));
    connect(m_genres, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { listEntry(m_genres->row(item)); });
    m_genres->installEventFilter(this);
    connect(m_genres, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_keyboardListing) listEntry(row);
    });
    left->addWidget(m_genres, 1);
    auto* ageRow = new QHBoxLayout;
    m_imageAge = box("txtImageAge");
    ageRow->addWidget(m_imageAge);
    ageRow->addWidget(text("日"));
    left->addLayout(ageRow);
    auto* outAge = button("cmdOutImageAge", "前回取得より、一定期間経過していないサイトを外す");
    connect(outAge, &QPushButton::clicked, this, &SiteCaptureWindow::removeRecentlyCaptured);
    left->addWidget(outAge);
    lg->addLayout(left);
    auto* right = new QVBoxLayout;
    right->addWidget(text("↓↓　ダブルクリックするか、右クリックで切り換えを行ってください。"));
    m_grid = new QTableWidget(0, 10);
    m_grid->setObjectName("msgList");
    m_grid->setHorizontalHeaderLabels(
        {"ID", "取得対象", "取得年月日", "サイト名", "表示", "申請", "確認", "URL", "リンク元URL", "リンク元文字列"});
    m_grid->verticalHeader()->setVisible(false);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    splitColumns();
    m_grid->installEventFilter(this);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { toggleMark(row); });
    connect(m_grid, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (m_grid->rowCount() == 0) return;
        QMenu menu(this);
        QAction* on = menu.addAction("『取得する』　にする");
        QAction* off = menu.addAction("『取得する』　を解除");
        QAction* chosen = menu.exec(m_grid->viewport()->mapToGlobal(pos));
        if (chosen) setMarks(chosen == on);
        (void)off;
    });
    right->addWidget(m_grid, 1);
    lg->addLayout(right, 1);
    m_panels->addWidget(list);

    // Step 3: start.
    auto* start = new QWidget;
    start->setObjectName("fraCaptureStart");
    auto* stl = new QVBoxLayout(start);
    stl->addWidget(text("キャプチャ画像は、コルヴェイン本体と同じフォルダ内に"));
    stl->addWidget(text("kr_sc　というフォルダを作成し、その中に保存されます。"));
    stl->addWidget(text("サイトキャプチャを開始したら、指示が無いかぎり、"));
    stl->addWidget(text("何も操作をしないでください。", "red"));
    stl->addWidget(text("１サイト辺り、約５秒（最大30秒）かかることがあります。"));
    auto* startButton = button("cmdStartSiteCapture", "サイトキャプチャを開始する");
    connect(startButton, &QPushButton::clicked, this, &SiteCaptureWindow::startRun);
    stl->addWidget(startButton, 0, Qt::AlignLeft);
    stl->addStretch();
    m_panels->addWidget(start);

    // The capture area covers the whole window during a test or a run.
    m_area = new QWidget(this);
    m_area->setObjectName("picWebArea");
    m_area->setAutoFillBackground(true);
    m_message = new QLabel(m_area);
    m_message->setObjectName("lblWebMessage");
    m_message->setStyleSheet("color: red; font-size: 12pt;");
    m_stop = button("cmdStop", "今取得中のサイトで中断する");
    m_stop->setParent(m_area);
    connect(m_stop, &QPushButton::clicked, this, &SiteCaptureWindow::stopRun);
    m_picWeb = new QWidget(m_area);
    m_picWeb->setObjectName("picWeb");
    m_web = new WebView(m_picWeb);
    m_web->setObjectName("webView");
    connect(m_web, &WebView::documentComplete, this, [this](bool) {
        // The view still shows the previous page when the load completes; the capture waits until
        // the new one has been drawn.
        m_pageComplete = true;
        m_web->whenPainted([this, serial = m_loadSerial] {
            if (serial != m_loadSerial) return;
            m_pagePainted = true;
            if (m_waitLoop) m_waitLoop->quit();
        });
        if (m_waitLoop) m_waitLoop->quit();
    });
    m_area->hide();

    const capture::CaptureSettings s = capture::loadCaptureSettings(app().settings.iniPath);
    m_cSize[0]->setText(qs(s.captureWidth));
    m_cSize[1]->setText(qs(s.captureHeight));
    m_rSize[0]->setText(qs(s.browserWidth));
    m_rSize[1]->setText(qs(s.browserHeight));
    m_quality->setText(qs(s.quality));
    m_imageAge->setText(qs(s.imageAge));
    for (QLineEdit* e : {m_cSize[0], m_cSize[1], m_rSize[0], m_rSize[1]})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!m_loading) layoutArea();
        });
    connect(m_quality, &QLineEdit::textChanged, this, [this] {
        if (m_loading) return;
        const std::string fixed = capture::correctedQuality(ss(m_quality->text()));
        if (fixed != ss(m_quality->text())) m_quality->setText(qs(fixed));
    });
    showStep(0);
    setWindowState(windowState() | Qt::WindowMaximized);
    m_loading = false;
}

void SiteCaptureWindow::splitColumns() {
    static const int twips[] = {700, 1000, 1800, 0, 500, 500, 500, 0, 0, 0};
    const int fixed = 700 + 1000 + 1800 + 500 * 3;
    const int freeTwips = std::max(0, m_grid->width() * kTwips - fixed - 400);
    for (int c = 0; c < 10; ++c) {
        int w = twips[c];
        if (c == 3) w = freeTwips * 6 / 10;
        if (c == 9) w = freeTwips * 4 / 10;
        m_grid->setColumnHidden(c, c == 7 || c == 8);
        m_grid->setColumnWidth(c, w / kTwips);
    }
}

bool SiteCaptureWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::Resize) splitColumns();
    if (watched == m_genres && event->type() == QEvent::KeyPress) {
        // Moving through the list with the keys lists each entry, as a click does; the flag
        // outlives only the key's own handling.
        m_keyboardListing = true;
        QTimer::singleShot(0, this, [this] { m_keyboardListing = false; });
    }
    return QDialog::eventFilter(watched, event);
}

void SiteCaptureWindow::showStep(int step) {
    for (int i = 0; i < 3; ++i)
        m_navi[i]->setStyleSheet(i == step ? QString("background-color: %1;").arg(kStepColour.name()) : QString());
    m_panels->setCurrentIndex(step);
}

QString SiteCaptureWindow::settingsIni() const { return qs(app().settings.iniPath); }

bool SiteCaptureWindow::layoutArea() {
    const std::string quality = capture::correctedQuality(ss(m_quality->text()));
    if (quality != ss(m_quality->text())) m_quality->setText(qs(quality));
    capture::CaptureSettings s;
    s.captureWidth = ss(m_cSize[0]->text());
    s.browserWidth = ss(m_rSize[0]->text());
    s.browserHeight = ss(m_rSize[1]->text());
    if (auto fix = capture::sizeCorrection(s)) {
        QLineEdit* target = fix->box == capture::SizeCorrection::BrowserWidth    ? m_rSize[0]
                            : fix->box == capture::SizeCorrection::BrowserHeight ? m_rSize[1]
                                                                                  : m_cSize[0];
        target->setText(qs(fix->value)); // runs the layout again
        return false;
    }
    // The boxes accept any number ("1e2", "80.0"); they are read once, as whole pixels, so that the
    // test and the run use exactly what the layout checked.
    const int bw = *core::numericToInt32(s.browserWidth);
    const int bh = *core::numericToInt32(s.browserHeight);
    const int cw = *core::numericToInt32(s.captureWidth);
    const int ch = static_cast<int>(std::clamp<long>(capture::captureHeight(cw, bw, bh), 0, INT_MAX - 2));
    m_size = {cw, ch, bw, bh, core::numericToInt32(quality).value_or(80)};
    {
        const QSignalBlocker block(m_cSize[1]);
        m_cSize[1]->setText(QString::number(ch));
    }
    m_area->setGeometry(rect());
    m_picWeb->setGeometry(0, kAreaTop, bw, bh);
    m_web->setGeometry(0, 0, std::min(bw, INT_MAX - 16) + 16, std::min(bh, INT_MAX - 16) + 16);
    m_picCapture->setFixedSize(std::min(cw, QWIDGETSIZE_MAX - 2) + 2, std::min(ch, QWIDGETSIZE_MAX - 2) + 2);
    m_message->setGeometry(4, 4, std::max(0, width() - 320), kAreaTop - 8);
    m_stop->setGeometry(width() - 300, 2, 290, kAreaTop - 4);
    if (m_picWeb->width() > width()) {
        prompter().message(Icon::None, {}, QString("ブラウザ領域の幅が大きすぎます。\nお使いのディスプレイ（解像度）では、最大値は、%1 前後となります。").arg(width()));
        m_rSize[0]->setText("800");
        return false;
    }
    if (m_picWeb->height() > height() - kAreaTop) {
        prompter().message(Icon::None, {}, QString("ブラウザ領域の高さが大きすぎます。\nお使いのディスプレイ（解像度）では、最大値は、%1 前後となります。").arg(height() - kAreaTop));
        m_rSize[1]->setText("600");
        return false;
    }
    m_area->raise();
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
    if (on && !m_busy) {
        m_busy = true;
        m_focusBefore = focusWidget();
        m_parked.park(this, m_area);
    }
    m_area->setVisible(on);
    if (on) {
        m_area->raise();
        m_stop->setFocus(Qt::OtherFocusReason);
    } else if (m_busy) {
        m_parked.release();
        if (m_focusBefore) m_focusBefore->setFocus(Qt::OtherFocusReason);
        m_busy = false;
    }
}

void SiteCaptureWindow::wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool SiteCaptureWindow::loadAndCapture(const QUrl& url, const QString& prefix) {
    ++m_loadSerial;
    m_pageComplete = false;
    m_pagePainted = false;
    m_web->navigate(url);
    bool completed = false;
    for (int n = 30;; --n) {
        QCoreApplication::processEvents();
        // A page that completed but was never drawn within the count is a time-out: the view
        // would show what was there before it.
        if (m_pageComplete && m_pagePainted) {
            completed = true;
            break;
        }
        if (n == 0) break;
        m_message->setText(prefix + (prefix.isEmpty() ? "" : "　　") + QString::number(n) +
                           "　　キャプチャ中はマウス操作などをしないでください。");
        // Wait a second, or less when the page completes or is drawn first.
        QEventLoop loop;
        m_waitLoop = &loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        m_waitLoop = nullptr;
    }
    m_picWeb->grab(QRect(QPoint(0, 0), m_picWeb->size())).toImage().save(qs(app().path("SiteCapture.bmp")), "BMP");
    return completed;
}

void SiteCaptureWindow::captureTest() {
    if (m_busy) return;
    m_message->setText(kCapturing);
    settleLayout();
    showArea(true);
    const auto url = capture::captureAddress(m_testUrl->text());
    const bool completed = url && loadAndCapture(*url, {});
    showArea(false);
    if (!completed) {
        prompter().message(Icon::Warning, "サイトキャプチャー", "接続がタイムアウトしたため、取得を中止しました。");
        return;
    }
    const QImage thumb =
        capture::scaleCapture(QImage(qs(app().path("SiteCapture.bmp"))), m_size.captureWidth, m_size.captureHeight);
    if (thumb.isNull()) {
        prompter().message(Icon::Warning, "サイトキャプチャー", "サイトキャプチャを縮小中にエラーが発生しました。");
        return;
    }
    m_picCapture->setPixmap(QPixmap::fromImage(thumb));
    capture::writeJpeg(thumb, app().path("SiteCapture.jpg"), m_size.quality);
}

void SiteCaptureWindow::listEntry(int index) {
    if (index < 0) return;
    m_genres->setCurrentRow(index);
    sites::SiteQuery query;
    if (index == 0) {
        const bool special = prompter().message(Icon::None, "表示範囲の選択", "ダメサイト、保留サイト　も表示しますか？",
                                                Buttons::YesNo) == Answer::Yes;
        query = sites::allSitesQuery(app().mode, special);
    } else if (index == 1) {
        query = sites::mismatchQuery(app().mode);
    } else if (auto id = sites::genreIdOfEntry(ss(m_genres->item(index)->text()))) {
        query = sites::genreQuery(app().mode, *id);
    } else {
        return;
    }
    const WaitCursor wait;
    const core::ProgramSettings& s = app().settings;
    const sites::GridFill fill = sites::fillGrid(*m_db, query, s.sinseiInterval, core::todayIsoDate());
    m_grid->setUpdatesEnabled(false);
    m_grid->setRowCount(static_cast<int>(fill.rows.size()));
    for (int row = 0; row < static_cast<int>(fill.rows.size()); ++row) {
        const sites::GridRow& g = fill.rows[static_cast<size_t>(row)];
        const QString cells[] = {QString::number(g.linkId), {}, {}, qs(g.siteName), qs(g.view), qs(g.sinsei),
                                 qs(g.checked), qs(g.siteUrl), qs(g.linkRef), qs(g.linkText)};
        for (int c = 0; c < 10; ++c) m_grid->setItem(row, c, new QTableWidgetItem(cells[c]));
        if (g.requestLevel >= 0) m_grid->item(row, 5)->setBackground(fromWinColour(s.sinseiColors[static_cast<size_t>(g.requestLevel)]));
        if (g.checkMark == sites::GridRow::Mark::Cyan) m_grid->item(row, 6)->setBackground(QColor(0, 255, 255));
        if (g.checkMark == sites::GridRow::Mark::Yellow) m_grid->item(row, 6)->setBackground(QColor(255, 255, 0));
        const QFileInfo thumb(qs(app().path(capture::thumbnailName(g.linkId))));
        if (thumb.exists()) {
            m_grid->item(row, 2)->setText(thumb.lastModified().toString("yyyy/MM/dd H:mm:ss"));
            m_grid->item(row, 2)->setForeground(QColor(0, 0, 255));
        }
        if (!thumb.exists()) toggleMark(row);
    }
    splitColumns();
    m_grid->setUpdatesEnabled(true);
}

bool SiteCaptureWindow::isMarked(int row) const {
    auto* item = m_grid->item(row, 1);
    return item && item->text() == kMark;
}

void SiteCaptureWindow::toggleMark(int row) {
    if (row < 0 || row >= m_grid->rowCount()) return;
    QTableWidgetItem* item = m_grid->item(row, 1);
    const bool on = !isMarked(row);
    item->setText(on ? kMark : "");
    item->setForeground(on ? QColor(255, 255, 255) : QColor(0, 0, 0));
    item->setBackground(on ? QColor(255, 0, 0) : QColor(255, 255, 255));
}

void SiteCaptureWindow::setMarks(bool on) {
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows())
        if (isMarked(i.row()) != on) toggleMark(i.row());
}

void SiteCaptureWindow::removeRecentlyCaptured() {
    const std::string days = capture::correctedImageAge(ss(m_imageAge->text()));
    m_imageAge->setText(qs(days));
    const int n = core::numericToInt32(days).value_or(30);
    const QDate today = QDate::currentDate();
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const QDate captured =
            QDateTime::fromString(m_grid->item(row, 2)->text(), "yyyy/MM/dd H:mm:ss").date();
        if (isMarked(row) && capture::capturedRecently(captured, today, n)) toggleMark(row);
    }
}

void SiteCaptureWindow::startRun() {
    if (m_busy) return;
    if (m_grid->rowCount() == 0) {
        prompter().message(Icon::Information, "サイトキャプチャ", "取得対象のサイトがありません。");
        return;
    }
    m_message->setText(kCapturing);
    settleLayout();
    showArea(true);
    QCoreApplication::processEvents();
    m_running = true;
    const Sizes size = m_size;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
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
        const auto url = capture::captureAddress(m_grid->item(row, 7)->text());
        if (!url) continue;
        const QString prefix = QString("%1 / %2サイト").arg(row + 1).arg(m_grid->rowCount() + 1);
        if (!loadAndCapture(*url, prefix) &&
            prompter().message(Icon::None, "サイトキャプチャー", "接続がタイムアウトしました。\n\n今の状態をキャプチャしますか？",
                               Buttons::YesNo) != Answer::Yes)
            continue;
        const QImage thumb = capture::scaleCapture(QImage(qs(app().path("SiteCapture.bmp"))), size.captureWidth, size.captureHeight);
        if (thumb.isNull()) {
            prompter().message(Icon::Warning, "サイトキャプチャー", "サイトキャプチャを縮小中にエラーが発生しました。");
            continue;
        }
        m_picCapture->setPixmap(QPixmap::fromImage(thumb));
        capture::writeJpeg(thumb, app().path(capture::thumbnailName(m_grid->item(row, 0)->text().toLongLong())), size.quality);
    }
    showArea(false);
    prompter().message(Icon::Information, "サイトキャプチャ", "完了しました。");
}

void SiteCaptureWindow::closeWindow() {
    if (m_busy) return;
    capture::CaptureSettings s;
    s.captureWidth = ss(m_cSize[0]->text());
    s.captureHeight = ss(m_cSize[1]->text());
    s.browserWidth = ss(m_rSize[0]->text());
    s.browserHeight = ss(m_rSize[1]->text());
    s.quality = ss(m_quality->text());
    s.imageAge = ss(m_imageAge->text());
    capture::saveCaptureSettings(app().settings.iniPath, s);
    accept();
}

void openSiteCapture(QWidget* parent) {
    try {
        SiteCaptureWindow window(parent);
        window.exec();
    } catch (const core::DbError& e) {
        prompter().message(Icon::Error, "サイトキャプチャ", "link.mdb を開けませんでした。\n\n" + qs(e.what()));
    }
}

} // namespace gui
