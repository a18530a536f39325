#include "helpviewer/HelpWindow.h"

#include "helpviewer/FindBar.h"
#include "helpviewer/Glyphs.h"
#include "helpviewer/HelpPrint.h"
#include "helpviewer/PageAccessible.h"
#include "platform/AccessibleNotice.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QThread>
#include <QTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QAbstractEventDispatcher>
#include <QToolBar>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QGuiApplication>
#include <QWindow>

#if QT_CONFIG(xcb)
#include "platform/Xcb.h"
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <cstdio>
#include <vector>

namespace omenwick::help {

namespace {

const QString WindowTitle = QStringLiteral("Omenwick Help");

// Headings in the program's maroon (128, 0, 64); links in a dark teal that
// reads as a link without competing with the headings. Every table cell has
// a border of its own, as Qt 6.8 draws a collapsed border only round such a
// cell, and a line of 17 pixels, the font's with its line gap, which Qt 6.8
// no longer adds: the grid and its rows are the same on every Qt.
const QString PageStyle = QStringLiteral(R"(
body { color: #202020; }
h1 { color: #800040; font-size: 16pt; font-weight: 600; margin-top: 2px; margin-bottom: 10px; }
h2 { color: #800040; font-size: 12pt; font-weight: 600; margin-top: 14px; margin-bottom: 4px; }
p { margin-top: 0px; margin-bottom: 8px; line-height: 125%; }
ul, ol { margin-top: 0px; margin-bottom: 8px; }
li { margin-bottom: 3px; line-height: 120%; }
a { color: #006466; }
.key { font-weight: 600; color: #500028; }
.note { color: #505050; font-style: italic; }
h2.seealso { color: #800040; font-size: 9pt; font-weight: 600; margin-top: 4px; margin-bottom: 2px; }
p.seealsolink { font-size: 9pt; margin-left: 12px; margin-top: 0px; margin-bottom: 3px; line-height: 100%; }
span.mark { color: #800040; }
table.sums { border-color: #dcc6d1; border-style: solid; border-collapse: collapse; margin-top: 4px; margin-bottom: 10px; }
table.sums th, table.sums td { border-width: 1px; border-style: solid; border-color: #dcc6d1; line-height: 17px; }
table.sums th { background-color: #f4e8ee; color: #800040; font-weight: 600; text-align: left; padding: 2px 10px; }
table.sums td { padding: 2px 10px; }
)");

// The browser's scroll bars: always drawn, never an overlay that fades, with
// a handle that stands out from the white page.
const QString ScrollBarStyle = QStringLiteral(R"(
QScrollBar:vertical { background: #f3f0f1; width: 12px; margin: 0px; border-left: 1px solid #e4dde0; }
QScrollBar:horizontal { background: #f3f0f1; height: 12px; margin: 0px; border-top: 1px solid #e4dde0; }
QScrollBar::handle { background: #b9abb2; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 32px; margin: 2px 2px 2px 3px; }
QScrollBar::handle:horizontal { min-width: 32px; margin: 3px 2px 2px 2px; }
QScrollBar::handle:hover { background: #9a8590; }
QScrollBar::handle:pressed { background: #800040; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)");

// The style's sizes and spaces at a zoom: each is scaled, so the page keeps
// its proportions at any size.
QString pageStyle(int percent)
{
    static const QRegularExpression size(QStringLiteral("(\\d+(?:\\.\\d+)?)(pt|px)"));
    QString style;
    qsizetype from = 0;
    for (const auto &m : size.globalMatch(PageStyle)) {
        style += QStringView(PageStyle).mid(from, m.capturedStart() - from);
        style += QString::number(m.captured(1).toDouble() * percent / 100.0, 'f', 2) + m.captured(2);
        from = m.capturedEnd();
    }
    return style + PageStyle.mid(from);
}

constexpr int PageMargin = 18;

// The page's text sizes, in percent.
constexpr int ZoomLadder[] = {50, 67, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};

// One family for the page and for the window around it.
const QStringList FontFamilies{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};

QString titleFor(const Topic *topic)
{
    if (!topic || topic->title == WindowTitle)
        return WindowTitle;
    // "[*]" in a title would be taken for the window's modified mark.
    QString title = topic->title;
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return title + QStringLiteral(" - ") + WindowTitle;
}

} // namespace

HelpBrowser::HelpBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    // Links are followed by the window, which refuses those that leave the file.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    static const bool accessible = (QAccessible::installFactory(&PageAccessible::factory), true);
    Q_UNUSED(accessible);
    connect(this, &QTextEdit::selectionChanged, this, [this] { PageAccessible::announceFocusedLink(this); });
    // Before the window's own handlers, which mark the page.
    connect(this, &QTextBrowser::sourceChanged, this, &HelpBrowser::keepStyleSheetSizes);
    connect(this, &QTextBrowser::sourceChanged, this, &HelpBrowser::shown);
    m_normalFont.setFamilies(FontFamilies);
    m_normalFont.setStyleHint(QFont::SansSerif);
    m_normalFont.setPointSizeF(10.5);
    // The browser hands its own font to every page it loads.
    setFont(m_normalFont);
}

namespace {

// A document that loads nothing from outside: its pictures and style sheets
// would otherwise be read from files.
class SealedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// What the tags of a piece of HTML say of its cost, from the text alone:
// Qt's parser takes time in the square of the nesting, so a page too deep is
// never handed to it. Every tag left open counts, as Qt keeps it open; those
// that HTML closes by themselves (a p before the next block, an li before the
// next li) are closed here too.
struct TagShape {
    int depth = 0;        // deepest nesting of tags
    int tables = 0;       // deepest nesting of tables
    int lists = 0;        // and of lists and quotations
    qint64 largest = 0;   // largest number in a size attribute or a style
};

TagShape shapeOf(QStringView html)
{
    using namespace Qt::StringLiterals;
    static const QStringList voids{u"br"_s,   u"hr"_s,   u"img"_s,   u"meta"_s,  u"link"_s,  u"input"_s,
                                   u"col"_s,  u"area"_s, u"base"_s,  u"wbr"_s,   u"param"_s, u"source"_s,
                                   u"embed"_s, u"basefont"_s, u"frame"_s, u"isindex"_s};
    static const QStringList lists{u"ul"_s, u"ol"_s, u"dl"_s, u"blockquote"_s};
    static const QStringList blocks{u"p"_s,  u"div"_s, u"ul"_s, u"ol"_s, u"dl"_s, u"table"_s, u"h1"_s,
                                    u"h2"_s, u"h3"_s,  u"h4"_s, u"h5"_s, u"h6"_s, u"blockquote"_s,
                                    u"pre"_s, u"hr"_s, u"center"_s};
    static const QRegularExpression sized(
        QStringLiteral("\\b(?:width|height|style|border|cellpadding|cellspacing|colspan|rowspan|size)\\s*=\\s*"
                       "(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression number(QStringLiteral("\\d+"));
    TagShape shape;
    std::vector<QString> open;
    int tables = 0, inLists = 0;
    const auto popTo = [&](std::size_t size) {
        while (open.size() > size) {
            tables -= open.back() == u"table";
            inLists -= lists.contains(open.back());
            open.pop_back();
        }
    };
    // Closes the nearest open tag of these names, unless one of the others
    // comes first.
    const auto closeNearest = [&](std::initializer_list<QStringView> names, std::initializer_list<QStringView> stops) {
        for (std::size_t i = open.size(); i-- > 0;) {
            if (std::find(names.begin(), names.end(), open[i]) != names.end())
                return popTo(i);
            if (std::find(stops.begin(), stops.end(), open[i]) != stops.end())
                return;
        }
    };
    for (qsizetype at = html.indexOf(u'<'); at >= 0 && at + 1 < html.size(); at = html.indexOf(u'<', at + 1)) {
        if (html.mid(at, 4) == u"<!--") {
            const qsizetype end = html.indexOf(u"-->", at + 4);
            if (end < 0)
                break;
            at = end + 2;
            continue;
        }
        qsizetype i = at + 1;
        const bool closing = html[i] == u'/';
        i += closing;
        const qsizetype nameStart = i;
        while (i < html.size() && (html[i].isLetterOrNumber()))
            ++i;
        if (i == nameStart)
            continue;
        const QString name = html.mid(nameStart, i - nameStart).toString().toLower();
        const qsizetype end = html.indexOf(u'>', i);
        if (end < 0)
            break;
        const QStringView attributes = html.mid(i, end - i);
        at = end;
        if (closing) {
            for (std::size_t k = open.size(); k-- > 0;)
                if (open[k] == name) {
                    popTo(k);
                    break;
                }
            continue;
        }
        for (const auto &m : sized.globalMatch(attributes.toString()))
            for (const auto &n : number.globalMatch(m.captured(1)))
                shape.largest = std::max(shape.largest, n.capturedView().size() > 12 ? Q_INT64_C(999999999999)
                                                                                      : n.capturedView().toLongLong());
        if (blocks.contains(name))
            closeNearest({u"p"}, {u"div", u"li", u"td", u"th", u"dd", u"dt", u"blockquote", u"table"});
        if (name == u"li")
            closeNearest({u"li"}, {u"ul", u"ol"});
        else if (name == u"dt" || name == u"dd")
            closeNearest({u"dt", u"dd"}, {u"dl"});
        else if (name == u"tr")
            closeNearest({u"tr"}, {u"table"});
        else if (name == u"td" || name == u"th")
            closeNearest({u"td", u"th"}, {u"tr", u"table"});
        if (voids.contains(name) || attributes.endsWith(u'/'))
            continue;
        open.push_back(name);
        tables += name == u"table";
        inLists += lists.contains(name);
        shape.depth = std::max(shape.depth, int(open.size()));
        shape.tables = std::max(shape.tables, tables);
        shape.lists = std::max(shape.lists, inLists);
        // Past the bound the verdict is given; and a close tag looks through
        // the open ones, so they stay few.
        if (shape.depth > HelpBrowser::MaxNestingDepth)
            break;
    }
    return shape;
}

// The text of a piece of HTML, a paragraph for each block.
QString flattened(const QString &html)
{
    static const QRegularExpression block(
        QStringLiteral("<(/?)(p|div|li|tr|td|th|br|h[1-6]|table|ul|ol|dl|dd|dt|blockquote|pre)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = html;
    text.replace(block, QStringLiteral("\n"));
    QString body;
    for (const QString &line : text.split(u'\n'))
        if (const QString plain = plainText(line); !plain.isEmpty())
            body += QStringLiteral("<p>%1</p>\n").arg(plain.toHtmlEscaped());
    return body;
}

int tableDepth(QTextFrame *frame)
{
    int deepest = 0;
    for (QTextFrame *child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child));
    return deepest + (qobject_cast<QTextTable *>(frame) ? 1 : 0);
}

int listDepth(const QTextDocument &doc)
{
    int deepest = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        deepest = std::max(deepest, std::max(b.textList() ? b.textList()->format().indent() : 0, b.blockFormat().indent()));
    return deepest;
}

// The event dispatcher of a trial's thread. The document starts timers for
// its layout, which only a QThread with a dispatcher takes; the trial never
// waits for them, and Qt's own dispatcher would need descriptors, which a
// viewer that has run out of them must go on without.
class NoEvents : public QAbstractEventDispatcher {
public:
    bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
    void registerSocketNotifier(QSocketNotifier *) override {}
    void unregisterSocketNotifier(QSocketNotifier *) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject *) override {}
    bool unregisterTimer(int) override { return true; }
    bool unregisterTimers(QObject *) override { return true; }
    QList<TimerInfo> registeredTimers(QObject *) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void wakeUp() override {}
    void interrupt() override {}
};

// Trial layouts, each on a QThread of its own. One past its budget runs on
// to its end (the bounds on nesting keep that near) and is forgotten.
class Trials {
public:
    static Trials &instance()
    {
        static Trials *trials = [] {
            auto *t = new Trials;
            // Before the application's fonts go: the threads lay text out.
            qAddPostRoutine([] {
                instance().waitAll(-1);
                instance().reap();
            });
            return t;
        }();
        return *trials;
    }

    // Nothing when too many are still running.
    bool start(std::function<void()> work)
    {
        reap();
        if (m_threads.size() >= HelpBrowser::MaxTrialsRunning)
            return false;
        QThread *thread = QThread::create(std::move(work));
        thread->setObjectName(QStringLiteral("help trial layout"));
        thread->setEventDispatcher(new NoEvents);
        m_threads.push_back(thread);
        thread->start(QThread::LowPriority);
        return true;
    }

    bool waitAll(int ms)
    {
        const QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
        for (QThread *t : m_threads)
            if (!t->wait(deadline))
                return false;
        return true;
    }

    void reap()
    {
        std::erase_if(m_threads, [](QThread *t) {
            if (!t->isFinished())
                return false;
            t->wait();
            delete t;
            return true;
        });
    }

private:
    std::vector<QThread *> m_threads;   // the viewer's thread's own
};

enum class Trial { Within, Deep, Slow, NotTried };

// Parses and lays out the page on a document of its own; false when Qt finds
// its tables or lists nested past the bounds.
bool laysOut(const QString &html, const QFont &font, const QString &style, qreal width, qreal margin)
{
    SealedDocument doc;
    doc.setDefaultFont(font);
    doc.setDefaultStyleSheet(style);
    doc.setDocumentMargin(margin);
    doc.setHtml(html);
    if (tableDepth(doc.rootFrame()) > HelpBrowser::MaxTableDepth || listDepth(doc) > HelpBrowser::MaxListDepth)
        return false;
    doc.setTextWidth(width);
    doc.documentLayout()->documentSize();
    return true;
}

// Whether the page is laid out within the budget, parsed and laid out on a
// document of its own on a thread of its own, and whether Qt found its tables
// and lists within the bounds.
Trial tryLayout(const QString &html, const QFont &font, const QString &style, qreal width, qreal margin, int ms)
{
    auto outcome = std::make_shared<std::promise<bool>>();
    std::future<bool> laidOut = outcome->get_future();
    if (!Trials::instance().start([html, font, style, width, margin, outcome] {
            outcome->set_value(laysOut(html, font, style, width, margin));
        }))
        return Trial::NotTried;
    if (laidOut.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready)
        return Trial::Slow;
    return laidOut.get() ? Trial::Within : Trial::Deep;
}

} // namespace

bool HelpBrowser::waitForTrials(int ms)
{
    return Trials::instance().waitAll(ms);
}

HelpBrowser::Fit HelpBrowser::fit(TopicKey key)
{
    const QString id = key.toString();
    if (const auto known = m_fits.constFind(id); known != m_fits.cend())
        return *known;
    const Topic *topic = m_file ? m_file->topic(key) : nullptr;
    if (!topic)
        return Fit::Whole;
    Fit fit = Fit::Whole;
    const TagShape shape = topic->body.size() > MaxTopicChars ? TagShape{} : shapeOf(topic->body);
    if (topic->body.size() > MaxTopicChars) {
        fit = Fit::Refused;
    } else if (shape.depth > MaxNestingDepth || shape.tables > MaxTableDepth || shape.lists > MaxListDepth
               || shape.largest > MaxSide) {
        fit = Fit::Flattened;
    } else if (topic->body.size() <= MaxSmallTopicChars) {
        // Tried here, where the fonts are at hand: a thread of its own would
        // load them again (and a viewer out of descriptors could not).
        QElapsedTimer clock;
        clock.start();
        if (!laysOut(m_file->page(key), font(), document()->defaultStyleSheet(), viewport()->width(),
                     document()->documentMargin())
            || clock.nsecsElapsed() > qint64(m_budgetMs) * 1000000)
            fit = Fit::Flattened;
    } else {
        switch (tryLayout(m_file->page(key), font(), document()->defaultStyleSheet(), viewport()->width(),
                          document()->documentMargin(), m_budgetMs)) {
        case Trial::Within:
            break;
        case Trial::NotTried:
            // Slow pages still being tried: this one is tried again later.
            return Fit::Flattened;
        case Trial::Deep:
        case Trial::Slow:
            fit = Fit::Flattened;
            break;
        }
    }
    m_fits.insert(id, fit);
    return fit;
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    if (!m_file || type != QTextDocument::HtmlResource)
        return {};
    const auto key = m_file->resolveLink(name);
    if (!key)
        return {};
    switch (fit(*key)) {
    case Fit::Whole:
        return m_file->page(*key);
    case Fit::Refused: {
        const qsizetype chars = m_file->topic(*key)->body.size();
        QMetaObject::invokeMethod(this, [this, key = *key, chars] { emit topicRefused(key, chars); }, Qt::QueuedConnection);
        return m_file->page(*key, QStringLiteral("<p class=\"note\">This topic is too large to show.</p>"));
    }
    case Fit::Flattened:
        break;
    }
    // Its text alone, a paragraph a block: no table, list or nesting left.
    return m_file->page(*key, QStringLiteral("<p class=\"note\">This topic is shown as plain text: its layout is too "
                                             "deep, too large or too slow to show as written.</p>\n")
                                  + flattened(m_file->topic(*key)->body));
}

void HelpBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    m_leftAt = verticalScrollBar()->value();
    QTextBrowser::doSetSource(name, type);
}

void HelpBrowser::shown(const QUrl &url)
{
    // Qt's history is kept to the page shown; ours holds the rest.
    QTextBrowser::clearHistory();
    if (!m_travelling) {
        if (!m_here.url.isEmpty() && m_here.url != url) {
            m_back.push_back({m_here.url, m_leftAt});
            if (m_back.size() > std::size_t(MaxHistory))
                m_back.pop_front();
            m_forward.clear();
        }
        m_here = {url, 0};
    }
    announceHistory();
}

void HelpBrowser::go(std::deque<Visit> &from, std::deque<Visit> &to)
{
    if (from.empty())
        return;
    const Visit next = from.back();
    from.pop_back();
    to.push_back({m_here.url, verticalScrollBar()->value()});
    if (to.size() > std::size_t(MaxHistory))
        to.pop_front();
    m_here = next;
    m_travelling = true;
    setSource(next.url);
    m_travelling = false;
    verticalScrollBar()->setValue(next.scroll);
    announceHistory();
}

void HelpBrowser::backward() { go(m_back, m_forward); }
void HelpBrowser::forward() { go(m_forward, m_back); }

void HelpBrowser::clearHistory()
{
    m_back.clear();
    m_forward.clear();
    m_here = {source(), 0};
    QTextBrowser::clearHistory();
    announceHistory();
}

void HelpBrowser::announceHistory()
{
    emit backwardAvailable(!m_back.empty());
    emit forwardAvailable(!m_forward.empty());
}

// Qt sizes h1 to h6 as a multiple of the default font, over any size the
// style sheet gives them: the headings would ignore the style and the "See
// also" heading would stand as tall as a section's.
void HelpBrowser::keepStyleSheetSizes()
{
    QTextCursor edit(document());
    auto fix = [](QTextCharFormat format) {
        format.clearProperty(QTextFormat::FontSizeAdjustment);
        return format;
    };
    auto needsFix = [](const QTextCharFormat &format) {
        return format.hasProperty(QTextFormat::FontSizeAdjustment) && format.hasProperty(QTextFormat::FontPointSize);
    };
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0)
            continue;
        if (needsFix(block.charFormat())) {
            edit.setPosition(block.position());
            edit.setBlockCharFormat(fix(block.charFormat()));
        }
        // Collected first: a new format may join or split the fragments.
        QList<QTextFragment> parts;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (needsFix(it.fragment().charFormat()))
                parts.append(it.fragment());
        for (const QTextFragment &part : parts) {
            edit.setPosition(part.position());
            edit.setPosition(part.position() + part.length(), QTextCursor::KeepAnchor);
            edit.setCharFormat(fix(part.charFormat()));
        }
    }
}

QString HelpBrowser::linkTitle(const QUrl &url) const
{
    const auto key = m_file ? m_file->resolveLink(url) : std::nullopt;
    return key ? m_file->topic(*key)->title : QString();
}

void HelpBrowser::setZoom(int percent)
{
    percent = std::clamp(percent, std::begin(ZoomLadder)[0], std::end(ZoomLadder)[-1]);
    if (percent == m_zoom)
        return;
    m_zoom = percent;
    restyle();
    emit zoomChanged(percent);
}

void HelpBrowser::restyle()
{
    // Keep the line at the top of the view, and the selection, where they are.
    const QTextCursor topLine = cursorForPosition(QPoint(0, 0));
    const int top = topLine.position(), offset = cursorRect(topLine).top();
    const bool atStart = verticalScrollBar()->value() == 0;
    const QTextCursor selected = textCursor();
    const int anchor = selected.anchor(), position = selected.position();
    QFont font = m_normalFont;
    font.setPointSizeF(m_normalFont.pointSizeF() * m_zoom / 100.0);
    setFont(font);
    document()->setDefaultStyleSheet(pageStyle(m_zoom));
    document()->setDocumentMargin(PageMargin * m_zoom / 100.0);
    if (!source().isEmpty())
        reload();
    QTextCursor at(document());
    const int end = document()->characterCount() - 1;
    at.setPosition(std::min(anchor, end));
    at.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    setTextCursor(at);
    at.setPosition(std::min(top, end));
    verticalScrollBar()->setValue(atStart ? 0 : verticalScrollBar()->value() + cursorRect(at).top() - offset);
}

void HelpBrowser::zoomBy(int steps)
{
    const auto *ladder = std::begin(ZoomLadder);
    const int count = int(std::size(ZoomLadder));
    const int i = int(std::lower_bound(ladder, ladder + count, m_zoom) - ladder);
    // Off the ladder, the rung above is already one step up.
    const bool onRung = i < count && ladder[i] == m_zoom;
    const int target = steps > 0 && !onRung ? i + steps - 1 : i + steps;
    setZoom(ladder[std::clamp(target, 0, count - 1)]);
}

void HelpBrowser::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        m_wheel = 0;
        QTextBrowser::wheelEvent(event);
        return;
    }
    // A touchpad sends many small turns: a step of zoom per notch's worth.
    m_wheel += event->angleDelta().y();
    const int steps = m_wheel / QWheelEvent::DefaultDeltasPerStep;
    m_wheel -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0)
        zoomBy(steps);
    event->accept();
}

bool HelpBrowser::focusNextPrevChild(bool next)
{
    // Tab going from link to link changes no selection signal: tell it here.
    const bool moved = QTextBrowser::focusNextPrevChild(next);
    PageAccessible::announceFocusedLink(this);
    return moved;
}

void HelpBrowser::keyPressEvent(QKeyEvent *event)
{
    // Read-only, Qt moves an unseen cursor on Ctrl+Home and Ctrl+End and
    // leaves the view where it was; Home and End alone do scroll.
    if (event->matches(QKeySequence::MoveToStartOfDocument) || event->matches(QKeySequence::MoveToEndOfDocument)) {
        const bool start = event->matches(QKeySequence::MoveToStartOfDocument);
        verticalScrollBar()->triggerAction(start ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum);
        if (QAccessible::isActive())
            moveReaderCaret(start ? QTextCursor::Start : QTextCursor::End);
        event->accept();
        return;
    }
    // A screen reader reads the line the caret comes to; with no caret the
    // arrows only scroll and it says nothing. So while one listens, Up and
    // Down move the unseen caret by a line, and the view follows it.
    if (QAccessible::isActive() && event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        moveReaderCaret(event->key() == Qt::Key_Up ? QTextCursor::Up : QTextCursor::Down);
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void HelpBrowser::moveReaderCaret(QTextCursor::MoveOperation move)
{
    QTextCursor caret = textCursor();
    caret.clearSelection();
    caret.movePosition(move);
    setTextCursor(caret);
    ensureCursorVisible();
    QAccessibleTextCursorEvent moved(this, caret.position());
    QAccessible::updateAccessibility(&moved);
}

namespace {

// A list entered with an item already current tells only the list; the
// current item is told once the list has the focus, so the next Down is heard
// to move from it.
class SaysCurrentItem : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, watched, [list = static_cast<QAbstractItemView *>(watched)] {
                const QModelIndex current = list->currentIndex();
                if (!list->hasFocus() || !current.isValid() || !QAccessible::isActive())
                    return;
                // Made current anew, the selection kept: the view tells it.
                list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
                list->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
            });
        return false;
    }
};

} // namespace

HelpWindow::HelpWindow(QStringList searchFolders, QWidget *parent)
    : QMainWindow(parent)
    , m_folders(std::move(searchFolders))
{
    setWindowTitle(WindowTitle);
    setObjectName(QStringLiteral("HelpWindow"));
    QFont ui = font();
    ui.setFamilies(FontFamilies);
    setFont(ui);
    // The message boxes this window opens share its font.
    setAttribute(Qt::WA_WindowPropagation);

    m_browser = new HelpBrowser(this);
    m_browser->setObjectName(QStringLiteral("Browser"));
    m_browser->setAccessibleName(QStringLiteral("Help topic"));
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->restyle();
    QPalette page = m_browser->palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    // Hits found stay as clear while the find field has the keys.
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        page.setColor(QPalette::Inactive, role, page.color(QPalette::Active, role));
    m_browser->setPalette(page);
    m_browser->verticalScrollBar()->setStyleSheet(ScrollBarStyle);
    m_browser->horizontalScrollBar()->setStyleSheet(ScrollBarStyle);
    m_browser->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_findBar = new FindBar(m_browser, this);
    auto *pageColumn = new QWidget(this);
    auto *column = new QVBoxLayout(pageColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_browser, 1);
    column->addWidget(m_findBar);

    buildSearchPanel();
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("Split"));
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(m_searchPanel);
    m_split->addWidget(pageColumn);
    m_split->setStretchFactor(1, 1);
    m_split->setHandleWidth(1);
    m_searchPanel->hide();
    setCentralWidget(m_split);

    buildToolBar();
    addKeys();

    connect(m_browser, &HelpBrowser::topicRefused, this, [this](TopicKey key, qsizetype chars) {
        const Topic *topic = m_file ? m_file->topic(key) : nullptr;
        report(QStringLiteral("The topic %1 (%2) of the help file %3 is too large to show: %4 kB, where a topic has at "
                              "most %5 kB.")
                   .arg(key.toString(), topic ? topic->title : QString(), m_path)
                   .arg(chars / 1024)
                   .arg(HelpBrowser::MaxTopicChars / 1024));
    });
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::topicShown);
    connect(m_browser, qOverload<const QUrl &>(&QTextBrowser::highlighted), this, [this](const QUrl &url) {
        const QString title = url.isEmpty() ? QString() : m_browser->linkTitle(url);
        if (!title.isEmpty())
            statusBar()->showMessage(QStringLiteral("Go to: %1").arg(title));
        else
            statusBar()->clearMessage();
    });
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setObjectName(QStringLiteral("ZoomLevel"));
    m_zoomLabel->setTextFormat(Qt::PlainText);
    m_zoomLabel->setToolTip(QStringLiteral("Ctrl+0 shows the normal size"));
    m_zoomLabel->hide();
    statusBar()->addPermanentWidget(m_zoomLabel);
    statusBar()->setSizeGripEnabled(true);
    connect(m_browser, &HelpBrowser::zoomChanged, this, [this](int percent) {
        m_zoomLabel->setText(QStringLiteral("Zoom %1%").arg(percent));
        m_zoomLabel->setVisible(percent != 100);
        m_findBar->markPage();
    });

    // Tab goes from the toolbar through the page's links to the find bar.
    QWidget *previous = nullptr;
    for (QAction *a : m_bar->actions())
        if (QWidget *w = m_bar->widgetForAction(a); w && w->focusPolicy() != Qt::NoFocus) {
            if (previous)
                setTabOrder(previous, w);
            previous = w;
        }
    setTabOrder(previous, m_results);
    setTabOrder(m_results, m_browser);
    setTabOrder(m_browser, m_findBar->field());

    resize(560, 480);
    setMinimumSize(320, 240);
}

void HelpWindow::buildToolBar()
{
    m_bar = addToolBar(QStringLiteral("Navigation"));
    m_bar->setObjectName(QStringLiteral("Navigation"));
    m_bar->setMovable(false);
    m_bar->setFloatable(false);
    m_bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_bar->setContextMenuPolicy(Qt::PreventContextMenu);
    setContextMenuPolicy(Qt::NoContextMenu);

    auto *contents = m_bar->addAction(drawIcon(Glyph::Book), QStringLiteral("Contents"));
    contents->setObjectName(QStringLiteral("Contents"));
    contents->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_C), QKeySequence(Qt::ALT | Qt::Key_Home)});
    contents->setToolTip(QStringLiteral("Show the contents (Alt+C)"));
    connect(contents, &QAction::triggered, this, [this] {
        if (m_file)
            showTopic(TopicKey::contents());
    });

    m_back = m_bar->addAction(drawIcon(Glyph::Back), QStringLiteral("Back"));
    m_back->setObjectName(QStringLiteral("Back"));
    // Alt+Left is also the platform's Back key here; naming both would make it ambiguous.
    m_back->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace)});
    m_back->setToolTip(QStringLiteral("Go back to the topic shown before (Alt+Left, Backspace)"));
    m_back->setEnabled(false);
    connect(m_back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);

    m_forward = m_bar->addAction(drawIcon(Glyph::Forward), QStringLiteral("Forward"));
    m_forward->setObjectName(QStringLiteral("Forward"));
    m_forward->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Right)});
    m_forward->setToolTip(QStringLiteral("Go forward again (Alt+Right)"));
    m_forward->setEnabled(false);
    connect(m_forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);

    QAction *print = addPrintAction(m_browser, [this] {
        const auto key = currentTopic();
        const Topic *topic = key ? m_file->topic(*key) : nullptr;
        return topic ? topic->title : WindowTitle;
    });
    m_bar->addAction(print);

    auto *gap = new QWidget(m_bar);
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_bar->addWidget(gap);
    m_searchField = new QLineEdit(m_bar);
    m_searchField->setObjectName(QStringLiteral("SearchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search all topics"));
    m_searchField->setAccessibleName(QStringLiteral("Search all topics"));
    m_searchField->setToolTip(QStringLiteral("Search all topics (Ctrl+Shift+F); find in this topic with Ctrl+F"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(drawIcon(Glyph::Search), QLineEdit::LeadingPosition)->setText(QStringLiteral("Search"));
    nameClearButton(m_searchField);
    m_searchField->setMinimumWidth(120);
    m_searchField->setMaximumWidth(220);
    m_bar->addWidget(m_searchField);
    auto *edge = new QWidget(m_bar);
    edge->setFixedWidth(4);
    m_bar->addWidget(edge);
    connect(m_searchField, &QLineEdit::textChanged, this, &HelpWindow::search);
    // A reader hears how many topics hold the words once the user stops
    // typing, not a count for every letter.
    m_searchPause = new QTimer(this);
    m_searchPause->setSingleShot(true);
    m_searchPause->setInterval(700);
    connect(m_searchField, &QLineEdit::textEdited, m_searchPause, qOverload<>(&QTimer::start));
    connect(m_searchPause, &QTimer::timeout, this, [this] {
        if (focusWidget() == m_searchField && m_searchPanel->isVisible() && isActiveWindow() && QAccessible::isActive())
            AccessibleNotice::instance().add(this, m_searchSummary->text());
    });
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        if (m_results->count() == 0)
            return;
        markResult(0);
        chooseResult();
        m_results->setFocus(Qt::TabFocusReason);
    });
    auto *down = new QShortcut(QKeySequence(Qt::Key_Down), m_searchField, nullptr, nullptr, Qt::WidgetShortcut);
    connect(down, &QShortcut::activated, this, [this] {
        if (m_results->count() == 0)
            return;
        if (m_results->currentRow() < 0)
            markResult(0);
        m_results->setFocus(Qt::TabFocusReason);
    });

    // The toolbar's buttons take the keyboard focus like any other button.
    for (QAction *a : {contents, m_back, m_forward, print})
        m_bar->widgetForAction(a)->setFocusPolicy(Qt::TabFocus);
}

void HelpWindow::buildSearchPanel()
{
    m_searchPanel = new QWidget(this);
    m_searchPanel->setObjectName(QStringLiteral("SearchPanel"));
    auto *box = new QVBoxLayout(m_searchPanel);
    box->setContentsMargins(10, 8, 6, 8);
    box->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(4);
    m_searchSummary = new QLabel(m_searchPanel);
    m_searchSummary->setObjectName(QStringLiteral("SearchSummary"));
    m_searchSummary->setTextFormat(Qt::PlainText);
    m_searchSummary->setWordWrap(true);
    QFont bold = m_searchSummary->font();
    bold.setBold(true);
    m_searchSummary->setFont(bold);
    auto *closeButton = glyphButton(m_searchPanel, Glyph::Close, QStringLiteral("SearchClose"),
                                    QStringLiteral("Close the search results (Esc)"));
    head->addWidget(m_searchSummary, 1);
    head->addWidget(closeButton, 0, Qt::AlignTop);
    box->addLayout(head);

    m_results = new QListWidget(m_searchPanel);
    m_results->setObjectName(QStringLiteral("SearchResults"));
    m_results->setAccessibleName(QStringLiteral("Topics found"));
    m_results->installEventFilter(new SaysCurrentItem(m_results));
    m_results->setUniformItemSizes(true);
    // A border of its own would hide the style's focus frame: it shows the focus itself.
    m_results->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid #d8cfd3; background: white; }"
                                            "QListWidget:focus { border-color: palette(highlight); }"
                                            "QListWidget::item { padding: 4px 6px; }"));
    m_results->setTextElideMode(Qt::ElideRight);
    box->addWidget(m_results, 1);
    box->addStretch(0);
    m_searchPanel->setMinimumWidth(150);

    connect(closeButton, &QToolButton::clicked, this, &HelpWindow::closeSearch);
    connect(m_results, &QListWidget::itemActivated, this, &HelpWindow::chooseResult);
    connect(m_results, &QListWidget::itemClicked, this, &HelpWindow::chooseResult);
}

void HelpWindow::addKeys()
{
    auto add = [this](QList<QKeySequence> keys, auto slot) {
        auto *action = new QAction(this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    add({QKeySequence(QKeySequence::Close), QKeySequence(QKeySequence::Quit)}, &QWidget::close);
    add({QKeySequence::Find}, [this] { m_findBar->open(); });
    add({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_G)}, [this] { m_findBar->findNext(); });
    add({QKeySequence(Qt::SHIFT | Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        [this] { m_findBar->findPrevious(); });
    add({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}, [this] {
        // The text is selected after the focus is told: a reader that hears
        // of the field's caret first takes it as already focused and says
        // nothing of it (so a shortcut's focus reason, which selects it
        // first, is not used).
        const bool there = m_searchField->hasFocus();
        m_searchField->setFocus(Qt::OtherFocusReason);
        if (there && QAccessible::isActive()) {
            QAccessibleEvent focus(m_searchField, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
        QTimer::singleShot(0, m_searchField, &QLineEdit::selectAll);
    });
    add({QKeySequence(Qt::Key_Escape)}, &HelpWindow::escape);
    // Ctrl+= is Ctrl++ without Shift on most layouts.
    add({QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, [this] { m_browser->zoomBy(1); });
    add({QKeySequence(QKeySequence::ZoomOut)}, [this] { m_browser->zoomBy(-1); });
    add({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { m_browser->setZoom(100); });
}

Reply HelpWindow::handle(const Request &request)
{
    m_refusal.clear();
    m_handling = true;
    switch (request.command) {
    case Command::Status:
    case Command::Quit:
        break;
    case Command::Contents:
    case Command::Context:
        if (!openFile(request.file))
            break;
        if (request.command == Command::Context && !m_file->topic(TopicKey::number(request.context))) {
            showTopic(TopicKey::contents());
            bringToFront(request.activation);
            report(QStringLiteral("The help file %1 has no topic number %2.").arg(request.file).arg(request.context));
            break;
        }
        showTopic(request.command == Command::Contents ? TopicKey::contents() : TopicKey::number(request.context));
        bringToFront(request.activation);
        break;
    }
    m_handling = false;
    const auto topic = currentTopic();
    return Reply{QCoreApplication::applicationPid(), topic ? topic->toString() : QStringLiteral("none"), m_path,
                 !m_refusal.isEmpty(), m_refusal};
}

std::optional<TopicKey> HelpWindow::currentTopic() const
{
    if (!m_file)
        return std::nullopt;
    return m_file->resolveLink(m_browser->source());
}

bool HelpWindow::openFile(const QString &name)
{
    if (!isHelpFileName(name)) {
        report(notHelpFileMessage(name));
        return false;
    }
    const QString path = locateHelpFile(name, m_folders);
    if (path.isEmpty()) {
        report(missingFileMessage(name));
        return false;
    }
    // The same file unchanged keeps its history; a new or edited one starts afresh.
    const QDateTime stamp = QFileInfo(path).lastModified();
    if (m_file && path == m_path && stamp == m_stamp)
        return true;
    QString why;
    auto file = HelpFile::load(path, &why);
    if (!file) {
        report(QStringLiteral("The help file %1 cannot be used: %2.").arg(path, why));
        return false;
    }
    m_file = std::move(file);
    m_path = path;
    m_stamp = stamp;
    m_browser->setHelpFile(&*m_file);
    m_fresh = true;
    search(m_searchField->text());
    return true;
}

void HelpWindow::showTopic(TopicKey key)
{
    const QUrl url = HelpFile::url(key);
    if (!m_fresh) {
        m_browser->setSource(url);
        return;
    }
    // A file read anew: its pages replace the old ones, and so does the history.
    if (m_browser->source() == url)
        m_browser->reload();
    else
        m_browser->setSource(url);
    m_browser->clearHistory();
    m_fresh = false;
    topicShown(url);
}

void HelpWindow::followLink(const QUrl &url)
{
    const auto key = m_file ? m_file->resolveLink(url) : std::nullopt;
    if (key)
        showTopic(*key);
    else
        statusBar()->showMessage(QStringLiteral("This link leads outside the help file and is not followed."), 5000);
}

// The window's title and the page's accessible name follow the topic shown.
void HelpWindow::topicShown(const QUrl &url)
{
    // Called while the browser's history still names the page before.
    const auto key = m_file ? m_file->resolveLink(url) : std::nullopt;
    const Topic *topic = key ? m_file->topic(*key) : nullptr;
    setWindowTitle(titleFor(topic));
    m_browser->setAccessibleName(topic ? topic->title : QStringLiteral("Help topic"));
    PageAccessible::announceNewPage(m_browser, m_browser->accessibleName());
    PageAccessible::readFromTop(m_browser);
    m_findBar->markPage();
    for (int row = 0; row < m_results->count(); ++row)
        if (key && m_results->item(row)->data(Qt::UserRole).toString() == key->toString())
            markResult(row);
}

void HelpWindow::search(const QString &query)
{
    const QList<TopicKey> found = m_file ? m_file->search(query) : QList<TopicKey>();
    m_results->clear();
    for (const TopicKey &key : found) {
        auto *item = new QListWidgetItem(m_file->topic(key)->title, m_results);
        item->setData(Qt::UserRole, key.toString());
        item->setToolTip(m_file->topic(key)->title);
    }
    if (plainText(query).isEmpty() || query.trimmed().isEmpty()) {
        closeSearch();
        return;
    }
    m_results->setVisible(!found.isEmpty());
    if (found.isEmpty())
        m_searchSummary->setText(QStringLiteral("No topic holds all of these words."));
    else
        m_searchSummary->setText(found.size() == 1 ? QStringLiteral("1 topic found")
                                                   : QStringLiteral("%1 topics found").arg(found.size()));
    if (m_searchPanel->isHidden()) {
        m_searchPanel->show();
        // Room for the results beside the page, as far as the screen allows.
        const int wanted = 190;
        const int room = screen() ? screen()->availableGeometry().width() - frameGeometry().width() : 0;
        m_grownBy = isWindow() && !isMaximized() && !isFullScreen() ? std::clamp(room, 0, wanted) : 0;
        if (m_grownBy > 0)
            resize(width() + m_grownBy, height());
        m_grownTo = width();
        m_split->setSizes({wanted, std::max(m_split->width() - wanted, 1)});
    }
    if (const auto shown = currentTopic())
        for (int row = 0; row < m_results->count(); ++row)
            if (m_results->item(row)->data(Qt::UserRole).toString() == shown->toString())
                markResult(row);
}

// Qt's list tells a reader its current item as focused even while the list
// has no focus, which would read the results over every letter typed: marked
// quietly, the list tells it when it is entered.
void HelpWindow::markResult(int row)
{
    if (m_results->hasFocus()) {
        m_results->setCurrentRow(row);
        return;
    }
    {
        const QSignalBlocker quiet(m_results->selectionModel());
        m_results->setCurrentRow(row);
    }
    m_results->viewport()->update();
}

void HelpWindow::chooseResult()
{
    const QListWidgetItem *item = m_results->currentItem();
    const auto key = item ? TopicKey::fromString(item->data(Qt::UserRole).toString()) : std::nullopt;
    if (m_file && key && m_file->topic(*key) && currentTopic() != key)
        showTopic(*key);
}

void HelpWindow::closeSearch()
{
    if (m_searchPanel->isHidden())
        return;
    const bool hadFocus = m_searchPanel->isAncestorOf(focusWidget()) || focusWidget() == m_searchField;
    // Hidden first, so the search the cleared field starts ends at once; no
    // signal blocker, which would leave the field's clear button shown.
    m_searchPanel->hide();
    m_searchField->clear();
    m_results->clear();
    // Give back the room taken for the results, unless the user resized since.
    if (m_grownBy > 0 && width() == m_grownTo)
        resize(width() - m_grownBy, height());
    m_grownBy = 0;
    if (hadFocus)
        m_browser->setFocus(Qt::OtherFocusReason);
}

// Esc closes what was opened last around the page: the search results where
// the keys are in them, else the find bar.
void HelpWindow::escape()
{
    QWidget *focus = focusWidget();
    const bool inSearch = focus == m_searchField || m_searchPanel->isAncestorOf(focus);
    if (inSearch && (m_searchPanel->isVisible() || !m_searchField->text().isEmpty()))
        closeSearch();
    else if (m_findBar->isVisible())
        m_findBar->close();
    else if (m_searchPanel->isVisible())
        closeSearch();
    else if (inSearch)
        m_browser->setFocus(Qt::OtherFocusReason);
}

void HelpWindow::report(const QString &text)
{
    // One warning at a time: a flood of failing requests must not become a
    // flood of windows, so later failures wait for this one to be dismissed.
    // Also where no one sees the window: on the viewer's standard error.
    std::fprintf(stderr, "omenwick-help: %s\n", qPrintable(text));
    if (m_handling && m_refusal.isEmpty())
        m_refusal = text;
    if (m_message)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, WindowTitle, text, QMessageBox::Ok,
                                isVisible() ? this : nullptr);
    box->setObjectName(QStringLiteral("HelpMessage"));
    // File names come from other programs: never read them as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setFont(font());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Drawn for the screen's scale; Qt's own pictures, and the one on its OK
    // button, are small bitmaps that turn to blocks when scaled.
    const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    box->setIconPixmap(drawIcon(Glyph::Warning).pixmap(QSize(side, side), box->devicePixelRatioF()));
    for (QAbstractButton *button : box->buttons())
        button->setIcon(QIcon());
    m_message = box;
    // Asynchronous: requests keep coming in while the message is up.
    connect(box, &QMessageBox::finished, this, [this] {
        if (!isVisible())
            emit nothingToShow();
    });
    box->show();
    box->raise();
    box->activateWindow();
}

namespace {

#if QT_CONFIG(xcb)
bool managerActivates(xcb_connection_t *c, xcb_window_t root, xcb_atom_t active)
{
    const std::vector<std::uint32_t> atoms = Property32(c, root, InternAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    return std::find(atoms.begin(), atoms.end(), active) != atoms.end();
}
#endif

// Asks the X window manager to activate a mapped window with the time of the
// user's action in the window that asked for help. Qt's own request carries
// the time of the viewer's last input, older than the user's last key in the
// other program, so a manager that prevents focus stealing (mutter, KWin)
// refuses it; with the user's time it is the user's own request.
bool activateWithTime(QWidget *window, quint32 time)
{
#if QT_CONFIG(xcb)
    xcb_connection_t *c = AppXcbConnection();
    if (!c || !time || !window->windowHandle())
        return false;
    const xcb_window_t id = xcb_window_t(window->winId());
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr);
    if (!tree)
        return false;
    const xcb_window_t root = tree->root;
    std::free(tree);
    const xcb_atom_t active = InternAtom(c, "_NET_ACTIVE_WINDOW");
    if (!managerActivates(c, root, active))
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = active;
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = time;
    event.data.data32[2] = XCB_NONE;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    return true;
#else
    Q_UNUSED(window)
    Q_UNUSED(time)
    return false;
#endif
}

} // namespace

// A manager that knows no startup sequence of that id (mutter 48) maps the
// new window without the keys: it is asked once the window is on the screen.
void HelpWindow::activateOnceShown(quint32 time, int tries)
{
    QTimer::singleShot(50, this, [this, time, tries] {
        if (isActiveWindow() || tries <= 0)
            return;
        if (testAttribute(Qt::WA_Mapped))
            activateWithTime(this, time);
        else
            activateOnceShown(time, tries - 1);
    });
}

void HelpWindow::bringToFront(const QString &activation)
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // A small screen at a large scale has less room than the window's
    // usual size; leave some for a frame, whose size is known only later.
    if (!m_fitted && screen()) {
        m_fitted = true;
        const QSize room = screen()->availableGeometry().size() - QSize(16, 40);
        resize(size().boundedTo(room).expandedTo(minimumSize()));
    }
    // Asked of the widget: with no descriptor left, UBSan cannot check a call
    // on the QWindow (its memory check needs a pipe) and ends the viewer.
    const bool mapped = isVisible() && testAttribute(Qt::WA_Mapped);
    show();
    raise();
    // A window about to be mapped is placed in front by the manager with the
    // startup id's time; one already on the screen is activated here.
    const quint32 time = activationTime(activation);
    if (!mapped && time)
        activateOnceShown(time, 40);
    if (!(mapped && activateWithTime(this, time))) {
        // On Wayland the token from the program that asked is the one Qt
        // hands to the compositor with its activation request.
        if (!activation.isEmpty() && !activationTime(activation)
            && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            qputenv("XDG_ACTIVATION_TOKEN", activation.toLatin1());
        activateWindow();
    }
    if (!m_findBar->isAncestorOf(focusWidget()) && focusWidget() != m_searchField && !m_searchPanel->isAncestorOf(focusWidget()))
        m_browser->setFocus();
}

} // namespace omenwick::help
