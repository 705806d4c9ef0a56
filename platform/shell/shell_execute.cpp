#include "shell_execute.h"

#include "com/classregistry.h"
#include "shell_root.h"

#include <QDir>
#include <QProcess>

namespace kavro::shell {

namespace {

class DesktopLauncher final : public ShellLauncher {
public:
    bool startProgram(const QString& program, const QStringList& args) override
    {
        return QProcess::startDetached(program, args);
    }
    bool openDocument(const QString& path, std::function<void()> unopened) override
    {
        // Qt's own opener starts xdg-open and forgets it, so a desktop that has no handler (a bare
        // window manager's xdg-open takes a practice for any compound file) would open nothing
        // and say nothing: its exit tells.
        auto* opener = new QProcess;
        opener->setProgram(QStringLiteral("xdg-open"));
        opener->setArguments({path});
        // Not a pipe: an opener that waits for the program it started (as xdg-open does without a
        // desktop) must not leave that program writing into a pipe no one reads once we are gone.
        opener->setProcessChannelMode(QProcess::ForwardedChannels);
        opener->setStandardInputFile(QProcess::nullDevice());
        auto ended = [opener, unopened = std::move(unopened)](bool opened) {
            opener->deleteLater();
            if (!opened && unopened)
                unopened();
        };
        QObject::connect(opener, &QProcess::finished, opener, [ended](int code, QProcess::ExitStatus status) {
            ended(status == QProcess::NormalExit && code == 0);
        });
        QObject::connect(opener, &QProcess::errorOccurred, opener, [ended](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ended(false);
        });
        opener->start();
        return true;
    }
};

ShellLauncher* current = nullptr;

} // namespace

ShellLauncher& shellLauncher()
{
    static DesktopLauncher desktop;
    return current ? *current : desktop;
}

void setShellLauncher(ShellLauncher* launcher)
{
    current = launcher;
}

QStringList browserArguments(LPCITEMIDLIST absolute)
{
    return ItemIdListNames(absolute);
}

LPITEMIDLIST folderFromArguments(const QStringList& names)
{
    if (names.isEmpty())
        return ComputerIdList();
    LPITEMIDLIST list = nullptr;
    for (const QString& name : names) {
        IdList item(MakeItemId(kNamedItemKind, name));
        if (!item) {
            ILFree(list);
            return nullptr;
        }
        list = AppendItemId(list, item.get());
        if (!list)
            return nullptr;
    }
    return list;
}

HRESULT ShellExecuteOpenFolder(LPCITEMIDLIST absolute)
{
    const QString program = QDir(thisModuleFolder()).filePath(QString::fromLatin1(kBrowserProgram));
    return shellLauncher().startProgram(program, browserArguments(absolute)) ? S_OK : E_FAIL;
}

HRESULT ShellExecuteOpenFile(const QString& path, std::function<void()> unopened)
{
    return shellLauncher().openDocument(path, std::move(unopened)) ? S_OK : E_FAIL;
}

} // namespace kavro::shell
