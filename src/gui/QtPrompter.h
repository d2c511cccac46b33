/*
 * Declares the Prompter of the running program; its protected hooks cover messages, text input,
 * open and save file names, colours, and messages or input that also offer a check box.
 */
#pragma once
#include "gui/Prompter.h"

namespace gui {

// The prompter of the running program: Qt's own dialogs, parented to the active window.
class QtPrompter : public Prompter {
protected:
    Answer doMessage(Icon icon, const QString& title, const QString& text, Buttons buttons) override;
    std::optional<QString> doInput(const QString& title, const QString& prompt, const QString& def) override;
    QString doOpenFile(const QString& title, const QString& dir, const QString& filter) override;
    QString doSaveFile(const QString& title, const QString& dir, const QString& filter, const QString& name) override;
    std::optional<QColor> doPickColour(const QColor& initial) override;
    // CheckOffer comes by non-const reference, so the dialog can write the box's final state back
    // to the caller.
    Answer doMessageOffering(Icon icon, const QString& title, const QString& text, Buttons buttons,
                             CheckOffer& offer) override;
    std::optional<QString> doInputOffering(const QString& title, const QString& prompt, const QString& def,
                                           CheckOffer& offer) override;
};

} // namespace gui
