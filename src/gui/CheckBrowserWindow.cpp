/*
 * A modal two-browser window for checking sites and filling in their forms; pCheckBrowser runs it
 * and reports whether a new site record was started. One of the two WebViews is active at a time
 * (m_active): the address box, caption, navigation buttons and one-click input all act on it, and
 * a page's new window moves activity to the other. The side panels, site-data panel and input
 * items come from helper objects built in the constructor, and m_closing lets late page callbacks
 * see the window shutting down and do nothing. Closing saves the search URL and input items to the
 * settings file.
 */
#include "gui/CheckBrowserWindow.h"

#include "checkbrowser/FormFill.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/BrowserTrees.h"
#include "gui/CheckBrowserPanels.h"
#include "gui/CheckBrowserSitePanel.h"
#include "gui/Controls.h"
#include "gui/InputItemBoxes.h"
#include "gui/OpenExternal.h"
#include "gui/PageOverlay.h"
#include "gui/Prompter.h"
#include "gui/WebImportWindow.h"
#include "gui/WebView.h"
#include "ui_CheckBrowserWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace gui {
namespace {

using checkbrowser::SidePanel;

const char* kCaptionSuffix = " - チェックブラウザ";

} // namespace

// Runs the window maximised and modally; the result is true when the session showed or started a
// new record, whether or not it was saved.
bool pCheckBrowser(int vID, const QString& vStartURL, int vMode, QWidget* parent) {
    CheckBrowserWindow w(vID, vStartURL, vMode, parent);
    w.setWindowState(Qt::WindowMaximized);
    w.exec();
    return w.newRecord();
}

CheckBrowserWindow::CheckBrowserWindow(int vID, const QString& vStartURL, int vMode, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CheckBrowserWindow>()), m_mode(vMode),
      m_startUrl(vStartURL) {
    m_ui->setupUi(this);
    restoreArrayNames(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    // m_web must be filled before connectButtons, which wires each browser by index.
    m_web = {m_ui->webMain_0_, m_ui->webMain_1_};
    m_items = std::make_unique<InputItemBoxes>(this);
    m_trees = std::make_unique<BrowserTrees>(m_ui->treIEFavorite, m_ui->treKRList);
    m_panels = std::make_unique<CheckBrowserPanels>(*m_ui);
    m_overlay = std::make_unique<PageOverlay>();
    connectButtons();

    try {
        // A failed open leaves m_db empty; the window still opens, and the site panel gets a null
        // database.
        m_db = core::Database::open(app().path("link.mdb"));
    } catch (const std::exception& e) {
        prompter().message(Icon::Error, {},
                           "データベースの操作に失敗しました。\n\n" + QString::fromUtf8(e.what()));
    }
    sitePanel()->open(m_db.get());
    // A site that has no record yet counts as a new record for the caller.
    if (sitePanel()->loadSite(vID)) m_newRecord = true;

    for (WebView* w : m_web)
        w->navigate(QUrl("about:blank"));
    // Browser 0 starts in front; each starts on a blank page, which documentComplete skips.
    m_active = 0;
    m_web[0]->raise();
    if (!m_startUrl.isEmpty()) navigateActive(m_startUrl);

    m_ui->txtSearchWord->setText(checkbrowser::readSearchUrl(app().settings.iniPath));
    // stored receives a flag from readInputItems for each input item, and the flags are passed on
    // to the boxes together with the values.
    std::array<bool, checkbrowser::kInputItemCount> stored{};
    const checkbrowser::InputItems items = checkbrowser::readInputItems(app().settings.iniPath, &stored);
    m_items->show(items, stored);
    // Layout comes last, after the panels' visibility and the active browser are settled.
    layoutWindow();
}

CheckBrowserWindow::~CheckBrowserWindow() {
    // A page that goes away may still answer its pending scripts; they must find the window whole
    // and do nothing.
    m_closing = true;
    // The overlay is stopped and the views deleted here, while the rest of the window still
    // exists.
    m_overlay->stop();
    for (WebView*& v : m_web) {
        delete v;
        v = nullptr;
    }
}

CheckBrowserSitePanel* CheckBrowserWindow::sitePanel() const {
    return m_ui->fraSiteEdit;
}

void CheckBrowserWindow::connectButtons() {
    Ui::CheckBrowserWindow& ui = *m_ui;
    ui.txtURL->installEventFilter(this);
    selectAllOnEntry(ui.txtURL);
    for (int i = 0; i < 2; ++i) {
        // The user fills in request forms here: their confirmations and warnings must reach them.
        m_web[i]->setPageDialogs(true);
        wireBrowser(i);
    }
    connect(ui.fraSiteEdit, &CheckBrowserSitePanel::openAddress, this, [this](const QString& a) {
        navigateActive(a);
        focusActive();
    });
    connect(ui.fraSiteEdit, &CheckBrowserSitePanel::newRecordStarted, this, [this] { m_newRecord = true; });
    for (QPushButton* b : ui.fraFormBtns->findChildren<QPushButton*>()) {
        // k comes from the text after the object name's first '(' less its last character, so a
        // name ending in "(7)" gives 7.
        const int k = b->objectName().section('(', 1).chopped(1).toInt();
        connect(b, &QPushButton::clicked, this, [this, k] { oneClick(k); });
    }
    connect(ui.cmdDataInput_21_, &QPushButton::clicked, this,
            [this] { oneClick(checkbrowser::kBbsMessageButton); });
    connect(ui.cmdDataInput_20_, &QPushButton::clicked, this,
            [this] { oneClick(checkbrowser::kMailMessageButton); });
    connect(ui.treIEFavorite, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* i) { openFavouriteNode(i); });
    // Clicks on the site tree are watched on its viewport in eventFilter rather than through a
    // tree signal.
    ui.treKRList->viewport()->installEventFilter(this);

    connect(ui.cmdEditInputData, &QPushButton::clicked, this, [this] {
        m_panels->toggleInputSettings();
        afterToggle();
    });
    connect(ui.cmdInport, &QPushButton::clicked, this,
            [this] { OpenInport(activeBrowser()->address(), this); });
    connect(ui.cmdAllInput, &QPushButton::clicked, this, &CheckBrowserWindow::fillForms);
    connect(ui.cmdOpenIE, &QPushButton::clicked, this, [this] {
        // Only web addresses leave the program: a page cannot make it open a file or run a handler.
        const QUrl url = QUrl::fromUserInput(m_ui->txtURL->text().trimmed());
        if (url.scheme() == "http" || url.scheme() == "https") openExternally(url);
    });
    connect(ui.cmdIEFavorite, &QPushButton::clicked, this, &CheckBrowserWindow::toggleFavourites);
    connect(ui.cmdKRList, &QPushButton::clicked, this, &CheckBrowserWindow::toggleSiteTree);
    connect(ui.cmdSiteEdit, &QPushButton::clicked, this, &CheckBrowserWindow::toggleSitePanel);
    connect(ui.cmdInputBtns, &QPushButton::clicked, this, [this] {
        m_panels->toggleColumn();
        afterToggle();
    });
    connect(ui.cmdMovPage_0_, &QPushButton::clicked, this, [this] { activeBrowser()->goBack(); });
    connect(ui.cmdMovPage_1_, &QPushButton::clicked, this, [this] { activeBrowser()->goForward(); });
    connect(ui.Command1, &QPushButton::clicked, this, &CheckBrowserWindow::switchBrowser);
    connect(ui.cmdGoHome, &QPushButton::clicked, this, [this] { navigateActive(startPage()); });
    connect(ui.chkLinkWindow, &QCheckBox::clicked, this, &CheckBrowserWindow::linkWindowToggled);
}

void CheckBrowserWindow::wireBrowser(int i) {
    WebView* w = m_web[i];
    w->setNewWindowTarget([this, i]() -> WebView* {
        // A page's new window opens in the other browser, which comes to the front.
        const int other = 1 - i;
        m_active = other;
        m_web[other]->raise();
        m_web[other]->show();
        return m_web[other];
    });
    connect(w, &WebView::statusTextChanged, this, [this](const QString& t) { m_ui->lblMes->setText(t); });
    // The address box and the caption follow the browser in front only: a late event of the other
    // one (its blank page at open, say) must not show its address over the active page.
    connect(w, &WebView::navigationStarting, this, [this, w, i] {
        if (i == m_active) m_ui->txtURL->setText(w->address());
        // Red marks a page as loading; documentComplete turns it blue.
        m_ui->lblLoadFlg->setStyleSheet("color: red;");
    });
    auto showAddress = [this, w, i] {
        if (i != m_active) return;
        m_ui->txtURL->setText(w->address());
        setWindowTitle(w->pageTitle() + kCaptionSuffix);
    };
    connect(w, &QWebEngineView::urlChanged, this, showAddress);
    connect(w, &QWebEngineView::titleChanged, this, showAddress);
    connect(w, &WebView::documentComplete, this, [this, i](bool) { documentComplete(i); });
}

void CheckBrowserWindow::navigateActive(const QString& address) {
    const QString a = address.trimmed();
    if (a.isEmpty()) return;
    // fromUserInput adds a scheme to a bare host name, so a typed domain alone still loads.
    const QUrl url = QUrl::fromUserInput(a);
    // Addresses come from site records, imported data and shortcut files: a script address would
    // run its text inside the page shown, so none is followed.
    if (url.scheme().compare("javascript", Qt::CaseInsensitive) == 0) return;
    activeBrowser()->navigate(url);
}

void CheckBrowserWindow::focusActive() {
    if (m_closing) return;
    activeBrowser()->takeFocus();
}

void CheckBrowserWindow::switchBrowser() {
    // m_active flips between 0 and 1.
    m_active = 1 - m_active;
    activeBrowser()->raise();
    m_ui->txtURL->setText(activeBrowser()->address());
    // Laying out again raises the new active browser and keeps the input settings above it.
    layoutWindow();
    focusActive();
}

QString CheckBrowserWindow::searchUrl() const {
    return m_ui->txtSearchWord->text().trimmed();
}

void CheckBrowserWindow::documentComplete(int i) {
    const QString address = m_web[i]->address();
    // Blank pages and pages with no address get no overlay and leave the load mark as it was.
    if (address == "about:blank" || address.isEmpty()) return;
    m_ui->lblLoadFlg->setStyleSheet("color: blue;");
    // The overlay reports its outcome through overlayDone, tagged with the browser it was written
    // into.
    m_overlay->write(m_web[i], address, searchUrl(), m_ui->chkLinkWindow->isChecked(),
                     [this, i](const QString& outcome) { emit overlayDone(i, outcome); });
}

void CheckBrowserWindow::linkWindowToggled() {
    // The browser index is captured now, so the outcome names the browser that was active at the
    // toggle.
    auto done = [this, i = m_active](const QString& outcome) { emit overlayDone(i, outcome); };
    if (m_ui->chkLinkWindow->isChecked())
        m_overlay->rerender(activeBrowser(), searchUrl(), done);
    else
        m_overlay->empty(activeBrowser(), done);
}

checkbrowser::PanelState CheckBrowserWindow::panelState() const {
    const CheckBrowserSitePanel* p = sitePanel();
    return {p->edited(), p->genreEntry(), p->siteName(), p->siteUrl(), p->siteId()};
}

void CheckBrowserWindow::oneClick(int k) {
    QClipboard* clip = QGuiApplication::clipboard();
    // The clipboard is emptied first, so a refusal or a database failure leaves nothing to paste.
    clip->clear();
    if (!m_db) return;
    checkbrowser::OneClickText t;
    try {
        // Database errors while building the text are shown and end the action.
        t = checkbrowser::oneClickText(k, m_items->items(), panelState(), *m_db, app().mode, app().folder);
    } catch (const std::exception& e) {
        prompter().message(Icon::Error, {},
                           "データベースの操作に失敗しました。\n\n" + QString::fromUtf8(e.what()));
        return;
    }
    if (t.refusal) {
        showSiteNotice(*t.refusal);
        return;
    }
    clip->setText(t.text);
    // Focus goes to the active page, and pending events run before any keystroke is sent, so the
    // keys land in the page.
    const bool focused = activeBrowser()->takeFocus();
    QApplication::processEvents();
    // Without focus, or while the input settings cover the pages, the text is only left on the
    // clipboard.
    if (!focused || m_panels->inputSettingsShown()) return;
    // The user's own Shift still counts: スキップ with Shift held moves back one field.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    // The skip button pastes nothing; every button then moves to the next field, or to the
    // previous one with Shift.
    if (k != checkbrowser::kSkipButton) {
        activeBrowser()->sendKeystroke(Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();
    }
    if (shift)
        activeBrowser()->sendKeystroke(Qt::Key_Backtab, Qt::ShiftModifier);
    else
        activeBrowser()->sendKeystroke(Qt::Key_Tab);
    QApplication::processEvents();
}

void CheckBrowserWindow::fillForms() {
    if (!m_db) return;
    std::optional<sites::GenreNames> genre;
    // A failed genre lookup is treated the same as no genre.
    try {
        genre = checkbrowser::selectedGenre(*m_db, app().mode, sitePanel()->genreEntry());
    } catch (const std::exception&) {
    }
    if (!genre) {
        showSiteNotice(checkbrowser::noGenreRefusal());
        return;
    }
    const checkbrowser::FillValues values = checkbrowser::fillValues(
        m_items->items(), m_ui->chkAllInputMail->isChecked(), qs(genre->htmlName) + ".html");
    // The QPointer turns null if the view is deleted before a script answers; the address is taken
    // now, before the page can move on.
    QPointer<WebView> view(activeBrowser());
    const std::string address = ss(view->address());
    view->evaluateIsolatedJson(
        checkbrowser::formFieldScript(), [this, view, values, address](const QByteArray& json) {
            if (m_closing || !view) return;
            const auto writes =
                checkbrowser::planFormFill(checkbrowser::formFieldsFromJson(json), address, values);
            view->evaluateIsolatedJson(checkbrowser::applyFormFillScript(writes),
                                       [this, view](const QByteArray&) {
                                           if (m_closing || !view) return;
                                           view->takeFocus();
                                           // formFillDone is emitted only after the writes were
                                           // applied in a view that still exists.
                                           emit formFillDone();
                                       });
        });
}

void CheckBrowserWindow::toggleFavourites() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // afterPress decides whether this press shows the favourites or hides them; the folder is read
    // only when they will show.
    const SidePanel next = m_panels->afterPress(SidePanel::Favourites);
    if (next == SidePanel::Favourites) m_trees->readFavourites();
    m_panels->showSide(next);
    QApplication::restoreOverrideCursor();
    afterToggle();
}

void CheckBrowserWindow::toggleSiteTree() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    const SidePanel next = m_panels->afterPress(SidePanel::SiteTree);
    // Without a database the tree panel is still switched, but nothing is read.
    if (next == SidePanel::SiteTree && m_db) {
        try {
            m_trees->readSites(*m_db, app().mode);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    m_panels->showSide(next);
    QApplication::restoreOverrideCursor();
    // The error is shown after the panel has switched and the busy cursor is gone.
    if (!failure.isEmpty())
        prompter().message(Icon::Error, {}, "データベースの操作に失敗しました。\n\n" + failure);
    afterToggle();
}

void CheckBrowserWindow::toggleSitePanel() {
    m_panels->showSide(m_panels->afterPress(SidePanel::SiteEdit));
    afterToggle();
}

void CheckBrowserWindow::openFavouriteNode(QTreeWidgetItem* item) {
    const QString address = m_trees->favouriteAddress(item);
    // An empty address ends the action without navigating.
    if (address.isEmpty()) return;
    navigateActive(address);
    focusActive();
}

void CheckBrowserWindow::openSiteNode(Qt::MouseButton button) {
    QTreeWidgetItem* item = m_ui->treKRList->currentItem();
    // Only a selected current item counts; items that give no site are ignored below.
    if (!item || !item->isSelected()) return;
    const auto id = BrowserTrees::siteOf(item);
    if (!id) return;
    CheckBrowserSitePanel* panel = sitePanel();
    // With unsaved edits, Cancel keeps the current record and goes nowhere.
    if (panel->edited() &&
        prompter().message(Icon::Information, "サイト情報が編集途中です。",
                           "サイトデータが編集中です。\n\n保存せずに移動してもよろしいですか？",
                           Buttons::OkCancel) == Answer::Cancel)
        return;
    // A site with no record loads as a new record, which the caller learns through m_newRecord.
    if (panel->loadSite(*id)) m_newRecord = true;
    // Only the left and right buttons choose an address; others do nothing further.
    if (button == Qt::LeftButton)
        navigateActive(panel->siteUrl());
    else if (button == Qt::RightButton)
        navigateActive(panel->linkRef());
    else
        return;
    focusActive();
}

void CheckBrowserWindow::afterToggle() {
    layoutWindow();
    focusActive();
}

void CheckBrowserWindow::layoutWindow() {
    if (m_closing) return;
    // Skipped while closing, when the views may already be gone.
    m_panels->place(size(), activeBrowser(), m_web);
}

void CheckBrowserWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    layoutWindow();
}

void CheckBrowserWindow::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // Coming back to the window puts the keyboard in the active page.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) focusActive();
}

void CheckBrowserWindow::keyPressEvent(QKeyEvent* e) {
    // Escape in a page or a box is meant for that page or box: the window closes only when the
    // user closes it. The dialog would take it for its cancel key, and the browsers hand every key
    // their page leaves unused on to the window.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool CheckBrowserWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_ui->txtURL) {
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                navigateActive(m_ui->txtURL->text());
                return true; // Enter never reaches the dialog's default button
            }
        }
    } else if (watched == m_ui->treKRList->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const Qt::MouseButton b = static_cast<QMouseEvent*>(e)->button();
        // The site is opened on a zero-delay timer, after the tree has handled the release and
        // updated its current item.
        QTimer::singleShot(0, this, [this, b] { openSiteNode(b); });
    }
    // Every event except Enter in the address box is still passed to the dialog's own filter.
    return QDialog::eventFilter(watched, e);
}

void CheckBrowserWindow::reject() {
    // Closing is refused while a link probe runs.
    if (sitePanel()->probeRunning()) {
        showSiteNotice(sites::closeWhileProbing());
        return;
    }
    if (sitePanel()->edited() &&
        prompter().message(Icon::None, "確認",
                           "編集された箇所があります。\n保存せずに閉じてもよろしいですか？",
                           Buttons::YesNo) == Answer::No)
        return;
    // The search URL and input items are saved only when the close goes ahead, and the database is
    // closed before the dialog.
    const std::string ini = app().settings.iniPath;
    checkbrowser::writeSearchUrl(ini, m_ui->txtSearchWord->text());
    checkbrowser::writeInputItems(ini, m_items->items());
    m_db.reset();
    QDialog::reject();
}

} // namespace gui
