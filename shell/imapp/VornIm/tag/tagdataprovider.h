#pragma once

#include "immsgmanager/imrecords.h"
#include "vornim_global.h"

#include <QMap>
#include <QObject>
#include <QVector>

namespace Imx {

class TagBuildTreeModel;

// Loads the adviser's labels and their customers into the label tree,
// creates a label with its customers, and fetches head images of an opened
// group. Replies count only while their id is the one kept here.
class VORNIM_EXPORT TagDataProvider : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned int kIdle = 0xFFFFFFFFu;

    explicit TagDataProvider(QObject *parent = nullptr);
    ~TagDataProvider() override;

    void setModel(TagBuildTreeModel *model) { m_model = model; }
    void reqTagList();
    void clearData();
    void reqHeadFiles(const QVector<quint64> &uids, quint64 tagId);
    void createTag(const QString &name, const QVector<quint64> &uids);
    const QVector<LabelInfo> &getTagList() const { return m_tagList; }

    unsigned int listReqId() const { return m_listReqId; }
    unsigned int byTagReqId() const { return m_byTagReqId; }
    unsigned int headReqId() const { return m_headReqId; }

private:
    void onTagListResponse(unsigned int id, const StaffLabelManageResponse &reply);
    void onCustomerByTagResponse(unsigned int id, const GetCustomerByLabelResponse &reply);
    void onCreateTagResponse(unsigned int id, const StaffLabelManageResponse &reply);
    void onBindTagResponse(unsigned int id, const StaffLabelRelationResponse &reply);
    void onHeadFileResponse(unsigned int id);
    void reqBindTag();
    void cancelAll();

    QVector<LabelInfo> m_tagList;
    QMap<quint64, LabelInfo> m_tagMap;
    TagBuildTreeModel *m_model = nullptr;
    unsigned int m_listReqId = kIdle;
    unsigned int m_headReqId = kIdle;
    unsigned int m_byTagReqId = kIdle;
    QVector<quint64> m_headUids;
    quint64 m_headTagId = 0;
    unsigned int m_createReqId = kIdle;
    QVector<quint64> m_bindUids;
    QVector<LabelInfo> m_createdTags;
    unsigned int m_bindReqId = kIdle;
};

} // namespace Imx
