#include <QStandardPaths>
#include <new>

#include "app/app_environment.h"
#include "app/controls/translate.h"
#include "app/time_zones.h"
#include "platform/core/device_events.h"
#include "platform/qt/user_prompts.h"
#include "ui/main/main_dlg.h"

std::vector<StartupAction> WalkCommandLine(const QStringList& arguments) {
    if (arguments.isEmpty()) return {{StartupAction::DeviceScan, {}}};
    std::vector<StartupAction> actions;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The path after "-F" is looked at again as an argument of its own (and ignored unless it starts with a
        // hyphen).
        if (!argument.startsWith(u'-')) continue;
        if (argument.size() >= 2 && argument[1].toUpper() == u'F') {
            if (i + 1 < arguments.size()) actions.push_back({StartupAction::OpenBackupFile, arguments[i + 1]});
        } else {
            actions.push_back({StartupAction::DeviceScan, {}});
        }
    }
    return actions;
}

namespace {

QString WhyNothingIsListed(engine::OpenFailure failure) {
    switch (failure) {
    case engine::OpenFailure::NoSuchSource: return TranslateText("The file cannot be opened.");
    case engine::OpenFailure::NotACard: return TranslateText("The file is not a raw backup file.");
    case engine::OpenFailure::UnreadableIndex: return TranslateText("The file's index cannot be read.");
    default: return TranslateText("The file holds no recordings.");
    }
}

engine::EngineOptions EngineOptionsFromSettings() {
    engine::EngineOptions options;
    // Read at every ask, so that a value changed in the settings applies from the next run on.
    options.asyncDelayTime = [] { return ReadConfigInt("Config", "AsyncDelayTime", 0); };
    return options;
}

}  // namespace

int StartupTimeZoneIndex(int setting) {
    const int index = setting < 1 ? FindTimeZoneIndex(TimeZoneTable[0].seconds + kTimeZoneValueBias) : setting;
    return index >= 0 && index < kTimeZoneCount ? index : 0;
}

bool CMainDlg::OnInitDialog() {
    // The desktop the window was designed for needed a compatibility value for unscaled drawing and a codec
    // registration at this point; here the start-up turns off Qt's scaling, and FFmpeg registers its codecs itself.
    if (!skin.icon.isNull()) Widget()->setWindowIcon(skin.icon);
    CVxSkinDialog::OnInitDialog();
    try {
        engine = std::make_unique<engine::CQlpCtrl>(EngineOptionsFromSettings());
    } catch (const std::bad_alloc&) {
        return false;
    }
    SetTimer(kTimerId, kTimerMs);
    // The browser emulation value needs the version of the system's browser control, which Linux has not got.
    SetText(TranslateText("Vantor2 Player"));
    ApplyTimeZoneSetting();
    LoadUnitSettings();
    CreateChildDialogs();
    LoadChannelSettings();
    LoadSkin();
    // Before the start-up's own scan, so that no card that comes meanwhile goes unnoticed.
    deviceEvents.Start();
    ChooseStartupSource();
    versionInfo.CentreOnParent();
    return true;
}

void CMainDlg::ApplyTimeZoneSetting() {
    card.timeZoneIndex = StartupTimeZoneIndex(ReadConfigInt("Config", "TimeZone", 0));
    card.timeZoneSeconds = TimeZoneTable[card.timeZoneIndex].seconds;
    card.timeZoneCode = card.timeZoneSeconds + kTimeZoneValueBias;
    if (engine) engine->SetTimeZone(card.timeZoneSeconds);
}

void CMainDlg::LoadUnitSettings() {
    card.edrTempSetting = ReadConfigInt("Config", "SetEDR_Temperature", 0);
    card.edrSpeedSetting = ReadConfigInt("Config", "SetEDR_Speed", 0);
}

void CMainDlg::CreateChildDialogs() {
    diskDlg.Create();
    ioPanel.Create();
    fileManager.Create();
    filePad.Create();
    // The map's web view keeps its data in the user's application-data folder. The view itself comes later
    // (StartMapWhenPicturesShow).
    mapWindow.webDataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    mapWindow.Create();
    card.cardUnlocked = false;
    card.keepUnlockOnDriveChange = true;
    versionInfo.Create();
    compassPanel.Create();
    compassPanel.Toggle();
    calendarPanel.Create();
    calendarPanel.ToggleShow();
    Button(kMenu).Show(false);
    videoCtrlPanel.Create();
    videoCtrlPanel.Show(true);
    volumeBar.chained = &videoCtrlPanel.volumeSlider;
    ctrlPanel.Create();
    ctrlPanel.Show(true);
}

void CMainDlg::LoadChannelSettings() {
    for (int c = 0; c < engine::kEngineChannels; ++c) {
        CPanelDlg& window = channelWindows[c];
        window.channel = c;
        window.engine = engine.get();
        window.Create();
        const std::string section = QString::asprintf("Channel-%.2d", c + 1).toStdString();
        const auto inset = [&](const char* key) {
            return ReadConfigInt(section, key, 0, -engine::kLargestCropInset, engine::kLargestCropInset);
        };
        engine->AttachChannel(c, {window.Surface(), this, ReadConfigInt(section, "EnableAudio", c == 0 ? 1 : 0),
                                  ReadConfigInt(section, "EnableVideo", 1),
                                  {inset("Cut_Left"), inset("Cut_Top"), inset("Cut_Right"), inset("Cut_Bottom")}});
    }
    for (int camera = 0; camera < 2; ++camera) {
        const std::string section = "Camera-" + std::to_string(camera + 1);
        for (int k = 1; k <= 5; ++k) {
            card.cameraLevels[camera][k - 1] = ReadConfigInt(section, std::to_string(k), 10 * (k - 1) + 1);
        }
    }
}

void CMainDlg::ChooseStartupSource() {
    for (const StartupAction& action : WalkCommandLine(arguments)) {
        if (action.kind == StartupAction::DeviceScan) {
            OnDeviceChange(platform::kDeviceArrival, 0);
            continue;
        }
        if (!diskDlg.OpenBackupFile(action.path.toStdString())) {
            ReportUnplayableFile(action.path,
                                 TranslateText("Only raw backup files (*.sd) open from the command line."));
            continue;
        }
        ShowBackupFileSource();
        if (records.empty()) ReportUnplayableFile(action.path, WhyNothingIsListed(engine->LastOpenFailure()));
        if (ReadConfigInt("Config", "AutoPlayFirstRecord", 0) == 1) {
            play.firstRecordOnShow = !records.empty();
            diskDlg.Show(false);
        }
    }
    if (!play.isPlaying && !play.firstRecordOnShow && card.cardRoot.empty()) {
        OpenSourcePath("");
        diskDlg.EnterBackupFileMode();
    }
}

void CMainDlg::ReportUnplayableFile(const QString& path, const QString& reason) {
    PostTask([this, text = reason + "\n" + path] {
        platform::ShowMessageBox(Widget(), text, {}, platform::mb::kOk | platform::mb::kIconStop);
    });
}

void CMainDlg::ShowBackupFileSource() {
    diskDlg.CheckRadioButton(CDiskDlg::kRemovableRadio, CDiskDlg::kLocalDiskRadio, CDiskDlg::kBackupFileRadio);
    diskDlg.OnRadioBackupFile();
    diskDlg.Show(true);
    diskDlg.EnterBackupFileMode();
}
