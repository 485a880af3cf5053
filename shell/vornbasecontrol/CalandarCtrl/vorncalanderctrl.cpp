/*
 * Builds the frame shared by the calendars and moves it around one date, m_currentDate. createWg
 * lays out the step buttons, the date label, an empty place for the grid and the today bar; a
 * subclass fills that place and returns its grid from getDisplayPanel. A step button runs
 * slotDateChanged, which checks the earliest and latest dates, updates the label and calls
 * onDateChanged. The today button runs slotToday, which ends in the onSwitchTodary hook. The
 * limits come from addValidTimes or setAutoTimesFill, whichever set them last.
 */
#include "CalandarCtrl/vorncalanderctrl.h"

#include "CalandarCtrl/calandarbasedisplay.h"
#include "CalandarCtrl/calandardisplay.h"
#include "markettime.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
constexpr int kFrameWidthPx = 218;
constexpr int kFrameHeightPx = 208;
constexpr int kStepButtonMaxWidthPx = 20;
constexpr int kTodayButtonMinWidthPx = 120;
constexpr int kBottomBarMinHeightPx = 22;
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
// The Unix time 644425200 fell on this day in China, which kept summer time then.
const QDate kEarliestAutoDate(1990, 6, 4);

QPushButton *makeStepButton(const QString &name, QWidget *parent)
{
    auto *btn = new QPushButton(parent);
    btn->setObjectName(name);
    btn->setFlat(true);
    btn->setMaximumWidth(kStepButtonMaxWidthPx);
    // In a dialog, push buttons are auto-default and Enter could press one; these two calls
    // prevent that.
    btn->setAutoDefault(false);
    btn->setDefault(false);
    return btn;
}

QSpacerItem *hSpacer(int w, int h)
{
    return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum);
}
} // namespace

VornCalanderCtrl::VornCalanderCtrl(bool hideTodayBar, QWidget *parent)
    : QWidget(parent)
{
    // Has to come first: the lines below use the buttons and the bar it creates. Overrides in a
    // subclass are not reachable yet, so the grid cannot be set up from here.
    createWg();
    setWindowFlags(Qt::FramelessWindowHint);
    setFixedSize(kFrameWidthPx, kFrameHeightPx);
    m_currentDate = MarketTime::dateOf(MarketTime::nowSecs());
    refreshTodayButton();
    for (QPushButton *btn : {m_btnYSub, m_btnMSub, m_btnMAdd, m_btnYAdd})
        connect(btn, &QPushButton::clicked, this, &VornCalanderCtrl::slotDateChanged);
    connect(m_btnToday, &QPushButton::clicked, this, &VornCalanderCtrl::slotToday);
    if (hideTodayBar)
        m_bottomBar->hide();
}

VornCalanderCtrl::~VornCalanderCtrl() = default;

void VornCalanderCtrl::createWg()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VornCalanderCtrl"));
    setWindowTitle(QStringLiteral("Widget"));

    auto *gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    auto *verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);

    auto *horizontalLayout5 = new QHBoxLayout;
    horizontalLayout5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout5->setSpacing(0);
    auto *titleBar = new QFrame(this);
    titleBar->setObjectName(QStringLiteral("frameTitleBar"));
    auto *horizontalLayout2 = new QHBoxLayout(titleBar);
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout2->setSpacing(0);
    horizontalLayout2->setContentsMargins(9, 0, 15, 0);
    m_btnYSub = makeStepButton(QStringLiteral("btnYSub"), titleBar);
    m_btnMSub = makeStepButton(QStringLiteral("btnMSub"), titleBar);
    m_btnMAdd = makeStepButton(QStringLiteral("btnMAdd"), titleBar);
    m_btnYAdd = makeStepButton(QStringLiteral("btnYAdd"), titleBar);
    // Placeholder text; the constructor does not replace it, so it stays until formatCurrTime is
    // called.
    m_labDisplay = new QLabel(QStringLiteral("2018-08"), titleBar);
    m_labDisplay->setObjectName(QStringLiteral("labDisplay"));
    m_labDisplay->setAlignment(Qt::AlignCenter);
    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(10);
    horizontalLayout->addWidget(m_btnMSub);
    horizontalLayout->addWidget(m_labDisplay, 1);
    horizontalLayout->addWidget(m_btnMAdd);
    horizontalLayout2->addWidget(m_btnYSub);
    // This spacer and its twin after the month group share the spare width equally, which keeps
    // the group centred between the year buttons.
    horizontalLayout2->addItem(hSpacer(1000, 15));
    horizontalLayout2->addLayout(horizontalLayout);
    horizontalLayout2->addItem(hSpacer(1000, 15));
    horizontalLayout2->addWidget(m_btnYAdd);
    horizontalLayout5->addItem(hSpacer(40, 20));
    horizontalLayout5->addWidget(titleBar);
    horizontalLayout5->addItem(hSpacer(40, 20));
    verticalLayout->addLayout(horizontalLayout5);

    auto *frameDate = new QFrame(this);
    frameDate->setObjectName(QStringLiteral("frameDate"));
    frameDate->setFrameShape(QFrame::StyledPanel);
    frameDate->setFrameShadow(QFrame::Raised);
    auto *gridLayout2 = new QGridLayout(frameDate);
    gridLayout2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout2->setSpacing(0);
    gridLayout2->setContentsMargins(0, 0, 0, 0);
    m_bottomPlace = new QVBoxLayout;
    m_bottomPlace->setObjectName(QStringLiteral("verticalLayout_3"));
    m_bottomPlace->setSpacing(0);
    // Left empty here; a subclass reaches it through gridPlace() to insert its month grid.
    m_gridPlace = new QVBoxLayout;
    m_gridPlace->setObjectName(QStringLiteral("verticalLayout_2"));
    m_gridPlace->setSpacing(6);
    // The stretch of 10 gives spare height to the grid, since the bar below is added with no
    // stretch.
    m_bottomPlace->addLayout(m_gridPlace, 10);

    m_bottomBar = new QFrame(frameDate);
    m_bottomBar->setObjectName(QStringLiteral("frameBottomBar"));
    m_bottomBar->setFrameShape(QFrame::StyledPanel);
    m_bottomBar->setFrameShadow(QFrame::Raised);
    m_bottomBar->setMinimumHeight(kBottomBarMinHeightPx);
    auto *horizontalLayout4 = new QHBoxLayout(m_bottomBar);
    horizontalLayout4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout4->setSpacing(0);
    horizontalLayout4->setContentsMargins(0, 0, 0, 0);
    auto *horizontalLayout3 = new QHBoxLayout;
    horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout3->setSpacing(0);
    // Placeholder text, replaced by refreshTodayButton before the constructor ends.
    m_btnToday = new QPushButton(QStringLiteral("转到今天：2020-10"), m_bottomBar);
    m_btnToday->setObjectName(QStringLiteral("btn_today"));
    m_btnToday->setFlat(true);
    m_btnToday->setMinimumWidth(kTodayButtonMinWidthPx);
    horizontalLayout3->addItem(hSpacer(40, 20));
    horizontalLayout3->addWidget(m_btnToday);
    horizontalLayout3->addItem(hSpacer(40, 20));
    horizontalLayout4->addLayout(horizontalLayout3);
    m_bottomPlace->addWidget(m_bottomBar);
    gridLayout2->addLayout(m_bottomPlace, 0, 0);
    verticalLayout->addWidget(frameDate);
    gridLayout->addLayout(verticalLayout, 0, 0);
}

void VornCalanderCtrl::initCurrentDate()
{
}

// The only place where a step stores its new date. An override has to call this or set
// m_currentDate itself, or the next step starts again from the old day. The panel gets setDate but
// not selectDate, unlike in showDayOn.
void VornCalanderCtrl::onDateChanged(const QDate &date)
{
    m_currentDate = date;
    if (CalandarBaseDisplay *panel = getDisplayPanel())
        panel->setDate(date);
}

// Does nothing here, so pressing the today button changes just the button text and the label until
// a subclass moves m_currentDate and the grid.
void VornCalanderCtrl::onSwitchTodary(const QDateTime &)
{
}

CalandarBaseDisplay *VornCalanderCtrl::getDisplayPanel()
{
    // Callers in this class test for null, so a frame without a grid still works.
    return nullptr;
}

// The display must not be null. A time with no valid day returns false before anything is touched,
// so date, grid and label keep agreeing with each other.
bool VornCalanderCtrl::showDayOn(CalandarDisplay *display, quint64 time)
{
    const QDate date = CalandarBaseDisplay::dateOfTime(time);
    if (!date.isValid())
        return false;
    m_currentDate = date;
    display->setDate(date);
    display->selectDate(time);
    formatCurrTime(date.toString(kDayFormat));
    return true;
}

void VornCalanderCtrl::formatCurrTime(const QString &text)
{
    m_labDisplay->setText(text);
}

void VornCalanderCtrl::addValidTimes(const QVector<quint64> &times)
{
    // An empty list is ignored: the earlier list and limits stay in force.
    if (times.isEmpty())
        return;
    m_validTimes = times;
    if (CalandarBaseDisplay *panel = getDisplayPanel())
        panel->setValidTimes(times);
    // The first and last entries become the limits for stepping, so the list has to be in
    // ascending order.
    m_earliestDate = CalandarBaseDisplay::dateOfTime(times.first());
    m_latestDate = CalandarBaseDisplay::dateOfTime(times.last());
    update();
    qDebug() << Q_FUNC_INFO << "start:" << m_earliestDate.toString(QStringLiteral("yyyyMMdd"))
             << "end:" << m_latestDate.toString(QStringLiteral("yyyyMMdd"));
}

// Sets the limits without a list: from the fixed earliest day up to today as of this call, so the
// upper limit does not move on at midnight. A list added earlier stays in m_validTimes.
void VornCalanderCtrl::setAutoTimesFill(bool allValid)
{
    if (CalandarBaseDisplay *panel = getDisplayPanel())
        panel->setAutoTimesFill(allValid);
    m_latestDate = MarketTime::dateOf(MarketTime::nowSecs());
    m_earliestDate = kEarliestAutoDate;
}

void VornCalanderCtrl::slotDateChanged()
{
    // The button pressed decides the step, so a direct call, which has no sender, does nothing.
    QObject *from = sender();
    if (!from)
        return;
    const QDate cur = m_currentDate;
    // Keeps the day of the month where it exists and otherwise takes the month's last day:
    // 2024-01-31 plus a month gives 2024-02-29. The original day is not remembered, so the next
    // step gives 2024-03-29.
    auto clamped = [](int y, int m, int d) {
        const QDate first(y, m, 1);
        return QDate(y, m, qMin(d, first.daysInMonth()));
    };
    QDate target;
    if (from == m_btnMAdd) {
        // Month steps test the current day, not the target. With a latest day of 2024-04-10, a
        // step from 2024-03-20 is allowed and lands on 2024-04-20. While no limit is set, the
        // latest date is null and sorts before real days, so forward steps are refused.
        if (cur >= m_latestDate)
            return;
        target = cur.month() == 12 ? clamped(cur.year() + 1, 1, cur.day())
                                   : clamped(cur.year(), cur.month() + 1, cur.day());
    } else if (from == m_btnMSub) {
        if (cur <= m_earliestDate)
            return;
        target = cur.month() == 1 ? clamped(cur.year() - 1, 12, cur.day())
                                  : clamped(cur.year(), cur.month() - 1, cur.day());
    } else if (from == m_btnYAdd) {
        target = clamped(cur.year() + 1, cur.month(), cur.day());
        // Year steps test the target too: with a latest day of 2024-04-10, a step from 2023-04-20
        // is refused because 2024-04-20 lies beyond it.
        if (cur > m_latestDate || target > m_latestDate)
            return;
    } else if (from == m_btnYSub) {
        target = clamped(cur.year() - 1, cur.month(), cur.day());
        if (cur < m_earliestDate || target < m_earliestDate)
            return;
    } else {
        return;
    }
    // The label is written first, so an override of onDateChanged can still replace the text.
    formatCurrTime(target.toString(kDayFormat));
    onDateChanged(target);
}

// Returns the day it has just written, so slotToday acts on the same day the button shows even if
// midnight passes in between.
QDate VornCalanderCtrl::refreshTodayButton()
{
    const QDate today = MarketTime::dateOf(MarketTime::nowSecs());
    m_btnToday->setText(QStringLiteral("%1:%2").arg(tr("转到今天"), today.toString(kDayFormat)));
    return today;
}

void VornCalanderCtrl::slotToday()
{
    // A calendar can stay open across midnight: today is the day of the press.
    const QDate today = refreshTodayButton();
    if (!today.isValid())
        return;
    // Built from the day alone, so the hook receives no trace of the clock time of the press. The
    // earliest and latest dates are not consulted here, unlike for the steps.
    const QDateTime dt = MarketTime::fromSecs(MarketTime::toSecs(today));
    formatCurrTime(dt.toString(kDayFormat));
    onSwitchTodary(dt);
}

void VornCalanderCtrl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A calendar can be kept and shown again on a later day, so the button text is renewed at each
    // showing.
    refreshTodayButton();
}

void VornCalanderCtrl::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(Qt::yellow));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline extends one pixel past the rectangle's size. At 218 by 208 the right and
    // bottom edges of this one fall outside the widget, while those of the inset one below land on
    // the last column, 217, and the last row, 207.
    painter.drawRect(rect());
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void VornCalanderCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (CalandarBaseDisplay *panel = getDisplayPanel())
        panel->update();
}
