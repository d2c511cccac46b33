#include "gui/CheckBrowserWindow.h"

#include "checkbrowser/FormFill.h"
#include "checkbrowser/LinkOverlay.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/CheckBrowserSitePanel.h"
#include "gui/Controls.h"
#include "gui/OpenExternal.h"
#include "gui/Prompter.h"
#include "gui/WebImportWindow.h"
#include "gui/WebView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gui {
namespace {

// The window is laid out in twips; 15 twips make one pixel.
constexpr int px(int twips) {
    return twips / 15;
}
constexpr int kTop = px(720);
constexpr int kTreeWidth = px(4335);
constexpr int kPanelWidth = px(5535);
constexpr int kColumnWidth = px(1215);
constexpr int kRowHeight = px(360);

const char* kCaptionSuffix = " - チェックブラウザ";

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus); // a click leaves the page's focused field alone
    return b;
}

void colour(QWidget* w, const QColor& c) {
    w->setStyleSheet(QString("background-color: %1; color: black;").arg(c.name()));
}

// Whether a part of the window is switched on, also before the window itself is first shown.
bool shown(const QWidget* w) {
    return !w->isHidden();
}

QString mainPage() {
    return startPage();
}

} // namespace

bool pCheckBrowser(int vID, const QString& vStartURL, int vMode, QWidget* parent) {
    CheckBrowserWindow w(vID, vStartURL, vMode, parent);
    w.setWindowState(Qt::WindowMaximized);
    w.exec();
    return w.newRecord();
}

CheckBrowserWindow::CheckBrowserWindow(int vID, const QString& vStartURL, int vMode, QWidget* parent)
    : QDialog(parent), m_mode(vMode), m_startUrl(vStartURL) {
    setObjectName("frmCheckBrowser");
    setWindowTitle("チェックブラウザ");
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(1024, 700);
    buildWidgets();

    try {
        m_db = core::Database::open(app().path("link.mdb"));
    } catch (const std::exception& e) {
        prompter().message(Icon::Error, {},
                           "データベースの操作に失敗しました。\n\n" + QString::fromUtf8(e.what()));
    }
    m_panel->open(m_db.get());
    if (m_panel->loadSite(vID)) m_newRecord = true;

    for (WebView* w : m_web)
        w->navigate(QUrl("about:blank"));
    m_active = 0;
    m_web[0]->raise();
    if (!m_startUrl.isEmpty()) navigateActive(m_startUrl);

    m_txtSearchWord->setText(checkbrowser::readSearchUrl(app().settings.iniPath));
    std::array<bool, checkbrowser::kInputItemCount> fromFile{};
    const checkbrowser::InputItems items = checkbrowser::readInputItems(app().settings.iniPath, &fromFile);
    for (int k = 0; k < checkbrowser::kInputItemCount; ++k) {
        if (m_itemText[k]) {
            const QSignalBlocker quiet(m_itemText[k]); // a design text leaves the counter at "文字"
            m_itemText[k]->setPlainText(items[k]);
            if (fromFile[k]) m_textCnt[k - 4]->setText(checkbrowser::itemLengthText(items[k]));
        } else {
            m_itemLine[k]->setText(items[k]);
        }
    }
    layoutWindow();
}

CheckBrowserWindow::~CheckBrowserWindow() {
    // A page that goes away may still answer its pending scripts; they must find the window whole
    // and do nothing.
    m_closing = true;
    for (WebView*& v : m_web) {
        delete v;
        v = nullptr;
    }
}

void CheckBrowserWindow::buildWidgets() {
    m_top = new QWidget(this);
    m_top->setObjectName("fraTop");
    auto* rows = new QVBoxLayout(m_top);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    row1->setSpacing(2);
    row2->setSpacing(2);
    rows->addLayout(row1);
    rows->addLayout(row2);

    auto* edit = button(m_top, "cmdEditInputData", "設定編集");
    auto* inport = button(m_top, "cmdInport", "現在のページをインポート");
    auto* fillBox = new QWidget(m_top);
    auto* fillRow = new QHBoxLayout(fillBox);
    fillRow->setContentsMargins(2, 0, 2, 0);
    colour(fillBox, QColor(255, 192, 255));
    m_chkAllInputMail = new QCheckBox("メアド", fillBox);
    m_chkAllInputMail->setObjectName("chkAllInputMail");
    auto* all = button(fillBox, "cmdAllInput", "まとめて全部");
    fillRow->addWidget(m_chkAllInputMail);
    fillRow->addWidget(all);
    auto* bbs = button(m_top, "cmdDataInput(21)", "掲示板用");
    auto* mail = button(m_top, "cmdDataInput(20)", "メール用");
    colour(bbs, checkbrowser::oneClickColour(21));
    colour(mail, checkbrowser::oneClickColour(20));
    auto* openIe = button(m_top, "cmdOpenIE", "IEで開く");
    m_txtURL = new QLineEdit(m_top);
    m_txtURL->setObjectName("txtURL");
    m_txtURL->installEventFilter(this);
    selectAllOnEntry(m_txtURL);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, inport, fillBox, bbs, mail, openIe})
        row1->addWidget(w);
    row1->addWidget(m_txtURL, 1);

    auto* fav = button(m_top, "cmdIEFavorite", "IEお気に入り");
    auto* kr = button(m_top, "cmdKRList", "KRデータ");
    auto* siteEdit = button(m_top, "cmdSiteEdit", "サイトデータの編集");
    auto* inputBtns = button(m_top, "cmdInputBtns", "入力ボタン");
    auto* back = button(m_top, "cmdMovPage(0)", "<<");
    auto* forward = button(m_top, "cmdMovPage(1)", ">>");
    auto* switcher = button(m_top, "Command1", "ウィンドウ切換");
    auto* home = button(m_top, "cmdGoHome", "ホームへ");
    m_chkLinkWindow = new QCheckBox("リンクウィンドウを表示", m_top);
    m_chkLinkWindow->setObjectName("chkLinkWindow");
    m_chkLinkWindow->setChecked(true);
    m_chkLinkWindow->setFocusPolicy(Qt::NoFocus);
    for (QWidget* w : std::initializer_list<QWidget*>{fav, kr, siteEdit, inputBtns, back, forward, switcher,
                                                      home, m_chkLinkWindow})
        row2->addWidget(w);
    row2->addStretch();
    for (QPushButton* b : m_top->findChildren<QPushButton*>())
        b->setFixedHeight(kRowHeight);

    for (int i = 0; i < 2; ++i) {
        m_web[i] = new WebView(this);
        m_web[i]->setObjectName(QString("webMain(%1)").arg(i));
        // The user fills in request forms here: their confirmations and warnings must reach them.
        m_web[i]->setPageDialogs(true);
        wireBrowser(i);
    }

    m_panel = new CheckBrowserSitePanel(this);
    connect(m_panel, &CheckBrowserSitePanel::openAddress, this, [this](const QString& a) {
        navigateActive(a);
        focusActive();
    });
    connect(m_panel, &CheckBrowserSitePanel::newRecordStarted, this, [this] { m_newRecord = true; });

    m_formBtns = new QFrame(this);
    m_formBtns->setObjectName("fraFormBtns");
    auto* column = new QVBoxLayout(m_formBtns);
    column->setContentsMargins(2, 2, 2, 2);
    for (int k : checkbrowser::oneClickColumnOrder()) {
        auto* b = button(m_formBtns, QString("cmdDataInput(%1)").arg(k), checkbrowser::oneClickCaption(k));
        colour(b, checkbrowser::oneClickColour(k));
        if (k == checkbrowser::kSkipButton) b->setToolTip("Shiftキーを押しながらクリックすると・・・");
        connect(b, &QPushButton::clicked, this, [this, k] { oneClick(k); });
        column->addWidget(b);
    }
    column->addStretch();
    connect(bbs, &QPushButton::clicked, this, [this] { oneClick(checkbrowser::kBbsMessageButton); });
    connect(mail, &QPushButton::clicked, this, [this] { oneClick(checkbrowser::kMailMessageButton); });

    m_treFav = new QTreeWidget(this);
    m_treFav->setObjectName("treIEFavorite");
    m_treKR = new QTreeWidget(this);
    m_treKR->setObjectName("treKRList");
    m_treKR->setToolTip("左クリックでサイトURL、右クリックでリンク元URL");
    for (QTreeWidget* t : {m_treFav, m_treKR}) {
        t->setHeaderHidden(true);
        t->hide();
        connect(t, &QTreeWidget::itemExpanded, this,
                [this](QTreeWidgetItem* i) { i->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon)); });
        connect(t, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) {
            i->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
        });
    }
    connect(m_treFav, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* i) { openFavouriteNode(i); });
    m_treKR->viewport()->installEventFilter(this);

    buildInputPanel();

    m_bottom = new QFrame(this);
    m_bottom->setObjectName("frmBottom");
    m_bottom->setFixedHeight(20);
    auto* bottomRow = new QHBoxLayout(m_bottom);
    bottomRow->setContentsMargins(4, 0, 4, 0);
    m_lblLoadFlg = new QLabel("●●●", m_bottom);
    m_lblLoadFlg->setObjectName("lblLoadFlg");
    m_lblMes = new QLabel(m_bottom);
    m_lblMes->setObjectName("lblMes");
    m_lblMes->setTextFormat(Qt::PlainText);
    bottomRow->addWidget(m_lblLoadFlg);
    bottomRow->addWidget(m_lblMes, 1);

    connect(edit, &QPushButton::clicked, this, [this] {
        m_inputPanel->setVisible(!shown(m_inputPanel));
        if (shown(m_inputPanel)) m_inputPanel->raise();
        afterToggle();
    });
    connect(inport, &QPushButton::clicked, this, [this] { OpenInport(activeBrowser()->address(), this); });
    connect(all, &QPushButton::clicked, this, &CheckBrowserWindow::fillForms);
    connect(openIe, &QPushButton::clicked, this, [this] {
        // Only web addresses leave the program: a page cannot make it open a file or run a handler.
        const QUrl url = QUrl::fromUserInput(m_txtURL->text().trimmed());
        if (url.scheme() == "http" || url.scheme() == "https") openExternally(url);
    });
    connect(fav, &QPushButton::clicked, this, &CheckBrowserWindow::toggleFavourites);
    connect(kr, &QPushButton::clicked, this, &CheckBrowserWindow::toggleSiteTree);
    connect(siteEdit, &QPushButton::clicked, this, &CheckBrowserWindow::toggleSitePanel);
    connect(inputBtns, &QPushButton::clicked, this, [this] {
        m_formBtns->setVisible(!shown(m_formBtns));
        afterToggle();
    });
    connect(back, &QPushButton::clicked, this, [this] { activeBrowser()->goBack(); });
    connect(forward, &QPushButton::clicked, this, [this] { activeBrowser()->goForward(); });
    connect(switcher, &QPushButton::clicked, this, &CheckBrowserWindow::switchBrowser);
    connect(home, &QPushButton::clicked, this, [this] { navigateActive(mainPage()); });
    connect(m_chkLinkWindow, &QCheckBox::clicked, this, &CheckBrowserWindow::linkWindowToggled);
}

void CheckBrowserWindow::buildInputPanel() {
    m_inputPanel = new QFrame(this);
    m_inputPanel->setObjectName("fraInputData");
    m_inputPanel->setAutoFillBackground(true);
    m_inputPanel->setFrameShape(QFrame::StyledPanel);
    m_inputPanel->hide();
    auto* layout = new QVBoxLayout(m_inputPanel);
    auto* help = new QLabel("↑↑↑のボタンをもう一度押すと、戻ります。");
    layout->addWidget(help);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    for (int k = 0; k < checkbrowser::kInputItemCount; ++k) {
        const checkbrowser::InputItemInfo& info = checkbrowser::inputItemInfo(k);
        const int row = k % 6 * 2;
        const int col = k / 6 * 3;
        auto* caption = new QVBoxLayout;
        caption->addWidget(new QLabel(info.label));
        const QString name = QString("txtInputData(%1)").arg(k);
        if (info.multiLine) {
            m_textCnt[k - 4] = new QLabel("文字");
            m_textCnt[k - 4]->setObjectName(QString("lblTextCnt(%1)").arg(k - 4));
            caption->addWidget(m_textCnt[k - 4]);
            m_itemText[k] = new QPlainTextEdit;
            m_itemText[k]->setObjectName(name);
            m_itemText[k]->setFixedHeight(60);
            m_itemText[k]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            m_itemText[k]->setTabChangesFocus(true);
            connect(m_itemText[k], &QPlainTextEdit::textChanged, this, [this, k] {
                m_textCnt[k - 4]->setText(checkbrowser::itemLengthText(m_itemText[k]->toPlainText()));
            });
            grid->addWidget(m_itemText[k], row, col + 1);
        } else {
            m_itemLine[k] = new QLineEdit;
            m_itemLine[k]->setObjectName(name);
            if (k == 2) {
                auto* withName = new QHBoxLayout;
                withName->addWidget(m_itemLine[k], 1);
                withName->addWidget(new QLabel("ジャンルName .html"));
                grid->addLayout(withName, row, col + 1);
            } else {
                grid->addWidget(m_itemLine[k], row, col + 1);
            }
        }
        caption->addStretch();
        grid->addLayout(caption, row, col);
    }
    layout->addWidget(new QLabel("ページから次のURLでリンクされているかチェックします。"));
    m_txtSearchWord = new QLineEdit(checkbrowser::kSearchUrlDesignText);
    m_txtSearchWord->setObjectName("txtSearchWord");
    layout->addWidget(m_txtSearchWord);
    for (const char* t : {"リンク申込みフォームや掲示板などで、必要事項を入力する時に、上部のボタンを押すこと"
                          "でワンクリックで入力"
                          "することができます。",
                          "ボタンを押す前に、あらかじめ入力したいボックスをクリックして、カーソルを合わしてお"
                          "いてください。"}) {
        auto* l = new QLabel(t);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    layout->addStretch();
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
    connect(w, &WebView::statusTextChanged, this, [this](const QString& t) { m_lblMes->setText(t); });
    // The address box and the caption follow the browser in front only: a late event of the other
    // one (its blank page at open, say) must not show its address over the active page.
    connect(w, &WebView::navigationStarting, this, [this, w, i] {
        if (i == m_active) m_txtURL->setText(w->address());
        m_lblLoadFlg->setStyleSheet("color: red;");
    });
    auto showAddress = [this, w, i] {
        if (i != m_active) return;
        m_txtURL->setText(w->address());
        setWindowTitle(w->pageTitle() + kCaptionSuffix);
    };
    connect(w, &QWebEngineView::urlChanged, this, showAddress);
    connect(w, &QWebEngineView::titleChanged, this, showAddress);
    connect(w, &WebView::documentComplete, this, [this, i](bool) { documentComplete(i); });
}

void CheckBrowserWindow::navigateActive(const QString& address) {
    const QString a = address.trimmed();
    if (a.isEmpty()) return;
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
    m_active = 1 - m_active;
    activeBrowser()->raise();
    m_txtURL->setText(activeBrowser()->address());
    layoutWindow();
    focusActive();
}

QString CheckBrowserWindow::searchUrl() const {
    return m_txtSearchWord->text().trimmed();
}

void CheckBrowserWindow::documentComplete(int i) {
    WebView* w = m_web[i];
    const QString address = w->address();
    if (address == "about:blank" || address.isEmpty()) return;
    m_lblLoadFlg->setStyleSheet("color: blue;");
    const std::string search = ss(searchUrl());
    const bool show = m_chkLinkWindow->isChecked();
    QPointer<WebView> view(w);
    w->evaluateIsolatedJson(
        checkbrowser::anchorScript(), [this, view, i, search, show, address](const QByteArray& json) {
            if (m_closing || !view) return;
            const auto report =
                checkbrowser::buildOverlayReport(checkbrowser::anchorsFromJson(json), search, ss(address));
            view->evaluateIsolatedJson(checkbrowser::injectScript(report, show),
                                       [this, view, i](const QByteArray& out) {
                                           if (m_closing || !view) return;
                                           const QString outcome = QString::fromUtf8(out).remove('"');
                                           if (outcome == "injected") QApplication::beep();
                                           emit overlayDone(i, outcome);
                                       });
        });
}

void CheckBrowserWindow::linkWindowToggled() {
    WebView* w = activeBrowser();
    if (!m_chkLinkWindow->isChecked()) {
        w->evaluateIsolatedJson(checkbrowser::emptyOverlayScript(), [this](const QByteArray&) {
            if (!m_closing) emit overlayDone(m_active, "emptied");
        });
        return;
    }
    const std::string search = ss(searchUrl());
    const std::string address = ss(w->address());
    QPointer<WebView> view(w);
    const int i = m_active;
    w->evaluateIsolatedJson(
        checkbrowser::anchorScript(), [this, view, i, search, address](const QByteArray& json) {
            if (m_closing || !view) return;
            const auto report =
                checkbrowser::buildOverlayReport(checkbrowser::anchorsFromJson(json), search, address);
            view->evaluateIsolatedJson(checkbrowser::rerenderScript(report), [this, i](const QByteArray&) {
                if (!m_closing) emit overlayDone(i, "rendered");
            });
        });
}

checkbrowser::InputItems CheckBrowserWindow::inputItems() const {
    checkbrowser::InputItems items;
    for (int k = 0; k < checkbrowser::kInputItemCount; ++k)
        items[k] = m_itemText[k] ? m_itemText[k]->toPlainText() : m_itemLine[k]->text();
    return items;
}

checkbrowser::PanelState CheckBrowserWindow::panelState() const {
    return {m_panel->edited(), m_panel->genreEntry(), m_panel->siteName(), m_panel->siteUrl(),
            m_panel->siteId()};
}

void CheckBrowserWindow::oneClick(int k) {
    QClipboard* clip = QGuiApplication::clipboard();
    clip->clear();
    if (!m_db) return;
    checkbrowser::OneClickText t;
    try {
        t = checkbrowser::oneClickText(k, inputItems(), panelState(), *m_db, app().mode, app().folder);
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
    const bool focused = activeBrowser()->takeFocus();
    QApplication::processEvents();
    if (!focused || shown(m_inputPanel)) return;
    // The user's own Shift still counts: スキップ with Shift held moves back one field.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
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
    try {
        genre = checkbrowser::selectedGenre(*m_db, app().mode, m_panel->genreEntry());
    } catch (const std::exception&) {
    }
    if (!genre) {
        showSiteNotice(checkbrowser::noGenreRefusal());
        return;
    }
    const checkbrowser::FillValues values =
        checkbrowser::fillValues(inputItems(), m_chkAllInputMail->isChecked(), qs(genre->htmlName) + ".html");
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
                                           emit formFillDone();
                                       });
        });
}

void CheckBrowserWindow::fillTree(QTreeWidget* tree, const std::vector<checkbrowser::TreeNode>& nodes) {
    tree->clear();
    std::vector<QTreeWidgetItem*> items;
    for (const checkbrowser::TreeNode& n : nodes) {
        QTreeWidgetItem* item = n.parent < 0 ? new QTreeWidgetItem(tree)
                                             : new QTreeWidgetItem(items[static_cast<size_t>(n.parent)]);
        item->setText(0, qs(n.text));
        item->setData(0, Qt::UserRole, qs(n.key));
        item->setData(0, Qt::UserRole + 1, static_cast<int>(items.size()));
        item->setIcon(0, style()->standardIcon(n.folder() ? QStyle::SP_DirClosedIcon : QStyle::SP_FileIcon));
        items.push_back(item);
    }
    if (!items.empty()) items[0]->setExpanded(true);
}

void CheckBrowserWindow::showLeft(QWidget* panel) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_treFav, m_treKR, m_panel})
        w->setVisible(w == panel);
    if (panel) panel->raise();
}

void CheckBrowserWindow::toggleFavourites() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (shown(m_treFav)) {
        m_treFav->hide();
    } else {
        if (!m_favouritesBuilt) {
            m_favouritesFolder = checkbrowser::favouritesFolder();
            if (!m_favouritesFolder.empty()) {
                m_favouriteNodes = checkbrowser::buildFavouritesTree(m_favouritesFolder);
                fillTree(m_treFav, m_favouriteNodes);
                m_favouritesBuilt = true;
            }
        }
        showLeft(m_treFav);
    }
    QApplication::restoreOverrideCursor();
    afterToggle();
}

void CheckBrowserWindow::toggleSiteTree() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    if (shown(m_treKR)) {
        m_treKR->hide();
    } else {
        if (!m_siteTreeBuilt && m_db) {
            try {
                fillTree(m_treKR, checkbrowser::buildSiteTree(*m_db, app().mode));
                m_siteTreeBuilt = true;
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        }
        showLeft(m_treKR);
    }
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty())
        prompter().message(Icon::Error, {}, "データベースの操作に失敗しました。\n\n" + failure);
    afterToggle();
}

void CheckBrowserWindow::toggleSitePanel() {
    if (shown(m_panel))
        m_panel->hide();
    else
        showLeft(m_panel);
    afterToggle();
}

void CheckBrowserWindow::openFavouriteNode(QTreeWidgetItem* item) {
    if (!item) return;
    const QString key = item->data(0, Qt::UserRole).toString();
    if (!key.startsWith('S')) return;
    const int index = item->data(0, Qt::UserRole + 1).toInt();
    if (index < 0 || index >= static_cast<int>(m_favouriteNodes.size())) return;
    const std::string address = checkbrowser::shortcutAddress(
        checkbrowser::shortcutFile(m_favouriteNodes, index, m_favouritesFolder));
    if (address.empty()) return;
    navigateActive(qs(address));
    focusActive();
}

void CheckBrowserWindow::openSiteNode(Qt::MouseButton button) {
    QTreeWidgetItem* item = m_treKR->currentItem();
    if (!item || !item->isSelected()) return;
    const auto id = checkbrowser::siteIdOfKey(ss(item->data(0, Qt::UserRole).toString()));
    if (!id) return;
    if (m_panel->edited() &&
        prompter().message(Icon::Information, "サイト情報が編集途中です。",
                           "サイトデータが編集中です。\n\n保存せずに移動してもよろしいですか？",
                           Buttons::OkCancel) == Answer::Cancel)
        return;
    if (m_panel->loadSite(*id)) m_newRecord = true;
    // Only the left and right buttons choose an address; others do nothing further.
    if (button == Qt::LeftButton)
        navigateActive(m_panel->siteUrl());
    else if (button == Qt::RightButton)
        navigateActive(m_panel->linkRef());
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
    const int w = width();
    const int h = height();
    m_top->setGeometry(0, 0, w, kTop);
    const int bottomTop = h - m_bottom->height();
    m_bottom->setGeometry(0, bottomTop, w, m_bottom->height());
    const int below = std::max(0, bottomTop - kTop);
    int offset = 0;
    if (shown(m_treFav)) {
        m_treFav->setGeometry(0, kTop, kTreeWidth, below);
        offset = kTreeWidth;
    } else if (shown(m_panel)) {
        m_panel->setGeometry(0, kTop, kPanelWidth, below);
        offset = kPanelWidth;
    } else if (shown(m_treKR)) {
        m_treKR->setGeometry(0, kTop, kTreeWidth, below);
        offset = kTreeWidth;
    }
    if (shown(m_formBtns)) {
        m_formBtns->setGeometry(offset, kTop, kColumnWidth, below);
        offset += kColumnWidth;
    }
    for (WebView* v : m_web)
        v->setGeometry(offset, kTop, std::max(0, w - offset), below);
    m_inputPanel->setGeometry(0, kTop, w, std::max(0, h - kTop));
    // The shown browser stays in front of the other, the settings panel in front of both.
    activeBrowser()->raise();
    if (shown(m_inputPanel)) m_inputPanel->raise();
}

void CheckBrowserWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    layoutWindow();
}

void CheckBrowserWindow::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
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
    if (watched == m_txtURL) {
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                navigateActive(m_txtURL->text());
                return true; // Enter never reaches the dialog's default button
            }
        }
    } else if (watched == m_treKR->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const Qt::MouseButton b = static_cast<QMouseEvent*>(e)->button();
        QTimer::singleShot(0, this, [this, b] { openSiteNode(b); });
    }
    return QDialog::eventFilter(watched, e);
}

void CheckBrowserWindow::reject() {
    if (m_panel->probeRunning()) {
        showSiteNotice(sites::closeWhileProbing());
        return;
    }
    if (m_panel->edited() &&
        prompter().message(Icon::None, "確認",
                           "編集された箇所があります。\n保存せずに閉じてもよろしいですか？",
                           Buttons::YesNo) == Answer::No)
        return;
    const std::string ini = app().settings.iniPath;
    checkbrowser::writeSearchUrl(ini, m_txtSearchWord->text());
    checkbrowser::writeInputItems(ini, inputItems());
    m_db.reset();
    QDialog::reject();
}

} // namespace gui
