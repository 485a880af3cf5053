#pragma once

#include "vornobject.h"

#include <QList>
#include <QObject>
#include <QShortcut>
#include <QString>

class QWidget;

// One line of the shortcut file.
struct ShortCutEntry
{
    QString name;
    QString value;
    QString command;
    bool modify = false;
    bool enable = false;
    // "history": the message goes to the target it names and is entered in
    // the back history, as the menus' page switches are (not when it asks
    // for the page already shown), so that the back button returns over it.
    bool history = false;
};

// A shortcut of the main window that hands its bus message on when pressed;
// a disabled entry keeps its key but never sends.
class CustomShortCut : public QShortcut
{
    Q_OBJECT

public:
    CustomShortCut(const ShortCutEntry &entry, QWidget *parent);

    const QString &command() const { return m_command; }

signals:
    void shortCutActived(const QString &command);

private:
    QString m_name;
    QString m_value;
    QString m_command;
    bool m_modify = false;
    bool m_enable = false;
};

// The main window's keyboard shortcuts, read once from the shortcut file;
// each broadcasts its message on the bus, or, when its entry asks for the
// back history, sends it to its target recorded. Sends only, never registers.
class ShortCutManager : public QObject, public VornObject
{
    Q_OBJECT

public:
    explicit ShortCutManager(QObject *parent = nullptr);
    ~ShortCutManager() override;

    void initNativeKeys();
    QList<CustomShortCut *> shortcuts() const { return m_shortcuts; }

    // The entries of a shortcut file's text; none for malformed JSON or a
    // file without "keys".
    static QList<ShortCutEntry> parseEntries(const QByteArray &json);

public slots:
    void onShortCutActived(const QString &command);
    // A command whose entry asks for the back history.
    void sendRecorded(const QString &command);

private:
    QList<CustomShortCut *> m_shortcuts;
    QWidget *m_parentWidget = nullptr;
};
