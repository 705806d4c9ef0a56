// The whole road in the frame: F4 shows the information page of an opened practice, and File >
// Print preview shows the report in the frame's preview mode, page by page.
#include "app_options.h"
#include "chart_views.h"
#include "chart_window.h"
#include "command_ids.h"
#include "command_line.h"
#include "support/info_shooting.h"
#include "info_view.h"
#include "kavro_doc.h"
#include "kavro_hints.h"
#include "language_module.h"
#include "language_table.h"
#include "main_frame.h"
#include "print_support.h"
#include "print_target_dialog.h"
#include "report_printing.h"
#include "res_strings.h"
#include "run_main_frame.h"
#include "series_view.h"
#include "trace_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPrintPreviewWidget>
#include <QPdfWriter>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The frame as the program starts it with a practice of `shots` named on its command line.
auto frameOnPractice(const QString& path, int shots)
{
    infotest::savePractice(path, charttest::realPracticeSpecs(shots));
    int code = 0;
    return CreateMainFrame(ParseCommandLine({path}), &code);
}

// The figures of a text written with another decimal mark than `mark`. Dates, whose points are
// no decimal marks, are left out.
QStringList strayFigures(QString text, QChar mark)
{
    static const QRegularExpression date(QStringLiteral("\\b\\d{1,2}\\.\\d{1,2}\\.\\d{2,4}\\b"));
    static const QRegularExpression figure(QStringLiteral("\\d+[.,]\\d+"));
    text.remove(date);
    QStringList stray;
    for (auto it = figure.globalMatch(text); it.hasNext();)
        if (const QString f = it.next().captured(); !f.contains(mark))
            stray << f;
    return stray;
}

QString pdfAllText(const QString& pdf)
{
    QString text;
    for (int page = 1, pages = printtest::pdfPageCount(pdf); page <= pages; ++page)
        text += printtest::pdfText(pdf, page);
    return text;
}

// The languages built beside the program, for as long as it lives.
class BundledLanguages {
public:
    BundledLanguages() : saved_(kavro::LanguageModule::instance().languageFolder())
    {
        kavro::LanguageModule::instance().setLanguageFolder(QStringLiteral(KAVRO_BIN_DIR "/lang"));
    }
    ~BundledLanguages() { kavro::LanguageModule::instance().setLanguageFolder(saved_); }

private:
    QString saved_;
};

// The frame's printing without its print dialog, for as long as it lives.
class PrintingWithoutDialog {
public:
    PrintingWithoutDialog() : printing(dynamic_cast<kavro::print::CReportPrinting*>(reportPrinting()))
    {
        kavro::print::setPrintDialogHook([](QPrinter&) { return true; });
    }
    ~PrintingWithoutDialog()
    {
        kavro::print::setPrintDialogHook(nullptr);
        if (printing)
            printing->EndPrinter();
    }
    kavro::print::CReportPrinting* const printing;
};

} // namespace

TEST(FramePrinting, InformationPageOnF4AndTheReportInPreview)
{
    kavro::theAppOptions() = kavro::AppOptions();
    QTemporaryDir dir;
    auto frame = frameOnPractice(dir.filePath(QStringLiteral("practice.kavro")), 30);
    ASSERT_TRUE(frame);
    frame->resize(1200, 900);
    frame->show();
    QApplication::processEvents();

    ASSERT_NE(frame->commands().action(Cmd::ViewInfo), nullptr);
    EXPECT_EQ(frame->commands().action(Cmd::ViewInfo)->shortcut(), QKeySequence(Qt::Key_F4));
    frame->ShowView(Cmd::ViewInfo);
    kavro::info::CInfoView* info = nullptr;
    for (QWidget* w : frame->findChildren<QWidget*>())
        if (auto* v = dynamic_cast<kavro::info::CInfoView*>(w); v && v->isVisible())
            info = v;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->page().text("idShotCount"), "30");
    const QString screens = QStringLiteral(KAVRO_BIN_DIR "/../screens");
    QDir().mkpath(screens);
    EXPECT_TRUE(frame->grab().save(screens + "/frame_info_page.png"));

    // For review: every view of the frame with the practice, and the series grid.
    const std::pair<int, const char*> views[]
        = {{Cmd::ViewDistance, "distance"},        {Cmd::ViewCoordination, "coordination"},
           {Cmd::ViewShift, "time_shift"},         {Cmd::ViewSpeed, "speed"},
           {Cmd::ViewIntervals, "time_intervals"}, {Cmd::ViewProbability, "probability"}};
    for (const auto& [command, name] : views) {
        frame->ShowView(command);
        QApplication::processEvents();
        EXPECT_TRUE(frame->grab().save(screens + "/frame_" + name + ".png"));
    }
    frame->OnCommand(Cmd::Series);
    QApplication::processEvents();
    EXPECT_TRUE(frame->grab().save(screens + "/frame_series_grid.png"));
    frame->OnCommand(Cmd::ShotList);
    frame->ShowView(Cmd::ViewInfo);
    QApplication::processEvents();

    ASSERT_TRUE(frame->commands().action(Cmd::PrintPreview)->isEnabled());
    frame->OnCommand(Cmd::PrintPreview);
    ASSERT_TRUE(frame->panes().previewOpen());
    auto* preview = frame->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(preview, nullptr);
    QApplication::processEvents();
    auto* printing = dynamic_cast<kavro::print::CReportPrinting*>(reportPrinting());
    ASSERT_NE(printing, nullptr);
    EXPECT_EQ(preview->pageCount(), int(printing->pages().size()));
    frame->OnCommand(Cmd::NextPage);
    EXPECT_EQ(preview->currentPage(), 2);
    EXPECT_TRUE(frame->grab().save(screens + "/frame_print_preview.png"));
    frame->OnCommand(Cmd::ClosePreview);
    EXPECT_FALSE(frame->panes().previewOpen());

    // A change made while no preview is open reaches the next one.
    ASSERT_TRUE(printtest::hasText(printing->pages(), "Anna"));
    CKavroDoc& doc = frame->doc();
    ASSERT_TRUE(SUCCEEDED(doc.document()->put_ShooterName(QStringLiteral("Berta"))));
    doc.UpdateAllViews(nullptr, KavroHint::ShooterName);
    frame->OnCommand(Cmd::PrintPreview);
    ASSERT_TRUE(frame->panes().previewOpen());
    EXPECT_TRUE(printtest::hasText(printing->pages(), "Berta"));
    EXPECT_FALSE(printtest::hasText(printing->pages(), "Anna"));
    frame->OnCommand(Cmd::ClosePreview);

    // For review: the real views read right to left in Arabic.
    BundledLanguages bundled;
    frame->OnCommand(32876);
    frame->ShowView(Cmd::ViewInfo);
    QApplication::processEvents();
    EXPECT_TRUE(frame->grab().save(screens + "/frame_arabic_info_page.png"));
    frame->ShowView(Cmd::ViewDistance);
    QApplication::processEvents();
    EXPECT_TRUE(frame->grab().save(screens + "/frame_arabic_distance.png"));
    frame->OnCommand(32809);
    frame->close();
}

TEST(FramePrinting, TheDistanceChartsLabelOnlyValuesOnTheirScale)
{
    kavro::theAppOptions() = kavro::AppOptions();
    QTemporaryDir dir;
    auto frame = frameOnPractice(dir.filePath(QStringLiteral("practice.kavro")), 30);
    ASSERT_TRUE(frame);
    frame->resize(800, 600);
    frame->show();
    const QString screens = QStringLiteral(KAVRO_BIN_DIR "/../screens");
    QDir().mkpath(screens);
    const std::pair<int, const char*> views[]
        = {{Cmd::ViewDistance, "distance"}, {Cmd::ViewCoordination, "coordination"}};
    for (const auto& [command, name] : views) {
        SCOPED_TRACE(name);
        frame->ShowView(command);
        QApplication::processEvents();
        kavro::charts::CChartViewBase* view = nullptr;
        for (QWidget* w : frame->findChildren<QWidget*>())
            if (auto* v = dynamic_cast<kavro::charts::CChartViewBase*>(w); v && v->isVisible())
                view = v;
        ASSERT_NE(view, nullptr);
        // Every value label of the vertical axis stands beside the plot, level with a point of it.
        for (kavro::charts::CChartWindow* window : view->chartWindows()) {
            const kavro::charts::CChartImpl& chart = window->chart();
            const kavro::charts::ChartLayout layout = chart.Layout(window->screenRequest(nullptr));
            ASSERT_GT(layout.plot.height(), 20);
            int labels = 0;
            for (const kavro::charts::ChartMarker& m : chart.markers()) {
                if (m.label.isEmpty() || chart.KindOf(m) != kavro::charts::CChartImpl::MarkerKind::VerticalAxis)
                    continue;
                ++labels;
                const int y = chart.Map(layout.plot, m.x, m.y).y;
                EXPECT_TRUE(y >= layout.plot.top && y <= layout.plot.bottom)
                    << m.label.toStdString() << " at " << y << " beside " << layout.plot.top << ".."
                    << layout.plot.bottom;
            }
            EXPECT_GT(labels, 2);
        }
        EXPECT_TRUE(frame->grab().save(screens + "/frame_" + name + "_800x600.png"));
    }
    frame->close();
}

TEST(FramePrinting, ASmallWindowInALongLanguageKeepsTheActiveViewsTabAndPrintInSight)
{
    kavro::theAppOptions() = kavro::AppOptions();
    kavro::theAppOptions().AdvancedMode = true; // every view has its tab, the shot list its pane
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("practice.kavro"));
    infotest::savePractice(path, charttest::realPracticeSpecs(12));
    BundledLanguages bundled;
    int code = 0;
    auto frame = CreateMainFrame(ParseCommandLine({path}), &code);
    ASSERT_TRUE(frame);
    frame->OnCommand(32810); // Russian
    frame->resize(800, 600);
    frame->show();
    QApplication::processEvents();
    // The button of a command on a tool bar, shown whole within the bar.
    auto inSight = [&](int command) {
        for (QToolBar* bar : frame->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (a->data().toInt() == command && bar->isVisible())
                    if (QWidget* button = bar->widgetForAction(a))
                        return button->isVisible() && bar->rect().contains(button->geometry());
        return false;
    };
    const int views[] = {Cmd::ViewInfo,  Cmd::ViewTrace, Cmd::ViewDistance,  Cmd::ViewCoordination,
                         Cmd::ViewShift, Cmd::ViewSpeed, Cmd::ViewIntervals, Cmd::ViewProbability};
    for (int command : views) {
        frame->ShowView(command);
        QApplication::processEvents();
        EXPECT_TRUE(inSight(command)) << command;
        EXPECT_TRUE(inSight(Cmd::Print)) << command;
    }
    const QString screens = QStringLiteral(KAVRO_BIN_DIR "/../screens");
    QDir().mkpath(screens);
    EXPECT_TRUE(frame->grab().save(screens + "/frame_russian_800x600.png"));
    frame->OnCommand(32809);
    frame->close();
}

TEST(FramePrinting, ScreensOfEveryChartViewAndTheReportPages)
{
    // For review, not compared: what a shooter sees and prints.
    struct Practice {
        const char* name;
        const char* event;
        std::vector<charttest::AimingSpec> specs;
    };
    std::vector<charttest::AimingSpec> missed = charttest::realPracticeSpecs(10);
    for (charttest::AimingSpec& s : missed)
        s.missed = true;
    const Practice practices[] = {{"air_rifle", "AR10", charttest::realPracticeSpecs(20)},
                                  {"biathlon", "BTLN", infotest::biathlonSpecs()},
                                  {"all_missed", "AR10", missed}};
    const std::pair<int, const char*> languages[] = {{32809, "en"}, {32880, "de"}};
    const std::pair<int, const char*> views[]
        = {{Cmd::ViewDistance, "distance"},        {Cmd::ViewCoordination, "coordination"},
           {Cmd::ViewShift, "time_shift"},         {Cmd::ViewSpeed, "speed"},
           {Cmd::ViewIntervals, "time_intervals"}, {Cmd::ViewProbability, "probability"}};
    const QString screens = QStringLiteral(KAVRO_BIN_DIR "/../screens");
    QDir().mkpath(screens);
    BundledLanguages bundled;
    PrintingWithoutDialog withoutDialog;
    auto* printing = withoutDialog.printing;
    ASSERT_NE(printing, nullptr);
    QTemporaryDir dir;
    for (const Practice& p : practices) {
        SCOPED_TRACE(p.name);
        kavro::theAppOptions() = kavro::AppOptions();
        kavro::theAppOptions().AdvancedMode = true; // the series table beside the views
        const QString path = dir.filePath(QString::fromLatin1(p.name) + ".kavro");
        infotest::savePractice(path, p.specs, p.event);
        int code = 0;
        auto frame = CreateMainFrame(ParseCommandLine({path}), &code);
        ASSERT_TRUE(frame);
        frame->resize(1280, 900);
        frame->show();
        for (const auto& [command, suffix] : languages) {
            frame->OnCommand(command);
            const QString stem = screens + "/" + p.name + "_" + suffix;
            for (const auto& [view, name] : views) {
                frame->ShowView(view);
                QApplication::processEvents();
                EXPECT_TRUE(frame->grab().save(stem + "_" + name + ".png"));
                // A mark named in words speaks the interface language the frame switched to.
                const QStringList positions = {kavro::LoadResString(32824), kavro::LoadResString(32825)};
                for (QWidget* child : frame->findChildren<QWidget*>()) {
                    auto* w = dynamic_cast<kavro::charts::CChartWindow*>(child);
                    if (!w || !w->isVisible())
                        continue;
                    for (const auto& m : w->chart().markers())
                        if (!m.label.isEmpty() && m.label.front().isLetter()) {
                            EXPECT_TRUE(positions.contains(m.label)) << name << ": " << m.label.toStdString();
                        }
                }
            }
            QPrinter& printer = printing->printer();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(stem + "_report.pdf");
            printer.setResolution(150);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printing->ClearReport();
            frame->OnCommand(Cmd::Print);
            const int pages = printtest::pdfPageCount(stem + "_report.pdf");
            EXPECT_GT(pages, 0);
            for (int page = 1; page <= pages; ++page)
                EXPECT_TRUE(
                    printtest::savePagePng(stem + "_report.pdf", page, stem + QString("_report_%1.png").arg(page)));
        }
        frame->OnCommand(32809);
        frame->close();
    }
}

// Every figure on the screen and on paper is written with the interface language's decimal mark:
// what every view of the frame paints (written to a PDF and read back with its words), the labels
// of its target controls, the printed report, the selected shot's page and the paper target.
TEST(FramePrinting, EveryFigureShownOrPrintedTakesTheLanguagesDecimalMark)
{
    EXPECT_EQ(strayFigures(QStringLiteral("13.12.26 Zehntelwertung 51,6 Durchschnitt 10.320"), QLatin1Char(',')),
              QStringList{QStringLiteral("10.320")});

    const struct {
        int command;
        const char* name;
        QChar mark;
    } languages[] = {{32809, "en", QLatin1Char('.')}, {32880, "de", QLatin1Char(',')}, {32810, "ru", QLatin1Char(',')}};
    const int views[] = {Cmd::ViewInfo,  Cmd::ViewTrace, Cmd::ViewDistance,  Cmd::ViewCoordination,
                         Cmd::ViewShift, Cmd::ViewSpeed, Cmd::ViewIntervals, Cmd::ViewProbability};
    kavro::theAppOptions() = kavro::AppOptions();
    kavro::theAppOptions().AdvancedMode = true; // the series table beside the views
    QTemporaryDir dir;
    auto frame = frameOnPractice(dir.filePath(QStringLiteral("practice.kavro")), 20);
    ASSERT_TRUE(frame);
    frame->resize(1280, 900);
    frame->show();
    BundledLanguages bundled;
    PrintingWithoutDialog withoutDialog;
    auto* printing = withoutDialog.printing;
    ASSERT_NE(printing, nullptr);
    QPrinter& printer = printing->printer();
    auto toPdf = [&](const QString& pdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(150);
        printer.setPageSize(QPageSize(QPageSize::A4));
    };
    for (const auto& row : languages) {
        SCOPED_TRACE(row.name);
        frame->OnCommand(row.command);
        std::map<QString, QString> texts; // what was read, by where it was read

        const QString screens = dir.filePath(QStringLiteral("screens.pdf"));
        QString labels;
        {
            QPdfWriter writer(screens);
            writer.setResolution(96);
            writer.setPageSize(QPageSize(QSizeF(frame->size()) * 0.75, QPageSize::Point));
            writer.setPageMargins(QMarginsF());
            QPainter painter(&writer);
            for (int view : views) {
                frame->ShowView(view);
                if (view == Cmd::ViewTrace)
                    frame->OnCommand(Cmd::Replay); // the replay panel shows the shot's times
                QApplication::processEvents();
                if (view != views[0])
                    writer.newPage();
                frame->render(&painter);
                // The target controls paint into pictures: their labels are read from them.
                for (QWidget* w : frame->findChildren<QWidget*>()) {
                    ITarget* target = nullptr;
                    if (auto* serie = dynamic_cast<CSerieWindow*>(w))
                        target = serie->target();
                    else if (auto* trace = dynamic_cast<CTraceWindow*>(w))
                        target = trace->host().target();
                    QString label;
                    for (int position : {1, 2})
                        if (target && w->isVisible() && SUCCEEDED(target->get_Label(position, &label)))
                            labels += label + QLatin1Char('\n');
                }
            }
        }
        texts["screens"] = pdfAllText(screens);
        texts["target labels"] = labels;

        const QString report = dir.filePath(QStringLiteral("report.pdf"));
        toPdf(report);
        printing->ClearReport();
        frame->OnCommand(Cmd::Print);
        texts["report"] = pdfAllText(report);
        const QString shot = dir.filePath(QStringLiteral("shot.pdf"));
        toPdf(shot);
        frame->OnCommand(Cmd::PrintShot);
        texts["shot page"] = pdfAllText(shot);
        const QString paper = dir.filePath(QStringLiteral("target.pdf"));
        toPdf(paper);
        {
            kavro::print::CPrintTargetDlg dialog(printer, QStringLiteral("practice.kavro"));
            dialog.distanceBox()->setValue(12.5);
            ASSERT_TRUE(dialog.PrintPage());
        }
        texts["paper target"] = pdfAllText(paper);

        const QRegularExpression withMark(QStringLiteral("\\d[") + row.mark + QStringLiteral("]\\d"));
        for (const auto& [where, text] : texts) {
            EXPECT_EQ(strayFigures(text, row.mark), QStringList()) << where.toStdString();
            EXPECT_TRUE(text.contains(withMark)) << where.toStdString() << ": " << text.toStdString();
        }
    }
    frame->OnCommand(32809);
    frame->close();
}

namespace {

// A text the frame shows in a rectangle of its own: a tab, a button, a header section or a cell
// of the shot list.
struct ShownText {
    QString where;
    QString shown; // as drawn
    QString whole; // what it stands for
    int needed = 0; // the drawn text's width
    int room = 0; // the width it is drawn in
    QString tip;
    bool inView = true; // within its window's visible area
};

int textWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).size(Qt::TextShowMnemonic | Qt::TextSingleLine, text).width();
}

std::vector<ShownText> shownTexts(QWidget& frame)
{
    std::vector<ShownText> out;
    for (QTabBar* bar : frame.findChildren<QTabBar*>()) {
        if (!bar->isVisible())
            continue;
        for (int i = 0; i < bar->count(); ++i) {
            QStyleOptionTab opt;
            opt.initFrom(bar);
            opt.rect = bar->tabRect(i);
            opt.text = bar->tabText(i);
            opt.shape = bar->shape();
            const QRect text = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
            const QString shown = bar->fontMetrics().elidedText(bar->tabText(i), bar->elideMode(), text.width());
            out.push_back({QStringLiteral("tab"), shown, bar->tabText(i), textWidth(bar->font(), shown), text.width(),
                           bar->tabToolTip(i), bar->rect().contains(opt.rect)});
        }
    }
    for (QAbstractButton* b : frame.findChildren<QAbstractButton*>()) {
        auto* tool = qobject_cast<QToolButton*>(b);
        QAction* action = tool ? tool->defaultAction() : nullptr;
        // A tool bar's button that does not fit is hidden behind the bar's overflow.
        const bool overflown = !b->isVisible() && action && action->isVisible() && b->parentWidget()->isVisible();
        if ((!b->isVisible() && !overflown) || b->text().isEmpty())
            continue;
        // The button's size hint is its text's width and what the style adds around it.
        const int needed = textWidth(b->font(), b->text());
        const int room = b->width() - (b->sizeHint().width() - needed);
        const QRect inWindow(b->mapTo(b->window(), QPoint()), b->size());
        out.push_back({QStringLiteral("button"), b->text(), action ? action->text() : b->text(), needed, room,
                       b->toolTip(), !overflown && b->window()->rect().contains(inWindow)});
    }
    for (QHeaderView* h : frame.findChildren<QHeaderView*>()) {
        if (!h->isVisible() || !h->model())
            continue;
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i))
                continue;
            const QString text = h->model()->headerData(i, h->orientation()).toString();
            const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            const int pos = h->sectionViewportPosition(i);
            out.push_back({QStringLiteral("header"), text, text, textWidth(h->font(), text),
                           h->sectionSize(i) - 2 * margin, QString(),
                           pos >= 0 && pos + h->sectionSize(i) <= h->viewport()->width()});
        }
    }
    // The shot list draws its cells itself: its column headers and every value in the columns.
    using kavro::series::CellFont;
    for (QWidget* w : frame.findChildren<QWidget*>()) {
        auto* list = dynamic_cast<CSeriesView*>(w);
        if (!list || !list->isVisible() || list->IsSeriesMode())
            continue;
        const int right = list->viewport()->width() + list->horizontalScrollBar()->value();
        auto add = [&](const kavro::series::Cell& c, CellFont font) {
            if (!c.visible || c.picture || c.rect.isEmpty())
                return;
            out.push_back({QStringLiteral("shot list"), c.text, c.text, textWidth(list->cellFont(font), c.text),
                           c.rect.width() - 6, QString(), c.rect.right() < right});
        };
        for (const kavro::series::Group& g : list->table().groups) {
            if (!g.visible)
                continue;
            for (const kavro::series::Serie& s : g.series) {
                for (const kavro::series::Cell& c : s.caption.cells)
                    add(c, CellFont::Bold);
                for (const kavro::series::StatRow& r : s.rows)
                    for (const kavro::series::Cell& c : r.cells)
                        add(c, CellFont::Normal);
                for (const kavro::series::Cell& c : s.footer.cells)
                    add(c, CellFont::Bold);
            }
        }
    }
    return out;
}

} // namespace

TEST(FramePrinting, EveryLanguageShowsItsTabsButtonsAndColumnsWholeAtFullHDAndTipsWhatASmallWindowShortens)
{
    BundledLanguages bundled;
    auto& language = kavro::LanguageModule::instance();
    const QString screens = QStringLiteral(KAVRO_BIN_DIR "/../screens");
    QDir().mkpath(screens);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("practice.kavro"));
    infotest::savePractice(path, charttest::realPracticeSpecs(12));
    const int views[] = {Cmd::ViewInfo,  Cmd::ViewTrace, Cmd::ViewDistance,  Cmd::ViewCoordination,
                         Cmd::ViewShift, Cmd::ViewSpeed, Cmd::ViewIntervals, Cmd::ViewProbability};
    std::map<QString, int> shortened; // at the small size, by where the texts stand
    for (const kavro::InterfaceLanguage& l : kavro::interfaceLanguages()) {
        SCOPED_TRACE(l.suffix ? l.suffix : "en");
        // The frame starts in the language, as it does for its users.
        ASSERT_NE(language.switchTo(l.langId), kavro::LanguageModule::SwitchResult::Failed);
        kavro::theAppOptions() = kavro::AppOptions();
        kavro::theAppOptions().AdvancedMode = true; // every view has its button, the shot list its pane
        int code = 0;
        auto frame = CreateMainFrame(ParseCommandLine({path}), &code);
        ASSERT_TRUE(frame);
        auto check = [&](const char* what, bool fullHD) {
            SCOPED_TRACE(what);
            QApplication::processEvents();
            for (const ShownText& t : shownTexts(*frame)) {
                const std::string text = t.where.toStdString() + " \"" + t.shown.toStdString() + "\"";
                if (fullHD) {
                    EXPECT_TRUE(t.shown == t.whole) << text << " stands for \"" << t.whole.toStdString() << "\"";
                    EXPECT_LE(t.needed, t.room) << text;
                    EXPECT_TRUE(t.inView) << text;
                } else {
                    // A bar's buttons stay in sight, shortened where they must be.
                    EXPECT_TRUE(t.inView || t.where != QStringLiteral("button")) << text;
                    if (t.shown != t.whole) {
                        ++shortened[t.where];
                        EXPECT_TRUE(t.tip.contains(t.whole)) << text << " tips \"" << t.tip.toStdString() << "\"";
                    }
                }
            }
        };
        for (const QSize size : {QSize(1920, 1080), QSize(800, 600)}) {
            const bool fullHD = size.width() == 1920;
            frame->resize(size);
            for (int view : views) {
                frame->ShowView(view);
                check("view", fullHD);
            }
            if (fullHD && l.langId == 1031) {
                EXPECT_TRUE(frame->grab().save(screens + "/frame_german_1920x1080.png"));
            }
            frame->OnCommand(Cmd::PrintPreview);
            check("print preview", fullHD);
            if (fullHD && l.langId == 1031) {
                EXPECT_TRUE(frame->grab().save(screens + "/frame_german_1920x1080_preview.png"));
            }
            frame->OnCommand(Cmd::ClosePreview);
        }
        frame->close();
    }
    // The small window does shorten the tool bars' texts (rather than hide buttons behind the bars'
    // overflow), so their tips were looked at.
    EXPECT_GT(shortened[QStringLiteral("button")], 0);
    language.switchTo(kavro::kEnglishLangId);
}
