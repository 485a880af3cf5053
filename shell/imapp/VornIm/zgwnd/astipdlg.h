#pragma once

#include "vornim_global.h"

#include <QDialog>

// Small confirmation box of the diagnosis lists; exec() gives 1 for "确定".
class VORNIM_EXPORT ASTipDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ASTipDlg(const QString &text, QWidget *parent = nullptr);
};
