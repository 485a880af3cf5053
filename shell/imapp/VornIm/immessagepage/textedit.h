#pragma once

#include "vornim_global.h"
#include "vornobject.h"

#include <QSize>
#include <QTextEdit>

namespace Imx {

// The message input: text, emoji pictures and picture files. Every picture is
// a text image whose name is the path of its local file, which the sender
// reads back when it turns the document into messages.
class VORNIM_EXPORT TextEdit : public QTextEdit, public VornObject
{
    Q_OBJECT

public:
    explicit TextEdit(QWidget *parent = nullptr, QString name = QString());

    void insertImageFile(const QString &path);
    void insertEmojiImage(const QString &path, const QSize &size);
    void insertTextAtCursor(const QString &text);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

} // namespace Imx
