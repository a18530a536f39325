#pragma once

#include "helpviewer/HelpFile.h"
#include "platform/HelpProtocol.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTextBrowser>
#include <QTextCursor>

#include <deque>
#include <optional>

class QAction;
class QLabel;
class QTimer;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QSplitter;
class QToolBar;

namespace omenwick::help {

class FindBar;

// Shows the topics of one help file and nothing else: it loads no file, no
// picture and no page from outside the help file.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget *parent = nullptr);
    void setHelpFile(const HelpFile *file)
    {
        m_file = file;
        m_fits.clear();
    }
    QVariant loadResource(int type, const QUrl &name) override;

    // What a topic costs to show is bounded: a topic larger than this is
    // refused; one nested deeper, or whose page takes longer than the budget
    // to lay out, is shown as plain text.
    static constexpr qsizetype MaxTopicChars = 256 * 1024;
    static constexpr int MaxTableDepth = 8;
    static constexpr int MaxListDepth = 16;
    static constexpr int MaxNestingDepth = 64;   // of any tags
    static constexpr qint64 MaxSide = 4096;      // a size given in a tag, in pixels
    // A topic as small as this, and within the bounds, is laid out on trial
    // on the viewer's thread (it takes a few milliseconds); a larger one on a
    // thread of its own, which the viewer waits for only as long as the budget.
    static constexpr qsizetype MaxSmallTopicChars = 8 * 1024;
    // Trials that ran past their budget and still run: while there are this
    // many, a new topic is shown as plain text untried.
    static constexpr std::size_t MaxTrialsRunning = 2;
    enum class Fit { Whole, Flattened, Refused };
    Fit fit(TopicKey key);
    // Waits for the trial layouts still running; false when some still run.
    static bool waitForTrials(int ms);
    // Back and forward through the topics shown, at most MaxHistory each
    // way: the oldest are forgotten (Qt's own history keeps every page).
    static constexpr int MaxHistory = 100;
    void backward() override;
    void forward() override;
    void clearHistory();
    bool isBackwardAvailable() const { return !m_back.empty(); }
    bool isForwardAvailable() const { return !m_forward.empty(); }
    int backwardHistoryCount() const { return int(m_back.size()); }

    // Test seam: the time a page may take to lay out (DefaultLayoutBudgetMs):
    // it is laid out once more to be shown, and the viewer answers within a
    // second.
    void setLayoutBudget(int ms) { m_budgetMs = ms; m_fits.clear(); }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers make every allocation many times dearer: an ordinary
    // topic would be taken for a costly one.
    static constexpr int DefaultLayoutBudgetMs = 4000;
#else
    static constexpr int DefaultLayoutBudgetMs = 400;
#endif
    // The title of the topic a link leads to; empty for a link out of the file.
    QString linkTitle(const QUrl &url) const;

    // The page's text size, in percent of the normal size; steps go through
    // a fixed ladder of sizes, as in a web browser.
    int zoom() const { return m_zoom; }
    void setZoom(int percent);
    void zoomBy(int steps);
    // Sets the page's fonts and style for the zoom, and shows the page again.
    void restyle();

signals:
    void zoomChanged(int percent);
    // A topic too large to show was asked for.
    void topicRefused(omenwick::help::TopicKey key, qsizetype chars);

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveReaderCaret(QTextCursor::MoveOperation move);
    bool focusNextPrevChild(bool next) override;

private:
    void keepStyleSheetSizes();

    struct Visit {
        QUrl url;
        int scroll = 0;
    };
    void shown(const QUrl &url);
    void go(std::deque<Visit> &from, std::deque<Visit> &to);
    void announceHistory();
    std::deque<Visit> m_back, m_forward;
    Visit m_here;
    int m_leftAt = 0;          // where the page being left was scrolled to
    bool m_travelling = false; // going back or forward
    const HelpFile *m_file = nullptr;
    QHash<QString, Fit> m_fits;   // by topic, for the file shown
    int m_budgetMs = DefaultLayoutBudgetMs;
    QFont m_normalFont;
    int m_zoom = 100;
    int m_wheel = 0;   // Ctrl+wheel turned less than one notch so far
};

class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    // searchFolders: where a bare help file name is looked for, in order.
    explicit HelpWindow(QStringList searchFolders, QWidget *parent = nullptr);

    // Carries out one request and answers it (HelpProtocol.h): refused, with
    // the message the user was shown, where it failed. A request that shows
    // a topic brings the window to the front.
    Reply handle(const Request &request);

    std::optional<TopicKey> currentTopic() const;
    QString helpFilePath() const { return m_path; }
    HelpBrowser *browser() const { return m_browser; }

signals:
    // A failure was reported while no window was shown, and the user has
    // dismissed it: there is nothing left to show.
    void nothingToShow();

private:
    void buildToolBar();
    void buildSearchPanel();
    void addKeys();

    bool openFile(const QString &name);
    void showTopic(TopicKey key);
    void followLink(const QUrl &url);
    void topicShown(const QUrl &url);
    void search(const QString &query);
    void chooseResult();
    void closeSearch();
    void escape();
    void report(const QString &text);
    void bringToFront(const QString &activation);
    void activateOnceShown(quint32 time, int tries);
    void markResult(int row);

    QStringList m_folders;
    std::optional<HelpFile> m_file;
    QString m_path;
    QDateTime m_stamp;
    bool m_fresh = false;   // the file was read since the last topic shown
    bool m_fitted = false;  // sized to its screen before it was first shown
    HelpBrowser *m_browser = nullptr;
    FindBar *m_findBar = nullptr;
    QSplitter *m_split = nullptr;
    QWidget *m_searchPanel = nullptr;
    QLineEdit *m_searchField = nullptr;
    QLabel *m_searchSummary = nullptr;
    QTimer *m_searchPause = nullptr;   // tells the count once typing pauses
    QListWidget *m_results = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QToolBar *m_bar = nullptr;
    int m_grownBy = 0;   // the window widened for the search results
    int m_grownTo = 0;
    QAction *m_back = nullptr;
    QAction *m_forward = nullptr;
    QPointer<QMessageBox> m_message;   // the one warning shown at a time
    bool m_handling = false;           // a request is being carried out
    QString m_refusal;                 // what it was refused for
};

} // namespace omenwick::help
