#pragma once
// One watcher over every event of the application's objects, for the rules
// every window of a program follows (names, title width, placement, keys).
// The rules run in one list, in the order they were given: the program's
// own list is in setUpDesktopWindows() (desktop_windows.cpp).

#include <initializer_list>

class QEvent;
class QObject;

namespace fennick {

// A rule: called with each event an object of the application is about to
// receive, before the object itself. It may act on the object, never on
// the event: the event always goes on to the next rule and to its object.
using ApplicationRule = void (*)(QObject* watched, QEvent* event);

// Adds `rules` to the end of the application's list, in the order given; a
// rule already in the list keeps its place. Each event goes through the
// list from its start. Needs a QCoreApplication; a new application starts
// with an empty list.
void watchApplication(std::initializer_list<ApplicationRule> rules);

}  // namespace fennick
