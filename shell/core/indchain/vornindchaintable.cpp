/*
 * Turns two constant arrays of text pairs into maps, one from block code to chain name and one
 * from chain name to id. The getters can be chained: BK0490 gives 军工, and that name gives
 * military. Nothing in the code ties the arrays together, so a name changed in one must be changed
 * by hand in the other, character for character.
 */
#include "indchain/vornindchaintable.h"

namespace {

// Plain pointers to literals let the arrays be constexpr; no QString is built before a getter is
// called.
struct TextPair
{
    const char *key;
    const char *value;
};

constexpr TextPair kBlockCodeChainNames[] = {
    {"BK0433", "农林牧渔"}, {"BK0438", "食品饮料"}, {"BK0473", "证券"},     {"BK0490", "军工"},
    {"BK0493", "新能源汽车"}, {"BK0554", "物联网"}, {"BK0588", "光伏"},     {"BK0655", "网络安全"},
    {"BK0662", "教育"},     {"BK0714", "5G"},       {"BK0727", "医疗生物"}, {"BK0814", "飞机制造"},
    {"BK0917", "半导体"},
};

// The ids reach callers exactly as spelt here, so a new spelling changes the result of
// getNameIdMap.
constexpr TextPair kChainNameIds[] = {
    {"军工", "military"}, {"新能源汽车", "new_energy_vehicles"}, {"卫星导航", "satellite_navigation"},
    {"电池", "battery"}, {"燃料电池", "fuel_battery"}, {"锂电池", "lithium_battery"},
    {"充电桩", "charging_pile"}, {"飞机制造", "aircraft_manufactur"}, {"三元电池", "ternary_battery"},
    {"3D打印", "3d_print"}, {"机器人", "robot"}, {"无人机", "uav"},
    {"大健康", "general_health"}, {"医疗器械", "medical_instrument"}, {"医药生物", "medical_biology"},
    {"生物制品", "biological_product"}, {"口罩", "face_mask"}, {"消毒液", "disintectant"},
    {"机场航空", "airport"}, {"高速公路", "express_way"}, {"电力", "power"},
    {"一带一路", "one_belt_one_road"}, {"物流", "logistics"}, {"PPP", "ppp"},
    {"建筑材料", "building_material"}, {"光伏", "photovoltaic"}, {"高铁", "high_speed_rail"},
    {"环保", "environment_protection"}, {"风电", "wind_power"}, {"核电", "nuclear_power"},
    {"牲畜养殖", "livestock"}, {"种业", "seed"}, {"零售", "retail"},
    {"农林牧渔", "agriculture_fishery"}, {"无人超市", "unmanned_supermarket"}, {"车载摄像头", "car_camera"},
    {"食品饮料", "food_beverage"}, {"无人驾驶", "driverless"}, {"证券", "stock"},
    {"银行", "bank"}, {"长租公寓", "long_term_apartment"}, {"金融", "finance"},
    {"消费金融", "consumer_finance"}, {"宏观经济", "general_economic"}, {"半导体", "semiconductor"},
    {"无线充电", "wireless_charging"}, {"印制电路板", "printed_circuit_board"}, {"工业互联网", "industrial_internet"},
    {"华为", "huawei"}, {"计算机", "computer"}, {"消费电子", "consumer_electronic"},
    {"LED", "led"}, {"IDC", "idc"}, {"显示器件", "display_device"},
    {"共享单车", "sharing_bike"}, {"指纹识别", "fingerprint_recognition"}, {"人脸识别", "face_recognition"},
    {"3D玻璃", "3d_glass"}, {"智能安防", "smart_security"}, {"大数据", "big_data"},
    {"人工智能", "artificial_intelligence"}, {"触摸屏", "touch_screen"}, {"膜", "membrane"},
    {"电子竞技", "e_sports"}, {"物联网", "internet_of_things"}, {"区块链", "blockchain"},
    {"智能家居", "smart_home"}, {"教育", "education"}, {"体育", "sport"},
    {"蓝宝石", "sapphire"}, {"网红经济", "blogebrity"}, {"传感器", "sensor"},
    {"量子通信", "quantum_communication"}, {"网络安全", "internet_sercurity"}, {"智能手机", "smart_phone"},
    {"VR", "vr"}, {"影视传媒", "visual_media"}, {"5G", "5g"},
    {"房地产", "real_estate"}, {"化纤", "chemical_fiber"}, {"水泥", "cement"},
    {"煤化工", "coal_chemical"}, {"油气开采", "oil_gas_exploitation"}, {"化工", "chemical"},
    {"有色金属", "nonferrous_metal"}, {"海洋工程装备", "maring_engineering_equipment"}, {"煤炭", "coal"},
    {"超导材料", "superconducting_material"}, {"钛白粉", "titanium_dioxide"}, {"石墨烯", "graphene"},
    {"稀土", "tombarthite"}, {"液态金属", "liquid_metal"}, {"钢铁", "steel"},
};

// Taking the array by reference lets the compiler deduce N, so a row added to an array needs no
// count to be updated.
template <std::size_t N>
QMap<QString, QString> tableOf(const TextPair (&pairs)[N])
{
    QMap<QString, QString> table;
    // Should a key occur twice, insert keeps the later pair. fromUtf8 requires the literals to be
    // UTF-8, or the Chinese keys would not match.
    for (const TextPair &pair : pairs)
        table.insert(QString::fromUtf8(pair.key), QString::fromUtf8(pair.value));
    return table;
}

} // namespace

QMap<QString, QString> VornIndChainTable::getBlockCodeIndChainNameMap()
{
    // Built on the first call, once even if threads race for it. The copy returned shares its data
    // until someone changes it, so a caller cannot alter the table.
    static const QMap<QString, QString> table = tableOf(kBlockCodeChainNames);
    return table;
}

QMap<QString, QString> VornIndChainTable::getNameIdMap()
{
    // Separate from the other table and built on its own first call.
    static const QMap<QString, QString> table = tableOf(kChainNameIds);
    return table;
}
