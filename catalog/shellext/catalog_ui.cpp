#include "catalog_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <cstdio>

namespace kavro::catalog {

namespace {
bool hasWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// A box over `owner`'s window rather than over `owner` itself: the owner may be a view that a
// refresh replaces while the box waits for its answer. A box whose window went answers `gone`.
QMessageBox::StandardButton runBox(QMessageBox::Icon icon, QWidget* owner, const QString& caption, const QString& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton gone)
{
    QPointer<QMessageBox> box(new QMessageBox(icon, caption, text, buttons, owner ? owner->window() : nullptr));
    if (buttons & QMessageBox::No)
        box->setDefaultButton(QMessageBox::No);
    const int answer = box->exec();
    if (!box)
        return gone;
    delete box.data();
    return static_cast<QMessageBox::StandardButton>(answer);
}
} // namespace

CatalogUi& catalogUi()
{
    static CatalogUi ui;
    return ui;
}

void showCatalogMessage(const QString& text, const QString& caption)
{
    if (catalogUi().message)
        return catalogUi().message(text, caption);
    if (!hasWidgets()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return;
    }
    // Shown from the event loop, never from within the reader of the catalog that failed: the
    // box's own loop would let a refresh delete the view or the tree items that reader works
    // for. A message already waiting or shown is not told twice.
    static QSet<QString> told;
    const QString key = caption + QLatin1Char('\n') + text;
    if (told.contains(key))
        return;
    told.insert(key);
    QTimer::singleShot(0, QCoreApplication::instance(), [text, caption, key] {
        runBox(QMessageBox::Warning, QApplication::activeWindow(), caption, text, QMessageBox::Ok, QMessageBox::Ok);
        told.remove(key);
    });
}

bool askCatalogQuestion(QWidget* owner, const QString& text, const QString& caption)
{
    if (catalogUi().confirm)
        return catalogUi().confirm(owner, text, caption);
    if (!hasWidgets())
        return false;
    return runBox(QMessageBox::Question, owner, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace kavro::catalog
