#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <QString>

#include "any.h"

class BasePage;
class QWidget;

// Pages created by class name. Header-only so that the program and the chat
// library each compile their own copy; filled and used on the GUI thread.
class IocContainer
{
public:
    using PageCreator = std::function<BasePage *(QWidget *, QString)>;

    void registerCreator(const std::string &name, PageCreator creator)
    {
        registerAny(name, Any(std::move(creator)));
    }

    // Kept apart so that a wrongly typed entry can be stored and its
    // failure tested; create() accepts only a PageCreator.
    void registerAny(const std::string &name, Any value)
    {
        if (m_creators.count(name))
            throw std::invalid_argument("不允许重复注册对象到Ioc容器");
        m_creators.emplace(name, std::move(value));
    }

    BasePage *create(const std::string &name, QWidget *parent, const QString &pageName) const
    {
        auto it = m_creators.find(name);
        if (it == m_creators.end())
            throw std::invalid_argument("对象没有向IOC容器注册");
        PageCreator creator = it->second.AnyCast<PageCreator>();
        return creator(parent, pageName);
    }

    bool contains(const std::string &name) const { return m_creators.count(name) != 0; }

private:
    std::unordered_map<std::string, Any> m_creators;
};
