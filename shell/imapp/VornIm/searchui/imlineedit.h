#pragma once

#include "vornim_global.h"

#include <QLineEdit>
#include <QPointer>

class IMSearchView;

// Arrow keys and Enter steer the drop-down while the typed text stays here.
class VORNIM_EXPORT IMLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit IMLineEdit(IMSearchView *view, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<IMSearchView> m_view;
};
