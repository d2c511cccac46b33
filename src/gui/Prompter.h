#pragma once
// Every message box, input box and file or colour dialog of the program goes through this seam:
// the windows ask, the program shows Qt dialogs, and tests answer from a script.
#include <QColor>
#include <QScopeGuard>
#include <QString>

#include <optional>

namespace gui {

enum class Icon { None, Information, Warning, Error };
enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
enum class Answer { Ok, Yes, No, Cancel };

// A check box offered under a box's text, as browsers offer one against a page's repeated boxes;
// taken tells whether the user ticked it. An empty text offers none.
struct CheckOffer {
    QString text;
    bool taken = false;
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // Line breaks in text are "\n". An empty title shows the program's title.
    Answer message(Icon icon, const QString& title, const QString& text, Buttons buttons = Buttons::Ok);
    Answer message(Icon icon, const QString& title, const QString& text, Buttons buttons, CheckOffer& offer);
    // nullopt when cancelled.
    std::optional<QString> input(const QString& title, const QString& prompt, const QString& defaultText = {});
    std::optional<QString> input(const QString& title, const QString& prompt, const QString& defaultText,
                                 CheckOffer& offer);
    // Empty when cancelled.
    QString openFile(const QString& title, const QString& dir, const QString& filter);
    QString saveFile(const QString& title, const QString& dir, const QString& filter, const QString& name);
    std::optional<QColor> pickColour(const QColor& initial);

    static QString programTitle();

    // Boxes of this prompter open right now. A job that calls back while the user answers one
    // (a check that ends, a capture that moves on) waits for it to close.
    int openBoxes() const { return m_open; }

protected:
    virtual Answer doMessage(Icon icon, const QString& title, const QString& text, Buttons buttons) = 0;
    virtual std::optional<QString> doInput(const QString& title, const QString& prompt, const QString& def) = 0;
    virtual QString doOpenFile(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString doSaveFile(const QString& title, const QString& dir, const QString& filter,
                               const QString& name) = 0;
    virtual std::optional<QColor> doPickColour(const QColor& initial) = 0;
    // Boxes with a check box; a prompter that cannot show one leaves it unticked.
    virtual Answer doMessageOffering(Icon icon, const QString& title, const QString& text, Buttons buttons,
                                     CheckOffer&) {
        return doMessage(icon, title, text, buttons);
    }
    virtual std::optional<QString> doInputOffering(const QString& title, const QString& prompt, const QString& def,
                                                   CheckOffer&) {
        return doInput(title, prompt, def);
    }

private:
    template <class Show> auto whileOpen(Show show) {
        ++m_open;
        const auto closed = qScopeGuard([this] { --m_open; });
        return show();
    }
    int m_open = 0;
};

// The prompter the windows use; the program installs the Qt one, tests a scripted one.
Prompter& prompter();
void setPrompter(Prompter* p);

} // namespace gui
