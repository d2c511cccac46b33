#pragma once
// The context menu that a right-click opens, read and closed again.
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <map>

namespace testing_support {

// Right-clicks the middle of clicked through its window, as the desktop delivers the click (the
// press gives the focus, then opens the menu), and returns the menu's entries by their shortcut
// text, enabled or not: the standard menus name their entries in the desktop's language, but their
// keys alike. Empty when no menu opened.
inline std::map<QString, bool> rightClickMenu(QWidget* clicked) {
    std::map<QString, bool> entries;
    bool seen = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) entries[a->text().section('\t', 1)] = a->isEnabled();
            seen = true;
            menu->close();
        }
    });
    closer.start(10);
    QWidget* window = clicked->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, clicked->mapTo(window, clicked->rect().center()));
    // No menu within the ceiling leaves the entries empty, which the caller's asserts tell.
    static_cast<void>(QTest::qWaitFor([&] { return seen; }, 10000));
    return entries;
}

inline bool offers(const std::map<QString, bool>& menu, QKeySequence::StandardKey key) {
    auto it = menu.find(QKeySequence(key).toString(QKeySequence::NativeText));
    return it != menu.end() && it->second;
}

} // namespace testing_support
