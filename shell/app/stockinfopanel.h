#pragma once

#include "basewidget.h"

class ActivityLabel;

// One index of the status bar's ticker: its name and its value line.
class StockInfoPanel : public BaseWidget
{
    Q_OBJECT

public:
    explicit StockInfoPanel(const QString &name, QWidget *parent = nullptr);

    void createWg();
    ActivityLabel *valueLabel() const { return m_valueLabel; }
    QString indexName() const { return m_name; }

signals:
    void clicked(QString code);

private:
    ActivityLabel *m_valueLabel = nullptr;
    QString m_name;
};
