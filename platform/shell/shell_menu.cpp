#include "shell_menu.h"

#include <QAction>
#include <QMenu>

namespace kavro::shell {

bool runContextMenu(IContextMenu* menu, QWidget* owner, const QPoint& globalPos, uint32_t flags)
{
    if (!menu)
        return false;
    QMenu popup(owner);
    if (FAILED(menu->QueryContextMenu(&popup, 0, 0, 100, flags)))
        return false;
    QAction* chosen = popup.exec(globalPos);
    if (!chosen)
        return false;
    CMINVOKECOMMANDINFO info;
    info.owner = owner;
    info.verb = chosen->data().toUInt();
    menu->InvokeCommand(&info);
    return true;
}

} // namespace kavro::shell
