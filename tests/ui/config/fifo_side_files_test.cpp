// A card (or program folder) whose files are FIFOs: every read of them returns at once, as a file that is not
// there, and the settings dialog opens on such a card without waiting.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "app/settings/key_database.h"
#include "app/settings/side_files.h"
#include "tests/ui/config/config_dialog_fixture.h"
#include "ui/config/config_dlg2.h"
#include "ui/config/net3g_file.h"

namespace {

namespace fs = std::filesystem;
using configtest::ConfigDialogTest;

// Lets go of a reader that waits on one of the FIFOs, so that a test which would hang ends and says so: after a
// generous while, each FIFO is opened for writing and closed again (the reader then reads its end) until the
// watch goes.
class FifoWatch {
public:
    explicit FifoWatch(std::vector<fs::path> fifos) : fifos_(std::move(fifos)), thread_([this] { Watch(); }) {}
    ~FifoWatch() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Whether a reader was found waiting.
    bool LetAReaderGo() {
        std::lock_guard lock(mutex_);
        return released_;
    }

private:
    void Watch() {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_; })) return;
        while (!stopping_) {
            for (const fs::path& fifo : fifos_) {
                // Opens only while a reader has the FIFO open.
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) continue;
                released_ = true;
                ::close(fd);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping_; });
        }
    }

    const std::vector<fs::path> fifos_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool released_ = false;
    std::thread thread_;
};

fs::path MakeFifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

class FifoSideFilesTest : public ConfigDialogTest {
protected:
    fs::path card_ = cards_ / "fifo-card";
};

TEST_F(FifoSideFilesTest, EachSideFileReadsAsNotThere) {
    const fs::path setting = card_ / "setting";
    const struct {
        const char* file;
        // Reads the file; true when the reader took its defaults.
        std::function<bool(const fs::path& path)> readsDefaults;
    } cases[] = {
        {"setting/BeepVoice.cfg",
         [&](const fs::path&) {
             BeepVoiceSettings beep;
             beep.values[0] = 9;
             return !beep.ReadBeepVoiceFile(setting) && beep.values[0] == 5;
         }},
        {"setting/Mobileye.cfg",
         [&](const fs::path&) {
             MobileyeImage image = {0, 9, 9, 9, 9, 9, 77};
             return !ReadMobileyeFile(image, setting) && image == MobileyeImage{kMobileyeMagic, 0, 0, 0, 1, 0, 77};
         }},
        {"net3g.ncf",
         [&](const fs::path&) {
             Net3GSettings net3g;
             net3g.userName = "kept?";
             LoadNet3GFile(net3g, card_);
             return net3g.status == Net3GStatus("Load fail!") && net3g.userName.empty();
         }},
        {"setting/vantor.ini",
         [](const fs::path& path) {
             KeyDatabase db;
             return OpenKeyDatabase(db, path) == 0;
         }},
        {"setting/CameraSetting.cfg",
         [](const fs::path& path) {
             CameraSettings camera;
             camera.brightness = 7;
             ReadCameraFile(camera, path);
             return camera.brightness == 7;
         }},
        {"program/Config.ini",
         [&](const fs::path&) { return ReadConfigInt("Config", "Anything", 41) == 41; }},
    };
    ProgramFolder.folder = (card_ / "program").string() + "/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path fifo = MakeFifo(card_ / c.file);
        FifoWatch watch({fifo});
        EXPECT_TRUE(c.readsDefaults(fifo));
        EXPECT_FALSE(watch.LetAReaderGo()) << "the read waited for a writer";
        fs::remove(fifo);
    }
}

TEST_F(FifoSideFilesTest, SettingsDialogOpensOnACardOfFifos) {
    WriteConfig("[Config]\r\nBeepVoice_Configuration=1\r\nMobileye_Configuration=1\r\n3G_Configuration=1\r\n"
                "Camera_Configuration=1\r\n");
    const std::string root = InsertCard("sdb", "card");
    std::vector<fs::path> fifos;
    for (const char* file : {"setting/BeepVoice.cfg", "setting/Mobileye.cfg", "setting/CameraSetting.cfg", "net3g.ncf"})
        fifos.push_back(MakeFifo(fs::path(root) / file));
    host_.unlocked = true;
    FifoWatch watch(fifos);
    Open(root);
    EXPECT_FALSE(watch.LetAReaderGo()) << "the dialog waited for a writer";
    EXPECT_EQ(PageOf<CConfigDlg2>().settings->beepVoice.values[0], 5);
}

}  // namespace
