#pragma once
// The user of the benchmarks: every question answered yes, every input box with its offered text
// (or the one set), every file box with the file set.
#include "gui/Prompter.h"

namespace bench {

class YesPrompter : public gui::Prompter {
public:
    QString file;
    std::optional<QString> input; // instead of the offered text

protected:
    gui::Answer doMessage(gui::Icon, const QString&, const QString&, gui::Buttons b) override {
        return b == gui::Buttons::Ok ? gui::Answer::Ok : gui::Answer::Yes;
    }
    std::optional<QString> doInput(const QString&, const QString&, const QString& d) override { return input.value_or(d); }
    QString doOpenFile(const QString&, const QString&, const QString&) override { return file; }
    QString doSaveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QColor> doPickColour(const QColor&) override { return std::nullopt; }
};

} // namespace bench
