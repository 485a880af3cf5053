#pragma once

#include "ioccontainer.h"
#include "vornim_global.h"

#include <QObject>

namespace Imx {

// The chat pages a host creates by class name. One factory per process, made
// on the first getIoc(); its container is filled once and never changes.
class VORNIM_EXPORT PageFactory : public QObject
{
    Q_OBJECT

public:
    ~PageFactory() override;

    // GUI thread: the first call builds the factory and registers the pages.
    static IocContainer *getIoc();

private:
    explicit PageFactory(QObject *parent = nullptr);

    template<typename Page>
    void registerPage(const char *className)
    {
        m_ioc.registerCreator(className, [](QWidget *parent, QString name) -> BasePage * {
            return new Page(parent, name);
        });
    }

    IocContainer m_ioc;
};

} // namespace Imx
