/*
 * Replaces the app's prompter while it lives: the constructor registers it, and the destructor
 * checks that every queue is empty before unregistering it. Each box is first appended to the
 * record, then answered from the front of the queue of its kind, so answers are used in the order
 * the code under test asks for them. A box with nothing queued fails the test and gets the least
 * committing answer. The variants that offer a check box answer as the plain box does, then apply
 * the next queued tick.
 */
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <utility>

namespace testing_support {

ScriptedPrompter::ScriptedPrompter() { gui::setPrompter(this); }

ScriptedPrompter::~ScriptedPrompter() {
    EXPECT_TRUE(allAnswered()) << "answers were queued for boxes that never came";
    gui::setPrompter(nullptr);
}

bool ScriptedPrompter::allAnswered() const {
    return m_answers.empty() && m_inputs.empty() && m_files.empty() && m_colours.empty() && m_ticks.empty();
}

ScriptedPrompter& ScriptedPrompter::answer(gui::Answer a) {
    m_answers.push_back(a);
    return *this;
}
ScriptedPrompter& ScriptedPrompter::answerInput(std::optional<QString> text) {
    m_inputs.push_back(std::move(text));
    return *this;
}
ScriptedPrompter& ScriptedPrompter::answerFile(QString path) {
    m_files.push_back(std::move(path));
    return *this;
}
ScriptedPrompter& ScriptedPrompter::answerColour(std::optional<QColor> colour) {
    m_colours.push_back(std::move(colour));
    return *this;
}

ScriptedPrompter& ScriptedPrompter::whileNextBoxOpen(std::function<void()> run) {
    m_whileOpen = std::move(run);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::tickOffer(bool ticked) {
    m_ticks.push_back(ticked);
    return *this;
}

// Only called right after doMessage or doInput, so back() is the box just recorded. A tick is used
// only when a check box is really offered (the text is not empty). Otherwise the offer stays as
// the caller set it, and the queued tick waits for the next box that offers one.
void ScriptedPrompter::takeTick(gui::CheckOffer& offer) {
    m_boxes.back().offer = offer.text;
    if (!offer.text.isEmpty() && !m_ticks.empty()) {
        offer.taken = m_ticks.front();
        m_ticks.pop_front();
    }
}

gui::Answer ScriptedPrompter::doMessageOffering(gui::Icon icon, const QString& title, const QString& text,
                                                gui::Buttons buttons, gui::CheckOffer& offer) {
    const gui::Answer a = doMessage(icon, title, text, buttons);
    takeTick(offer);
    return a;
}

std::optional<QString> ScriptedPrompter::doInputOffering(const QString& title, const QString& prompt,
                                                         const QString& def, gui::CheckOffer& offer) {
    auto a = doInput(title, prompt, def);
    takeTick(offer);
    return a;
}

const Box& ScriptedPrompter::last() const {
    // Returned when nothing was recorded, so a test reading last() gets a failure instead of
    // reading an empty vector.
    static const Box none{Box::Kind::Message, gui::Icon::None, {}, {}, gui::Buttons::Ok, {}, {}, {}};
    if (m_boxes.empty()) {
        ADD_FAILURE() << "no box was shown";
        return none;
    }
    return m_boxes.back();
}

gui::Answer ScriptedPrompter::doMessage(gui::Icon icon, const QString& title, const QString& text,
                                        gui::Buttons buttons) {
    // Recorded first, so the callback below and a later last() already see this box.
    m_boxes.push_back({Box::Kind::Message, icon, title, text, buttons, {}, {}, {}});
    // exchange clears the callback before running it. It therefore runs for this one box only,
    // even if it opens another box itself.
    if (auto run = std::exchange(m_whileOpen, nullptr)) run();
    // An Ok-only box takes a queued answer only when the front of the queue is Ok. With [Yes]
    // queued, an information box returns Ok and leaves Yes for the question after it; with [Ok]
    // queued, it uses up that Ok.
    if (buttons == gui::Buttons::Ok && (m_answers.empty() || m_answers.front() != gui::Answer::Ok))
        return gui::Answer::Ok; // an information box needs no scripted answer
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected box: " << title.toStdString() << " / " << text.toStdString();
        // The refusing answer, No for a yes/no box and Cancel otherwise, so an unexpected question
        // does not lead on to an action.
        return buttons == gui::Buttons::YesNo ? gui::Answer::No : gui::Answer::Cancel;
    }
    gui::Answer a = m_answers.front();
    m_answers.pop_front();
    return a;
}

std::optional<QString> ScriptedPrompter::doInput(const QString& title, const QString& prompt, const QString& def) {
    m_boxes.push_back({Box::Kind::Input, gui::Icon::None, title, prompt, gui::Buttons::OkCancel, def, {}, {}});
    if (m_inputs.empty()) {
        ADD_FAILURE() << "unexpected input box: " << title.toStdString();
        return std::nullopt;
    }
    auto v = m_inputs.front();
    m_inputs.pop_front();
    return v;
}

// Open and save dialogs share the m_files queue. When nothing is queued, both return an empty
// string, meaning no file was chosen.
QString ScriptedPrompter::doOpenFile(const QString& title, const QString&, const QString& filter) {
    m_boxes.push_back({Box::Kind::OpenFile, gui::Icon::None, title, {}, gui::Buttons::OkCancel, {}, filter, {}});
    if (m_files.empty()) {
        ADD_FAILURE() << "unexpected open-file dialog";
        return {};
    }
    QString f = m_files.front();
    m_files.pop_front();
    return f;
}

QString ScriptedPrompter::doSaveFile(const QString& title, const QString&, const QString& filter,
                                     const QString& name) {
    m_boxes.push_back({Box::Kind::SaveFile, gui::Icon::None, title, {}, gui::Buttons::OkCancel, name, filter, {}});
    if (m_files.empty()) {
        ADD_FAILURE() << "unexpected save-file dialog";
        return {};
    }
    QString f = m_files.front();
    m_files.pop_front();
    return f;
}

std::optional<QColor> ScriptedPrompter::doPickColour(const QColor& initial) {
    // The text field holds the initial colour's name, so a test can check which colour the dialog
    // started from.
    m_boxes.push_back({Box::Kind::Colour, gui::Icon::None, {}, initial.name(), gui::Buttons::OkCancel, {}, {}, {}});
    if (m_colours.empty()) {
        ADD_FAILURE() << "unexpected colour dialog";
        return std::nullopt;
    }
    auto c = m_colours.front();
    m_colours.pop_front();
    return c;
}

} // namespace testing_support
