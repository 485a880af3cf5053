#pragma once

#include "vornim_global.h"

#include <QLabel>
#include <QPixmap>
#include <QString>

// The peer's round head picture and name, drawn as one centred group.
// QLabel's own text is not used.
class VORNIM_EXPORT HeadLabel : public QLabel
{
    Q_OBJECT

public:
    HeadLabel(const QString &name, const QString &headPath, QWidget *parent = nullptr);

    void setHeadImage(const QPixmap &image) { m_head = image; }
    void setName(const QString &name) { m_name = name; }
    QPixmap headImage() const { return m_head; }
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_head;
    QString m_name;
};
