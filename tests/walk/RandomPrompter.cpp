/*
 * Answers each box with a choice drawn from the shared generator. It may then keep the box open
 * with a nested event loop until the walk's step() has been called enough times. Open boxes form a
 * stack in m_open, because jobs running under one loop can open another box; step() only counts
 * down and closes the innermost one. Every choice is written to the walk log, so a run can be
 * followed box by box.
 */
#include "walk/RandomPrompter.h"

#include "walk/WalkLog.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace walk {
namespace {

QString shortText(QString s) {
    s.replace('\n', ' ');
    // Newlines become spaces, and anything longer than 60 characters is cut with an ellipsis, so
    // each box fits on one log line.
    return s.size() > 60 ? s.left(60) + "…" : s;
}

const char* answerName(gui::Answer a) {
    switch (a) {
    case gui::Answer::Ok: return "OK";
    case gui::Answer::Yes: return "はい";
    case gui::Answer::No: return "いいえ";
    case gui::Answer::Cancel: return "キャンセル";
    }
    return "?";
}

} // namespace

RandomPrompter::RandomPrompter(std::mt19937_64& rng, Choices choices) : m_rng(rng), m_choices(std::move(choices)) {
    gui::setPrompter(this);
}

RandomPrompter::~RandomPrompter() { gui::setPrompter(nullptr); }

// With n of 0 or 1 no number is drawn, so a box with a single choice leaves the generator's
// sequence unchanged.
int RandomPrompter::pick(int n) { return n <= 1 ? 0 : static_cast<int>(m_rng() % static_cast<unsigned>(n)); }

bool RandomPrompter::step() {
    if (m_open.empty()) return false;
    OpenBox* box = m_open.back();
    // Only the innermost box counts down. Once the walk is hurrying, a box closes at the next
    // step, whatever count is left.
    if (--box->stepsLeft > 0 && !m_hurried) return false;
    note("answer " + box->what.toStdString());
    box->loop->quit();
    return true;
}

void RandomPrompter::stayOpen(const QString& what) {
    // Most boxes are answered at once or within a few steps; some stay open long enough for a
    // check or a page to call back under them.
    const int r = pick(100);
    // For r from 0 to 99: 0 to 39 close at once, 40 to 84 stay open 1 to 4 steps, and 85 to 99
    // stay 5 to 44 steps. When hurrying, no box waits.
    const int steps = m_hurried ? 0 : r < 40 ? 0 : r < 85 ? 1 + pick(4) : 5 + pick(40);
    if (steps == 0) {
        note("box " + what.toStdString());
        return;
    }
    note("box open " + what.toStdString());
    QEventLoop loop;
    // The entry lives in this frame and is valid only while exec() runs, so it is taken off the
    // stack before returning.
    OpenBox box{&loop, steps, what};
    m_open.push_back(&box);
    loop.exec();
    m_open.erase(std::find(m_open.begin(), m_open.end(), &box));
}

gui::Answer RandomPrompter::doMessage(gui::Icon, const QString& title, const QString& text, gui::Buttons buttons) {
    std::vector<gui::Answer> allowed;
    switch (buttons) {
    case gui::Buttons::Ok: allowed = {gui::Answer::Ok}; break;
    case gui::Buttons::YesNo: allowed = {gui::Answer::Yes, gui::Answer::No}; break;
    case gui::Buttons::YesNoCancel: allowed = {gui::Answer::Yes, gui::Answer::No, gui::Answer::Cancel}; break;
    case gui::Buttons::OkCancel: allowed = {gui::Answer::Ok, gui::Answer::Cancel}; break;
    }
    // The answer is chosen before the box stays open and is returned once its loop has ended.
    const gui::Answer a = allowed[static_cast<size_t>(pick(static_cast<int>(allowed.size())))];
    stayOpen(QString("〈%1〉%2 → %3").arg(title, shortText(text), answerName(a)));
    return a;
}

void RandomPrompter::tick(gui::CheckOffer& offer) {
    if (!offer.text.isEmpty()) offer.taken = pick(2) == 0;
}

gui::Answer RandomPrompter::doMessageOffering(gui::Icon icon, const QString& title, const QString& text,
                                              gui::Buttons buttons, gui::CheckOffer& offer) {
    const gui::Answer a = doMessage(icon, title, text, buttons);
    tick(offer);
    return a;
}

std::optional<QString> RandomPrompter::doInput(const QString& title, const QString& prompt, const QString& def) {
    // Cancel, the offered text, or one from the list.
    const int n = static_cast<int>(m_choices.texts.size()) + 2;
    const int k = pick(n);
    std::optional<QString> answer;
    if (k == 1)
        answer = def;
    else if (k >= 2)
        answer = m_choices.texts[k - 2];
    stayOpen(QString("input 〈%1〉%2 → %3").arg(title, shortText(prompt), answer ? "\"" + shortText(*answer) + "\"" : "キャンセル"));
    return answer;
}

std::optional<QString> RandomPrompter::doInputOffering(const QString& title, const QString& prompt,
                                                       const QString& def, gui::CheckOffer& offer) {
    auto a = doInput(title, prompt, def);
    tick(offer);
    return a;
}

QString RandomPrompter::doOpenFile(const QString& title, const QString&, const QString& filter) {
    // Files the filter names are likelier; any other may come too, as a user may pick "all files".
    QStringList matching;
    static const QRegularExpression pattern(R"(\*\.([A-Za-z0-9]+))");
    for (auto m = pattern.globalMatch(filter); m.hasNext();) {
        const QString ext = m.next().captured(1).toLower();
        for (const QString& f : m_choices.openFiles)
            if (QFileInfo(f).suffix().toLower() == ext && !matching.contains(f)) matching << f;
    }
    QString answer;
    const int r = pick(10);
    // r runs from 0 to 9. Values 3 to 9 pick a file matching the filter when one exists; 1 and 2
    // (or no match) pick any listed file; 0 cancels. An empty list always cancels.
    if (r >= 3 && !matching.isEmpty())
        answer = matching[pick(static_cast<int>(matching.size()))];
    else if (r >= 1 && !m_choices.openFiles.isEmpty())
        answer = m_choices.openFiles[pick(static_cast<int>(m_choices.openFiles.size()))];
    stayOpen(QString("open file 〈%1〉%2 → %3").arg(title, filter, answer.isEmpty() ? "キャンセル" : answer));
    return answer;
}

QString RandomPrompter::doSaveFile(const QString& title, const QString&, const QString& filter, const QString& name) {
    QString answer;
    if (pick(10) >= 3) {
        static const QRegularExpression pattern(R"(\*\.([A-Za-z0-9]+))");
        const auto m = pattern.match(filter);
        // Saves seven times in ten. The file is named walk1, walk2 and so on when no name is
        // offered, and one time in three otherwise. Three times in four the filter's first
        // extension is added unless already there: with filter *.html and no name, this gives
        // walk1.html or walk1.
        QString file = name.isEmpty() || pick(3) == 0 ? QString("walk%1").arg(++m_saved) : name;
        if (m.hasMatch() && pick(4) != 0 && !file.endsWith("." + m.captured(1))) file += "." + m.captured(1);
        answer = m_choices.saveFolder + "/" + file;
    }
    stayOpen(QString("save file 〈%1〉%2 → %3").arg(title, filter, answer.isEmpty() ? "キャンセル" : answer));
    return answer;
}

std::optional<QColor> RandomPrompter::doPickColour(const QColor&) {
    std::optional<QColor> answer;
    // Seven times in ten a random opaque colour, otherwise cancel.
    if (pick(10) >= 3) answer = QColor(pick(256), pick(256), pick(256));
    stayOpen(QString("colour → %1").arg(answer ? answer->name() : "キャンセル"));
    return answer;
}

} // namespace walk
