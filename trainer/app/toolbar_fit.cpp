#include "toolbar_fit.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <numeric>

namespace {

// The buttons of the bar that show a text: each with its action's whole text.
struct Button {
    QAction* action;
    QToolButton* widget;
    QString text;
    int width; // of the whole text
};

std::vector<Button> textButtons(const QToolBar* bar)
{
    std::vector<Button> out;
    for (QAction* a : bar->actions()) {
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        if (!button || !a->isVisible() || a->isSeparator())
            continue;
        out.push_back({a, button, a->text(), ToolBarTextFit::textWidth(button->fontMetrics(), a->text())});
    }
    return out;
}

} // namespace

ToolBarTextFit::ToolBarTextFit(QToolBar* bar) : QObject(bar), bar_(bar)
{
    bar->installEventFilter(this);
}

void ToolBarTextFit::keep(QToolBar* bar)
{
    static const char* const kFitted = "kavroTextFit";
    if (bar && !bar->property(kFitted).toBool()) {
        bar->setProperty(kFitted, true);
        new ToolBarTextFit(bar);
    }
}

int ToolBarTextFit::textWidth(const QFontMetrics& fm, const QString& text)
{
    return fm.size(Qt::TextShowMnemonic, text).width();
}

int ToolBarTextFit::wholeWidth(const QToolBar* bar)
{
    int width = bar->sizeHint().width();
    for (const Button& b : textButtons(bar))
        width += b.width - textWidth(b.widget->fontMetrics(), b.widget->text());
    return width;
}

int ToolBarTextFit::textCap(const std::vector<int>& whole, int fixed, int room, int least)
{
    if (whole.empty())
        return least;
    std::vector<int> sorted = whole;
    std::sort(sorted.begin(), sorted.end());
    // Texts up to sorted[i - 1] stay whole; the others share what is left at one cap.
    int wholeSum = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const int capped = int(sorted.size() - i);
        const int cap = (room - fixed - wholeSum) / capped;
        if (cap < sorted[i])
            return std::max(least, cap);
        wholeSum += sorted[i];
    }
    return sorted.back();
}

bool ToolBarTextFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == bar_ && !fitting_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::ActionAdded:
        case QEvent::ActionRemoved:
        case QEvent::ActionChanged:
        case QEvent::FontChange:
        case QEvent::StyleChange: refit(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ToolBarTextFit::refit()
{
    if (fitting_ || bar_->orientation() != Qt::Horizontal)
        return;
    const std::vector<Button> buttons = textButtons(bar_);
    // What the fit depends on; a checked state changing (a view shown) leaves it as it was. A
    // hidden bar has no width of its own yet: it keeps whole texts, and so asks for their room.
    QStringList inputs{bar_->isVisible() ? QString::number(bar_->width()) : QStringLiteral("hidden")};
    for (const Button& b : buttons)
        inputs << b.text + b.widget->font().key();
    if (inputs == fitted_)
        return;
    fitting_ = true;
    fitted_ = inputs;
    auto shorten = [&](int cap) {
        for (const Button& b : buttons) {
            const QString shown
                = b.width <= cap ? b.text : b.widget->fontMetrics().elidedText(b.text, Qt::ElideRight, cap);
            b.action->setIconText(shown == b.text || shown.isEmpty() ? QString() : shown);
        }
        bar_->layout()->invalidate();
    };
    std::vector<int> whole;
    int least = 0;
    for (const Button& b : buttons) {
        whole.push_back(b.width);
        least = std::max(least, textWidth(b.widget->fontMetrics(), QStringLiteral("W…")));
    }
    shorten(INT_MAX);
    if (bar_->isVisible() && !buttons.empty()) {
        const int fixed = bar_->sizeHint().width() - std::accumulate(whole.begin(), whole.end(), 0);
        int cap = textCap(whole, fixed, bar_->width(), least);
        shorten(cap);
        // The style may round a button's width: a few pixels less until the bar holds them.
        for (int step = 0; step < 8 && cap > least && bar_->sizeHint().width() > bar_->width(); ++step)
            shorten(--cap);
    }
    fitting_ = false;
}
