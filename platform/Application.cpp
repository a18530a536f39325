#include "platform/Application.h"

#include "platform/Dialogs.h"
#include "platform/NewBtn.h"
#include "platform/Forms.h"
#include "platform/Pictures.h"
#include "platform/WinHelp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPalette>
#include <QResource>
#include <QTimer>

Exception::Exception(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString Exception::Message() const { return QString::fromStdString(what()); }

namespace {
TApplication theApplication;
TCursor screenCursor = crDefault;
}

TApplication *const Application = &theApplication;

QString TApplication::Title() const
{
    return m_title.isEmpty() ? QCoreApplication::applicationName() : m_title;
}

void TApplication::SetTitle(const QString &title)
{
    m_title = title;
    // Not the display name: Qt would append that to every window's caption.
    QCoreApplication::setApplicationName(title);
    SetMainForm(m_mainForm);
}

void TApplication::SetMainForm(TForm *form)
{
    m_mainForm = form;
    // What a window manager shows under the minimised main window; its
    // caption stays its own.
    if (form && !m_title.isEmpty())
        form->setWindowIconText(m_title);
}

void TApplication::Terminate()
{
    m_terminated = true;
    QCoreApplication::exit(0);
}

int TApplication::Run()
{
    const int code = m_terminated ? 0 : QApplication::exec();
    m_terminated = false;
    return code;
}

void TApplication::HandleException()
{
    try {
        throw;
    } catch (const Exception &e) {
        ShowException(e.Message());
    } catch (const std::exception &e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error"));
    }
}

void TApplication::ShowException(const QString &message)
{
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    if (m_errorHook) {
        m_errorHook(Title(), text);
        return;
    }
    TMessageForm box(Title(), text, QStringLiteral("ICON_STOP"), QStringLiteral("OK"));
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.ShowModal();
}

bool TApplication::HelpCommand(unsigned command, unsigned long data)
{
    return WinHelp(m_mainForm, m_helpFile, command, data);
}

bool TApplication::HelpContext(int context)
{
    return HelpCommand(HELP_CONTEXT, static_cast<unsigned long>(context));
}

void InitApplication()
{
    // The bevels of every button use the classic system colours.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Light, QColor(255, 255, 255));
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Button, QColor(192, 192, 192));
    QApplication::setPalette(palette);
    // Windows are hidden and shown by the program itself; hiding the last one
    // (the splash, before the main window shows) must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // MAINICON itself at its own 32 pixels, its white ground clear; the
    // other sizes a title bar asks for are its signs drawn for that size, as
    // bare premultiplied pixels named by their size. Those are added once
    // the loop first turns, after the splash is up: each is built and sent
    // to the X server with every window, which the first window need not
    // wait for (it has no title bar).
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(WithoutBackground(Picture(QStringLiteral("MAINICON"))))));
    QTimer::singleShot(0, qApp, [] {
        QIcon icon = QApplication::windowIcon();
        for (const QFileInfo &file : QDir(QStringLiteral(":/icons")).entryInfoList(QDir::Files)) {
            const int size = file.baseName().toInt();
            const QResource resource(file.filePath());
            const QByteArray pixels = resource.uncompressedData();
            if (size <= 0 || pixels.size() != qsizetype(size) * size * 4)
                continue;
            const QImage image(reinterpret_cast<const uchar *>(pixels.constData()), size, size, size * 4,
                               QImage::Format_RGBA8888_Premultiplied);
            icon.addPixmap(QPixmap::fromImage(image));
        }
        QApplication::setWindowIcon(icon);
    });
}

void SetScreenCursor(TCursor cursor)
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    screenCursor = cursor;
    switch (cursor) {
    case crHourGlass:
        QApplication::setOverrideCursor(Qt::WaitCursor);
        break;
    case crNoDrop:
        QApplication::setOverrideCursor(NoDropCursor());
        break;
    case crArrow:
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        break;
    case crDefault:
        break;
    }
}

TCursor ScreenCursor() { return screenCursor; }
