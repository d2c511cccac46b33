/*
 * Forms the public half of the prompter seam. Each call runs the matching virtual do-method inside
 * whileOpen, which counts open boxes for openBoxes while it shows. Message and input boxes show
 * the program title when given an empty one; file and colour dialogs pass their title as given. A
 * single global prompter is installed with setPrompter and fetched with prompter().
 */
#include "gui/Prompter.h"

#include "core/ProgramSettings.h"

namespace gui {
namespace {
Prompter* g_prompter = nullptr;
}

QString Prompter::programTitle() { return QString::fromUtf8(core::kDefaultTitle); }

Answer Prompter::message(Icon icon, const QString& title, const QString& text, Buttons buttons) {
    // The lambda captures by reference but runs at once, so the arguments stay valid.
    return whileOpen([&] { return doMessage(icon, title.isEmpty() ? programTitle() : title, text, buttons); });
}

std::optional<QString> Prompter::input(const QString& title, const QString& prompt, const QString& defaultText) {
    return whileOpen([&] { return doInput(title.isEmpty() ? programTitle() : title, prompt, defaultText); });
}

// Unless a subclass overrides the offering method, the plain box is shown and offer.taken stays as
// it was.
Answer Prompter::message(Icon icon, const QString& title, const QString& text, Buttons buttons, CheckOffer& offer) {
    return whileOpen(
        [&] { return doMessageOffering(icon, title.isEmpty() ? programTitle() : title, text, buttons, offer); });
}

std::optional<QString> Prompter::input(const QString& title, const QString& prompt, const QString& defaultText,
                                       CheckOffer& offer) {
    return whileOpen(
        [&] { return doInputOffering(title.isEmpty() ? programTitle() : title, prompt, defaultText, offer); });
}

QString Prompter::openFile(const QString& title, const QString& dir, const QString& filter) {
    return whileOpen([&] { return doOpenFile(title, dir, filter); });
}

QString Prompter::saveFile(const QString& title, const QString& dir, const QString& filter, const QString& name) {
    return whileOpen([&] { return doSaveFile(title, dir, filter, name); });
}

std::optional<QColor> Prompter::pickColour(const QColor& initial) {
    return whileOpen([&] { return doPickColour(initial); });
}

Prompter& prompter() {
    // setPrompter must have run first; the check is only a debug assertion.
    Q_ASSERT(g_prompter);
    return *g_prompter;
}

// The pointer is not owned; passing nullptr clears it.
void setPrompter(Prompter* p) { g_prompter = p; }

} // namespace gui
