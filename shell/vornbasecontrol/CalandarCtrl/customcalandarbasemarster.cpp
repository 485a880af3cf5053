/*
 * Puts a calendar inside a pop-up menu and opens it from a button. createWg asks the subclass for
 * the calendar, wraps it with buildMenu, connects the button and then calls onCreate, so it has to
 * run before the menu or button is used. A click passes through openMenu and openMenuAt to a
 * delayed exec. Valid days reach the calendar first and then onValidTimesChanged, where a subclass
 * can choose a day.
 */
#include "CalandarCtrl/customcalandarbasemarster.h"

#include "CalandarCtrl/calandarbasedisplay.h"
#include "CalandarCtrl/calandarbutton.h"
#include "CalandarCtrl/vorncalanderctrl.h"
#include "markettime.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidgetAction>

namespace {
constexpr int kMenuGapPx = 2;
constexpr int kOpenDelayMs = 200;
} // namespace

CustomCalandarBaseMarster::CustomCalandarBaseMarster(bool alignRight, bool hideTodayBar, QWidget *parent)
    : QFrame(parent)
    , m_hideTodayBar(hideTodayBar)
    , m_alignRight(alignRight)
{
}

// Virtual calls made in the constructor would not reach the subclass hooks, which is why this is a
// separate step.
void CustomCalandarBaseMarster::createWg()
{
    m_calander = createCalanderCtrl(m_hideTodayBar, this);
    buildMenu(m_calander);
    connect(m_button, &CalandarButton::signalClicked, this, &CustomCalandarBaseMarster::openMenu);
    onCreate();
}

void CustomCalandarBaseMarster::buildMenu(QWidget *content)
{
    m_menu = new QMenu(this);
    m_action = new QWidgetAction(this);
    m_button = new CalandarButton(QStringLiteral("自定义"), m_alignRight, QStringLiteral(":/img/infopage/menu_down.png"),
                                  QStringLiteral(":/img/infopage/titleicon.png"));
    m_menu->setObjectName(QStringLiteral("CalanderMenu"));
    m_menu->setAttribute(Qt::WA_TranslucentBackground);
    m_menu->installEventFilter(this);
    // The action takes ownership of the content widget.
    if (content)
        m_action->setDefaultWidget(content);
    m_menu->addAction(m_action);
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_button);
    setLayout(layout);
}

void CustomCalandarBaseMarster::openMenu(const QPoint &globalPos)
{
    openMenuAt(globalPos, m_calander ? m_calander->width() : 0, true);
}

void CustomCalandarBaseMarster::openMenuAt(const QPoint &globalPos, int contentWidth, bool notify)
{
    // A null point is exactly (0, 0); nothing opens for it.
    if (globalPos.isNull())
        return;
    int dx = kMenuGapPx;
    // With content 218 px wide the menu moves 220 px left of the point; left alignment moves it 2
    // px right.
    if (m_alignRight)
        dx = -contentWidth - kMenuGapPx;
    m_menu->move(globalPos.x() + dx, globalPos.y() + kMenuGapPx);
    if (notify)
        onClickCalandarBtn();
    m_button->slotMenuVisible(true);
    // exec blocks until the menu closes, so the button learns of the closing only afterwards. With
    // this as context, the timer is dropped if the picker is destroyed during the delay.
    QTimer::singleShot(kOpenDelayMs, this, [this] {
        m_menu->exec(m_menu->pos());
        m_button->slotMenuVisible(false);
    });
}

quint64 CustomCalandarBaseMarster::timeAfterToday(const QVector<quint64> &times)
{
    if (times.isEmpty())
        return 0;
    const QDate today = MarketTime::dateOf(MarketTime::nowSecs());
    // For days 3, 4 and 5: today 4 gives 5, today 5 gives 5, and today 6 is not listed and falls
    // back to the last, 5.
    for (int i = times.size() - 1; i >= 0; --i) {
        if (CalandarBaseDisplay::dateOfTime(times.at(i)) == today)
            return times.at(i + 1 < times.size() ? i + 1 : i);
    }
    return times.last();
}

void CustomCalandarBaseMarster::addValidTimes(const QVector<quint64> &times, int index)
{
    if (m_calander)
        m_calander->addValidTimes(times);
    onValidTimesChanged(times, index);
}

void CustomCalandarBaseMarster::initCurrentDate()
{
    if (m_calander)
        m_calander->initCurrentDate();
}

void CustomCalandarBaseMarster::setAutoTimesFill(bool allValid)
{
    if (m_calander)
        m_calander->setAutoTimesFill(allValid);
}

void CustomCalandarBaseMarster::justMargin(int left, int spacing)
{
    if (m_button)
        m_button->setMargin(left, spacing);
}

VornCalanderCtrl *CustomCalandarBaseMarster::createCalanderCtrl(bool, QWidget *)
{
    return nullptr;
}

void CustomCalandarBaseMarster::onCreate()
{
}

void CustomCalandarBaseMarster::onValidTimesChanged(const QVector<quint64> &, int)
{
}

void CustomCalandarBaseMarster::onClickCalandarBtn()
{
}

bool CustomCalandarBaseMarster::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_menu)
        return QFrame::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QFrame::eventFilter(watched, event);
    const QPoint global = static_cast<QMouseEvent *>(event)->globalPos();
    const QPoint topLeft = m_menu->mapToGlobal(QPoint(0, 0));
    const bool inside = global.x() >= topLeft.x() && global.x() <= topLeft.x() + m_menu->width()
                        && global.y() >= topLeft.y() && global.y() <= topLeft.y() + m_menu->height();
    // Returning true keeps mouse events within the menu's rectangle away from QMenu's own
    // handling. Those outside go on to it, so a click beside the menu can still close it.
    return inside || QFrame::eventFilter(watched, event);
}
