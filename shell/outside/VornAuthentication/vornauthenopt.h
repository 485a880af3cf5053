#pragma once

#include "vornauthentication_global.h"
#include "userinfo.h"
#include "userprofile.h"

// The process-wide login object. Nobody is signed in until the login flow (or
// a test) sets a user. GUI thread only.
class VORNAUTHENTICATION_EXPORT VornAuthenOpt
{
public:
    static VornAuthenOpt *instance();

    VornAuthen::UserInfo logUserInfo();
    VornAuthen::UserProfile getUserProfile() const;

    // Log-in and test seams.
    void setLogUserInfo(const VornAuthen::UserInfo &info);
    void setUserProfile(const VornAuthen::UserProfile &profile);

private:
    VornAuthenOpt() = default;

    VornAuthen::UserInfo m_userInfo;
    VornAuthen::UserProfile m_userProfile;
};
