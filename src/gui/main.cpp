#include "core/ProgramFolder.h"
#include "gui/App.h"
#include "gui/QtPrompter.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv) {
    // Embedded browsers (Qt WebEngine) need this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName("コルヴェイン");

    // Standard buttons in Japanese: はい(Y), いいえ(N), キャンセル.
    QTranslator qtJapanese;
    if (qtJapanese.load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);

    gui::QtPrompter prompter;
    gui::setPrompter(&prompter);
    gui::app().folder = core::executableFolder();

    if (!gui::showModeSelection()) return 0;
    return application.exec();
}
