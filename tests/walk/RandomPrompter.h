#pragma once
// The walk's answers to every box: a random allowed button, a random text from a short list, a
// fixture file or none, a random colour or none. A box stays open for a few steps of the walk (its
// event loop runs meanwhile, as a real box's does, so jobs call back while it is open) and the walk
// answers it in one of its steps.
#include "gui/Prompter.h"

#include <QEventLoop>
#include <QStringList>

#include <random>
#include <vector>

namespace walk {

class RandomPrompter : public gui::Prompter {
public:
    struct Choices {
        QStringList texts;     // typed into input boxes (the default offered is a choice too)
        QStringList openFiles; // offered to open-file boxes
        QString saveFolder;    // where save-file boxes write
    };
    RandomPrompter(std::mt19937_64& rng, Choices choices);
    ~RandomPrompter() override;

    bool boxOpen() const { return !m_open.empty(); }
    // A step of the walk while a box is open: answers the innermost box once its time has come.
    // True when it did.
    bool step();
    // Boxes are answered at once from now on (the walk is closing the program).
    void setHurried(bool on) { m_hurried = on; }

protected:
    gui::Answer doMessage(gui::Icon icon, const QString& title, const QString& text, gui::Buttons buttons) override;
    std::optional<QString> doInput(const QString& title, const QString& prompt, const QString& def) override;
    QString doOpenFile(const QString& title, const QString& dir, const QString& filter) override;
    QString doSaveFile(const QString& title, const QString& dir, const QString& filter, const QString& name) override;
    std::optional<QColor> doPickColour(const QColor& initial) override;
    gui::Answer doMessageOffering(gui::Icon icon, const QString& title, const QString& text, gui::Buttons buttons,
                                  gui::CheckOffer& offer) override;
    std::optional<QString> doInputOffering(const QString& title, const QString& prompt, const QString& def,
                                           gui::CheckOffer& offer) override;

private:
    struct OpenBox {
        QEventLoop* loop;
        int stepsLeft;
        QString what;
    };
    int pick(int n);
    // Keeps the box open for a few of the walk's steps.
    void stayOpen(const QString& what);
    void tick(gui::CheckOffer& offer);

    std::mt19937_64& m_rng;
    Choices m_choices;
    std::vector<OpenBox*> m_open;
    bool m_hurried = false;
    int m_saved = 0;
};

} // namespace walk
