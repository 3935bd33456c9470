/*
 * Copies the settings record to and from numbered profiles in the configuration. ProfileFields
 * builds one list that pairs a profile key with functions that read and write the matching field,
 * and both directions walk that list, so a key added there is exported and imported alike. The
 * functions refer to the live record, which must outlive the list. Import finishes with steps that
 * bring dependent values back in line with what was read.
 */
#include <functional>
#include <optional>
#include <vector>

#include "app/app_environment.h"
#include "app/settings/settings_record.h"

namespace {

// One key of a settings profile: how to take its value from the record and how to store it back.
struct ProfileField {
    std::string key;
    // Also tells the two kinds apart: export and import treat a field as text exactly when this is
    // empty, so an integer field must set it.
    std::function<int()> getInt;  // null for a text key
    std::function<void(int)> setInt;
    std::function<std::string()> getText;
    std::function<void(const std::string&)> setText;
    // Used when the profile lacks the key. Left empty, the record's current value is offered as
    // the default instead.
    std::optional<int> importDefault;  // in place of the current value
};

// The lambdas hold a reference to the field itself, not a copy, so a set writes straight into the
// record.
ProfileField IntField(std::string key, int& field) {
    return {std::move(key), [&field] { return field; }, [&field](int v) { field = v; }, {}, {}, {}};
}

ProfileField IntField(std::string key, std::function<int()> get, std::function<void(int)> set) {
    return {std::move(key), std::move(get), std::move(set), {}, {}, {}};
}

ProfileField TextField(std::string key, std::string& field) {
    return {std::move(key), {}, {}, [&field] { return field; }, [&field](const std::string& v) { field = v; }, {}};
}

// For fixed-size texts. maxChars goes to SetSettingsText with every import, so a profile edited by
// hand is held to the same limit as the one given here.
template <size_t N>
ProfileField TextField(std::string key, SettingsText<N>& field, size_t maxChars) {
    return {std::move(key),
            {},
            {},
            [&field] { return GetSettingsText(field); },
            [&field, maxChars](const std::string& v) { SetSettingsText(field, v, maxChars); },
            {}};
}

// Only the low 8 bits of an imported number are kept: 300 becomes 44.
ProfileField ByteField(std::string key, uint8_t& field) {
    return IntField(
        std::move(key), [&field] { return int{field}; }, [&field](int v) { field = static_cast<uint8_t>(v); });
}

// Passes the 32 bits through a signed integer. A word of 4294967295 is exported as -1 and comes
// back as 4294967295.
ProfileField WordField(std::string key, uint32_t& field) {
    return IntField(
        std::move(key), [&field] { return static_cast<int>(field); },
        [&field](int v) { field = static_cast<uint32_t>(v); });
}

std::vector<ProfileField> ProfileFields(SettingsRecord& r) {
    // VideoFrameRateRear has its own setter because the rear rate is held twice: the copy in video
    // and frameRateRearValue, the one written to a new database, must stay equal.
    std::vector<ProfileField> fields = {
        IntField("Gx", r.gsensorXyz[0]),
        IntField("Gy", r.gsensorXyz[1]),
        IntField("Gz", r.gsensorXyz[2]),
        IntField("GtimeX", r.gtimeXyz[0]),
        IntField("GtimeY", r.gtimeXyz[1]),
        IntField("GtimeZ", r.gtimeXyz[2]),
        IntField("VideoQualityFront", r.video.videoQualityFront),
        IntField(
            "VideoFrameRateRear", [&r] { return r.video.videoFrameRateRear; },
            [&r](int v) { r.video.videoFrameRateRear = r.frameRateRearValue = v; }),
        IntField("VideoFormat", r.video.videoFormat),
        IntField("TimeZone", r.timeZone),
        IntField("GsensorCarLevel", r.gsensorCarLevel),
        IntField("GsensorCarMode", r.gsensorCarMode),
        IntField("SensorSensitivity", r.sensorSensitivity),
        IntField("SensorSensitivityRear", r.sensorSensitivityRear),
        IntField("bEnableCarInfo", r.enableCarInfo),
        IntField("bEnableCarNotes", r.enableCarNotes),
        IntField("DST", r.dst),
        ByteField("UnitSpeed", r.unitSpeed),
        IntField("PowerMode", r.powerMode),
    };
    // The password is stored as four numbers, one for each character, so a zero byte or one
    // outside ASCII survives. The byte 0xE9 is exported as -23, and the mask turns it back into
    // 233, the same byte.
    for (int i = 0; i < 4; ++i) {
        char& c = r.playbackPassword[i];
        fields.push_back(IntField(
            "PbPwd" + std::to_string(i), [&c] { return int{static_cast<signed char>(c)}; },
            [&c](int v) { c = static_cast<char>(v & 0xFF); }));
    }
    fields.push_back(IntField(
        "VideoFrameRateFront", [&r] { return int{r.videoFrameRateFront}; },
        [&r](int v) {
            // Narrowed first and then copied from the narrowed field, so both copies of the front
            // rate agree even for a number that does not fit a byte.
            r.videoFrameRateFront = static_cast<uint8_t>(v);
            r.frameRateFrontValue = r.videoFrameRateFront;
        }));
    fields.push_back(TextField("Password0", r.password[0], 31));
    fields.push_back(TextField("Password1", r.password[1], 31));
    fields.push_back(TextField("UserName0", r.userName[0], 31));
    fields.push_back(TextField("UserName1", r.userName[1], 31));
    // Only the first entry spells out std::pair; the braces behind it take their type from it, so
    // the fields in one such list must have the same type.
    for (auto [key, field] : {std::pair{"NtscPal", &r.ntscPal},
                              {"Audio", &r.audio},
                              {"ChannelCount", &r.channelCount},
                              {"RecordSetting", &r.recordSetting},
                              {"RadioPulse", &r.radioPulse}}) {
        fields.push_back(IntField(key, *field));
    }
    fields.push_back(TextField("CarInfo", r.carInfo, 15));
    fields.push_back(TextField("CarNotes", r.carNotes, 40));
    for (int event = 0; event < kBeepVoiceEvents; ++event) {
        for (int kind = 0; kind < 2; ++kind) {
            fields.push_back(IntField("BeepVoice_" + std::to_string(event) + "_" + std::to_string(kind),
                                      r.beepVoice.editFlags[event][kind]));
        }
    }
    for (int i = 0; i < kBeepVoiceValues; ++i) {
        fields.push_back(IntField("BeepVoice_value_" + std::to_string(i), r.beepVoice.values[i]));
    }
    fields.push_back(WordField("HW1_Second", r.mobileye[kMobileyeHw1Second]));
    fields.push_back(WordField("HW1_Times", r.mobileye[kMobileyeHw1Times]));
    fields.push_back(WordField("isConnect", r.mobileye[kMobileyeIsConnect]));
    fields.push_back(WordField("LDW_Second", r.mobileye[kMobileyeLdwSecond]));
    fields.push_back(WordField("LDW_Times", r.mobileye[kMobileyeLdwTimes]));
    WifiSettings& w = r.wifi;
    for (auto [key, field] : {std::pair{"wifi_AuthMode", &w.authMode},
                              {"wifi_DNS", &w.dns},
                              {"wifi_Encrypt", &w.encrypt},
                              {"wifi_GateWay", &w.gateway},
                              {"wifi_Password", &w.password},
                              {"wifi_SaticIP", &w.staticIp},
                              {"wifi_ServerIP", &w.serverIp},
                              {"wifi_SSID", &w.ssid},
                              {"wifi_SubnetMask", &w.subnetMask}}) {
        fields.push_back(TextField(key, *field));
    }
    // Reads and writes reduce the flag to 0 or 1, and only exactly 1 counts as on: a stored 2 is
    // imported as 0.
    ProfileField staticIp = IntField(
        "wifi_UseStaticIP", [&w] { return w.useStaticIp == 1 ? 1 : 0; },
        [&w](int v) { w.useStaticIp = v == 1 ? 1 : 0; });
    // A profile without this key turns the static address on, even when it is off in the record
    // now.
    staticIp.importDefault = 1;
    fields.push_back(std::move(staticIp));
    Net3GSettings& n = r.net3g;
    for (auto [key, field] : {std::pair{"3G_apnaddr", &n.apn},
                              {"3G_dialnum", &n.dialUpNumber},
                              {"3G_newSystemPW", &n.newSystemPassword},
                              {"3G_oldSystemPW", &n.oldSystemPassword},
                              {"3G_password", &n.password},
                              {"3G_rnewSystemPW", &n.confirmSystemPassword},
                              {"3G_svraddr", &n.serverAddress},
                              {"3G_systemPW", &n.systemPassword},
                              {"3G_username", &n.userName}}) {
        fields.push_back(TextField(key, *field));
    }
    fields.push_back(IntField("3G_bEnable3G", n.enable3G));
    fields.push_back(IntField("3G_svrport", n.serverPort));
    return fields;
}

}  // namespace

// The beep voice flags are committed first because the list below exports editFlags and values as
// they stand at that moment.
void SettingsRecord::ExportProfile() {
    beepVoice.CommitBeepVoiceFlags();
    for (const ProfileField& field : ProfileFields(*this)) {
        if (field.getInt) {
            WriteConfigProfileInt(field.key, profileIndex, field.getInt());
        } else {
            WriteConfigProfileString(field.key, profileIndex, field.getText());
        }
    }
}

void SettingsRecord::ImportProfile() {
    for (const ProfileField& field : ProfileFields(*this)) {
        if (field.getInt) {
            // A key that is missing falls back to the value the record already has, so importing a
            // partial profile changes only what it names, apart from fields with an importDefault.
            field.setInt(ReadConfigProfileInt(field.key, profileIndex, field.importDefault.value_or(field.getInt())));
        } else {
            field.setText(ReadConfigProfileString(field.key, profileIndex, field.getText()));
        }
    }
    // The imported number is taken as it comes by the setter, so it is mapped to a car type here,
    // as loading from the card does.
    gsensorCarMode = CarTypeOf(gsensorCarMode);
    beepVoice.CommitBeepVoiceFlags();
    // Must follow the loop, which may have changed the words it covers. With the constructor's
    // values, where only the magic word and a single 1 are not zero, it gives the magic word XOR
    // 1.
    mobileye[kMobileyeChecksum] = mobileye[0] ^ mobileye[1] ^ mobileye[2] ^ mobileye[3] ^ mobileye[4] ^ mobileye[5];
}
