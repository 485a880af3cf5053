#include "shortcut.h"

ShortCutManager::ShortCutManager(QObject *parent)
    : QObject(parent)
{
}
