#pragma once

#include <QObject>

// Keyboard shortcuts of the main window.
class ShortCutManager : public QObject
{
    Q_OBJECT

public:
    explicit ShortCutManager(QObject *parent = nullptr);
};
