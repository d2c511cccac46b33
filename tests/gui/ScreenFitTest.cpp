// The windows on a laptop's screen of 1366×768 (the window tests' primary screen): every control
// can be seen and reached, nothing is clipped, and nothing moves under the user's mouse.
#include "core/Database.h"
#include "gui/App.h"
#include "gui/BulkChangeDialog.h"
#include "gui/CheckBrowserWindow.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "gui/MenuDialog.h"
#include "gui/SiteEditDialog.h"
#include "gui/SiteGridModel.h"
#include "gui/UploadTopWindow.h"
#include "gui/UploadWindow.h"
#include "gui/WebImportWindow.h"
#include "gui/WebView.h"
#include "support/Fixture.h"
#include "support/LoopbackServer.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <map>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

namespace {

std::string describe(const QRect& r) {
    // Formats a rectangle as "x,y w×h", so failure messages show where a control sits.
    return QString("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

QScreen* screenNamed(const char* name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name) return s;
    // Null when no screen has that name. The fixture asserts that the test screens exist.
    return nullptr;
}

// The controls a user can see in `window` now: named, shown, and not Qt's own parts.
std::vector<QWidget*> namedControls(QWidget* window) {
    std::vector<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Only controls given an object name count. Unnamed layout helpers and Qt's internal parts
        // are left out, as are hidden ones.
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_") || !w->isVisibleTo(window)) continue;
        // Skips widgets in another top-level window, such as a popup, whose coordinates do not
        // belong to this window.
        if (w->window() != window->window()) continue;
        out.push_back(w);
    }
    return out;
}

bool holdsNamedControls(QWidget* w) {
    for (QWidget* c : w->findChildren<QWidget*>())
        if (!c->objectName().isEmpty() && !c->objectName().startsWith("qt_")) return true;
    return false;
}

// Whether a control at `r` shows whole in `port`; one taller than the port fills it, scrolled to.
bool seenIn(const QRect& port, const QRect& r) {
    if (r.height() <= port.height()) return port.contains(r);
    return r.left() >= port.left() && r.right() <= port.right() && r.top() <= port.top() && r.bottom() >= port.bottom();
}

// Scrolls every scroll area above `control` to it, then tells where the control is short of the
// window's client area: an empty text when it can be seen whole.
std::string unreachable(QWidget* window, QWidget* control) {
    for (QWidget* p = control->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            // Not ensureWidgetVisible: for a text box that brings only its cursor into view.
            const QRect r(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
            // Margins of half the size plus one make ensureVisible bring the whole rectangle in,
            // not only its centre.
            area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 1, r.height() / 2 + 1);
        }
    // Lets the scroll positions take effect before the control is mapped to window coordinates.
    QApplication::processEvents();
    const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
    // What its scroll areas hide of it is out of sight as well.
    for (QWidget* p = control->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            // Each enclosing viewport, mapped into the window, must show the control as well as
            // the window does.
            const QRect port(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
            if (!seenIn(port, inWindow))
                return control->objectName().toStdString() + " at " + describe(inWindow) + " outside its view " +
                       describe(port);
        }
    if (!seenIn(window->rect(), inWindow))
        return control->objectName().toStdString() + " at " + describe(inWindow) + " outside " +
               describe(window->rect());
    return {};
}

void expectAllReachable(QWidget* window, const std::string& what) {
    const QRect available = window->screen()->availableGeometry();
    // The whole frame must lie within the screen's available area, not only the client area.
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << what << ": window " << describe(window->frameGeometry()) << " on a screen of " << describe(available);
    int seen = 0;
    for (QWidget* c : namedControls(window)) {
        if (holdsNamedControls(c)) continue; // a frame is seen through what it holds
        ++seen;
        EXPECT_EQ(unreachable(window, c), "") << what;
    }
    // Guards against a window whose controls were not found, which would otherwise pass with no
    // checks at all.
    EXPECT_GT(seen, 0) << what;
}

class ScreenFitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::startProgram(dir));
        db = core::Database::open(dir.file("link.mdb"));
        ASSERT_NE(screenNamed("laptop"), nullptr);
        // Compared as text so a mismatch prints both rectangles. The checks below assume a
        // 1366×768 primary screen.
        ASSERT_EQ(describe(QGuiApplication::primaryScreen()->availableGeometry()), describe(QRect(0, 0, 1366, 768)));
    }
    void genres(const std::string& table, const std::vector<std::string>& names) {
        int id = 3;
        // IDs start at 3, and each genre gets id*10 and code "g"+id. For {"旅行", kLongGenre} that
        // gives 3/30/g3 and 4/40/g4. The comma operator advances id after each add.
        for (const auto& n : names) testing_support::addGenre(*db, table, id, n, id * 10, "g" + std::to_string(id)), ++id;
    }
    static void settle() {
        // Several passes also run events posted while earlier ones were handled, such as follow-up
        // layout requests.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    TempFolder dir;
    ScriptedPrompter prompts;
    std::unique_ptr<core::Database> db;
};

// A genre name as long as a user may write one: drop-downs must not grow with it.
const std::string kLongGenre = "とても長いジャンル名のジャンルで一覧の幅を試すためのものです";

// The texts `root` shows cut short: a label or button narrower than its text, a wrapped label
// lower than its lines. An empty list when every text is whole.
std::vector<std::string> cutTexts(QWidget* root) {
    std::vector<std::string> cut;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->window() != root->window()) continue;
        QString text;
        bool whole = true;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty()) continue;
            text = l->text();
            // A wrapped label is cut when it is lower than its text needs at its width. Any other
            // label is cut when it is narrower than its size hint.
            whole = l->wordWrap() ? l->height() >= l->heightForWidth(l->width())
                                  : l->width() >= l->sizeHint().width();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty()) continue;
            text = b->text();
            whole = b->width() >= b->sizeHint().width();
        } else {
            continue;
        }
        if (!whole)
            cut.push_back(text.toStdString() + " (" + describe(QRect(w->mapTo(root, QPoint(0, 0)), w->size())) +
                          ", wants " + std::to_string(w->sizeHint().width()) + " wide)");
    }
    return cut;
}

TEST_F(ScreenFitTest, UploadWindowsFitTheScreenAndEveryControlCanBeReached) {
    // A Japanese desktop: its fonts and line breaking are what the windows must fit with.
    ASSERT_EQ(QLocale().name(), "ja_JP");
    ASSERT_TRUE(std::string(setlocale(LC_CTYPE, nullptr)).starts_with("ja_JP"))
        << "the ja_JP.UTF-8 locale is missing (scripts/install-deps makes it)";
    genres("TGenreMaster", {"旅行"});
    genres("TopGenreMaster", {"旅行"});
    const QString note = "キーリング（パスワードの保管場所）に接続できないため、"
                         "FTPパスワードはこのプログラムを終了するまでしか記憶されません。";
    auto check = [&](UploadWindowBase& w, const std::string& window, bool withNote) {
        const std::string name = window + (withNote ? " with the keyring note" : "");
        if (withNote) {
            auto* l = w.findChild<QLabel*>("lblKeyringNote");
            ASSERT_NE(l, nullptr);
            l->setText(note);
            l->show();
        }
        w.show();
        settle();
        // The user may make it larger or smaller.
        EXPECT_NE(w.minimumSize(), w.maximumSize()) << name;
        EXPECT_FALSE(w.windowFlags() & Qt::MSWindowsFixedSizeDialogHint) << name;
        // As it opens, at its narrowest, and widened.
        const int height = w.height();
        // An invalid QSize means the size the window opened at. The other sizes are its minimum
        // width, 1300 wide, and 1000×500.
        for (QSize size : {QSize(), QSize(w.minimumWidth(), height), QSize(1300, height), QSize(1000, 500)}) {
            if (size.isValid()) {
                w.resize(size);
                w.move(0, 0);
            }
            const std::string at = name + " at " + std::to_string(w.width()) + "×" + std::to_string(w.height());
            for (int panel : {0, 1}) {
                w.showPanel(panel);
                settle();
                for (QScrollArea* area : w.findChildren<QScrollArea*>()) {
                    // Switching panels must show each one from its top, with no sideways
                    // scrolling.
                    EXPECT_EQ(area->verticalScrollBar()->value(), 0) << at << ": panel " << panel << " shows from its top";
                    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << at << ": panel " << panel << " scrolls sideways";
                }
                EXPECT_EQ(cutTexts(&w), std::vector<std::string>()) << at << ": panel " << panel;
                expectAllReachable(&w, at + " panel " + std::to_string(panel));
                // Scrolled to the end, the window still offers its panel buttons.
                for (QScrollArea* area : w.findChildren<QScrollArea*>())
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                settle();
                for (const char* button : {"Command1(0)", "Command1(1)"}) {
                    auto* b = w.findChild<QPushButton*>(button);
                    ASSERT_NE(b, nullptr);
                    // Even with every scroll area at its end, both panel buttons stay inside the
                    // window, so they sit outside the scrolled part.
                    EXPECT_TRUE(w.rect().contains(QRect(b->mapTo(&w, QPoint(0, 0)), b->size()))) << at << " " << button;
                }
            }
        }
        // Widened, the window gives the room to the link list's address.
        w.showPanel(1);
        w.resize(w.minimumWidth(), w.height());
        settle();
        auto* url = w.findChild<QLineEdit*>("txtLinkURL");
        ASSERT_NE(url, nullptr);
        const int narrow = url->width();
        // Widening by 200 pixels must give at least some of the width to txtLinkURL.
        w.resize(w.minimumWidth() + 200, w.height());
        settle();
        EXPECT_GT(url->width(), narrow) << name;
        w.close();
    };
    for (bool withNote : {false, true}) {
        // Mode 0 is checked with UploadWindow and mode 1 with UploadTopWindow, each with and
        // without the note.
        app().mode = core::ModeContext::forMode(0);
        {
            UploadWindow w;
            check(w, "frmUpLoad", withNote);
        }
        app().mode = core::ModeContext::forMode(1);
        {
            UploadTopWindow w;
            check(w, "frmUpLoadTop", withNote);
        }
    }
}

TEST_F(ScreenFitTest, UploadWindowsOnALargeScreenShowEverythingWithoutScrolling) {
    QScreen* large = screenNamed("wide");
    ASSERT_NE(large, nullptr);
    genres("TGenreMaster", {"旅行"});
    genres("TopGenreMaster", {"旅行"});
    // The windows open over a main window on the large screen.
    QWidget owner;
    // The owner is inset on the wide screen, so a window opening on another screen fails the check
    // below.
    owner.setGeometry(large->availableGeometry().adjusted(40, 60, -40, -40));
    owner.show();
    settle();
    auto check = [&](UploadWindowBase& w, const std::string& name) {
        w.show();
        settle();
        EXPECT_EQ(w.screen(), large) << name;
        for (QScrollArea* area : w.findChildren<QScrollArea*>()) {
            // On the wide screen no scroll bar may show, and every named control must lie inside
            // the window.
            EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << name;
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << name;
        }
        for (QWidget* c : namedControls(&w)) {
            const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
            EXPECT_TRUE(w.rect().contains(r)) << name << ": " << c->objectName().toStdString();
        }
        w.close();
    };
    {
        UploadWindow w(&owner);
        check(w, "frmUpLoad");
    }
    app().mode = core::ModeContext::forMode(1);
    {
        UploadTopWindow w(&owner);
        check(w, "frmUpLoadTop");
    }
}

// The keyring's notes wrap within the width the rest of the server panel takes: a window without a
// keyring opens as wide as one with it, and the notes still read whole.
TEST_F(ScreenFitTest, UploadWindowsOpenAsWideWhetherOrNotTheKeyringNotesShow) {
    genres("TGenreMaster", {"旅行"});
    genres("TopGenreMaster", {"旅行"});
    const char* notes[] = {"lblKeyringNote", "chkKeepPassword", "lblKeepPassword"};
    auto openedWidth = [&](UploadWindowBase& w, bool withNotes) {
        for (const char* name : notes) {
            auto* c = w.findChild<QWidget*>(name);
            if (!c) {
                ADD_FAILURE() << name;
                // Returns 0 after recording the failure, so one missing control does not crash the
                // width comparison.
                return 0;
            }
            if (auto* l = qobject_cast<QLabel*>(c); l && l->text().isEmpty())
                l->setText("キーリング（パスワードの保管場所）に接続できないため、"
                           "FTPパスワードはこのプログラムを終了するまでしか記憶されません。");
            // Each note is shown or hidden before the window opens, so the width measured is the
            // opening width.
            c->setVisible(withNotes);
        }
        w.show();
        settle();
        w.findChild<QPushButton*>("Command1(1)")->click();
        settle();
        EXPECT_EQ(cutTexts(&w), std::vector<std::string>{});
        const int width = w.width();
        w.close();
        return width;
    };
    for (int mode : {0, 1}) {
        app().mode = core::ModeContext::forMode(mode);
        std::map<bool, int> width;
        for (bool withNotes : {false, true}) {
            // A fresh window for each run, so the width of one run cannot carry over to the next.
            std::unique_ptr<UploadWindowBase> w;
            if (mode == 0)
                w = std::make_unique<UploadWindow>();
            else
                w = std::make_unique<UploadTopWindow>();
            width[withNotes] = openedWidth(*w, withNotes);
        }
        EXPECT_EQ(width[true], width[false]) << "mode " << mode;
    }
}

TEST_F(ScreenFitTest, CheckBrowserSitePanelShowsAllOfItselfAtItsWidth) {
    genres("TGenreMaster", {"旅行", kLongGenre});
    CheckBrowserWindow w(-1, {}, 0);
    w.resize(1366, 700);
    w.show();
    settle();
    // The site panel may open hidden. It is toggled only then, so the test always ends up with it
    // shown.
    if (!w.findChild<QFrame*>("fraSiteEdit")->isVisible()) w.toggleSitePanel();
    settle();
    auto* panel = w.findChild<QFrame*>("fraSiteEdit");
    ASSERT_TRUE(panel->isVisible());
    auto* preview = panel->findChild<QFrame*>("fraBanner");
    ASSERT_NE(preview, nullptr);
    for (bool withPreview : {false, true}) {
        preview->setVisible(withPreview);
        settle();
        for (QScrollArea* area : panel->findChildren<QScrollArea*>())
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "the panel scrolls sideways";
        int seen = 0;
        for (QWidget* c : namedControls(panel)) {
            if (c->objectName() == "webCheck" || c->objectName() == "webBanner") continue; // covers or clips by design
            if (holdsNamedControls(c)) continue;
            ++seen;
            EXPECT_EQ(unreachable(panel, c), "") << (withPreview ? "with" : "without") << " the banner preview";
        }
        // More than 20 checked controls proves the panel's contents were actually found.
        EXPECT_GT(seen, 20);
        EXPECT_EQ(cutTexts(panel), std::vector<std::string>()) << (withPreview ? "with" : "without") << " the banner preview";
    }
    // The link text's box is named in full, and the record's address boxes show an address of
    // common length.
    bool named = false;
    for (QLabel* l : panel->findChildren<QLabel*>()) named = named || l->text() == "リンク元文字列";
    EXPECT_TRUE(named);
    for (const char* name : {"txtSiteData(1)", "txtSiteData(2)"}) {
        auto* box = panel->findChild<QLineEdit*>(name);
        ASSERT_NE(box, nullptr) << name;
        // Room for a common address plus 12 pixels of frame and margin.
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance("http://www.example.ne.jp/") + 12) << name;
    }
    w.reject();
}

TEST_F(ScreenFitTest, SiteEditorsOwnUrlBoxShowsAWholeAddress) {
    genres("TGenreMaster", {"旅行"});
    SiteEditDialog d(-1);
    d.show();
    settle();
    auto* box = d.findChild<QLineEdit*>("txtMyURL");
    ASSERT_NE(box, nullptr);
    for (const char* address : {"http://my.example.jp/", "http://www.my-own-homepage.example.jp/"}) {
        box->setText(address);
        box->setCursorPosition(0);
        // The box scrolls its text only when it is too long to show whole.
        const int room = box->width() - 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
        EXPECT_GE(room, box->fontMetrics().horizontalAdvance(address)) << address;
    }
    d.reject();
}

// The drop-downs keep the width of their column whatever the genre names, and their lists show
// the longest name whole.
TEST_F(ScreenFitTest, GenreDropDownsKeepTheirWidthAndTheirListsShowTheLongestName) {
    struct Case {
        const char* what;
        std::function<QWidget*()> open;
        const char* dropDown;
    };
    std::unique_ptr<MainWindow> main;
    std::vector<std::unique_ptr<QWidget>> windows;
    const Case cases[] = {
        {"site editor", [&] { return new SiteEditDialog(-1); }, "cboGenreTitle"},
        {"bulk change",
         [&] {
             // The bulk change dialog takes the main window by reference, so the main window lives
             // in `main` beyond the lambda.
             main = std::make_unique<MainWindow>();
             main->load();
             return new BulkChangeDialog(nullptr, *main);
         },
         "cboGenre"},
        {"check browser", [&] { return new CheckBrowserWindow(-1, {}, 0); }, "cboGenreTitle"},
    };
    for (const Case& c : cases) {
        std::map<bool, int> width;
        for (bool longName : {false, true}) {
            // Clears the genres that earlier runs added, so each run has exactly two added names.
            db->exec("DELETE FROM TGenreMaster WHERE GenreID > 2");
            genres("TGenreMaster", {"旅行", longName ? kLongGenre : "料理"});
            std::unique_ptr<QWidget> w(c.open());
            w->show();
            settle();
            auto* box = w->findChild<QComboBox*>(c.dropDown);
            ASSERT_NE(box, nullptr) << c.what;
            width[longName] = box->sizeHint().width();
            if (longName) {
                // With the long name the drop-down's hint stays at most half the name's width, so
                // the name does not set its size.
                EXPECT_LE(box->sizeHint().width(), box->fontMetrics().horizontalAdvance(QString::fromStdString(kLongGenre)) / 2)
                    << c.what;
                box->showPopup();
                settle();
                // Measured with a "_4" suffix, matching the ID genres() gives the second name.
                const int longest = box->view()->fontMetrics().horizontalAdvance(QString::fromStdString(kLongGenre + "_4"));
                EXPECT_GE(box->view()->viewport()->width(), longest) << c.what;
                box->hidePopup();
            }
            w->close();
            settle();
        }
        EXPECT_EQ(width[false], width[true]) << c.what;
    }
}

TEST_F(ScreenFitTest, MainWindowShowsItsHeadersWholeAndKeepsItsPlacesWhenListing) {
    genres("TGenreMaster", {"旅行"});
    for (int id = 1; id <= 3; ++id) {
        testing_support::SiteSpec s;
        s.id = id;
        s.name = "site" + std::to_string(id);
        testing_support::addSite(*db, "TSiteMaster", s);
    }
    MainWindow w;
    // Without this, close() would delete a window that lives on the stack.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.load();
    w.show();
    settle();
    auto* grid = w.findChild<QTableView*>("msgList");
    auto places = [&] {
        std::map<QString, QRect> at;
        for (QWidget* c : namedControls(&w))
            if (c->objectName() != "msgList") at[c->objectName()] = QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
        return at;
    };
    const auto before = places();
    w.selectEntry(2);
    settle();
    ASSERT_EQ(w.model()->rowCount(), 3);
    const auto after = places();
    for (const auto& [name, rect] : before)
        EXPECT_EQ(describe(after.at(name)), describe(rect)) << name.toStdString() << " moved";
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        // Each visible column must be at least as wide as its header asks, so no header is cut.
        EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c))
            << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    }
    // At its smallest the search box still shows an address.
    w.setWindowState(Qt::WindowNoState);
    // Leaves maximised state first, so that resize to the minimum hint takes effect.
    w.resize(w.minimumSizeHint());
    settle();
    auto* search = w.findChild<QLineEdit*>("txtSerch");
    EXPECT_GE(search->width(), search->fontMetrics().horizontalAdvance("http://www.example.jp/"));
    w.close();
}

// A window of fixed size shows the close box only.
TEST_F(ScreenFitTest, FixedWindowsAskForTheCloseBoxOnly) {
    LoginWindow login;
    MenuDialog menu;
    for (QWidget* w : {static_cast<QWidget*>(&login), static_cast<QWidget*>(&menu)}) {
        w->show();
        settle();
        const Qt::WindowFlags f = w->windowFlags();
        const std::string name = w->objectName().toStdString();
        // Plain dialog type with a customised frame: title and close box, no minimise or maximise,
        // and a fixed size.
        EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Dialog) << name;
        EXPECT_TRUE(f & Qt::CustomizeWindowHint) << name;
        EXPECT_TRUE(f & Qt::WindowTitleHint) << name;
        EXPECT_TRUE(f & Qt::WindowCloseButtonHint) << name;
        EXPECT_FALSE(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << name;
        EXPECT_EQ(w->minimumSize(), w->maximumSize()) << name;
        w->hide();
    }
}

// Showing or hiding the banner preview moves nothing of the site editor.
TEST_F(ScreenFitTest, SiteEditorKeepsItsPlacesWhenTheBannerPreviewComesAndGoes) {
    genres("TGenreMaster", {"旅行"});
    SiteEditDialog d(-1);
    d.show();
    settle();
    auto* preview = d.findChild<QFrame*>("fraBanner");
    ASSERT_NE(preview, nullptr);
    ASSERT_FALSE(preview->isVisible());
    auto places = [&] {
        std::map<QString, QRect> at;
        for (QWidget* c : namedControls(&d))
            if (c != preview && !preview->isAncestorOf(c)) at[c->objectName()] = QRect(c->mapTo(&d, QPoint(0, 0)), c->size());
        return at;
    };
    const auto hidden = places();
    const QSize size = d.size();
    preview->show();
    settle();
    const auto shown = places();
    for (const auto& [name, rect] : hidden)
        EXPECT_EQ(describe(shown.at(name)), describe(rect)) << name.toStdString() << " moved";
    // The dialog keeps its size as well, so the preview fits in space already reserved.
    EXPECT_EQ(d.size(), size);
    d.reject();
}

TEST_F(ScreenFitTest, WebImportListIsSplitAsShown) {
    genres("TGenreMaster", {"旅行"});
    testing_support::LoopbackServer server;
    server.server().set_keep_alive_max_count(1);
    server.server().Get("/links.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a href='http://one.example/'>一番</a></body></html>", "text/html; charset=utf-8");
    });
    server.start();
    WebImportWindow w(QString::fromStdString(server.url("/links.html")));
    w.show();
    QSignalSpy loaded(w.browser(), &WebView::documentComplete);
    // Waits up to 20 s for the page to load, then up to 10 s for the list mode to take over.
    ASSERT_TRUE(loaded.wait(20000));
    w.toggleMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.listMode(); }, 10000));
    QTableWidget* list = w.list();
    // Worked example: a list 800 wide gives 800*15 - 1700 - 360 = 9940. Columns 2 and 3 get
    // 9940*4/10/15 = 265 and column 4 gets 9940*2/10/15 = 132, in integer division.
    const int free = std::max(0, list->width() * 15 - 1700 - 360);
    EXPECT_EQ(list->columnWidth(2), free * 4 / 10 / 15);
    EXPECT_EQ(list->columnWidth(3), free * 4 / 10 / 15);
    EXPECT_EQ(list->columnWidth(4), free * 2 / 10 / 15);
    w.close();
}

} // namespace
