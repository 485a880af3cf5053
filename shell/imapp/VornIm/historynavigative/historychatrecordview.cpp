/*
 * Shows the history rows, turns clicks and scrolling into callbacks and signals, and offers copy
 * and save for pictures. The model supplies the rows and the delegate paints them; while painting,
 * the delegate also finds the picture under the mouse, and the menu actions ask it for that path.
 * So a paint has to come before the menu opens. The owner sets m_searching, which decides whether
 * an empty text list shows the not-found line.
 */
#include "historynavigative/historychatrecordview.h"

#include "helpers/failurebox.h"
#include "historynavigative/historychatrecorddelegate.h"
#include "historynavigative/historychatrecordmodel.h"
#include "outsidepicture.h"
#include "privatefiles.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

HistoryChatRecordView::HistoryChatRecordView(int mode, ClickCallback onClick, QWidget *parent)
    : QListView(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("HistoryChatRecordView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);

    m_menu = new QMenu(viewport());
    connect(m_menu->addAction(QStringLiteral("复制")), &QAction::triggered, this, &HistoryChatRecordView::copyImage);
    connect(m_menu->addAction(QStringLiteral("另存为")), &QAction::triggered, this,
            &HistoryChatRecordView::saveImageAs);

    m_delegate = new HistoryChatRecordDelegate(mode, onClick, this);
    m_model = new HistoryChatRecordModel(mode);
    setItemDelegate(m_delegate);
    setModel(m_model);

    if (mode == HistoryChatRecordModel::TextMode) {
        // A text row is one message, so the row click names it. An image row is a whole day, where
        // a row click could not tell which picture was meant; the delegate is given the callback
        // as well.
        connect(this, &QAbstractItemView::clicked, this, [this, onClick](const QModelIndex &index) {
            if (index.row() < 0 || index.column() < 0 || !index.model())
                return;
            const RecordTextData record = index.data().value<RecordTextData>();
            if (onClick)
                onClick(record.svrmsgid, record.msgtime);
        });
    } else {
        // A day of pictures can be taller than the viewport; scrolling by whole rows would jump
        // past part of it.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    }

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == verticalScrollBar()->maximum())
            emit signalScrollMaxValueTriggle();
    });
}

HistoryChatRecordView::~HistoryChatRecordView()
{
    // Both are detached first, so the view is not left with pointers to deleted objects.
    setModel(nullptr);
    setItemDelegate(nullptr);
    delete m_model;
    delete m_delegate;
}

QString HistoryChatRecordView::notFoundText()
{
    return QStringLiteral("找不到包含该关键字的结果");
}

void HistoryChatRecordView::appendRecords(const QVariant &rows)
{
    if (m_mode == HistoryChatRecordModel::TextMode)
        m_model->appendTextRecords(rows.value<QVector<RecordTextData>>());
    viewport()->update();
}

void HistoryChatRecordView::clearHistory()
{
    // The signal goes out before the rows do, so a directly connected slot still sees them.
    emit signalHistoryClear();
    m_model->clear();
    viewport()->update();
}

void HistoryChatRecordView::mousePressEvent(QMouseEvent *event)
{
    QAbstractItemView::mousePressEvent(event);
    // Only pictures can be copied or saved; the text page has no menu.
    if (event->button() == Qt::RightButton && m_mode == HistoryChatRecordModel::ImageMode) {
        // The menu acts on the picture under this press, which the delegate
        // finds while painting.
        viewport()->repaint();
        m_menu->exec(event->globalPos());
    }
}

void HistoryChatRecordView::paintEvent(QPaintEvent *event)
{
    if (m_mode == HistoryChatRecordModel::TextMode && m_model->rowCount() == 0 && m_searching) {
        QPainter painter(viewport());
        // The skin's ink for this list, readable on its background.
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect(), Qt::AlignCenter, notFoundText());
        return;
    }
    QListView::paintEvent(event);
    m_delegate->paintFinished();
}

void HistoryChatRecordView::copyImage()
{
    m_menuImagePath = m_delegate->currentImagePath();
    // A copy holds the picture whole, so only one within the picture limits.
    const QImage picture = OutsidePicture::readImage(m_menuImagePath, QSize());
    // A picture that cannot be read leaves the clipboard as it was.
    if (!picture.isNull())
        QGuiApplication::clipboard()->setImage(picture);
    m_menuImagePath.clear();
}

void HistoryChatRecordView::saveImageAs()
{
    // The path is taken before the dialog opens, since the dialog runs an event loop in which the
    // list may repaint and the delegate's answer change.
    m_menuImagePath = m_delegate->currentImagePath();
    const QString target = QFileDialog::getSaveFileName(
        this, QStringLiteral("另存为"), m_menuImagePath,
        QCoreApplication::translate("HistoryChatRecordView", "Images (*.png *.jpg)"));
    if (target.isEmpty())
        return;

    // The dialog has asked about overwriting already; the new bytes go to a
    // temporary file beside the target and replace it in one rename.
    QString error;
    QFile source(m_menuImagePath);
    // An empty error stands for success from here on; a failure has to fill it to reach the
    // message box.
    if (m_menuImagePath.isEmpty() || !source.open(QIODevice::ReadOnly)) {
        error = m_menuImagePath.isEmpty() ? QStringLiteral("没有可保存的图片") : source.errorString();
    } else {
        PrivateFiles::saveWhole(target, source.readAll(), &error);
    }
    m_menuImagePath.clear();
    if (error.isEmpty())
        return;
    Imx::FailureBox::show(this, QStringLiteral("系统提示"), QStringLiteral("图片另存失败：") + error);
}
