// Build-time tool: the manual's screenshots, taken from the real windows on a small collection
// under the offscreen platform, so that the pictures always show the program as it is built.
//
//   korvane_manual_shots INITLINK_MDB MANUAL_PAGES OUTDIR [TEXTS_JSON]
//
// Writes OUTDIR/<name>.png for every window of the manual; exit status 1 when one could not be made.
// TEXTS_JSON, when given, receives the texts the shots' text boxes showed and the working folder
// they were taken in, for the manual's check.
#include "core/CheckHistory.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/BulkChangeDialog.h"
#include "gui/CheckBrowserWindow.h"
#include "gui/CheckHistoryWindow.h"
#include "gui/GenreEditDialog.h"
#include "gui/KeisaiIraiDialog.h"
#include "gui/LinkTextTallyDialog.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "gui/MenuDialog.h"
#include "gui/PagePreviewWindow.h"
#include "gui/Prompter.h"
#include "gui/SiteCaptureWindow.h"
#include "gui/SiteEditDialog.h"
#include "gui/UploadTopWindow.h"
#include "gui/UploadWindow.h"
#include "gui/WebImportWindow.h"
#include "gui/WebView.h"

#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSaveFile>
#include <QLibraryInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTranslator>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace gui;

namespace {

// Boxes have no one to answer them here: each takes its default and is reported.
class SilentPrompter : public Prompter {
protected:
    // Each box's text is written to stderr, so a shot disturbed by a message shows up in the build
    // log. An Ok-only box answers Ok, and any other button set answers No.
    Answer doMessage(Icon, const QString&, const QString& text, Buttons buttons) override {
        std::fprintf(stderr, "manual shots: a box was shown: %s\n", text.toUtf8().constData());
        return buttons == Buttons::Ok ? Answer::Ok : Answer::No;
    }
    // Input boxes take their default text, file choosers return an empty path, and the colour
    // picker returns no colour.
    std::optional<QString> doInput(const QString&, const QString&, const QString& def) override { return def; }
    QString doOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    QString doSaveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QColor> doPickColour(const QColor&) override { return std::nullopt; }
};

// A sample genre: its ID, its GenreName and the HtmlName used in the multi-page table.
struct Genre {
    int id;
    const char* name;
    const char* html;
};
// A sample site, inserted into both site tables. sinsei and checked set the Yes/No columns, and
// comment is stored only in the multi-page table.
struct Site {
    int id, genre;
    const char* name;
    const char* url;
    const char* linkText;
    bool sinsei, checked;
    const char* comment;
};

// Sort is ten times the genre ID, e.g. 3 gives 30 and 4 gives 40, so the genres list in ID order.
const Genre kGenres[] = {{3, "旅行", "travel"}, {4, "料理", "food"}, {5, "写真", "photo"}, {6, "日記", "diary"}};
const Site kSites[] = {
    {1, 3, "北の旅日記", "http://kita-tabi.example/", "北の旅日記へのリンク", true, true, "北海道と東北の旅の記録です。"},
    {2, 3, "週末ひとり旅🚃", "http://weekend.example/", "うちのサイト", true, true, "週末に出かけた先の写真と宿の話。"},
    {3, 3, "駅弁めぐり", "http://ekiben.example/", "", true, false, "全国の駅弁を食べ歩いています。"},
    {4, 3, "島旅ノート", "http://shima.example/", "", true, true, "離島の船と宿の情報。"},
    {5, 3, "温泉ぶらり", "http://onsen.example/", "#ST_温泉ぶらり", false, false, "日帰り温泉の感想。"},
    {6, 4, "おうちごはん帖", "http://gohan.example/", "うちのサイト", true, true, "毎日の晩ごはん。"},
    {7, 4, "パン焼き日和", "http://pan.example/", "", true, false, "自家製パンの記録。"},
    {8, 5, "空と雲の写真館", "http://sora.example/", "写真館", true, true, "空の写真を毎日一枚。"},
    {9, 6, "のんびり日記", "http://nonbiri.example/", "", false, false, "日々のこと。"},
};

// Every genre goes into both genre tables (HtmlName only into TGenreMaster) and every site into
// both site tables, so either mode shows the same sample collection.
void fillCollection(core::Database& db) {
    for (const Genre& g : kGenres) {
        db.prepare("INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (?1, ?2, ?3, ?4)")
            .bind(1, g.id).bind(2, g.name).bind(3, g.html).bind(4, g.id * 10).run();
        db.prepare("INSERT INTO TopGenreMaster (GenreID, GenreName, Sort) VALUES (?1, ?2, ?3)")
            .bind(1, g.id).bind(2, g.name).bind(3, g.id * 10).run();
    }
    for (const Site& s : kSites) {
        for (const char* table : {"TSiteMaster", "TopSiteMaster"}) {
            // Only TSiteMaster has a Comment column, so ?12 is added to the columns and values
            // only for that table.
            const bool multi = std::string(table) == "TSiteMaster";
            auto st = db.prepare(std::string("INSERT INTO ") + table +
                                 " (LinkID, GenreID, SiteName, SiteURL, BannerURL, LinkRef, Sort, Sinsei, Checked, View,"
                                 " LinkText, SinseiDateTime" + (multi ? ", Comment" : "") +
                                 ") VALUES (?1, ?2, ?3, ?4, '', ?5, ?6, ?7, ?8, ?9, ?10, ?11" + (multi ? ", ?12" : "") + ")");
            st.bind(1, s.id).bind(2, s.genre).bind(3, s.name).bind(4, s.url).bind(5, std::string(s.url) + "link.html");
            st.bind(6, s.id).bind(7, s.sinsei ? core::kJetTrue : core::kJetFalse);
            st.bind(8, s.checked ? core::kJetTrue : core::kJetFalse).bind(9, core::kJetTrue).bind(10, s.linkText);
            // Only sites marked with a request get a request date; the others store null.
            if (s.sinsei)
                st.bind(11, "2026-11-20 10:00:00");
            else
                st.bindNull(11);
            if (multi) st.bind(12, s.comment);
            st.run();
        }
    }
}

// Three weekly checks: most partners keep their link, one drops it, one links with nofollow.
void fillHistory(core::Database& db) {
    // Three check runs a week apart, recorded with run IDs 1 to 3.
    const char* dates[] = {"2026-11-22 09:00:00", "2026-11-29 09:00:00", "2026-12-06 09:00:00"};
    for (int run = 0; run < 3; ++run) {
        for (const Site& s : kSites) {
            core::CheckRecord r;
            r.linkId = s.id;
            r.checkedAt = dates[run];
            r.runId = run + 1;
            r.source = "batch";
            r.checkedUrl = std::string(s.url) + "link.html";
            r.result = s.linkText;
            // Sites 7 and 9 have an empty link text, so their last run records an empty result
            // after earlier runs recorded a text (two runs for site 7, one for site 9).
            if (s.id == 7 && run < 2) r.result = "パン焼き日和";
            if (s.id == 9 && run == 0) r.result = "のんびり";
            r.hasFacts = true;
            r.httpStatus = 200;
            r.finalUrl = r.checkedUrl;
            r.robotsTxt = core::CheckRecord::Robots::Allowed;
            // Only site 2 records a rel of nofollow, in every run.
            if (s.id == 2) r.rel = "nofollow";
            core::addCheckRecord(db, r);
        }
    }
}

// Keeps the event loop running for at least ms milliseconds, in slices of up to 20 ms with 10 ms
// sleeps, so that layouts, timers and paints happen before a grab.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Waits until every web view in the window has loaded its page, for at most the limit.
void waitForPages(QWidget* w, int limitMs) {
    QElapsedTimer t;
    t.start();
    // A visible web view counts as loading while its page title is empty and its address is not
    // about:blank. A page that never sets a title therefore waits until the limit.
    auto loading = [w] {
        for (WebView* v : w->findChildren<WebView*>())
            if (v->isVisible() && v->pageTitle().isEmpty() && v->address() != "about:blank") return true;
        return false;
    };
    while (loading() && t.elapsed() < limitMs) settle(50);
    settle(500); // the first paint after the load
}

// Where the package installs the manual: the address an installed program shows for its pages.
constexpr const char* kInstalledManual = "/usr/share/korvane/Manual";

class Shots {
public:
    // `folder` is the working folder the windows run in; its manual is shown where the package
    // installs it, not at the build's temporary path.
    Shots(QString outDir, QString folder) : m_out(std::move(outDir)), m_folder(std::move(folder)) {}

    // The order is: show, 200 ms of events, prepare, wait up to 15 s for pages, rewrite the
    // address boxes, grab, hide. prepare runs after the first paint, so its clicks act on a window
    // that is already shown.
    void take(const char* name, QWidget* w, const std::function<void()>& prepare = {}) {
        w->show();
        settle(200);
        if (prepare) prepare();
        waitForPages(w, 15000);
        showInstalledAddresses(name, w);
        const QString path = m_out + "/" + name + ".png";
        // A failed save marks the whole run as failed, but the remaining shots are still taken.
        if (!w->grab().save(path, "PNG")) {
            std::fprintf(stderr, "manual shots: cannot write %s\n", path.toUtf8().constData());
            m_failed = true;
        }
        w->hide();
    }
    bool failed() const { return m_failed; }

    bool writeTexts(const QString& path) const {
        // QSaveFile replaces the path only on commit, so a failed write leaves no partial JSON
        // file.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(QJsonDocument(QJsonObject{{"folder", m_folder}, {"texts", m_texts}}).toJson());
        return f.commit();
    }

private:
    // The browsers show their pages' addresses: the manual's, in the working folder.
    void showInstalledAddresses(const char* shot, QWidget* w) {
        // Both folders are compared as file URLs, because the boxes show addresses in that form.
        const QString here = QUrl::fromLocalFile(m_folder + "/Manual").toString();
        const QString installed = QUrl::fromLocalFile(kInstalledManual).toString();
        for (QLineEdit* box : w->findChildren<QLineEdit*>()) {
            // Boxes hidden inside the window are skipped and are not recorded.
            if (!box->isVisibleTo(w)) continue;
            // An editable combo box owns its line edit, so its text is set through the combo,
            // which keeps the combo's text and the box's text the same.
            auto* combo = qobject_cast<QComboBox*>(box->parentWidget());
            if (box->text().contains(here)) {
                QString text = box->text();
                text.replace(here, installed);
                if (combo && combo->isEditable())
                    combo->setEditText(text);
                else
                    box->setText(text);
                // Puts the cursor at 0 so the grab shows the start of the address rather than its
                // end.
                box->setCursorPosition(0);
            }
            // A line edit without an object name inside a combo box is recorded under the combo's
            // name.
            const QString name = combo && box->objectName().isEmpty() ? combo->objectName() : box->objectName();
            // Every visible box is recorded, whether it was rewritten or not, together with the
            // shot's name.
            m_texts.append(QJsonObject{{"shot", shot}, {"box", name}, {"text", box->text()}});
        }
    }

    QString m_out;
    QString m_folder;
    QJsonArray m_texts;
    bool m_failed = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: korvane_manual_shots INITLINK_MDB MANUAL_PAGES OUTDIR [TEXTS_JSON]\n");
        return 2;
    }
    // A laptop's screen, as most users have it; the windows size themselves to it.
    QTemporaryFile screens(QDir::tempPath() + "/korvane-shots-XXXXXX.json");
    if (!screens.open()) return 1;
    // The offscreen platform reads its screens from this JSON file. The file lives until main
    // returns, so it still exists when the platform reads it.
    screens.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768}]})");
    screens.flush();
    // The platform must be set before the QApplication is constructed, because the plugin is
    // chosen at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    // The sandbox is disabled only when the caller has not already set the variable.
    if (qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The upload windows read the FTP password from the desktop keyring: a build must never reach
    // (or prompt to unlock) the builder's own keyring, so the session bus is out of reach.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvane-manual-shots");
    // This attribute has to be set before the QApplication exists, as does the call to
    // prepareWebEngine.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    prepareWebEngine();
    QApplication application(argc, argv);
    // The windows are hidden and deleted after each shot, and doing so must not end the
    // application.
    QApplication::setQuitOnLastWindowClosed(false);
    QTranslator japanese;
    // Qt's own Japanese translations, when they are found, make the standard buttons and dialogs
    // show Japanese texts. Without them those texts stay untranslated.
    if (japanese.load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&japanese);
    SilentPrompter prompter;
    // From here on, every box the windows raise goes to the SilentPrompter.
    setPrompter(&prompter);

    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    const std::string dir = folder.path().toStdString() + "/";
    std::error_code ec;
    // Errors from both copies are collected in ec and are not checked here.
    fs::copy_file(argv[1], dir + "initlink.mdb", ec);
    fs::copy(argv[2], dir + "Manual", fs::copy_options::recursive, ec);
    core::writeFileAtomic(dir + "Korvane.dll", ""); // no check runs here; the start-up only looks for it
    core::writeFileAtomic(dir + "BasePage.html", core::toCp932("<html><body>[++GenreList++][++SiteList++]</body></html>\r\n"));
    app().folder = dir;
    // Any start-up outcome other than Ok ends the tool with exit status 1 and the error text.
    core::StartupResult start = core::runStartup(dir);
    if (start.outcome != core::StartupResult::Outcome::Ok) {
        std::fprintf(stderr, "manual shots: %s\n", start.error.text.c_str());
        return 1;
    }
    app().settings = start.settings;
    {
        // link.mdb is opened only after the start-up run. The block releases the handle before any
        // window opens the database.
        auto db = core::Database::open(dir + "link.mdb");
        fillCollection(*db);
        fillHistory(*db);
    }
    core::writeSetting(dir + "data.ini", "Vorlick_Section", "SerchURL", "http://mysite.example/");

    const QString out = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(out);
    Shots shots(out, folder.path());

    {
        LoginWindow login;
        login.load();
        shots.take("login", &login);
    }
    {
        MenuDialog settings;
        shots.take("settings", &settings);
    }
    // Mode 0 shoots "main" and every dialog over it; mode 1 shoots "main-top" and the top upload
    // window.
    for (int mode : {0, 1}) {
        app().mode = core::ModeContext::forMode(mode);
        MainWindow* main = new MainWindow;
        // The window is not deleted on close, so the explicit delete below is the only place it is
        // freed.
        main->setAttribute(Qt::WA_DeleteOnClose, false);
        main->load();
        shots.take(mode == 0 ? "main" : "main-top", main, [main] {
            // The first ordinary genre, as a user clicks it.
            if (auto* list = main->findChild<QListWidget*>("lstGenreTitle")) {
                // Row 2 is selected and listSelected is called directly, so the grid is filled
                // before the wait and the grab.
                list->setCurrentRow(2);
                main->listSelected();
            }
        });
        if (mode == 0) {
            // take() hid the main window, so it is shown again and the dialogs are shot over a
            // visible parent.
            main->show();
            {
                // Opens the editor on LinkID 1, the first sample site.
                SiteEditDialog edit(1, main);
                shots.take("site-edit", &edit);
            }
            {
                GenreEditDialog genres(main);
                shots.take("genre-edit", &genres);
            }
            {
                BulkChangeDialog bulk(main, *main);
                shots.take("bulk-change", &bulk);
            }
            {
                CheckHistoryWindow history(main);
                shots.take("check-history", &history);
            }
            {
                LinkTextTallyDialog tally(main);
                shots.take("link-text-tally", &tally);
            }
            {
                KeisaiIraiDialog letter(main);
                shots.take("request-letter", &letter);
            }
            {
                UploadWindow upload(main);
                shots.take("upload", &upload);
            }
            {
                SiteCaptureWindow capture(main);
                shots.take("site-capture", &capture);
            }
            {
                // The check browser opens on LinkID 1 and startPage().
                CheckBrowserWindow browser(1, startPage(), 0, main);
                shots.take("check-browser", &browser);
            }
            {
                WebImportWindow import(startPage(), main);
                shots.take("web-import", &import);
            }
            {
                // The page is written in CP932 to match its Shift_JIS meta charset.
                const std::string page = dir + "data/preview.html";
                core::writeFileAtomic(page, core::toCp932("<html><head><meta charset=\"Shift_JIS\"></head><body>"
                                                          "<h2>旅行</h2><ol><li><a href=\"#\">北の旅日記</a><br>北海道と東北の旅の記録です。"
                                                          "<li><a href=\"#\">週末ひとり旅</a><br>週末に出かけた先の写真と宿の話。</ol>"
                                                          "<div style=\"text-align:right;font-size:12px\">Powered by コルヴェイン</div>"
                                                          "</body></html>"));
                PagePreviewWindow preview(page, main);
                shots.take("preview", &preview);
            }
        } else {
            main->show();
            UploadTopWindow upload(main);
            shots.take("upload-top", &upload);
        }
        // Each mode's main window is hidden and deleted before the next mode is set, so the next
        // window is built under its own app().mode.
        main->hide();
        delete main;
    }
    // The texts are written only when the fifth argument is given. A failed write returns 1 even
    // when every shot succeeded.
    if (argc == 5 && !shots.writeTexts(QString::fromLocal8Bit(argv[4]))) {
        std::fprintf(stderr, "manual shots: cannot write %s\n", argv[4]);
        return 1;
    }
    // Exits with 1 when any shot could not be saved.
    return shots.failed() ? 1 : 0;
}
