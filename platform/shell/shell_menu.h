#pragma once
// Showing an object's context menu where the user asked for it: the view's items and the
// browser's tree nodes offer the same menus this way.
#include "shell_interfaces.h"

class QPoint;

namespace kavro::shell {

// Builds `menu`'s commands with ids from 0 to 100 (QueryContextMenu with `flags`), shows them at
// `globalPos` and invokes the chosen one with `owner` as its owner; false when none was chosen.
// When `owner` is deleted while the menu is open, the menu closes and nothing is invoked.
bool runContextMenu(IContextMenu* menu, QWidget* owner, const QPoint& globalPos, uint32_t flags);

} // namespace kavro::shell
