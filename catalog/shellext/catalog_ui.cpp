#include "catalog_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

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
    if (hasWidgets())
        runBox(QMessageBox::Warning, QApplication::activeWindow(), caption, text, QMessageBox::Ok, QMessageBox::Ok);
    else
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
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
