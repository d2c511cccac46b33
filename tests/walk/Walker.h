#pragma once
// The walk itself: a timer that, step by step, picks one enabled, visible control of the window the
// user could reach now (the modal one if there is one, else every window shown) and acts on it as
// a user would. The timer runs inside the event loops of modal windows and boxes too, so the walk
// goes on in them.
#include "walk/RandomPrompter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <random>

class QWidget;
class QMenu;

namespace walk {

class Walker : public QObject {
public:
    Walker(std::mt19937_64& rng, RandomPrompter& prompter, QStringList texts, long steps);

    void start();
    // All steps taken and the program closed again.
    bool finished() const { return m_finished; }
    // The program ended; whether the walk goes on with it started again.
    bool goesOn() {
        if (m_windingDown) m_finished = true;
        return !m_finished;
    }
    // Milliseconds since the walk last took a step (read by the watchdog's thread).
    long long msSinceStep() const;

private:
    enum class Kind { Button, Combo, LineEdit, TextEdit, Items, Tabs, Spin, Slider, Web, GroupBox, Close, Pause };
    struct Target {
        QPointer<QWidget> widget;
        Kind kind;
    };

    void tick();
    void walkStep();
    void windDownStep();
    void stepTaken();
    int pick(int n);
    void later(int ms);

    std::vector<QWidget*> reachableWindows() const;
    std::vector<Target> targets() const;
    void actOnMenu(QMenu* menu);
    // Runs the action once the timer's slot has returned, so that a modal window the action opens
    // runs its event loop outside the timer (a timer does not fire inside its own slot).
    void post(const QString& what, std::function<void()> action, QWidget* target);

    void act(const Target& t);
    void actOnItems(QWidget* view);
    void type(QWidget* w, const QString& text);

    std::mt19937_64& m_rng;
    RandomPrompter& m_prompter;
    QStringList m_texts;
    long m_steps;
    QTimer m_timer;
    bool m_windingDown = false;
    bool m_finished = false;
    int m_windDownTicks = 0;
    int m_quietTicks = 0;
    QPointer<QWidget> m_window; // where the last steps were taken, and how many
    int m_stepsInWindow = 0;
    QPointer<QWidget> m_closing; // the window the closing walk tries to close, and how often it did
    int m_closeTries = 0;
    std::atomic<long long> m_lastStep{0};
    QElapsedTimer m_clock;
};

} // namespace walk
