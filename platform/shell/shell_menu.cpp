#include "shell_menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>

namespace kavro::shell {

bool runContextMenu(IContextMenu* menu, QWidget* owner, const QPoint& globalPos, uint32_t flags)
{
    if (!menu || !owner)
        return false;
    // The owner may be a view that a refresh replaces while the menu runs: the menu belongs to
    // the owner's window, which outlives it, and closes when the owner goes, choosing nothing.
    QPointer<QWidget> alive(owner);
    QPointer<QMenu> popup(new QMenu(owner->window()));
    const auto dispose = qScopeGuard([&popup] { delete popup.data(); });
    QObject::connect(owner, &QObject::destroyed, popup, &QMenu::close);
    if (FAILED(menu->QueryContextMenu(popup, 0, 0, 100, flags)))
        return false;
    QAction* chosen = popup->exec(globalPos);
    if (!chosen || !popup || !alive)
        return false;
    CMINVOKECOMMANDINFO info;
    info.owner = owner;
    info.verb = chosen->data().toUInt();
    menu->InvokeCommand(&info);
    return true;
}

} // namespace kavro::shell
