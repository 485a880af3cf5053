/*
 * Runs a search box over the registered sources. A text change goes to all of them, and the result
 * panel opens once each has reported back through sigResultReady. The panel is created on first
 * use, either inside the result area or, when that has no height, as a popup below the edit. An
 * event filter on the line edit and the table reports focus and lets the user go on typing while
 * the table has the keyboard.
 */
#include "vornsearchedit.h"

#include "searchedit/abstractsearchsource.h"
#include "searchedit/searcheditfocushandler.h"
#include "searchedit/searchresulttableview.h"
#include "searchedit/searchresultwidget.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

VornSearchEdit::VornSearchEdit(QWidget *parent)
    : BaseWidget(parent, QString())
{
    createWg();
}

void VornSearchEdit::createWg()
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_editArea = new QWidget(this);
    m_editArea->setObjectName(QStringLiteral("EditArea"));
    auto *editLayout = new QHBoxLayout(m_editArea);
    editLayout->setContentsMargins(5, 2, 5, 2);
    editLayout->setSpacing(0);
    m_searchBtn = new QPushButton(m_editArea);
    m_searchBtn->setObjectName(QStringLiteral("SearchBtn"));
    m_lineEdit = new QLineEdit(m_editArea);
    m_lineEdit->setObjectName(QStringLiteral("SearchEdit"));
    m_clearBtn = new QPushButton(m_editArea);
    m_clearBtn->setObjectName(QStringLiteral("ClearBtn"));
    m_clearBtn->hide();
    editLayout->addWidget(m_searchBtn);
    editLayout->addWidget(m_lineEdit);
    editLayout->addWidget(m_clearBtn);

    m_resultArea = new QWidget(this);
    m_resultArea->setObjectName(QStringLiteral("ResultArea"));
    layout->addWidget(m_editArea);
    // The result area gets the height left over by the edit; showResult looks at it to choose
    // between panel and popup.
    layout->addWidget(m_resultArea, 1);

    m_lineEdit->installEventFilter(this);
    connectTextChanged();
    connect(m_clearBtn, &QPushButton::clicked, this, &VornSearchEdit::onClearClicked);
}

void VornSearchEdit::connectTextChanged()
{
    m_textConnection = connect(m_lineEdit, &QLineEdit::textChanged, this, &VornSearchEdit::onTextChanged);
}

void VornSearchEdit::registerSource(AbstractSearchSource *source)
{
    if (!source)
        return;
    connect(source, &AbstractSearchSource::sigResultReady, this, &VornSearchEdit::onResultReady);
    connect(source, &AbstractSearchSource::sigHideResult, this, &VornSearchEdit::onHideResult);
    connect(source, &AbstractSearchSource::sigSetEditText, this, &VornSearchEdit::onSetEditText);
    // Sources are not owned; one that dies must not be asked again.
    connect(source, &QObject::destroyed, this, [this, source] {
        // The pointer is used only as a key here: when destroyed comes, the source's own class
        // part is already gone.
        m_sources.removeAll(source);
        m_waiting.remove(source);
    });
    m_sources.append(source);
}

void VornSearchEdit::registerFocusHandler(SearchEditFocusHandler *handler)
{
    m_focusHandler = handler;
}

void VornSearchEdit::setPopPanelHeight(int height)
{
    // Read when the popup is created; a later change does not resize it.
    m_popHeight = height;
}

void VornSearchEdit::setShowEidtText(bool show)
{
    m_showEditText = show;
}

void VornSearchEdit::silentlySetEditText(const QString &text)
{
    const bool saved = m_showEditText;
    // onSetEditText would write an empty text with the flag off, so it is raised for this one
    // call.
    m_showEditText = true;
    onSetEditText(text);
    m_showEditText = saved;
}

QLineEdit *VornSearchEdit::lineEdit() const
{
    return m_lineEdit;
}

QWidget *VornSearchEdit::resultArea() const
{
    return m_resultArea;
}

void VornSearchEdit::hideResultWidget()
{
    if (!m_resultWidget)
        return;
    // The next opening then starts at the default row, not at the one left behind.
    m_resultWidget->setFirstShow(true);
    m_resultWidget->hide();
    m_lineEdit->setFocus();
}

void VornSearchEdit::onTextChanged(const QString &text)
{
    if (text.isEmpty()) {
        m_clearBtn->hide();
        emit sigEditClear();
        hideResultWidget();
        return;
    }
    // Outer spaces are trimmed and inner runs joined, so going from "a b" to "a  b " starts no new
    // search.
    const QString simplified = text.simplified();
    if (simplified == m_lastText)
        return;
    m_clearBtn->show();
    if (m_sources.isEmpty())
        return;
    // Filled before the first call, because a source may answer inside onSearchTextChanged and an
    // answer not awaited is dropped. Adding the sources one by one would open the panel after the
    // first such answer.
    m_waiting = QSet<AbstractSearchSource *>(m_sources.begin(), m_sources.end());
    const QList<AbstractSearchSource *> sources = m_sources;
    for (AbstractSearchSource *source : sources)
        source->onSearchTextChanged(simplified);
    m_lastText = simplified;
}

void VornSearchEdit::onClearClicked()
{
    m_lineEdit->setText(QString());
    m_lineEdit->setFocus();
}

void VornSearchEdit::onResultReady(AbstractSearchSource *source)
{
    // Drops a second answer, or one that is not awaited.
    if (!m_waiting.remove(source))
        return;
    if (m_waiting.isEmpty())
        showResult();
}

void VornSearchEdit::onHideResult()
{
    hideResultWidget();
}

void VornSearchEdit::onSetEditText(const QString &text)
{
    // Cut off while the text is set, so that it starts no new search; other receivers of
    // textChanged still hear of it.
    disconnect(m_textConnection);
    m_lineEdit->setText(m_showEditText ? text : QString());
    connectTextChanged();
}

void VornSearchEdit::createResultWidget()
{
    // The panel gets the address of the list, so sources registered later show up too.
    m_resultWidget = new SearchResultWidget(&m_sources, m_resultArea);
    m_resultTable = m_resultWidget->tableView();
    m_resultTable->installEventFilter(this);
}

void VornSearchEdit::showResult()
{
    int total = 0;
    for (AbstractSearchSource *source : qAsConst(m_sources))
        total += source->rowCount();
    if (total == 0) {
        hideResultWidget();
        return;
    }
    // No height means there is no room inside this widget, so the panel becomes a popup, as wide
    // as this widget and 400 pixels high by default.
    if (m_resultArea->height() <= 0) {
        if (!m_resultWidget) {
            createResultWidget();
            m_resultWidget->setWindowFlags(Qt::Popup);
            m_resultWidget->setFixedSize(width(), m_popHeight);
        }
        if (!m_resultWidget->isVisible()) {
            m_resultWidget->move(m_resultArea->mapToGlobal(QPoint(0, 0)));
            m_resultWidget->show();
            m_resultWidget->setFocus();
        }
    } else {
        if (!m_resultWidget) {
            createResultWidget();
            m_resultWidget->setFixedSize(m_resultArea->size());
            m_resultWidget->move(0, 0);
        }
        if (!m_resultWidget->isVisible()) {
            m_resultWidget->show();
            m_resultWidget->setFocus();
        }
    }
    m_resultWidget->refresh();
}

bool VornSearchEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit || (m_resultTable && watched == m_resultTable)) {
        if (m_focusHandler && event->type() == QEvent::FocusIn)
            m_focusHandler->focusIn();
        else if (m_focusHandler && event->type() == QEvent::FocusOut)
            m_focusHandler->focusOut();
    }
    if (m_resultTable && watched == m_resultTable) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Copies the key to the line edit so that typing goes on there. The event queue
            // deletes posted events, so they must be on the heap.
            QCoreApplication::postEvent(m_lineEdit, new QKeyEvent(key->type(), key->key(), key->modifiers(),
                                                                  key->text(), key->isAutoRepeat(),
                                                                  ushort(key->count())));
            // This one passes the filter again with the line edit as its target, so the focus
            // handler gets a focusIn.
            QCoreApplication::postEvent(m_lineEdit, new QFocusEvent(QEvent::FocusIn, Qt::OtherFocusReason));
            m_resultWidget->onKeyPressed(key->key());
        } else if (event->type() == QEvent::Hide && m_resultArea->height() <= 0) {
            // The table is hidden along with the popup, also when a click outside closes it.
            emit sigPopupHide();
        }
    }
    return BaseWidget::eventFilter(watched, event);
}
