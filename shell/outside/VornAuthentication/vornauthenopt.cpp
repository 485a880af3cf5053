#include "vornauthenopt.h"

VornAuthenOpt *VornAuthenOpt::instance()
{
    static VornAuthenOpt opt;
    return &opt;
}

VornAuthen::UserInfo VornAuthenOpt::logUserInfo()
{
    return m_userInfo;
}

VornAuthen::UserProfile VornAuthenOpt::getUserProfile() const
{
    return m_userProfile;
}

void VornAuthenOpt::setLogUserInfo(const VornAuthen::UserInfo &info)
{
    m_userInfo = info;
}

void VornAuthenOpt::setUserProfile(const VornAuthen::UserProfile &profile)
{
    m_userProfile = profile;
}
