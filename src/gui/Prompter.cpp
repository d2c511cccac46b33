#include "gui/Prompter.h"

#include "core/ProgramSettings.h"

namespace gui {
namespace {
Prompter* g_prompter = nullptr;
}

QString Prompter::programTitle() { return QString::fromUtf8(core::kDefaultTitle); }

Answer Prompter::message(Icon icon, const QString& title, const QString& text, Buttons buttons) {
    return doMessage(icon, title.isEmpty() ? programTitle() : title, text, buttons);
}

std::optional<QString> Prompter::input(const QString& title, const QString& prompt, const QString& defaultText) {
    return doInput(title.isEmpty() ? programTitle() : title, prompt, defaultText);
}

Prompter& prompter() {
    Q_ASSERT(g_prompter);
    return *g_prompter;
}

void setPrompter(Prompter* p) { g_prompter = p; }

} // namespace gui
