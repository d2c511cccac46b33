#pragma once
// The prompter of window tests: every box is recorded, answers come from a queue, and a box that
// nobody expected (or an answer left over at the end) fails the test.
#include "gui/Prompter.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testing_support {

struct Box {
    enum class Kind { Message, Input, OpenFile, SaveFile, Colour } kind;
    gui::Icon icon = gui::Icon::None;
    QString title;
    QString text; // message text or input prompt
    gui::Buttons buttons = gui::Buttons::Ok;
    QString defaultText;
    QString filter; // file boxes: the name filter offered
    QString offer;  // the text of the check box offered under the text, if any
};

class ScriptedPrompter : public gui::Prompter {
public:
    ScriptedPrompter();
    ~ScriptedPrompter() override; // fails the test when queued answers were never asked for

    // Queue answers, consumed in order by the next box of the matching kind.
    ScriptedPrompter& answer(gui::Answer a);
    ScriptedPrompter& answerInput(std::optional<QString> text);
    ScriptedPrompter& answerFile(QString path);
    ScriptedPrompter& answerColour(std::optional<QColor> colour);
    // Runs while the next message box is open, as the event loop of a real box would let timers,
    // watchers and page scripts run under it.
    ScriptedPrompter& whileNextBoxOpen(std::function<void()> run);
    // Whether the next box that offers a check box has it ticked (unticked when none is queued).
    ScriptedPrompter& tickOffer(bool ticked);

    const std::vector<Box>& boxes() const { return m_boxes; }
    const Box& last() const;
    void clear() { m_boxes.clear(); }
    bool allAnswered() const;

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
    void takeTick(gui::CheckOffer& offer);

    std::vector<Box> m_boxes;
    std::deque<gui::Answer> m_answers;
    std::deque<std::optional<QString>> m_inputs;
    std::deque<QString> m_files;
    std::deque<std::optional<QColor>> m_colours;
    std::function<void()> m_whileOpen;
    std::deque<bool> m_ticks;
};

} // namespace testing_support
