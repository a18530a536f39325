#pragma once

#include <functional>

class QAction;
class QPagedPaintDevice;
class QString;
class QTextDocument;

namespace omenwick::help {

class HelpBrowser;

// Lays a topic out on the pages of a printer or PDF, as many as it needs, at
// the page's normal text size whatever the zoom: the topic's title at the
// head of each page and its number at the foot. Pages first to last
// (counted from 1, 0 for the end) of the laid-out topic; returns the number
// it laid out, or -1 when the device cannot be painted on. `handingOver`
// runs once the pages are drawn, before a printer takes them.
int printTopic(const QTextDocument &topic, const QString &title, int zoom, QPagedPaintDevice &device,
               int first = 1, int last = 0, const std::function<void()> &handingOver = {});

// Print (Ctrl+P): the topic shown, through the standard print dialog, on
// the printer chosen there and in that printer's paper. The action is also
// the last entry of the page's context menu.
QAction *addPrintAction(HelpBrowser *page, std::function<QString()> title);

} // namespace omenwick::help
