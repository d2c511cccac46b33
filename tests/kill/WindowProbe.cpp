// Preloaded (LD_PRELOAD) into the real main program: tells on standard output which windows and
// boxes the program shows, so that a test can see a start that needs help, a box, a question,
// without a screen. Once the mode-selection window stands alone it writes "window frmLogin" and
// closes it, which ends the program as the user's close box does. Any other window or box is
// written as "box <class> <title>|<text>" and ends the program at once (status 3): nobody is there
// to answer it.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::fputs((line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString describe(QWidget* w) {
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(w)) text = box->text();
    else if (auto* input = qobject_cast<QInputDialog*>(w)) text = input->labelText();
    else
        for (auto* label : w->findChildren<QLabel*>()) text += label->text() + " ";
    return QString("%1 %2|%3").arg(w->metaObject()->className(), w->windowTitle(), text);
}

void look() {
    static int quietRounds = 0;
    QWidget* login = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (w->objectName() == "frmLogin" && !qobject_cast<QDialog*>(w)) {
            login = w;
            continue;
        }
        say("box " + describe(w));
        ::_exit(3);
    }
    // A box could still follow the window in the same start (one shown from a queued call): the
    // window must stand alone for a few rounds.
    if (!login || ++quietRounds < 4) return;
    say("window frmLogin");
    login->close();
}

void startProbe() {
    QTimer::singleShot(0, qApp, [] {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, qApp, &look);
        timer->start(50);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
