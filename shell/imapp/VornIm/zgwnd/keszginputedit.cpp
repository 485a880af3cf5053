/*
 * Searches stock codes while the user types and offers the matches in a pop-up list under the
 * field. A text change reaches setCompleter(), which starts a request through doFind();
 * onCodeInfo() sorts the answer, fills the list and reports whether anything matched. While the
 * list is shown, keyPressEvent() steers it. The list's visibility also decides whether a text
 * change searches, so the order of hiding it and setting text matters.
 */
#include "keszginputedit.h"

#include "datacontroller/datacontroller.h"
#include "datacontroller/quoterecords.h"

#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QStringListModel>

#include <algorithm>

namespace {

constexpr int kFuzzySearch = 0;

// Larger code number first when both codes are present, so the main boards
// (6xxxxx) come before the others.
bool listedBefore(const VornData::CodeInfo &a, const VornData::CodeInfo &b)
{
    if (!a.code.empty() && !b.code.empty()) {
        // Skips a two-letter market prefix: "sh600000" compares as 600000 and goes before
        // "sz000001", which compares as 1. A rest that is not a number counts as 0.
        const uint a1 = QString::fromStdString(a.code).mid(2).toUInt();
        const uint b1 = QString::fromStdString(b.code).mid(2).toUInt();
        return a1 > b1;
    }
    // With an empty code on either side, string order puts the empty one first.
    return a.code < b.code;
}

} // namespace

QString KesZGInputEdit::withoutMarketPrefixes(QString text)
{
    for (const char *prefix : {"sh", "sz", "bk"})
        text.remove(QLatin1String(prefix), Qt::CaseSensitive);
    return text;
}

KesZGInputEdit::KesZGInputEdit(QWidget *parent)
    : QLineEdit(parent)
{
    init();
}

KesZGInputEdit::KesZGInputEdit(QStringList entries, QWidget *parent)
    : QLineEdit(parent)
    , m_entries(std::move(entries))
{
    init();
}

KesZGInputEdit::~KesZGInputEdit()
{
    // The form is closed while a search may still be on its way; its answer
    // must not reach a destroyed field.
    if (m_reqId != kIdle)
        DataController::instance()->cancelSub(m_reqId);
}

void KesZGInputEdit::init()
{
    m_list = new QListView(this);
    // As a tool tip window the list floats above the form while typing stays in this field, whose
    // keyPressEvent() moves the selection.
    m_list->setWindowFlags(Qt::ToolTip);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->hide();
    m_model = new QStringListModel(this);
    m_list->setModel(m_model);
    connect(this, &QLineEdit::textChanged, this, &KesZGInputEdit::setCompleter);
    connect(m_list, &QListView::clicked, this, &KesZGInputEdit::completeText);
}

void KesZGInputEdit::setCompleter(const QString &text)
{
    if (text.isEmpty()) {
        m_list->hide();
        return;
    }
    // Every ordinary key hides the list first, so typing always searches,
    // while taking an entry from the shown list does not.
    if (text.size() == 1 || m_list->isHidden())
        doFind(text);
}

// Keeps one search at a time: the previous one is cancelled, and should it still answer, its id no
// longer matches m_reqId.
bool KesZGInputEdit::doFind(const QString &text)
{
    DataController *controller = DataController::instance();
    if (m_reqId != kIdle)
        controller->cancelSub(m_reqId);
    VornData::ReqQueryCode req;
    req.searchType = kFuzzySearch;
    req.searchWord = text.toStdString();
    QPointer<KesZGInputEdit> self(this);
    m_reqId = controller->requestCodeInfo(req, [self, text](uint32_t id, QVector<VornData::CodeInfo> results, int32_t err) {
        if (self)
            self->onCodeInfo(id, results, err, text);
    });
    return true;
}

void KesZGInputEdit::onCodeInfo(uint32_t reqId, const QVector<VornData::CodeInfo> &results, int32_t err,
                                const QString &searched)
{
    if (reqId != m_reqId)
        return;
    QVector<VornData::CodeInfo> sorted = err == 0 ? results : QVector<VornData::CodeInfo>();
    std::sort(sorted.begin(), sorted.end(), listedBefore);

    // Both lists are filled in the same order, so a pop-up row has its unshortened entry at the
    // same index in m_entries.
    m_entries.clear();
    QStringList display;
    for (const VornData::CodeInfo &info : qAsConst(sorted)) {
        const QString entry = QStringLiteral("%1 %2").arg(QString::fromStdString(info.name), QString::fromStdString(info.code));
        m_entries << entry;
        display << withoutMarketPrefixes(entry);
    }
    m_model->setStringList(display);

    if (!display.isEmpty()) {
        m_valid = true;
        m_list->setMinimumWidth(width());
        m_list->setMaximumWidth(width());
        QPoint at = mapToGlobal(QPoint(0, height()));
        at.ry() += 1;
        m_list->move(at);
        m_list->show();
        // Despite the signal's name, true means that matches were found.
        emit signalInvalidInput(true);
        return;
    }
    m_valid = false;
    if (!searched.isEmpty())
        emit signalInvalidInput(false);
}

void KesZGInputEdit::completeText(const QModelIndex &index)
{
    // The list must still be shown here: setText() triggers setCompleter(), which would search for
    // the chosen entry if the list were already hidden.
    setText(index.data(Qt::DisplayRole).toString());
    m_list->hide();
}

void KesZGInputEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_list->isHidden()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int rows = m_model->rowCount();
    const QModelIndex current = m_list->currentIndex();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current.isValid())
            setText(current.data(Qt::DisplayRole).toString());
        m_list->hide();
        event->accept();
        return;
    case Qt::Key_Escape:
        m_list->hide();
        event->accept();
        return;
    case Qt::Key_Up: {
        // Up and Down wrap round: with 5 rows, Up from row 0 or from no selection goes to row 4,
        // and Down from row 4 goes to row 0.
        const int row = !current.isValid() || current.row() == 0 ? rows - 1 : current.row() - 1;
        m_list->setCurrentIndex(m_model->index(row, 0));
        event->accept();
        return;
    }
    case Qt::Key_Down: {
        const int row = !current.isValid() || current.row() >= rows - 1 ? 0 : current.row() + 1;
        m_list->setCurrentIndex(m_model->index(row, 0));
        event->accept();
        return;
    }
    default:
        // Hidden before the line edit changes the text, so that setCompleter() starts a new
        // search.
        m_list->hide();
        QLineEdit::keyPressEvent(event);
        return;
    }
}

void KesZGInputEdit::focusOutEvent(QFocusEvent *)
{
    // Left empty on purpose: the line edit's own focus-out handling would
    // end the input while the user picks from the pop-up list.
}
