/*
 * A set of small widgets and dialogs that work independently of each other. The shortcut list is
 * the one with real input: its constructor reads the shortcut file through readShortcutRows and
 * fills a read-only table from the result. The bell keeps integer flags and mirrors them into a
 * style property. The others report clicks, show fixed text, carry a shared signal or write to the
 * outside call log.
 */
#include "smallcontrols.h"

#include "outsidecalllog.h"

#include "vorncfg.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QMouseEvent>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

ActivityLabel::ActivityLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // Without this QLabel would guess the format and could render text that looks like markup.
    setTextFormat(Qt::PlainText);
}

void ActivityLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Qt delivers the release to the label that was pressed even if the pointer has left it, so
    // the position is checked: dragging off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit clicked();
}

BellButton::BellButton(QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(QStringLiteral("dingpanbutton"));
    updateLook();
}

void BellButton::setStates(int flags)
{
    m_states = flags;
    updateLook();
}

void BellButton::removeFlag(int flag)
{
    // Clears just the given bits: with states 6, removing flag 4 leaves 2. A flag that is not set
    // changes nothing.
    m_states &= ~flag;
    updateLook();
}

void BellButton::updateLook()
{
    setProperty("state", m_states);
    // A style sheet rule that selects on the property is not evaluated again when the property
    // changes; unpolishing and polishing makes the new state visible. The property must be set
    // first.
    style()->unpolish(this);
    style()->polish(this);
}

KeyPopWnd::KeyPopWnd(QWidget *parent)
    : BaseDialog(parent)
{
    setObjectName(QStringLiteral("KeyPopWnd"));
    setWindowTitle(QStringLiteral("快捷键列表"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *heading = new QLabel(QStringLiteral("青禾理财PC客户端的键盘快捷键"), this);
    heading->setTextFormat(Qt::PlainText);
    // Read once, here: a change to the file shows only in a newly constructed window.
    const QList<Row> rows = readShortcutRows(Vorncfg::getInstance()->getShortCutCfgPath());
    m_table = new QTableWidget(rows.size(), 2, this);
    m_table->setObjectName(QStringLiteral("shortcutTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("功能"), QStringLiteral("快捷键")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (int i = 0; i < rows.size(); ++i) {
        // The table takes ownership of the items.
        m_table->setItem(i, 0, new QTableWidgetItem(rows.at(i).name));
        m_table->setItem(i, 1, new QTableWidgetItem(rows.at(i).keys));
    }
    // The empty table stays in place below; only the heading tells the user.
    if (rows.isEmpty())
        heading->setText(QStringLiteral("没有可用的快捷键。"));

    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeKeyPopWnd"));
    close->setDefault(true);
    // The same slot that QDialog runs for Escape, so both ways of closing behave alike.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(360, 440);
}

QList<KeyPopWnd::Row> KeyPopWnd::readShortcutRows(const QString &path)
{
    constexpr qint64 kMaxFileBytes = 1024 * 1024;
    QList<Row> rows;
    QFile file(path);
    // The limit is inclusive: a file of exactly 1048576 bytes is still read. The isFile test turns
    // away directories and missing paths.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return rows;
    // The read is capped as well, in case the file grows after the size check. Malformed JSON
    // gives a null document, whose object and array are empty, so the loop does not run.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxFileBytes));
    const QJsonArray keys = doc.object().value(QStringLiteral("keys")).toArray();
    for (const QJsonValue &value : keys) {
        const QJsonObject entry = value.toObject();
        // toBool gives false for a missing value or one that is not a JSON boolean, so an entry
        // with "enable": 1 is skipped too.
        if (!entry.value(QStringLiteral("modify")).toBool() || !entry.value(QStringLiteral("enable")).toBool())
            continue;
        const QKeySequence sequence(entry.value(QStringLiteral("value")).toString(), QKeySequence::NativeText);
        // An empty text gives an empty sequence, and a part Qt cannot parse becomes Key_unknown. A
        // sequence may hold several chords, as in "Ctrl+K, Ctrl+X"; one unreadable chord rejects
        // the whole entry.
        bool readable = !sequence.isEmpty();
        for (int i = 0; i < sequence.count(); ++i)
            readable = readable && sequence[i] != int(Qt::Key_unknown);
        if (!readable)
            continue;
        rows.append({entry.value(QStringLiteral("name")).toString(), sequence.toString(QKeySequence::NativeText)});
    }
    return rows;
}

SelfStockImportDialog::SelfStockImportDialog(QWidget *parent)
    : BaseDialog(parent)
{
    setObjectName(QStringLiteral("SelfStockImportDialog"));
    setWindowTitle(QStringLiteral("导入自选股"));
    auto *layout = new QVBoxLayout(this);
    // Takes its text from the window title, which must therefore be set before this.
    auto *title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("standInTitle"));
    auto *line = new QLabel(QStringLiteral("这里会从其他软件导出的文件导入自选股；本程序的示例环境不读取任何文件。"), this);
    line->setObjectName(QStringLiteral("standInText"));
    for (QLabel *label : {title, line}) {
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("standInClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    setMinimumWidth(360);
}

InfoStyle *InfoStyle::instance()
{
    static InfoStyle *style = new InfoStyle;
    return style;
}

StockWaringDetailWidget::StockWaringDetailWidget(QWidget *parent)
    : BaseWidget(parent)
{
    setObjectName(QStringLiteral("StockWaringDetailWidget"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Closing deletes the widget, so a pointer kept elsewhere must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(300, 200);
}

void StockWaringDetailWidget::OnStockCodeChange()
{
    OutsideCallLog::append(QStringLiteral("StockWaringDetailWidget::setStockCode(%1)").arg(getStockCode()));
}

// Only added reaches the log; the groups, position and flags are ignored.
void AddZXSuccessTip::showTips(bool added, const QStringList &, const QPoint &, int)
{
    OutsideCallLog::append(QStringLiteral("AddZXSuccessTip::showTips(%1)").arg(added ? "true" : "false"));
}
