#pragma once
// A watcher over every event of the application's objects, for the rules
// every window of a program follows (placement, title width, names).

#include <functional>

class QEvent;
class QObject;

namespace fennick {

// Calls `watch` with each event an object of the application is about to
// receive; the event always goes on to its object and to every other
// watcher, so no rule can keep another from seeing it. Installed once per
// `name` (a later call with the same name does nothing). Watchers installed
// later see an event first. Needs a QCoreApplication.
void watchApplication(const char* name, std::function<void(QObject*, QEvent*)> watch);

}  // namespace fennick
