#pragma once
// The frame's window layout kept in the settings root between runs.
#include "settings/settings.h"

#include <QByteArray>
#include <QList>
#include <QRect>

#include <optional>

struct FrameLayout {
    bool zoomed = false;
    std::optional<QRect> windowRect; // the normal (not maximised) geometry
    bool toolBar = true;
    bool statusBar = true;
    std::optional<int> splitterPos; // the shot list's width; none until the user chose one
    QByteArray barState; // QMainWindow::saveState of the tool bars
};

// Reads what is there and valid; everything else keeps its default, whatever the file holds.
FrameLayout loadFrameLayout(const SettingsKey& root);
void saveFrameLayout(const SettingsKey& root, const FrameLayout& layout);

// Moves and shrinks `r` onto the screen it overlaps most (the first when none), so that a
// window saved on a screen that is gone comes back where it can be seen.
QRect clampToScreens(const QRect& r, const QList<QRect>& screens);
QRect clampToCurrentScreens(const QRect& r);

// The shot list's width until the user chooses one: what its texts want, within two fifths of
// the frame, never narrower than it always was.
constexpr int kLeastShotListWidth = 250;
int defaultShotListWidth(int wanted, int splitterWidth);

// Where the frame opens when no layout is stored: three quarters of the screen's free area, but
// never smaller than room for the shot list beside a readable view (the screen permitting),
// centred on it.
QRect defaultFrameRect(const QRect& screen);
