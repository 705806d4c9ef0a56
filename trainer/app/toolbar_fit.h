#pragma once
// Keeps every button of a tool bar in sight: when the bar is too narrow for the buttons' whole
// texts, the longest of them are shortened with an ellipsis (their tool tips keep the whole text)
// rather than moved behind the bar's overflow, where the button of the view being shown would
// not be seen.
#include <QObject>
#include <QStringList>

#include <vector>

class QFontMetrics;
class QString;
class QToolBar;

class ToolBarTextFit : public QObject {
public:
    // Fits the bar's buttons from now on (the fitting belongs to the bar).
    static void keep(QToolBar* bar);
    // The bar's width with every button's whole text.
    static int wholeWidth(const QToolBar* bar);
    // The width a button's text takes, as the button measures it for its size.
    static int textWidth(const QFontMetrics& fm, const QString& text);
    // The widest text a button may show so that the bar fits `room`: `whole` holds each button's
    // whole text's width and `fixed` the bar's width without any text. The widest whole text
    // when they all fit; never below `least`.
    static int textCap(const std::vector<int>& whole, int fixed, int room, int least);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ToolBarTextFit(QToolBar* bar);
    void refit();
    QToolBar* bar_;
    bool fitting_ = false;
    QStringList fitted_; // what the texts were last fitted to
};
