// For the start-up benchmark: with TROSK_EXIT_ON_FIRST_PAINT set in the
// environment, the program ends as soon as its window has painted for the
// first time, so that a run measures exactly the way to the painted window.
// Header only, so that the bare Qt window the benchmark compares with uses
// the very same hook without linking anything of ours.
#pragma once

// Qt
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

// Standard
#include <cstdio>
#include <cstdlib>

namespace trosk {

class TFirstPaintExit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint && !FSeen) {
            FSeen = true;
            // After this paint the repaint manager flushes the whole window
            // to the screen; the zero timer runs once that is done. Ending
            // there leaves out the tear-down, which is no part of a start.
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    bool FSeen = false;
};

// Installs the hook on Window when the environment asks for it; reads the
// variable once, at start. Does nothing otherwise.
inline void ExitOnFirstPaintIfAsked(QWidget* Window) {
    if (!qEnvironmentVariableIsSet("TROSK_EXIT_ON_FIRST_PAINT")) return;
    Window->installEventFilter(new TFirstPaintExit(Window));
}

}  // namespace trosk
