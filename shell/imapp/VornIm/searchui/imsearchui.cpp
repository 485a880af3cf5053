/*
 * Takes contact search from typed text to a chosen uid. onText places and shows the drop-down, and
 * doSearch fills it with the matches or hides it again. Choosing a row clears the box and emits
 * the uid. A filter on the whole application keeps the list with the main window and closes it on
 * a press elsewhere. Until setData has supplied contacts, the list stays closed.
 */
#include "imsearchui.h"

#include "imsearchview.h"
#include "searchfaceinputwnd.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
constexpr int kDropDownGap = 6;
const char kHostWindowName[] = "MainWindow";

bool hostWindowExists()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (window->objectName() == QLatin1String(kHostWindowName))
            return true;
    }
    return false;
}
} // namespace

IMSearchUi::IMSearchUi(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("IMSearchUi"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("IMSearchUi"));

    // Made before the input row, whose constructor takes it.
    m_view = new IMSearchView(this);
    m_view->hide();
    m_input = new SearchFaceInputWnd(m_view, [this](const QString &text) { onText(text); }, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_input);

    connect(m_view, &IMSearchView::signalItemClicked, this, &IMSearchUi::onItemChosen);
    qApp->installEventFilter(this);
}

IMSearchUi::~IMSearchUi()
{
    // The filter reads m_view, so it comes off before the view is deleted.
    qApp->removeEventFilter(this);
    delete m_view;
    m_view = nullptr;
}

void IMSearchUi::setData(const QList<SearchItemData> &items)
{
    // An open list keeps its old matches until the text changes.
    m_items = items;
}

void IMSearchUi::onText(const QString &text)
{
    // Empty text would match every contact, since indexOf finds it at position 0.
    if (text.isEmpty() || m_items.isEmpty()) {
        if (m_view->isVisible())
            m_view->hide();
        return;
    }
    m_view->hisotryClear();
    // The drop-down is a window of its own and is placed in screen coordinates: for a row at y 100
    // and 30 px high, it opens at 100 + 30 + 6 = 136.
    const QPoint topLeft = m_input->mapToGlobal(QPoint(0, 0));
    m_view->move(topLeft + QPoint(0, m_input->height() + kDropDownGap));
    m_view->setFixedWidth(m_input->width());
    m_view->show();
    doSearch(text);
}

void IMSearchUi::doSearch(const QString &text)
{
    QList<SearchItemData> matches;
    for (const SearchItemData &item : qAsConst(m_items)) {
        // Case counts: "ann" does not find "Anna".
        if (item.name.indexOf(text, 0, Qt::CaseSensitive) >= 0
            || item.nickname.indexOf(text, 0, Qt::CaseSensitive) >= 0)
            matches.append(item);
    }
    if (matches.isEmpty()) {
        m_view->hide();
        return;
    }
    m_view->setData(QVariant::fromValue(matches));
}

void IMSearchUi::onItemChosen(const SearchItemData &item)
{
    // Taken first, so that nothing set off by clearing the box can change what is reported.
    const quint64 uid = item.uid;
    m_input->getInput()->clear();
    m_view->hide();
    emit signalTextChanged(uid);
}

// Sees the events of the whole application but only watches them: each is passed on to the base
// class, not swallowed here.
bool IMSearchUi::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_view)
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (watched->isWidgetType() && watched->objectName() == QLatin1String(kHostWindowName)) {
        if (type == QEvent::Move && m_view->isVisible())
            m_input->updatePosition();
        else if ((type == QEvent::Hide || type == QEvent::HideToParent) && m_view->isVisible())
            m_view->hide();
        if (m_view->isVisible() && !hostWindowExists())
            m_view->hide();
    } else if (watched == m_view) {
        // Typing keeps going to the box while the list is used with the mouse.
        if (!window()->isActiveWindow())
            window()->activateWindow();
    } else if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && m_view->isVisible()) {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPos();
        // Both sides are screen coordinates, as the view is a top-level window. A press in the
        // search box counts as outside too.
        if (!m_view->frameGeometry().contains(global))
            m_view->hide();
    }
    return QWidget::eventFilter(watched, event);
}
