// The map-key import: the keyed map page written into the program folder from the built-in template, and the
// switch to it.
#include "ui/storage/gen_gmap_key.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/app_environment.h"
#include "platform/qt/resources.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/config_ini.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

// Binary mode keeps CR and LF as they are in the file, which the comparisons depend on. A missing
// file gives an empty string, so a page that was never written fails the search for its text.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The template with every LF written as CR LF, as the page is stored.
std::string StoredTemplate() {
    // A CR is added even where the template already has one, so CR LF turns into CR CR LF. A
    // missing template gives an empty string, which the first test catches when it looks for the
    // version.
    const std::optional<QByteArray> page = platform::LoadPageTemplate(CGenGMapKey::kPageTemplateId);
    std::string stored;
    for (const char c : page.value_or(QByteArray()).toStdString()) {
        if (c == '\n') stored += '\r';
        stored += c;
    }
    return stored;
}

// The home variable is set before the constructor's body makes the new AppEnvironment, so the page
// and Config.ini are looked for in this test's temporary folder.
class MapKeyTest : public ::testing::Test {
protected:
    MapKeyTest() {
        saved_ = ProgramFolder;
        ProgramFolder = AppEnvironment();
        platform::SetPrompts(&prompts_);
    }
    // The window is destroyed while the fake prompts are still installed; `dialog_` itself goes
    // only after this body has put everything back.
    ~MapKeyTest() override {
        dialog_.DestroyWindow();
        platform::SetPrompts(nullptr);
        ProgramFolder = saved_;
    }

    // Types the key into the dialog and presses OK.
    void Import(const QString& key) {
        // The window is made only when there is none, so one test can import several keys in turn.
        if (!dialog_.IsCreated()) {
            ASSERT_TRUE(dialog_.Create());
            dialog_.Show(true);
        }
        dialog_.Item(CGenGMapKey::kKeyEdit).SetText(key);
        dialog_.SendCommand(platform::kIdOk);
    }
    std::filesystem::path Page() const { return folder_.path() / "mapdlg_google.htm"; }
    std::filesystem::path Config() const { return folder_.path() / "Config.ini"; }

    testsupport::TempFolder folder_;
    testsupport::ScopedEnv home_{"VANTOR2_HOME", folder_.path().string()};
    AppEnvironment saved_;
    qttest::FakePrompts prompts_;
    CGenGMapKey dialog_{nullptr};
};

TEST_F(MapKeyTest, TheKeyGoesBeforeTheVersionOfTheScriptAddressAndTheMapSwitches) {
    // Gives Config.ini other lines in advance, so that the check below can show that the import
    // changes its own setting and keeps the rest.
    testsupport::WriteConfigWithOtherLines(Config());
    Import("abc");
    const std::string page = ReadAll(Page());
    const std::string stored = StoredTemplate();
    const size_t at = stored.find("v=3.47");
    ASSERT_NE(at, std::string::npos);
    // The key goes in directly before the version, so "js?v=3.47" becomes "js?key=abc&v=3.47", and
    // the rest of the page must match byte for byte.
    EXPECT_EQ(page, stored.substr(0, at) + "key=abc&" + stored.substr(at));
    EXPECT_EQ(page.compare(0, 3, "\xEF\xBB\xBF"), 0) << "the byte-order mark stays";
    EXPECT_NE(page.find("<html>\r\r\n"), std::string::npos) << "each CR LF of the template is stored as CR CR LF";
    // The route calls come from the route script installed beside the page, the map calls from the page.
    EXPECT_NE(page.find("<script src=\"map_route.js\"></script>"), std::string::npos);
    EXPECT_NE(page.find("var routeMap = {"), std::string::npos);
    const std::string script = ReadAll(ROUTE_SCRIPT_PATH);
    for (const char* function : {"function setMap()", "function refreshMap(", "function clearPaths()"}) {
        EXPECT_NE(script.find(function), std::string::npos) << function;
    }

    // A missing setting would read as the default 0, so 1 proves that it was written.
    EXPECT_EQ(ReadConfigInt("Config", "UsedMapType", 0), 1);
    EXPECT_TRUE(testsupport::KeepsOtherConfigLines(Config()));
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0].text, "Import Google Map key Successfully, please restart the program.");
    EXPECT_FALSE(dialog_.IsVisible()) << "the dialog closed";
}

TEST_F(MapKeyTest, ALongKeyIsCutAndEveryByteThatCouldLeaveTheAddressIsEncoded) {
    struct Case {
        QString key;
        std::string inserted;
    };
    // Letters, digits, '_' and '-' pass as they are, and the other characters here become '%' and
    // two hex digits. The percent sign has to be among them: left alone, a typed "%41" would be
    // read as "A" in the address.
    const Case cases[] = {
        {QString(100, 'k'), std::string(63, 'k')},
        {R"(a"b<c#d&e f'g)", "a%22b%3Cc%23d%26e%20f%27g"},
        {"Az09_-", "Az09_-"},
        {"50%?/=", "50%25%3F%2F%3D"},
    };
    for (const Case& c : cases) {
        Import(c.key);
        // Each import must start from the template again. Built on the page before it, the address
        // would hold the old key between "js?" and the new one, and this search would fail.
        EXPECT_NE(ReadAll(Page()).find("js?key=" + c.inserted + "&v=3.47"), std::string::npos)
            << c.key.toStdString();
    }
}

TEST_F(MapKeyTest, AnEmptyKeyIsAskedForAgainAndWritesNothing) {
    testsupport::WriteConfigWithOtherLines(Config(), "UsedMapType=0\r\n");
    Import("");
    EXPECT_FALSE(std::filesystem::exists(Page()));
    EXPECT_EQ(ReadConfigInt("Config", "UsedMapType", 0), 0);
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0].text, "Please input Google Map Key.");
    EXPECT_TRUE(dialog_.IsVisible()) << "the dialog stays open";
}

TEST_F(MapKeyTest, AFailedWriteSaysSoAndLeavesTheSettingAlone) {
    // A folder in the page's place cannot be replaced by a file.
    std::filesystem::create_directories(Page());
    Import("abc");
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0].text, "Import Google Map key Fail.");
    // This test writes no Config.ini, so the default 0 comes back; 1 would mean that the map was
    // switched although the page was not written.
    EXPECT_EQ(ReadConfigInt("Config", "UsedMapType", 0), 0);
}

TEST(MapPageWriterTest, CopiesATemplateWithoutAVersionMarkNearItsEndAsItIs) {
    testsupport::TempFolder folder;
    const std::filesystem::path resources = folder.path() / "resources";
    // The mark counts only when it starts more than 16 bytes before the end.
    qttest::WriteFile(resources / "map" / "900.htm", "<p>\nv=3.456789012345");
    qttest::WriteFile(resources / "map" / "901.htm", "<p>\nv=3.4567890123456");
    platform::SetResourceOverrideFolder(resources);
    ASSERT_TRUE(WriteMapPageWithKey(900, folder.path() / "a.htm", "k"));
    ASSERT_TRUE(WriteMapPageWithKey(901, folder.path() / "b.htm", "k"));
    EXPECT_FALSE(WriteMapPageWithKey(902, folder.path() / "c.htm", "k")) << "no such template";
    platform::SetResourceOverrideFolder({});
    // The line ending is changed to CR LF even when no key is put in.
    EXPECT_EQ(ReadAll(folder.path() / "a.htm"), "<p>\r\nv=3.456789012345");
    EXPECT_EQ(ReadAll(folder.path() / "b.htm"), "<p>\r\nkey=k&v=3.4567890123456");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "c.htm"));
}

}  // namespace
