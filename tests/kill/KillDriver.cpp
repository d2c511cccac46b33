// The main program's long operations in a process a test can kill: the real windows (the
// mode-selection window, the main window) run offscreen on a program folder, one operation is
// started through them, and every box is answered as a user would answer it. Standard output
// carries the progress: "ready" once the windows stand, "begin" as the operation starts, "end"
// when its closing box came. A box the operation does not ask is written as "unexpected …" and
// ends the process with status 4.
//
//   kill_driver import FOLDER KRSFILE GENRE-ENTRY   krs import into the genre ("相互_3"), every
//                                                    question answered はい
//   kill_driver check FOLDER OWN-URL                 the full batch check of the 全て表示 listing
//   kill_driver backup FOLDER dated|plain            終了する with the backup
#include "gui/App.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "gui/Prompter.h"
#include "gui/WebView.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using gui::Answer;
using gui::Buttons;
using gui::Icon;

void say(const QString& line) {
    std::fputs((line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void unexpected(const QString& what) {
    say("unexpected " + QString(what).replace('\n', ' '));
    ::_exit(4);
}

struct Script {
    QString mode;
    QString file;     // import: the krs file
    QString ownUrl;   // check
    bool dated = false; // backup
};

class DriverPrompter : public gui::Prompter {
public:
    explicit DriverPrompter(Script script) : m_script(std::move(script)) {}

protected:
    Answer doMessage(Icon, const QString& title, const QString& text, Buttons) override {
        // The operation's closing box: everything it stores is stored by now.
        if (title == "インポート完了" || title == "完了" || title == "お疲れ様でした。") {
            say("end");
            ::_exit(0);
        }
        if (title == "表示範囲の選択") return Answer::No;
        if (title == "保管形式の選択") return m_script.dated ? Answer::Yes : Answer::No;
        if (title == "ソラノワのインポート" || title == "重複がありました。" || title == "ジャンルの移動" ||
            title == "チェック方式の選択" || title == "終了時処理")
            return Answer::Yes;
        unexpected(title + "|" + text);
    }
    std::optional<QString> doInput(const QString& title, const QString&, const QString&) override {
        if (title == "サイトURLの入力") return m_script.ownUrl;
        unexpected(title);
    }
    QString doOpenFile(const QString& title, const QString&, const QString&) override {
        if (title == "krs形式のインポート") return m_script.file;
        unexpected(title);
    }
    QString doSaveFile(const QString& title, const QString&, const QString&, const QString&) override {
        unexpected(title);
    }
    std::optional<QColor> doPickColour(const QColor&) override { unexpected("colour"); }

private:
    Script m_script;
};

template <typename T> T* topLevel(const char* objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible())
            if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
}

gui::MainWindow* openMainWindow(gui::LoginWindow& login) {
    login.button(0)->click();
    auto* main = topLevel<gui::MainWindow>("frmMain");
    if (!main) unexpected("no main window");
    return main;
}

void run(const Script& s, const QString& genreEntry) {
    auto* login = topLevel<gui::LoginWindow>("frmLogin");
    if (!login) unexpected("no mode-selection window");
    if (s.mode == "backup") {
        say("ready");
        say("begin");
        login->button(20)->click();
        unexpected("the backup ended without its closing box");
    }
    gui::MainWindow* main = openMainWindow(*login);
    if (s.mode == "import") {
        auto* list = main->findChild<QListWidget*>("lstGenreTitle");
        const auto found = list->findItems(genreEntry, Qt::MatchExactly);
        if (found.isEmpty()) unexpected("no genre entry " + genreEntry);
        main->selectEntry(list->row(found.first()));
        say("ready");
        say("begin");
        main->findChild<QPushButton*>("cmdInportLas")->click();
        unexpected("the import ended without its closing box");
    }
    main->selectEntry(0); // 全て表示
    say("ready");
    say("begin");
    main->checkButton()->click(); // the closing box comes from the event loop
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kill_driver import|check|backup FOLDER ARGS…\n");
        return 2;
    }
    Script script;
    script.mode = argv[1];
    std::string folder = argv[2];
    if (folder.back() != '/') folder += '/';
    QString genreEntry;
    if (script.mode == "import" && argc == 5) {
        script.file = QString::fromUtf8(argv[3]);
        genreEntry = QString::fromUtf8(argv[4]);
    } else if (script.mode == "check") {
        script.ownUrl = QString::fromUtf8(argv[3]);
    } else if (script.mode == "backup") {
        script.dated = std::string(argv[3]) == "dated";
    } else {
        std::fprintf(stderr, "kill_driver: unknown operation\n");
        return 2;
    }

    // As the program's own main() prepares itself.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    gui::prepareWebEngine();
    QApplication application(argc, argv);
    QApplication::setApplicationName("コルヴェイン");
    QApplication::setQuitOnLastWindowClosed(false);
    DriverPrompter prompter(script);
    gui::setPrompter(&prompter);
    gui::app().folder = folder;
    if (!gui::showModeSelection()) unexpected("the start-up ended the program");
    QTimer::singleShot(0, &application, [&] { run(script, genreEntry); });
    return application.exec();
}
