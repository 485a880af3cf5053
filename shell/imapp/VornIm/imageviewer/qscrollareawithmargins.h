#pragma once

#include "vornim_global.h"

#include <QMargins>
#include <QScrollArea>

// A scroll area that keeps a fixed margin between its frame and the picture.
class VORNIM_EXPORT QScrollAreaWithMargins : public QScrollArea
{
    Q_OBJECT

public:
    explicit QScrollAreaWithMargins(const QMargins &margins, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QMargins m_margins;
};
