/*
 * A QTableView under its own class name, with unchanged behaviour.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QTableView>

class VORNBASECONTROL_EXPORT SearchResultTableView : public QTableView
{
    Q_OBJECT
public:
    explicit SearchResultTableView(QWidget *parent = nullptr);
};
