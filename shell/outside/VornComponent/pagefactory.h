#pragma once

#include "vorncomponent_global.h"
#include "basepage.h"
#include "ioccontainer.h"

class QLabel;

// The container of the shell's page creators. The page libraries are not
// part of this build: every class name of the shell's page table is
// registered with a placeholder page that shows the page's caption.
class VORNCOMPONENT_EXPORT PageFactory
{
public:
    static IocContainer *getIoc();
};

class VORNCOMPONENT_EXPORT PlaceholderPage : public BasePage
{
    Q_OBJECT

public:
    PlaceholderPage(QWidget *parent, const QString &busName, const QString &caption);

    QString caption() const { return m_caption; }

private:
    QString m_caption;
};
