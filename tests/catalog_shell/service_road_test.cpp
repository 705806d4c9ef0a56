// The catalog's windows beside the real catalog service, in the order a user meets them: the
// window opens on a catalog whose service does not run, the catalog module (loaded from the
// build's bin folder, as kavro-catalog and kavropro load it) starts kavrocls, and practices are
// copied into and deleted from the catalog folder while the window is open. Runs against the
// wall clock. The module keeps its catalog for the life of the process, so each case runs in a
// process of its own (as ctest runs them).
#include "support/catalog_env.h"
#include "support/document_fixture.h"
#include "support/practice_maker.h"
#include "support/spawn.h"

#include "catalog_dialog.h"
#include "com/classregistry.h"
#include "kavrons.h"
#include "res_strings.h"
#include "service_presence.h"
#include "shell/shell_browser_window.h"
#include "shell/shell_execute.h"
#include "start_practice_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>
#include <thread>

using namespace kavro;
using namespace kavro::shell;

namespace {

QString eventName(const char* shortName)
{
    QString name;
    doctest::event(shortName)->get_Name(&name);
    return name;
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

QStringList childTexts(QTreeWidgetItem* item)
{
    QStringList names;
    for (int i = 0; item && i < item->childCount(); ++i)
        names << item->child(i)->text(0);
    names.sort();
    return names;
}

QTreeWidgetItem* childNamed(QTreeWidgetItem* item, const QString& name)
{
    for (int i = 0; item && i < item->childCount(); ++i)
        if (item->child(i)->text(0) == name)
            return item->child(i);
    return nullptr;
}

// The rows a hosted catalog view lists, by their first column.
QStringList viewRows(ShellViewHost* host)
{
    QStringList rows;
    auto* list = qobject_cast<QAbstractItemView*>(host->viewWindow());
    for (int r = 0; list && r < list->model()->rowCount(); ++r)
        rows << list->model()->index(r, 0).data().toString();
    rows.sort();
    return rows;
}

// The hosted view's row `name`, made current with the focus in the list, as a user reaches it by
// the keyboard; invalid when the view has no such row.
QModelIndex focusRow(ShellViewHost* host, const QString& name)
{
    auto* list = qobject_cast<QAbstractItemView*>(host->viewWindow());
    for (int r = 0; list && r < list->model()->rowCount(); ++r) {
        const QModelIndex index = list->model()->index(r, 0);
        if (index.data().toString() != name)
            continue;
        list->setFocus();
        list->setCurrentIndex(index);
        return index;
    }
    return {};
}

void pressKey(QWidget* widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

// Enter on the view's row `name`, as the user presses it; false when the view has no such row.
bool pressEnterOn(ShellViewHost* host, const QString& name)
{
    if (!focusRow(host, name).isValid())
        return false;
    pressKey(host->viewWindow(), Qt::Key_Return);
    return true;
}

class CatalogServiceRoadTest : public cattest::CatalogEnvTest {
protected:
    void SetUp() override
    {
        static bool ranBefore = false;
        if (ranBefore)
            GTEST_SKIP() << "the catalog module keeps the last case's catalog: run each case in its own process";
        ranBefore = true;
        CatalogEnvTest::SetUp();
        QDir().mkpath(homeCatalogPath());
        QDir().mkpath(madePath());
        QDir().mkpath(rootPath() + QStringLiteral("/config"));
        qputenv("HOME", QFile::encodeName(homePath()));
        qputenv("KAVRO_SYSTEM_CONFIG", QFile::encodeName(rootPath() + QStringLiteral("/config")));
        qputenv("KAVRO_CONFIG_HOME", QFile::encodeName(rootPath() + QStringLiteral("/config")));
        qputenv("KAVRO_MODULE_DIR", KAVRO_BIN_DIR);
        ASSERT_FALSE(catalog::isCatalogServiceRunning());
        // A message box of the catalog would wait for a click that never comes: it is noted and
        // closed, unless it is the question a case answers Yes to. A popup menu is noted and its
        // command `menuChoice_` chosen.
        QObject::connect(&boxes_, &QTimer::timeout, &boxes_, [this] {
            if (holdPopups_)
                return;
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menuTexts_.clear();
                for (QAction* action : menu->actions()) {
                    menuTexts_ << action->text();
                    if (action->text() == menuChoice_)
                        menu->setActiveAction(action);
                }
                QKeyEvent press(QEvent::KeyPress, menu->activeAction() ? Qt::Key_Return : Qt::Key_Escape,
                                Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &press);
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    if (box->text() == answeredYes_ && box->button(QMessageBox::Yes)) {
                        box->button(QMessageBox::Yes)->click();
                        continue;
                    }
                    messages_ << box->text();
                    if (QApplication::overrideCursor())
                        messagesUnderWaitCursor_ << box->text();
                    box->reject();
                }
        });
        boxes_.start(200);
    }
    void TearDown() override
    {
        boxes_.stop();
        const pid_t service = cattest::processHolding(runPath() + QStringLiteral("/kavro/KAVROCLSST"));
        if (service > 0)
            ::kill(service, SIGTERM);
        waitUntil([] { return !catalog::isCatalogServiceRunning(); }, 20000);
        for (pid_t held : startedPrograms())
            ::kill(held, SIGKILL);
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(messagesUnderWaitCursor_.isEmpty())
            << messagesUnderWaitCursor_.join(QLatin1Char('\n')).toStdString();
    }

    // A module folder as the build's bin folder, but without `program`, or with `script` (a shell
    // script, whose starts startedPrograms() lists) in its place: the catalog module is loaded from
    // there from now on, and starts its programs there.
    void useModuleFolderWith(const QString& program, const QString& script = {})
    {
        const QString folder = rootPath() + QStringLiteral("/modules");
        QDir().mkpath(folder);
        const QDir bin(QStringLiteral(KAVRO_BIN_DIR));
        for (const QString& entry : bin.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry != program) {
                ASSERT_TRUE(QFile::link(bin.absoluteFilePath(entry), folder + QLatin1Char('/') + entry));
            }
        }
        if (!script.isEmpty()) {
            QFile file(folder + QLatin1Char('/') + program);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\necho $$ >> \"" + QFile::encodeName(startsPath()) + "\"\n" + script.toUtf8() + "\n");
            file.close();
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        }
        qputenv("KAVRO_MODULE_DIR", QFile::encodeName(folder));
    }
    QString startsPath() const { return rootPath() + QStringLiteral("/starts"); }
    // The process ids of the script's starts, in order.
    QList<pid_t> startedPrograms() const
    {
        QFile file(startsPath());
        QList<pid_t> pids;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    pids << line.toInt();
        return pids;
    }

    QString madePath() const { return rootPath() + QStringLiteral("/made/"); }
    // Practices are made outside the catalog and copied in, as a user copies them.
    void make(const QString& name, const char* event, const QString& shooter)
    {
        ASSERT_TRUE(cattest::savePractice(cattest::practice(event, shooter), madePath() + name));
    }
    void copyIn(const QStringList& names)
    {
        for (const QString& name : names)
            ASSERT_TRUE(QFile::copy(madePath() + name, homeCatalogPath() + name)) << name.toStdString();
    }
    void remove(const QStringList& names)
    {
        for (const QString& name : names)
            ASSERT_TRUE(QFile::remove(homeCatalogPath() + name)) << name.toStdString();
    }
    static IdList catalogId(const QStringList& below = {})
    {
        return IdList(folderFromArguments(
            QStringList{QString::fromLatin1(kComputerItemName), QString::fromLatin1(catalog::kCatalogRootName)}
            + below));
    }
    // Longer than the service's 5 s of settling after the last change, on a busy machine.
    static constexpr int kIndexed = 60000;
    // kavro-catalog's window, shown on the catalog and then, once the service has indexed it, on
    // Anna's rifle practices, `practices` of them.
    void showAnnasPractices(ShellBrowserWindow& window, int practices)
    {
        const QString rifle = eventName("AR10");
        window.resize(800, 500);
        ASSERT_EQ(window.browseTo(catalogId().get()), S_OK);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([&] { return viewRows(window.viewHost()).contains(rifle); }, kIndexed));
        ASSERT_EQ(window.browseTo(catalogId({rifle, QStringLiteral("Anna")}).get()), S_OK);
        ASSERT_TRUE(waitUntil([&] { return viewRows(window.viewHost()).size() == practices; }, kIndexed));
    }
    // Runs the event loop for `ms`, letting what a user's act set going happen.
    static void settle(int ms)
    {
        waitUntil([] { return false; }, ms);
    }
    QTimer boxes_;
    bool holdPopups_ = false; // menus and message boxes stay open for a case to handle
    QStringList messages_;
    QString answeredYes_;
    QString menuChoice_;
    QStringList menuTexts_;
    QStringList messagesUnderWaitCursor_;
};

const QString kAnna = QStringLiteral("Anna"), kBob = QStringLiteral("Bob"), kCarl = QStringLiteral("Carl");
const QString kFixedRifle = QStringLiteral("Air Rifle"), kFixedPistol = QStringLiteral("Air Pistol");

// kavro-catalog's window: its folder tree follows the folders the service indexes, and a node's
// menu deletes that node's practices.
TEST_F(CatalogServiceRoadTest, TheBrowsersTreeFollowsWhatTheServiceItStartedIndexes)
{
    const QString rifle = eventName("AR10"), pistol = eventName("AP10");
    make(QStringLiteral("a.kavro"), "AR10", kAnna);
    make(QStringLiteral("b.kavro"), "AP10", kBob);
    make(QStringLiteral("c.kavro"), "AR10", kCarl);
    copyIn({QStringLiteral("a.kavro")});

    ShellBrowserWindow window;
    IdList root = catalogId();
    ASSERT_EQ(window.browseTo(root.get()), S_OK);
    window.show();
    ShellTreeItem* catalogItem = window.tree()->findItem(root.get());
    ASSERT_NE(catalogItem, nullptr);
    catalogItem->setExpanded(true);

    struct Step {
        QStringList copied, deleted;
        QString deletedByMenu; // a rifle shooter deleted through its tree node's menu
        QStringList events; // the catalog's folders in the tree
        QStringList rifleShooters; // the rifle event's folders in the tree (expanded)
    };
    const Step steps[] = {
        {{}, {}, {}, {kFixedPistol, kFixedRifle, rifle}, {kAnna}},
        {{QStringLiteral("b.kavro"), QStringLiteral("c.kavro")},
         {},
         {},
         {kFixedPistol, kFixedRifle, pistol, rifle},
         {kAnna, kCarl}},
        {{}, {}, kCarl, {kFixedPistol, kFixedRifle, pistol, rifle}, {kAnna}},
        {{}, {QStringLiteral("a.kavro")}, {}, {kFixedPistol, kFixedRifle, pistol}, {}},
    };
    answeredYes_ = QStringLiteral("Do you want to delete those items?");
    menuChoice_ = QStringLiteral("Delete");
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        copyIn(step.copied);
        remove(step.deleted);
        auto rifleItem = [&] { return childNamed(catalogItem, rifle); };
        if (QTreeWidgetItem* node = childNamed(rifleItem(), step.deletedByMenu)) {
            // A right click on a node that is not the current one: its menu acts on it alone and
            // the folder shown stays.
            QWidget* viewport = window.tree()->viewport();
            const QPoint at = window.tree()->visualItemRect(node).center();
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
            QCoreApplication::sendEvent(viewport, &click);
            EXPECT_EQ(menuTexts_.join(QLatin1Char(',')).toStdString(), "Open,New practice,Delete");
            EXPECT_TRUE(ILIsEqual(window.shownFolder(), root.get()));
        } else {
            EXPECT_TRUE(step.deletedByMenu.isEmpty()) << "no node " << step.deletedByMenu.toStdString();
        }
        const bool followed = waitUntil(
            [&] {
                if (rifleItem())
                    rifleItem()->setExpanded(true);
                return childTexts(catalogItem) == sorted(step.events) && childTexts(rifleItem()) == step.rifleShooters;
            },
            kIndexed);
        EXPECT_TRUE(followed) << "tree " << childTexts(catalogItem).join(QLatin1Char(',')).toStdString() << " / "
                              << childTexts(rifleItem()).join(QLatin1Char(',')).toStdString();
    }
}

// kavro-catalog's window, a shooter folder renamed in place with F2: the editor opens on the
// current name, selected; only a real new name renames, re-saving the practices under it, which
// the service then shows as the event's folder; a name the catalog refuses is explained.
TEST_F(CatalogServiceRoadTest, AShooterFolderIsRenamedInPlaceOnlyToANewNameTheCatalogTakes)
{
    const QString rifle = eventName("AR10"), kAnneli = QStringLiteral("Anneli");
    make(QStringLiteral("a1.kavro"), "AR10", kAnna);
    make(QStringLiteral("a2.kavro"), "AR10", kAnna);
    make(QStringLiteral("b.kavro"), "AR10", kBob);
    copyIn({QStringLiteral("a1.kavro"), QStringLiteral("a2.kavro"), QStringLiteral("b.kavro")});
    ShellBrowserWindow window;
    ASSERT_EQ(window.browseTo(catalogId().get()), S_OK);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return viewRows(window.viewHost()).contains(rifle); }, kIndexed));
    ASSERT_EQ(window.browseTo(catalogId({rifle}).get()), S_OK);
    ASSERT_TRUE(waitUntil([&] { return viewRows(window.viewHost()) == QStringList{kAnna, kBob}; }, kIndexed));
    // The shooters of the catalog's practices, as the documents hold them.
    auto shooters = [&] {
        QStringList names;
        for (const QString& file : QDir(homeCatalogPath()).entryList(QDir::Files)) {
            ComPtr<IKavroDocument> doc;
            QString name;
            if (SUCCEEDED(createInstance(kavrodoc::CLSID_KavroDocument, &doc))
                && SUCCEEDED(doc->put_FileName(homeCatalogPath() + file)) && SUCCEEDED(doc->Load()))
                doc->get_ShooterName(&name);
            names << name;
        }
        return sorted(names);
    };

    struct Rename {
        const char* name;
        QString typed; // over the selected name; null: nothing typed
        Qt::Key key;
        QString said; // in the message shown, when one is
        QString shooter; // of the first two practices then, and the folder listed beside Bob
    };
    const Rename renames[] = {
        {"Escape", kAnneli, Qt::Key_Escape, {}, kAnna},
        {"empty", QStringLiteral(""), Qt::Key_Return, {}, kAnna},
        {"unchanged", {}, Qt::Key_Return, {}, kAnna},
        {"refused", QStringLiteral("Ann\ta"), Qt::Key_Return, QStringLiteral("cannot hold tabs"), kAnna},
        // Longer than an item can name: the event's folder could list none of its shooters.
        {"too long", QString(32764, QLatin1Char('A')), Qt::Key_Return, QStringLiteral("at most 32763 characters"),
         kAnna},
        {"new name", kAnneli, Qt::Key_Return, {}, kAnneli},
    };
    auto* list = qobject_cast<QAbstractItemView*>(window.viewHost()->viewWindow());
    ASSERT_NE(list, nullptr);
    for (const Rename& r : renames) {
        SCOPED_TRACE(r.name);
        const QStringList files = QDir(homeCatalogPath()).entryList(QDir::Files);
        ASSERT_TRUE(focusRow(window.viewHost(), kAnna).isValid());
        pressKey(list, Qt::Key_F2);
        auto* editor = list->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), kAnna);
        EXPECT_EQ(editor->selectedText(), kAnna);
        if (!r.typed.isNull())
            editor->insert(r.typed); // as typed or pasted over the selection
        pressKey(editor, r.key);
        waitUntil([&] { return !list->viewport()->findChild<QLineEdit*>() && messages_.isEmpty() == r.said.isEmpty(); },
                  5000);
        EXPECT_EQ(messages_.size(), r.said.isEmpty() ? 0 : 1) << messages_.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(messages_.value(0).contains(r.said)) << messages_.value(0).toStdString();
        messages_.clear();
        if (r.shooter == kAnna) {
            EXPECT_EQ(QDir(homeCatalogPath()).entryList(QDir::Files), files);
            continue;
        }
        EXPECT_EQ(shooters(), (QStringList{kAnneli, kAnneli, kBob}));
        EXPECT_TRUE(QFile::exists(homeCatalogPath() + QStringLiteral("b.kavro")));
        const bool shown = waitUntil(
            [&] {
                return viewRows(window.viewHost()) == QStringList{r.shooter, kBob};
            },
            kIndexed);
        EXPECT_TRUE(shown) << viewRows(window.viewHost()).join(QLatin1Char(',')).toStdString();
    }
}

// A click on empty space of kavro-catalog's list clears the selection and the current item, so the
// context menu there is the folder's own and Enter opens nothing; an item's menu comes only from a
// click on the item.
TEST_F(CatalogServiceRoadTest, AClickOnEmptySpaceClearsTheSelectionAndItsMenuIsTheFolders)
{
    make(QStringLiteral("a1.kavro"), "AR10", kAnna);
    make(QStringLiteral("a2.kavro"), "AR10", kAnna);
    copyIn({QStringLiteral("a1.kavro"), QStringLiteral("a2.kavro")});
    ShellBrowserWindow window;
    ASSERT_NO_FATAL_FAILURE(showAnnasPractices(window, 2));
    settle(2500); // the service's last notices refill the list, and the tree follows them 2 s later
    auto* list = qobject_cast<QAbstractItemView*>(window.viewHost()->viewWindow());
    ASSERT_NE(list, nullptr);

    const QStringList documentMenu{QStringLiteral("Open"), QStringLiteral("Delete")};
    const QStringList folderMenu{QStringLiteral("Open"), QStringLiteral("New practice"), QStringLiteral("Delete")};
    const QPoint empty(20, list->visualRect(list->model()->index(1, 0)).bottom() + 40);
    ASSERT_FALSE(list->indexAt(empty).isValid());
    auto click = [&](Qt::MouseButton button, const QPoint& at) {
        QTest::mouseClick(window.windowHandle(), button, {}, list->viewport()->mapTo(&window, at));
    };

    struct Click {
        const char* name;
        Qt::MouseButton button;
        int row; // clicked on; -1: empty space
        int selected; // the row selected then; -1: none
        QStringList menu; // shown
    };
    const Click clicks[] = {
        {"left on empty space", Qt::LeftButton, -1, -1, {}},
        {"right on empty space", Qt::RightButton, -1, -1, folderMenu},
        {"right on the selected item", Qt::RightButton, 0, 0, documentMenu},
        {"right on another item", Qt::RightButton, 1, 1, documentMenu},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        click(Qt::LeftButton, list->visualRect(list->model()->index(0, 0)).center());
        ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
        menuTexts_.clear(); // the menu shown is noted and closed
        click(c.button, c.row < 0 ? empty : list->visualRect(list->model()->index(c.row, 0)).center());
        QCoreApplication::processEvents();
        QStringList menu = menuTexts_;
        menu.removeAll(QString());
        const QModelIndexList selected = list->selectionModel()->selectedRows();
        EXPECT_EQ(selected.isEmpty() ? -1 : selected.front().row(), c.selected);
        EXPECT_EQ(list->currentIndex().isValid() ? list->currentIndex().row() : -1, c.selected); // Enter's
        EXPECT_EQ(menu, c.menu) << menu.join(QLatin1Char(',')).toStdString();
    }
}

// The process started with exactly `args` whose program is named `name`; -1 when none.
pid_t processRunning(const QString& name, const QStringList& args)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (entry.toInt() <= 0 || !file.open(QIODevice::ReadOnly))
            continue;
        QStringList argv;
        for (const QByteArray& arg : file.readAll().split('\0'))
            argv << QString::fromLocal8Bit(arg);
        argv.removeLast(); // after the last terminator
        if (!argv.isEmpty() && QFileInfo(argv.takeFirst()).fileName() == name && argv == args)
            return entry.toInt();
    }
    return -1;
}

// "Open" on a practice in kavro-catalog's list, by Enter or by its menu, opens it: with the
// desktop's opener where that can, else in the trainer beside the catalog module, else a message
// says why.
struct PracticeOpening {
    const char* name;
    bool byMenu; // else by Enter
    bool desktopOpens;
    bool trainerBeside;
    bool trainerStarts; // with the practice
    QString said; // in the one message shown, if any
};

void PrintTo(const PracticeOpening& opening, std::ostream* out)
{
    *out << opening.name;
}

class PracticeOpenRoadTest : public CatalogServiceRoadTest, public ::testing::WithParamInterface<PracticeOpening> { };

TEST_P(PracticeOpenRoadTest, OpenOnAPracticeOpensItOrSaysWhyNot)
{
    const PracticeOpening& row = GetParam();
    const QString practice = homeCatalogPath() + QStringLiteral("a.kavro");
    make(QStringLiteral("a.kavro"), "AR10", kAnna);
    copyIn({QStringLiteral("a.kavro")});
    if (!row.trainerBeside)
        useModuleFolderWith(QStringLiteral("kavropro"));
    // The desktop's opener notes what it was asked to open; without a desktop it has no way to.
    const QString opener = rootPath() + QStringLiteral("/opener");
    QDir().mkpath(opener);
    QFile script(opener + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + QFile::encodeName(opener) + "/asked\"\n"
                 + (row.desktopOpens ? "exit 0\n" : "echo 'xdg-open: no method available' >&2\nexit 3\n"));
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    qputenv("PATH", QFile::encodeName(opener) + ':' + qgetenv("PATH"));

    ShellBrowserWindow window;
    ASSERT_NO_FATAL_FAILURE(showAnnasPractices(window, 1));
    auto* list = qobject_cast<QAbstractItemView*>(window.viewHost()->viewWindow());
    ASSERT_NE(list, nullptr);
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    if (row.byMenu) {
        menuChoice_ = QStringLiteral("Open");
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, list->viewport()->mapTo(&window, at));
    } else {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, list->viewport()->mapTo(&window, at));
        pressKey(list, Qt::Key_Return);
    }
    QFile asked(opener + QStringLiteral("/asked"));
    EXPECT_TRUE(waitUntil([&] { return asked.exists(); })) << "the desktop was not asked";
    pid_t trainer = -1;
    const bool started = waitUntil(
        [&] {
            trainer = processRunning(QStringLiteral("kavropro"), {practice});
            return trainer > 0 || messages_.size() == 1;
        },
        row.desktopOpens ? 2000 : 10000);
    if (trainer > 0)
        ::kill(trainer, SIGKILL);
    EXPECT_EQ(started && trainer > 0, row.trainerStarts);
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    EXPECT_EQ(asked.readAll(), QFile::encodeName(practice) + '\n'); // asked once
    EXPECT_EQ(messages_.size(), row.said.isEmpty() ? 0 : 1) << messages_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages_.value(0).contains(row.said)) << messages_.value(0).toStdString();
    messages_.clear();
}

INSTANTIATE_TEST_SUITE_P(Ways, PracticeOpenRoadTest,
                         ::testing::Values(PracticeOpening{"TheDesktopOpensIt", false, true, true, false, {}},
                                           PracticeOpening{"ElseTheTrainerOnEnter", false, false, true, true, {}},
                                           PracticeOpening{"ElseTheTrainerFromTheMenu", true, false, true, true, {}},
                                           PracticeOpening{"ElseAMessageSaysWhy", false, false, false, false,
                                                           QStringLiteral("a.kavro cannot be opened")}),
                         [](const ::testing::TestParamInfo<PracticeOpening>& info) {
                             return std::string(info.param.name);
                         });

// kavro-catalog opened on a shooter's folder before the service runs. The tree, which takes the
// focus while it holds no item of that folder yet, browses nowhere else; once the service has
// indexed the folder the tree expands down to it and makes it current; a click on an expander
// then opens or closes the tree only.
TEST_F(CatalogServiceRoadTest, TheBrowserOpenedBeforeTheServiceFindsItsFolderInTheTree)
{
    const QString rifle = eventName("AR10");
    const QStringList files{QStringLiteral("a1.kavro"), QStringLiteral("a2.kavro"), QStringLiteral("a3.kavro"),
                            QStringLiteral("b.kavro")};
    for (const QString& file : files)
        make(file, "AR10", file.startsWith(QLatin1Char('a')) ? kAnna : kBob);
    copyIn(files);

    ShellBrowserWindow window;
    IdList anna = catalogId({rifle, kAnna}), root = catalogId();
    ASSERT_EQ(window.browseTo(anna.get()), S_OK);
    window.show();
    ShellFolderTree* tree = window.tree();
    auto catalogItem = [&] { return tree->findItem(root.get()); };
    auto clickExpander = [&](QTreeWidgetItem* item) {
        const QRect rect = tree->visualItemRect(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() - tree->indentation() / 2, rect.center().y()));
    };
    struct Step {
        const char* act;
        std::function<void()> doIt;
        bool indexed; // the service has indexed the folder: the tree holds it, the list its practices
        bool catalogExpanded; // once indexed
    };
    const Step steps[] = {
        {"the window takes the focus, which goes to the tree",
         [&] {
             window.activateWindow();
             EXPECT_TRUE(waitUntil([&] { return tree->hasFocus(); })) << "the tree never had the focus";
         },
         false, false},
        {"the service indexes the catalog", [] {}, true, true},
        {"the catalog's expander closes it", [&] { clickExpander(catalogItem()); }, true, false},
        {"and opens it again", [&] { clickExpander(catalogItem()); }, true, true},
    };
    const QString annaPath = ItemIdListNames(anna.get()).join(QLatin1Char('/'));
    auto current = [&] {
        QTreeWidgetItem* item = tree->currentItem();
        return item ? ItemIdListNames(ShellFolderTree::shellItem(item)->absolute.get()).join(QLatin1Char('/'))
                    : QString();
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.act);
        step.doIt();
        settle(300);
        if (step.indexed)
            EXPECT_TRUE(waitUntil(
                [&] {
                    return current() == annaPath && tree->currentItem()->parent()->isExpanded()
                        && catalogItem()->isExpanded() == step.catalogExpanded
                        && viewRows(window.viewHost()).size() == 3;
                },
                kIndexed))
                << "current item " << current().toStdString() << ", " << viewRows(window.viewHost()).size() << " rows";
        else // no other item, least of all the first
            EXPECT_TRUE(current().isEmpty() || current() == annaPath) << current().toStdString();
        EXPECT_EQ(window.windowTitle().toStdString(), kAnna.toStdString());
        EXPECT_TRUE(ILIsEqual(window.shownFolder(), anna.get())
                    && ILIsEqual(window.viewHost()->shownFolder(), anna.get()))
            << "shows " << ItemIdListNames(window.viewHost()->shownFolder()).join(QLatin1Char('/')).toStdString();
    }
    QDir().mkpath(QStringLiteral(KAVRO_BIN_DIR "/../screens"));
    window.grab().save(QStringLiteral(KAVRO_BIN_DIR "/../screens/browser_opened_before_the_service_%1.png")
                           .arg(QGuiApplication::platformName()));
}

// The trainer's catalog dialog as "Open" and as "Open model" (on the open practice's shooter),
// each the first to reach the catalog, whose service it starts: it fills once the service runs,
// goes into a folder on Enter, and shows what the service indexes while it is open.
// "AR10" in a name stands for that event's folder, named by the event's name.
struct Opening {
    const char* name;
    uint32_t caption;
    QStringList preselected; // event and shooter of the open practice
    QString enteredRow; // pressed Enter on in the view, when not empty
    QStringList shown; // the folder then shown, below the catalog
    QStringList rifleShooters; // the rifle event's folders in the tree once "e.kavro" was copied in
    int rows; // and the rows of the shown folder's view
};

void PrintTo(const Opening& opening, std::ostream* out)
{
    *out << opening.name;
}

class CatalogDialogRoadTest : public CatalogServiceRoadTest, public ::testing::WithParamInterface<Opening> { };

TEST_P(CatalogDialogRoadTest, FillsNavigatesAndFollowsTheServiceItStarted)
{
    const Opening& opening = GetParam();
    const QString rifle = eventName("AR10");
    make(QStringLiteral("a.kavro"), "AR10", kAnna);
    make(QStringLiteral("e.kavro"), "AR10", opening.rifleShooters.last());
    copyIn({QStringLiteral("a.kavro")});

    trainer::CCatalogDlg dialog;
    dialog.setCaption(LoadResString(opening.caption));
    QStringList preselected = opening.preselected;
    preselected.replaceInStrings(QStringLiteral("AR10"), rifle);
    if (!preselected.isEmpty())
        dialog.setPreselection(preselected.value(0), preselected.value(1));
    dialog.show();
    QTreeWidgetItem* top = dialog.tree()->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    auto rifleItem = [&] { return childNamed(top, rifle); };
    const QString entered = opening.enteredRow == QStringLiteral("AR10") ? rifle : opening.enteredRow;
    if (!entered.isEmpty()) {
        // Pressed as soon as the view lists it, as a user does.
        EXPECT_TRUE(waitUntil([&] { return viewRows(dialog.viewHost()).contains(entered); }, kIndexed));
        ASSERT_TRUE(pressEnterOn(dialog.viewHost(), entered));
    }
    QStringList shownNames = opening.shown;
    shownNames.replaceInStrings(QStringLiteral("AR10"), rifle);
    IdList shown = catalogId(shownNames);
    EXPECT_TRUE(waitUntil(
        [&] {
            return ILIsEqual(dialog.viewHost()->shownFolder(), shown.get()) && dialog.tree()->currentItem()
                && ILIsEqual(ShellFolderTree::shellItem(dialog.tree()->currentItem())->absolute.get(), shown.get());
        },
        kIndexed))
        << "shows " << ItemIdListNames(dialog.viewHost()->shownFolder()).join(QLatin1Char('/')).toStdString();

    copyIn({QStringLiteral("e.kavro")});
    const bool followed = waitUntil(
        [&] {
            if (rifleItem())
                rifleItem()->setExpanded(true);
            return childTexts(rifleItem()) == opening.rifleShooters
                && viewRows(dialog.viewHost()).size() == opening.rows;
        },
        kIndexed);
    EXPECT_TRUE(followed) << "tree " << childTexts(rifleItem()).join(QLatin1Char(',')).toStdString() << ", view "
                          << viewRows(dialog.viewHost()).join(QLatin1Char(',')).toStdString();
    dialog.reject();
}

INSTANTIATE_TEST_SUITE_P(
    Openings, CatalogDialogRoadTest,
    ::testing::Values(
        // Into the event's folder, where a new shooter's practice appears.
        Opening{
            "Open", 61220, {}, QStringLiteral("AR10"), {QStringLiteral("AR10")}, {kAnna, QStringLiteral("Dora")}, 2},
        // On the open practice's shooter, whose new practice appears.
        Opening{"OpenModel", 61221, {QStringLiteral("AR10"), kAnna}, {}, {QStringLiteral("AR10"), kAnna}, {kAnna}, 2}),
    [](const ::testing::TestParamInfo<Opening>& info) { return std::string(info.param.name); });

// The start-practice dialog's shooter list, dropped down as the first reach of the process for the
// catalog. The popup opens at once, with the names known so far or, while the catalog is gathered
// and knows none, a row that says they are coming, and grows as they come; the dialog answers
// the keyboard throughout. A service that never comes up, or none to start, is told once, never
// under a wait cursor, and one drop-down starts it once at most.
enum class Service {
    StartedByTheDialog,
    AlreadyRunning, // and has indexed the catalog
    HeldFromItsStart, // until 2 s after it was started
    NeverComesUp, // held from its start until the catalog has given up on it
    Missing, // the module's folder has no service program
};

struct FirstDropDown {
    const char* name;
    Service service;
    bool comingFirst; // the first popup lists only the row that says names are coming
    bool comesUp; // the catalog's shooters are listed in the end
    QString said; // the one message shown, if any
};

void PrintTo(const FirstDropDown& drop, std::ostream* out)
{
    *out << drop.name;
}

// One USB sensor attached, so that the dialog stays open.
class OneSensor : public practice::DeviceEnumerator {
public:
    std::vector<std::pair<int, QString>> serialDevices(IKavroDevice*) override { return {}; }
    std::vector<practice::UsbFound> usbDevices(practice::UsbKind kind) override
    {
        if (kind != practice::UsbKind::Sensor)
            return {};
        practice::UsbFound sensor;
        sensor.path = QStringLiteral("usb:1");
        return {sensor};
    }
    bool present(practice::UsbKind kind, const QString& path) override
    {
        return kind == practice::UsbKind::Sensor && path == QStringLiteral("usb:1");
    }
};

class ShooterListRoadTest : public CatalogServiceRoadTest, public ::testing::WithParamInterface<FirstDropDown> { };

TEST_P(ShooterListRoadTest, TheFirstPopupAnswersAtOnceAndGrowsWithTheCatalogsShooters)
{
    const FirstDropDown& row = GetParam();
    make(QStringLiteral("a.kavro"), "AR10", kAnna);
    make(QStringLiteral("b.kavro"), "AP10", kBob);
    make(QStringLiteral("c.kavro"), "AR10", kCarl);
    copyIn({QStringLiteral("a.kavro"), QStringLiteral("b.kavro")});
    const QString service = QStringLiteral(KAVRO_BIN_DIR "/kavrocls");
    if (row.service == Service::AlreadyRunning) {
        ASSERT_GT(cattest::spawnProcess(service, {}).pid, 0);
        ASSERT_TRUE(waitUntil([] { return catalog::isCatalogIndexed(); }, kIndexed));
    } else if (row.service == Service::HeldFromItsStart || row.service == Service::NeverComesUp) {
        useModuleFolderWith(QStringLiteral("kavrocls"), QStringLiteral("kill -STOP $$\nexec \"%1\"").arg(service));
    } else if (row.service == Service::Missing) {
        useModuleFolderWith(QStringLiteral("kavrocls"));
    }
    std::thread resume;
    if (row.service == Service::HeldFromItsStart)
        resume = std::thread([this] {
            for (int waited = 0; startedPrograms().isEmpty() && waited < kIndexed; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::seconds(2));
            if (!startedPrograms().isEmpty())
                ::kill(startedPrograms().front(), SIGCONT);
        });
    QStringList said;
    practice::CStartPracticeDlg::setMessageHook([&](const QString& text, QMessageBox::Icon) { said << text; });
    practice::CStartPracticeDlg dialog(nullptr, {}, QStringLiteral("Zed"), nullptr, std::make_shared<OneSensor>());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QComboBox* shooters = dialog.shooterCombo();
    const QString coming = LoadResString(61494);
    auto listed = [&] {
        QStringList names;
        for (int i = 0; i < shooters->count(); ++i)
            names << shooters->itemText(i);
        names.sort();
        return names;
    };
    auto clickArrow = [&] {
        const QPoint arrow(shooters->width() - 6, shooters->height() / 2);
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, shooters->mapTo(&dialog, arrow));
    };

    clickArrow();
    // At once: before the catalog could give up on a service that never comes up.
    EXPECT_FALSE(row.service == Service::NeverComesUp && !messages_.isEmpty()) << "the popup waited for the service";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shooters->view()->isVisible(), row.service != Service::Missing);
    if (row.comingFirst) {
        EXPECT_EQ(listed(), QStringList{coming});
        EXPECT_EQ(shooters->model()->flags(shooters->model()->index(0, 0)), Qt::NoItemFlags); // cannot be chosen
        shooters->view()->window()->grab().save(
            QStringLiteral(KAVRO_BIN_DIR "/../screens/start_practice_shooters_coming.png"));
    } else if (row.service == Service::AlreadyRunning) {
        EXPECT_EQ(listed(), (QStringList{kAnna, kBob}));
    }
    // Escape closes the popup; what is typed stays as typed, never completed to the coming row.
    QTest::keyClick(shooters->view(), Qt::Key_Escape);
    EXPECT_FALSE(shooters->view()->isVisible());
    shooters->lineEdit()->clear();
    QTest::keyClicks(shooters->lineEdit(), coming.left(2));
    EXPECT_EQ(shooters->currentText(), coming.left(2));
    shooters->setEditText(QStringLiteral("Zed"));

    clickArrow();
    const QStringList finally = row.comesUp ? QStringList{kAnna, kBob} : QStringList{};
    EXPECT_TRUE(
        waitUntil([&] { return listed() == finally && messages_.size() == !row.said.isEmpty(); }, kIndexed + 15000))
        << listed().join(QLatin1Char(',')).toStdString();
    if (resume.joinable())
        resume.join();
    if (row.comesUp) {
        copyIn({QStringLiteral("c.kavro")});
        EXPECT_TRUE(waitUntil(
            [&] {
                return listed() == (QStringList{kAnna, kBob, kCarl});
            },
            kIndexed))
            << listed().join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(shooters->view()->isVisible());
        // The open popup grew with its list: every name shows without scrolling.
        EXPECT_GE(shooters->view()->viewport()->height(), shooters->count() * shooters->view()->sizeHintForRow(0));
        shooters->hidePopup();
    } else {
        clickArrow(); // a drop-down again starts nothing and tells nothing more
        settle(1500);
    }
    EXPECT_EQ(shooters->currentText(), QStringLiteral("Zed"));
    EXPECT_LE(startedPrograms().size(), 1);
    EXPECT_EQ(messages_, row.said.isEmpty() ? QStringList{} : QStringList{row.said});
    messages_.clear();
    EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('\n')).toStdString();
    practice::CStartPracticeDlg::setMessageHook(nullptr);
    // Cancel answers.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

const QString kUnableToInit = QStringLiteral("Unable to init catalog");

INSTANTIATE_TEST_SUITE_P(
    Sessions, ShooterListRoadTest,
    ::testing::Values(FirstDropDown{"ServiceStartedByTheDialog", Service::StartedByTheDialog, true, true, {}},
                      FirstDropDown{"ServiceAlreadyRunning", Service::AlreadyRunning, false, true, {}},
                      FirstDropDown{"ServiceHeldFromItsStart", Service::HeldFromItsStart, true, true, {}},
                      FirstDropDown{"ServiceNeverComesUp", Service::NeverComesUp, true, false, kUnableToInit},
                      FirstDropDown{"NoServiceProgram", Service::Missing, false, false, kUnableToInit}),
    [](const ::testing::TestParamInfo<FirstDropDown>& info) { return std::string(info.param.name); });

// A menu, a question or a drag over a catalog list while the catalog changes so that the list is
// replaced: the trainer's Open dialog rebuilds itself 2 s after a new shooter's practice comes,
// kavro-catalog leaves a folder whose last practice went. The program lives; a menu or a drag
// over the replaced list ends with it; the delete question stays with its window, and Yes then
// deletes only the practice chosen, when it still exists. A menu over a practice that went while
// the list stays (only refilled) opens nothing when "Open" is chosen after.
enum class Host { OpenDialog, Browser };
enum class Over { Menu, Question, Drag, OpenChosenAfter };

struct ListReplaced {
    const char* name;
    Host host;
    Over over;
    QStringList left; // the catalog's files in the end
};

void PrintTo(const ListReplaced& row, std::ostream* out)
{
    *out << row.name;
}

class ListReplacedRoadTest : public CatalogServiceRoadTest, public ::testing::WithParamInterface<ListReplaced> {
protected:
    // Runs `act`, a user's act that returns once the menu, question or drag it opened has ended;
    // meanwhile each of `steps` is tried on the event loop until it holds, one after another.
    // False when they did not all hold within `ms`; whatever is still open is then closed.
    bool whileOpen(const std::function<void()>& act, std::vector<std::function<bool()>> steps, int ms)
    {
        size_t held = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            while (held < steps.size() && steps[held]())
                ++held;
            if (held < steps.size() && clock.elapsed() > ms) {
                QDrag::cancel();
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->reject();
            }
        });
        poll.start(50);
        act();
        waitUntil([&] { return held == steps.size(); }, std::max<int>(0, ms - int(clock.elapsed())));
        return held == steps.size();
    }
};

TEST_P(ListReplacedRoadTest, WhatRunsOverTheListEndsOrActsOnlyOnWhatExists)
{
    const ListReplaced& row = GetParam();
    if (row.over == Over::Drag && QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "only on an X display does a drag run an event loop of its own";
    const QString rifle = eventName("AR10");
    make(QStringLiteral("a.kavro"), "AR10", kAnna);
    make(QStringLiteral("b.kavro"), "AR10", kBob);
    make(QStringLiteral("z.kavro"), "AR10", QStringLiteral("Zora"));
    copyIn({QStringLiteral("a.kavro"), QStringLiteral("b.kavro")});
    const bool listStays = row.over == Over::OpenChosenAfter;
    if (listStays) { // Anna's second practice, listed below the first
        cattest::PracticeSpec older = cattest::practice("AR10", kAnna);
        older.enterTime -= 1;
        ASSERT_TRUE(cattest::savePractice(older, homeCatalogPath() + QStringLiteral("a2.kavro")));
    }
    // The desktop's opener notes what it is asked to open.
    const QString opener = rootPath() + QStringLiteral("/opener");
    QDir().mkpath(opener);
    QFile script(opener + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + QFile::encodeName(opener) + "/asked\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    qputenv("PATH", QFile::encodeName(opener) + ':' + qgetenv("PATH"));

    std::unique_ptr<trainer::CCatalogDlg> dialog;
    std::unique_ptr<ShellBrowserWindow> browser;
    QWidget* window = nullptr;
    ShellViewHost* host = nullptr;
    if (row.host == Host::OpenDialog) {
        dialog = std::make_unique<trainer::CCatalogDlg>();
        // The menu over an event folder at the catalog's top; else over Anna's practice.
        if (row.over != Over::Menu)
            dialog->setPreselection(rifle, kAnna);
        dialog->resize(800, 500);
        dialog->show();
        window = dialog.get();
        host = dialog->viewHost();
        ASSERT_TRUE(waitUntil(
            [&] {
                const QStringList rows = viewRows(host);
                return row.over == Over::Menu ? rows.contains(kFixedPistol) : rows.size() == 1;
            },
            kIndexed));
        // The refresh the service's last notices lead to.
        EXPECT_TRUE(waitUntil([&] { return !dialog->refreshPending(); }, kIndexed));
    } else {
        browser = std::make_unique<ShellBrowserWindow>();
        ASSERT_NO_FATAL_FAILURE(showAnnasPractices(*browser, listStays ? 2 : 1));
        settle(2500);
        window = browser.get();
        host = browser->viewHost();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* list = qobject_cast<QAbstractItemView*>(host->viewWindow());
    ASSERT_NE(list, nullptr);
    const QPoint at = list->viewport()->mapTo(window, list->visualRect(list->model()->index(0, 0)).center());

    const int refreshes = dialog ? dialog->refreshes() : 0;
    IdList anna = catalogId({rifle, kAnna});
    auto opened = [&] {
        if (row.over == Over::Drag)
            return list->findChild<QDrag*>() != nullptr;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || row.over != Over::Question)
            return menu != nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Delete"))
                menu->setActiveAction(action);
        pressKey(menu, Qt::Key_Return);
        return false; // until the question shows
    };
    auto question = [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->text() == QStringLiteral("Do you want to delete those items?") ? box : nullptr;
    };
    auto change = [&] {
        if (row.host == Host::OpenDialog)
            copyIn({QStringLiteral("z.kavro")});
        else
            remove({QStringLiteral("a.kavro")});
        return true;
    };
    auto replaced = [&] {
        if (listStays)
            return viewRows(host).size() == 1 && host->viewWindow() == list;
        return dialog ? dialog->refreshes() > refreshes : !ILIsEqual(browser->viewHost()->shownFolder(), anna.get());
    };
    std::vector<std::function<bool()>> steps{
        [&] { return opened() || (row.over == Over::Question && question()); },
        change,
        replaced,
    };
    if (row.over == Over::Question) {
        steps.push_back([&] {
            QMessageBox* box = question();
            EXPECT_NE(box, nullptr) << "the question went with the list";
            if (box)
                box->button(QMessageBox::Yes)->click();
            return true;
        });
    } else if (listStays) {
        steps.push_back([] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            EXPECT_NE(menu, nullptr) << "the menu went with a list that stayed";
            if (menu) {
                menu->setActiveAction(menu->actions().value(0)); // "Open"
                pressKey(menu, Qt::Key_Return);
            }
            return true;
        });
    } else {
        steps.push_back([] { return !QApplication::activePopupWidget(); }); // ended by itself
    }
    holdPopups_ = true;
    const bool held = whileOpen(
        [&] {
            if (row.over != Over::Drag) {
                QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
                return;
            }
            QWidget* viewport = list->viewport();
            const QPoint on = viewport->mapFrom(window, at);
            QTest::mousePress(viewport, Qt::LeftButton, {}, on);
            for (int dx : {8, 40}) { // the drag runs in the second move
                QMouseEvent move(QEvent::MouseMove, on + QPoint(dx, 0), viewport->mapToGlobal(on + QPoint(dx, 0)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(viewport, &move);
            }
        },
        steps, kIndexed);
    holdPopups_ = false;
    EXPECT_TRUE(held);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QDir(homeCatalogPath()).entryList(QDir::Files).join(QLatin1Char(',')).toStdString(),
              row.left.join(QLatin1Char(',')).toStdString());
    settle(1000); // time for an opener to be asked
    EXPECT_FALSE(QFile::exists(opener + QStringLiteral("/asked")));
    // The window goes on: a new list follows the catalog.
    EXPECT_TRUE(waitUntil([&] { return host->viewWindow() && (host->viewWindow() != list) != listStays; }, kIndexed));
    if (dialog)
        dialog->reject();
}

INSTANTIATE_TEST_SUITE_P(
    Popups, ListReplacedRoadTest,
    ::testing::Values(ListReplaced{"DialogMenu",
                                   Host::OpenDialog,
                                   Over::Menu,
                                   {QStringLiteral("a.kavro"), QStringLiteral("b.kavro"), QStringLiteral("z.kavro")}},
                      ListReplaced{"DialogQuestion",
                                   Host::OpenDialog,
                                   Over::Question,
                                   {QStringLiteral("b.kavro"), QStringLiteral("z.kavro")}},
                      ListReplaced{"DialogDrag",
                                   Host::OpenDialog,
                                   Over::Drag,
                                   {QStringLiteral("a.kavro"), QStringLiteral("b.kavro"), QStringLiteral("z.kavro")}},
                      ListReplaced{"BrowserMenu", Host::Browser, Over::Menu, {QStringLiteral("b.kavro")}},
                      ListReplaced{"BrowserQuestion", Host::Browser, Over::Question, {QStringLiteral("b.kavro")}},
                      ListReplaced{"BrowserOpenChosenAfter",
                                   Host::Browser,
                                   Over::OpenChosenAfter,
                                   {QStringLiteral("a2.kavro"), QStringLiteral("b.kavro")}}),
    [](const ::testing::TestParamInfo<ListReplaced>& info) { return std::string(info.param.name); });

// The trainer's Open dialog on a catalog whose cache the running service keeps in a form this
// catalog cannot read (another version's): a new shooter's practice makes the view read the
// catalog again, which fails, and the dialog rebuilds itself 2 s later while the message about it
// is open. The view being read is not destroyed under its reader; the message is told once.
TEST_F(CatalogServiceRoadTest, AMessageAboutAFailedReadWaitsForTheReaderToReturn)
{
    const QString rifle = eventName("AR10");
    make(QStringLiteral("a.kavro"), "AR10", kAnna);
    make(QStringLiteral("z.kavro"), "AR10", QStringLiteral("Zora"));
    copyIn({QStringLiteral("a.kavro")});
    trainer::CCatalogDlg dialog;
    dialog.setPreselection(rifle, {});
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return viewRows(dialog.viewHost()) == QStringList{kAnna}; }, kIndexed));
    ASSERT_TRUE(waitUntil([&] { return !dialog.refreshPending(); }, kIndexed));

    QFile cache(cachePath());
    ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cache.write(QByteArray("\x06\x00\x00\x00", 4)) == 4); // not this catalog's form
    cache.close();
    const int refreshes = dialog.refreshes();
    holdPopups_ = true;
    copyIn({QStringLiteral("z.kavro")});
    const QString failed = QStringLiteral("Invalid cache version or corrupted");
    int shownAtOnce = 0;
    auto boxes = [] {
        QList<QMessageBox*> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                open << box;
        return open;
    };
    // Watched from a timer: a message may hold its own loop, where the test's waits do not run.
    bool told = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        const QList<QMessageBox*> open = boxes();
        shownAtOnce = std::max<int>(shownAtOnce, int(open.size()));
        told = told || (dialog.refreshes() > refreshes && !open.isEmpty() && open.front()->text() == failed);
        if (told || clock.elapsed() > kIndexed)
            for (QMessageBox* box : open) // closed as the user closes them
                box->reject();
    });
    poll.start(50);
    EXPECT_TRUE(waitUntil([&] { return told && boxes().isEmpty(); }, kIndexed + 5000))
        << dialog.refreshes() - refreshes << " refreshes";
    ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cache.write(QByteArray("\x07\x00\x00\x00", 4)) == 4);
    cache.close();
    holdPopups_ = false;
    settle(500);
    messages_.removeAll(failed); // read again before the form was put back
    EXPECT_EQ(shownAtOnce, 1);
    EXPECT_NE(dialog.viewHost()->viewWindow(), nullptr);
    dialog.reject();
}

} // namespace
