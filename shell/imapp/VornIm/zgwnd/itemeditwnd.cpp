#include "itemeditwnd.h"

#include <QEvent>

ItemEditWnd::ItemEditWnd(QWidget *parent)
    : Imx::TextEdit(parent, QString())
{
    installEventFilter(this);
    setPlaceholderText(hintText());
    // A reply is sent as chat messages: a paste no message could carry is
    // refused before its layout stalls the window.
    setTextLimit(kMessageTextLimit);
}

QString ItemEditWnd::hintText()
{
    return QStringLiteral("请输入诊股内容（支持文字编辑和拖动或粘贴图片）");
}

bool ItemEditWnd::eventFilter(QObject *watched, QEvent *event)
{
    const bool empty = document()->isEmpty();
    switch (event->type()) {
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
        if (empty)
            setPlaceholderText(QString());
        break;
    case QEvent::KeyPress:
    case QEvent::Leave:
    case QEvent::Paint:
        setPlaceholderText(empty ? hintText() : QString());
        break;
    default:
        break;
    }
    return Imx::TextEdit::eventFilter(watched, event);
}
