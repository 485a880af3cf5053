/*
 * Fetches labels and customers from the server and feeds them into the tree model. Loading runs in
 * two steps, the label list and then the customers of those labels; creating a label also takes
 * two, the label itself and then its binding to the chosen customers. Each kind of request keeps
 * its latest id in a member, and a reply with another id is dropped, so an outdated answer cannot
 * overwrite newer data. Head images are downloaded separately, one group at a time.
 */
#include "tag/tagdataprovider.h"

#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "resource/resourcehelper.h"
#include "tag/labelwithcustomers.h"
#include "tag/tagbuildtreemodel.h"

#include <QPointer>

#include <algorithm>

namespace Imx {

namespace {

// Returns true after it has told the user, so callers only need to return. prefix names the step
// that failed.
template<class Reply>
bool failed(const Reply &reply, const QString &prefix)
{
    if (reply.err_code == 0)
        return false;
    FailureBox::show(nullptr, QStringLiteral("系统提示"), prefix + getRetCodeText(reply.err_code, QString::fromStdString(reply.err_msg)));
    return true;
}

} // namespace

TagDataProvider::TagDataProvider(QObject *parent)
    : QObject(parent)
{
}

TagDataProvider::~TagDataProvider()
{
    // Reply callbacks hold this provider.
    cancelAll();
}

// The loop goes over pointers to the ids, so it can cancel a request and reset its member in one
// place. Each id must be passed to the manager before it is overwritten. Head downloads belong to
// ImInnerDataMgr and are cancelled there.
void TagDataProvider::cancelAll()
{
    IMMsgManager *manager = IMMsgManager::instance();
    for (unsigned int *id : {&m_listReqId, &m_byTagReqId, &m_createReqId, &m_bindReqId}) {
        manager->cancleReq(*id);
        *id = kIdle;
    }
    if (m_headReqId != kIdle)
        ImInnerDataMgr::instance()->cancle(m_headReqId);
    m_headReqId = kIdle;
}

// First step of loading. A second call replaces the stored id, so the reply to the earlier one is
// ignored.
void TagDataProvider::reqTagList()
{
    StaffLabelManageRequest request;
    request.type = 3;
    m_listReqId = kIdle;
    m_listReqId = IMMsgManager::instance()->sendStaffLabelManageRequest(
        request, [this](unsigned int id, const StaffLabelManageResponse &reply) { onTagListResponse(id, reply); });
}

void TagDataProvider::onTagListResponse(unsigned int id, const StaffLabelManageResponse &reply)
{
    if (id != m_listReqId)
        return;
    m_listReqId = kIdle;
    if (failed(reply, QStringLiteral("查询标签列表失败：")))
        return;
    // Replaces the old labels only after a successful reply; on failure the previous list stays in
    // use.
    m_tagList = reply.labels;
    m_tagMap.clear();
    if (!m_tagList.isEmpty()) {
        GetCustomerByLabelRequest request;
        for (const LabelInfo &label : qAsConst(m_tagList)) {
            m_tagMap.insert(label.lable_id, label);
            request.lable_ids << label.lable_id;
        }
        m_byTagReqId = kIdle;
        m_byTagReqId = IMMsgManager::instance()->sendGetCustomerByLabelRequest(
            request, [this](unsigned int rid, const GetCustomerByLabelResponse &r) { onCustomerByTagResponse(rid, r); });
        return;
    }
    // No labels: the tree still shows the customers without one.
    onCustomerByTagResponse(m_byTagReqId, GetCustomerByLabelResponse());
}

void TagDataProvider::onCustomerByTagResponse(unsigned int id, const GetCustomerByLabelResponse &reply)
{
    if (id != m_byTagReqId)
        return;
    m_byTagReqId = kIdle;
    if (failed(reply, QStringLiteral("根据标签查询关联用户失败：")))
        return;
    // Labels come from the reply just before, contacts from the local cache; the reply itself only
    // links label ids and uids.
    const QVector<LabelWithCustomers> groups =
        groupContactsByLabel(reply.label_with_uid, m_tagMap, ImInnerDataMgr::instance()->getMailListMap());
    if (m_model)
        m_model->setTagGroups(groups);
}

void TagDataProvider::reqHeadFiles(const QVector<quint64> &uids, quint64 tagId)
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    // Only one download is tracked. Expanding another group gives up the previous one, even if the
    // new group turns out to be empty.
    if (m_headReqId != kIdle) {
        cache->cancle(m_headReqId);
        m_headReqId = kIdle;
    }
    QVector<QString> urls;
    const QMap<quint64, InnerCustomer> &contacts = cache->getMailListMap();
    for (quint64 uid : uids) {
        const auto it = contacts.constFind(uid);
        // Keeps one entry per uid: a customer missing from the contacts gets an empty string
        // instead of being skipped.
        urls << (it == contacts.constEnd() ? QString() : QString::fromStdString(it->customer.userinfo.url));
    }
    if (urls.isEmpty())
        return;
    m_headUids = uids;
    m_headTagId = tagId;
    // The callback holds a QPointer, which turns null when the provider is deleted, so a download
    // that ends later does nothing. The message requests capture this directly and rely on
    // cancelAll in the destructor.
    QPointer<TagDataProvider> self(this);
    m_headReqId = cache->getResourceHelper()->downLoadFile(urls, [self](unsigned int id) {
        if (self)
            self->onHeadFileResponse(id);
    });
}

void TagDataProvider::onHeadFileResponse(unsigned int id)
{
    if (id != m_headReqId)
        return;
    m_headReqId = kIdle;
    // The callback brings only an id, so group and customers come from the members set when the
    // download started.
    if (m_model)
        m_model->refreshHeadIcons(m_headUids, m_headTagId);
}

// First step of creating a label. The uids wait in m_bindUids, because binding needs the label id
// that only the server's reply contains.
void TagDataProvider::createTag(const QString &name, const QVector<quint64> &uids)
{
    StaffLabelManageRequest request;
    request.type = 1;
    LabelInfo label;
    label.lable_info = name.toUtf8().toStdString();
    label.lable_type = 1;
    request.staff_lable_info << label;
    m_bindUids = uids;
    m_createReqId = kIdle;
    m_createReqId = IMMsgManager::instance()->sendStaffLabelManageRequest(
        request, [this](unsigned int id, const StaffLabelManageResponse &reply) { onCreateTagResponse(id, reply); });
}

void TagDataProvider::onCreateTagResponse(unsigned int id, const StaffLabelManageResponse &reply)
{
    if (id != m_createReqId)
        return;
    m_createReqId = kIdle;
    if (failed(reply, QStringLiteral("添加标签失败：")))
        return;
    if (m_bindUids.isEmpty())
        return;
    m_createdTags = reply.labels;
    if (m_createdTags.isEmpty())
        return;
    // Recorded at once, so TagBuildPanel refuses the same name from now on without a reload. That
    // holds even if the binding below fails and the tree does not show the label.
    m_tagList << m_createdTags.first();
    m_tagMap.insert(m_createdTags.first().lable_id, m_createdTags.first());
    reqBindTag();
}

void TagDataProvider::reqBindTag()
{
    if (m_createdTags.isEmpty() || m_bindUids.isEmpty())
        return;
    IMMsgManager *manager = IMMsgManager::instance();
    // Only the latest binding is awaited, so an earlier one is cancelled before its id is lost.
    manager->cancleReq(m_bindReqId);
    m_bindReqId = kIdle;
    StaffLabelRelationRequest request;
    request.type = 1;
    // Sends one pair per customer, each with the same label id: three uids give three pairs.
    for (quint64 uid : qAsConst(m_bindUids)) {
        StaffLabelWithCustomer pair;
        pair.uid = uid;
        pair.staff_lable_id = m_createdTags.first().lable_id;
        request.labels << pair;
    }
    m_bindReqId = manager->sendStaffLabelRelationRequest(
        request, [this](unsigned int id, const StaffLabelRelationResponse &reply) { onBindTagResponse(id, reply); });
}

// Last step: builds the new group from local data instead of loading the tree again, which would
// also lose the ticks.
void TagDataProvider::onBindTagResponse(unsigned int id, const StaffLabelRelationResponse &reply)
{
    if (id != m_bindReqId)
        return;
    m_bindReqId = kIdle;
    if (failed(reply, QStringLiteral("绑定标签失败：")))
        return;
    if (m_createdTags.isEmpty() || m_bindUids.isEmpty())
        return;
    const LabelInfo &tag = m_createdTags.first();
    LabelWithCustomers group;
    group.id = tag.lable_id;
    group.name = tag.lable_info;
    group.type = tag.lable_type;
    const QMap<quint64, InnerCustomer> &contacts = ImInnerDataMgr::instance()->getMailListMap();
    for (quint64 uid : qAsConst(m_bindUids)) {
        const auto it = contacts.constFind(uid);
        // Contacts may have changed since the request; uids no longer found are left out of the
        // group.
        if (it == contacts.constEnd())
            continue;
        group.customers << *it;
        group.customerMap.insert(uid, *it);
    }
    // With no known customer left there is no group to show, and the tree stays unchanged.
    if (!group.customers.isEmpty() && m_model)
        m_model->addTagGroup(group);
}

void TagDataProvider::clearData()
{
    m_tagMap.clear();
    m_tagList.clear();
    m_headUids.clear();
    // Without this a reply still under way would fill the lists again after they were cleared.
    cancelAll();
}

} // namespace Imx
