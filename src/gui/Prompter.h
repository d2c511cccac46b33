#pragma once
// Every message box, input box and file or colour dialog of the program goes through this seam:
// the windows ask, the program shows Qt dialogs, and tests answer from a script.
#include <QColor>
#include <QString>

#include <optional>

namespace gui {

enum class Icon { None, Information, Warning, Error };
enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
enum class Answer { Ok, Yes, No, Cancel };

class Prompter {
public:
    virtual ~Prompter() = default;

    // Line breaks in text are "\n". An empty title shows the program's title.
    Answer message(Icon icon, const QString& title, const QString& text, Buttons buttons = Buttons::Ok);
    // nullopt when cancelled.
    std::optional<QString> input(const QString& title, const QString& prompt, const QString& defaultText = {});
    // Empty when cancelled.
    QString openFile(const QString& title, const QString& dir, const QString& filter) {
        return doOpenFile(title, dir, filter);
    }
    QString saveFile(const QString& title, const QString& dir, const QString& filter, const QString& name) {
        return doSaveFile(title, dir, filter, name);
    }
    std::optional<QColor> pickColour(const QColor& initial) { return doPickColour(initial); }

    static QString programTitle();

protected:
    virtual Answer doMessage(Icon icon, const QString& title, const QString& text, Buttons buttons) = 0;
    virtual std::optional<QString> doInput(const QString& title, const QString& prompt, const QString& def) = 0;
    virtual QString doOpenFile(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString doSaveFile(const QString& title, const QString& dir, const QString& filter,
                               const QString& name) = 0;
    virtual std::optional<QColor> doPickColour(const QColor& initial) = 0;
};

// The prompter the windows use; the program installs the Qt one, tests a scripted one.
Prompter& prompter();
void setPrompter(Prompter* p);

} // namespace gui
