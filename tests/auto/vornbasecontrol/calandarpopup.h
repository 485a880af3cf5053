#pragma once

#include "CalandarCtrl/calandarbasedisplay.h"
#include "CalandarCtrl/calandarbutton.h"
#include "CalandarCtrl/customcalandarbasemarster.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>

// Helpers shared by the picker tests: exchange-day midnights independent of
// the machine's zone, and a way to act inside a menu's nested event loop.
namespace CalandarPopup {

constexpr int kOffsetSecs = 8 * 60 * 60;
constexpr int kWaitMs = 60000;

inline quint64 midnight(const QDate &d)
{
    return quint64(QDateTime(d, QTime(0, 0), Qt::OffsetFromUTC, kOffsetSecs).toSecsSinceEpoch());
}

inline qint64 msecsAt(const QDate &d, const QTime &t)
{
    return QDateTime(d, t, Qt::OffsetFromUTC, kOffsetSecs).toMSecsSinceEpoch();
}

// The centre of the cell that shows `time`, or (-1, -1) when it is not shown.
inline QPoint cellCentre(const CalandarBaseDisplay *grid, quint64 time)
{
    const QVector<CalandarDayItem> &items = grid->items();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).time == time)
            return grid->cellRect(i / CalandarBaseDisplay::kColumns + 1, i % CalandarBaseDisplay::kColumns).center();
    }
    return QPoint(-1, -1);
}

// Presses the picker's button and runs `act` once the menu is the active
// pop-up. Returns whether `act` ran and the menu was closed afterwards; a
// menu still open after the wait is closed so the test cannot hang.
inline bool runInMenu(CustomCalandarBaseMarster &picker, const std::function<void(QMenu *)> &act)
{
    QMenu *menu = picker.menu();
    bool ran = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, menu, [&] {
        if (ran || QApplication::activePopupWidget() != menu)
            return;
        ran = true;
        act(menu);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, menu, [menu] { menu->close(); });
    poll.start();
    guard.start(kWaitMs);
    QTest::mouseClick(picker.calandarButton(), Qt::LeftButton);
    QElapsedTimer waited;
    waited.start();
    while ((!ran || menu->isVisible()) && waited.elapsed() < 2 * kWaitMs)
        QTest::qWait(20);
    return ran && guard.isActive() && !menu->isVisible();
}

} // namespace CalandarPopup
