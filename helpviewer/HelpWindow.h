#pragma once

#include "helpviewer/HelpFile.h"
#include "helpviewer/HelpProtocol.h"

#include <QDateTime>
#include <QMainWindow>
#include <QTextBrowser>

#include <optional>

class QAction;

namespace omenwick::help {

// Shows the topics of one help file and nothing else: it loads no file, no
// picture and no page from outside the help file.
class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(QWidget *parent = nullptr);
    void setHelpFile(const HelpFile *file) { m_file = file; }
    QVariant loadResource(int type, const QUrl &name) override;

private:
    const HelpFile *m_file = nullptr;
};

class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    // searchFolders: where a bare help file name is looked for, in order.
    explicit HelpWindow(QStringList searchFolders, QWidget *parent = nullptr);

    // Carries out one request and answers it (HelpProtocol.h). A request that
    // shows a topic brings the window to the front.
    Reply handle(const Request &request);

    std::optional<TopicKey> currentTopic() const;
    QString helpFilePath() const { return m_path; }
    HelpBrowser *browser() const { return m_browser; }

signals:
    // A failure was reported while no window was shown, and the user has
    // dismissed it: there is nothing left to show.
    void nothingToShow();

private:
    bool openFile(const QString &name);
    void showTopic(TopicKey key);
    void followLink(const QUrl &url);
    void report(const QString &text);
    void bringToFront();

    QStringList m_folders;
    std::optional<HelpFile> m_file;
    QString m_path;
    QDateTime m_stamp;
    bool m_fresh = false;   // the file was read since the last topic shown
    HelpBrowser *m_browser = nullptr;
    QAction *m_back = nullptr;
    QAction *m_forward = nullptr;
};

} // namespace omenwick::help
