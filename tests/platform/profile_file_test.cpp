/*
 * Checks the reading and writing of profile files, that is, INI texts with sections and key=value
 * lines. Most tests lay down raw bytes, call the profile functions and compare the value read or
 * the whole file, so that line ends, encoding and untouched lines are covered too. ReadString and
 * ReadInt fall back to the caller's default where no value is found. A file may be kept in memory
 * after a read if its last change is old enough, so the tests of this age the file first and then
 * change it or read it from several threads.
 */
#include "platform/core/profile_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace profile = platform::profile;
using testsupport::TempFolder;

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The UTF-16LE bytes with BOM of a text, made here so that the test does not share the code under test.
std::string Utf16Le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        // Low byte first, so U+00D6 becomes D6 00. A character beyond U+FFFF already takes two
        // units in the text: U+1F697 is D83D DE97 and gives 3D D8 97 DE.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Shared by the string and the integer test. It mixes LF and CRLF, repeats a key and a section in
// another letter case, and has a line before the first section, so that a lookup rule that breaks
// shows up as a wrong value.
const char* const kSample =
    "orphan=above every section\n"
    "; a comment line\n"
    "[Config]\n"
    "  Name  =  Value  \n"
    "name=second occurrence\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Unbalanced=\"abc\n"
    "Empty=\n"
    "Blank=   \n"
    "NoEquals\n"
    ";Commented=1\n"
    "Leading=12abc\n"
    "Hex=0x1F\n"
    "Negative=-42\n"
    "Plus=+7\n"
    "Letters=abc\n"
    "QuotedNumber=\"15\"\n"
    "Wrapped=4294967295\n"
    "[ config ]\n"
    "Later=in the second section of the same name\n"
    "[Other]\r\n"
    "Name=other section\r\n";

TEST(ProfileFile, ReadsStringsWithProfileRules) {
    TempFolder folder;
    const auto path = folder / "sample.ini";
    WriteBytes(path, kSample);

    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Blanks are trimmed outside quotes and one matching pair of quotes is taken off, while a lone
    // quote stays. Later is not found, because [ config ] counts as the same name and only the
    // first such section is searched. Empty= has an empty value, but a line without an equals sign
    // has none and gives the default.
    const Case cases[] = {
        {"Config", "Name", "Value"},
        {" CONFIG ", " nAmE ", "Value"},
        {"Other", "name", "other section"},
        {"Config", "Quoted", "  spaced  "},
        {"Config", "Single", "x"},
        {"Config", "Unbalanced", "\"abc"},
        {"Config", "Empty", ""},
        {"Config", "Blank", ""},
        {"Config", "NoEquals", "default"},
        {"Config", ";Commented", "default"},
        {"Config", "Commented", "default"},
        {"Config", "orphan", "default"},
        {"Config", "Later", "default"},
        {"Config", "Missing", "default"},
        {"Missing", "Name", "default"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profile::ReadString(path, c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_EQ(profile::ReadString(folder / "absent.ini", "Config", "Name", "default"), "default");
    // ReadValue tells a missing key from an empty value, which ReadString with an empty default
    // cannot do.
    EXPECT_FALSE(profile::ReadValue(path, "Config", "Missing"));
}

TEST(ProfileFile, ReadsIntegersFromTheLeadingNumber) {
    TempFolder folder;
    const auto path = folder / "sample.ini";
    WriteBytes(path, kSample);

    // The default is for missing and empty values only; text without a number gives 0. 0x1F is 16
    // + 15 = 31, and 4294967295 is one less than 2 to the power of 32, which wraps to -1 in a
    // 32-bit int.
    const std::pair<const char*, int> cases[] = {
        {"Leading", 12}, {"Hex", 31},     {"Negative", -42},    {"Plus", 7},      {"Letters", 0},
        {"Empty", 99},   {"Blank", 99},   {"QuotedNumber", 15}, {"Wrapped", -1},  {"Missing", 99},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(profile::ReadInt(path, "Config", key, 99), expected) << key;
    EXPECT_EQ(profile::ReadInt(folder / "absent.ini", "Config", "Leading", 99), 99);
}

// The size counts a place for the terminating zero: 5 leaves four characters, and without a size
// 259 remain.
TEST(ProfileFile, CutsStringsToTheBufferWithoutSplittingCharacters) {
    TempFolder folder;
    const auto path = folder / "long.ini";
    std::string umlauts;
    for (int i = 0; i < 300; ++i) umlauts += "\xC3\xA4";
    WriteBytes(path, "[S]\nAscii=" + std::string(300, 'a') + "\nUmlauts=" + umlauts + "\n");

    EXPECT_EQ(profile::ReadString(path, "S", "Ascii", ""), std::string(259, 'a'));
    // The limit counts characters and not bytes: 259 umlauts of two bytes each are 518 bytes.
    EXPECT_EQ(profile::ReadString(path, "S", "Umlauts", ""), umlauts.substr(0, 2 * 259));
    EXPECT_EQ(profile::ReadString(path, "S", "Ascii", "", 5), "aaaa");
    // The default is cut like a value from the file, whereas ReadValue below returns the full 300
    // characters.
    EXPECT_EQ(profile::ReadString(path, "S", "Missing", std::string(300, 'd')), std::string(259, 'd'));
    EXPECT_EQ(profile::ReadValue(path, "S", "Ascii"), std::string(300, 'a'));
}

TEST(ProfileFile, WriteCreatesFileSectionAndKeyAsEightBitCrlf) {
    TempFolder folder;
    const auto path = folder / "new.ini";
    ASSERT_TRUE(profile::WriteString(path, "Config", "Key", "value"));
    ASSERT_TRUE(profile::WriteString(path, "Config", "Other", "\xC3\xA4"));
    ASSERT_TRUE(profile::WriteString(path, "config3", "Width", "640"));
    // A new section is set off by an empty line, except at the start of the file. The umlaut stays
    // the two UTF-8 bytes it was passed as, and no byte order mark is added.
    EXPECT_EQ(ReadBytes(path), "[Config]\r\nKey=value\r\nOther=\xC3\xA4\r\n\r\n[config3]\r\nWidth=640\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "temporary file left";
}

TEST(ProfileFile, WriteReplacesTheFirstOccurrenceAndKeepsEveryOtherLine) {
    TempFolder folder;
    const auto path = folder / "keep.ini";
    WriteBytes(path,
               "; written by hand\n"
               "orphan=1\n"
               "[Config]\n"
               "  SPEED = 3\n"
               "Unknown=keep me\n"
               "speed=second\n"
               "\n"
               "[Other]\n"
               "A=1");
    // The line keeps the spelling SPEED from the file and not that of the call, but loses its
    // indent and the blanks around the equals sign. The second speed line stays as it is.
    ASSERT_TRUE(profile::WriteString(path, "config", "Speed", "5"));
    // A new key goes after the last filled line of its section, before the empty line that parts
    // it from [Other].
    ASSERT_TRUE(profile::WriteString(path, "Config", "Added", "new"));
    ASSERT_TRUE(profile::WriteString(path, "Third", "B", "2"));
    // Every line ends in CRLF after a write, including A=1, which had no line end at all.
    EXPECT_EQ(ReadBytes(path),
              "; written by hand\r\n"
              "orphan=1\r\n"
              "[Config]\r\n"
              "SPEED=5\r\n"
              "Unknown=keep me\r\n"
              "speed=second\r\n"
              "Added=new\r\n"
              "\r\n"
              "[Other]\r\n"
              "A=1\r\n"
              "\r\n"
              "[Third]\r\n"
              "B=2\r\n");
}

TEST(ProfileFile, Utf16FileIsReadAndStaysUtf16AfterAWrite) {
    TempFolder folder;
    const auto path = folder / "de_DE.ini";
    WriteBytes(path, Utf16Le(u"[Language String]\r\nOpen=\u00D6ffnen\r\nClose=Schlie\u00DFen \U0001F697\r\n"));

    // The literal is split because a hex escape takes in all hex digits that follow, and f is one
    // of them.
    EXPECT_EQ(profile::ReadString(path, "language string", "Open", ""), "\xC3\x96" "ffnen");
    // The surrogate pair in the file has to become one sequence of four bytes, not two of three.
    EXPECT_EQ(profile::ReadString(path, "Language String", "Close", ""), "Schlie\xC3\x9F" "en \xF0\x9F\x9A\x97");

    // The value is passed as UTF-8 but has to be stored in the encoding the file already has.
    ASSERT_TRUE(profile::WriteString(path, "Language String", "Open", "\xC3\x96" "ffnen!"));
    EXPECT_EQ(ReadBytes(path),
              Utf16Le(u"[Language String]\r\nOpen=\u00D6ffnen!\r\nClose=Schlie\u00DFen \U0001F697\r\n"));
}

TEST(ProfileFile, Utf8ByteOrderMarkIsSkippedOnReadAndKeptOnWrite) {
    TempFolder folder;
    const auto path = folder / "bom.ini";
    WriteBytes(path, "\xEF\xBB\xBF[S]\nK=v\n");
    // If the mark were taken as text, the first line would not be recognised as [S] and K would
    // belong to no section.
    EXPECT_EQ(profile::ReadString(path, "S", "K", ""), "v");
    ASSERT_TRUE(profile::WriteString(path, "S", "K", "w"));
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF[S]\r\nK=w\r\n");
}

// A line break in a value would add lines of its own: the first text would bring in another
// [Config] with ReadOnly=0. An equals sign in a key or a closing bracket in a section name would
// be read back as a different name. A refused write leaves the file byte for byte as it was.
TEST(ProfileFile, WriteRefusesTextsThatWouldChangeTheFileStructure) {
    TempFolder folder;
    const auto path = folder / "config.ini";
    WriteBytes(path, "[Config]\r\nPath=/home\r\n");
    EXPECT_FALSE(profile::WriteString(path, "Config", "Path", "/tmp\r\n[Config]\r\nReadOnly=0"));
    EXPECT_FALSE(profile::WriteString(path, "Config", "A=B", "1"));
    EXPECT_FALSE(profile::WriteString(path, "Con]fig", "A", "1"));
    EXPECT_FALSE(profile::WriteString(path, "Config", "", "1"));
    EXPECT_FALSE(profile::WriteString(path, "", "A", "1"));
    EXPECT_EQ(ReadBytes(path), "[Config]\r\nPath=/home\r\n");
}

TEST(ProfileFile, WriteFailsWithoutTouchingAPathItCannotRead) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "Config.ini");
    EXPECT_FALSE(profile::WriteString(folder / "Config.ini", "Config", "A", "1"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Config.ini"));
    // Only the file itself is created on demand; a missing parent folder makes the write fail.
    EXPECT_FALSE(profile::WriteString(folder / "missing" / "Config.ini", "Config", "A", "1"));
}

// Blanks around key and value are removed, but quotes stay, unlike in ReadString. Bare is returned
// although it has no equals sign; the comment and the empty line are not.
TEST(ProfileFile, ReadsSectionLinesWithoutComments) {
    TempFolder folder;
    const auto path = folder / "zh_CN.ini";
    WriteBytes(path, "[Provinces]\n; none\n 1 = Beijing \n2=\"Tianjin\"\nBare\n\n[Next]\n3=x\n");
    EXPECT_EQ(profile::ReadSectionLines(path, "provinces"),
              (std::vector<std::string>{"1=Beijing", "2=\"Tianjin\"", "Bare"}));
    EXPECT_TRUE(profile::ReadSectionLines(path, "Missing").empty());
}

// Makes a file look as if it was last changed an hour ago, so that the layer may keep it.
void AgeFile(const std::filesystem::path& path) {
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
}

// Whatever stands at a profile's path, a read never waits and never takes more than the size limit: anything but
// a regular file of up to 4 MiB reads as no file, and is never written over.
TEST(ProfileFile, OnlyRegularFilesUpToTheSizeLimitAreRead) {
    constexpr uintmax_t kLimit = uintmax_t{4} << 20;
    const auto fileOfSize = [](uintmax_t size) {
        return [size](const std::filesystem::path& path) {
            WriteBytes(path, "[Config]\r\nKey=1\r\n");
            // Growing a file fills it with zero bytes, so the key stays readable at the start
            // while the size reaches the limit exactly or passes it by one byte.
            std::filesystem::resize_file(path, size);
        };
    };
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool read;
    } cases[] = {
        {"file at the limit", fileOfSize(kLimit), true},
        {"file beyond the limit", fileOfSize(kLimit + 1), false},
        {"FIFO", [](auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
        {"link to /dev/zero", [](auto& path) { std::filesystem::create_symlink("/dev/zero", path); }, false},
        {"folder", [](auto& path) { std::filesystem::create_directory(path); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "Config.ini";
        c.make(path);
        EXPECT_EQ(profile::ReadString(path, "Config", "Key", "default"), c.read ? "1" : "default");
        const std::vector<std::string> lines = profile::ReadSectionLines(path, "Config");
        // Only the first line is compared, since the zero bytes behind it may count as a further
        // line.
        EXPECT_EQ(lines.empty() ? "" : lines.front(), c.read ? "Key=1" : "");
        if (c.read) continue;
        // symlink_status does not follow links, so the type noted for the link is that of the link
        // and not of /dev/zero.
        const auto type = std::filesystem::symlink_status(path).type();
        // Only a regular file is read back here: a FIFO would block and /dev/zero has no end.
        const std::string bytes = std::filesystem::is_regular_file(path) ? ReadBytes(path) : "";
        EXPECT_FALSE(profile::WriteString(path, "Config", "Key", "2"));
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), type);
        if (!bytes.empty()) {
            // Compared inside EXPECT_TRUE, so that a failure does not print megabytes of contents.
            EXPECT_TRUE(ReadBytes(path) == bytes) << "the file was changed";
        }
    }
}

// A file is kept after its first read; whatever changes it afterwards, in this process or another, is seen.
TEST(ProfileFile, ChangesToAKeptFileAreSeen) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
        const char* key;
        const char* value;
    } cases[] = {
        {"written through the layer",
         [](auto& path) { ASSERT_TRUE(profile::WriteString(path, "Config", "Key", "new")); }, "Key", "new"},
        {"grown by another program, its time kept",
         [](auto& path) {
             // The time is put back after the append, so a check of the time alone would miss the
             // change and only the size gives it away.
             const auto time = std::filesystem::last_write_time(path);
             std::ofstream(path, std::ios::app | std::ios::binary) << "Added=1\r\n";
             std::filesystem::last_write_time(path, time);
         },
         "Added", "1"},
        {"replaced by a file of the same size and time",
         [](auto& path) {
             // Both texts have 19 bytes and the time is copied, so size and time agree; the rename
             // shows only in that another file, with its own inode, now stands at the path.
             const auto other = path.parent_path() / "other.ini";
             WriteBytes(other, "[Config]\r\nKey=new\r\n");
             std::filesystem::last_write_time(other, std::filesystem::last_write_time(path));
             std::filesystem::rename(other, path);
         },
         "Key", "new"},
        {"rewritten in place", [](auto& path) { WriteBytes(path, "[Config]\r\nKey=new\r\n"); }, "Key", "new"},
        {"removed", [](auto& path) { std::filesystem::remove(path); }, "Key", "default"},
        {"replaced by a FIFO",
         [](auto& path) {
             // mkfifo fails on an existing path, so the file goes first. The next read has to
             // notice the FIFO without waiting for a writer.
             std::filesystem::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         "Key", "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "Config.ini";
        WriteBytes(path, "[Config]\r\nKey=old\r\n");
        // A file changed just now might not be kept, and the cases would then pass without a kept
        // copy to go stale.
        AgeFile(path);
        // This read is the one after which the file may be kept, so it has to come before the
        // change.
        ASSERT_EQ(profile::ReadString(path, "Config", "Key", "default"), "old");
        c.change(path);
        EXPECT_EQ(profile::ReadString(path, "Config", c.key, "default"), c.value);
    }
}

// One thread writes while three read. Counter only grows and Stable stays the same, so a smaller
// counter or a missing Stable means that a reader met an old or half-written file.
TEST(ProfileFile, ReadersSeeWholeValuesWhileAnotherThreadWrites) {
    TempFolder folder;
    const auto path = folder / "Config.ini";
    // Both keys are written before the threads start, so that the first reads already find them.
    ASSERT_TRUE(profile::WriteString(path, "Config", "Stable", "kept"));
    ASSERT_TRUE(profile::WriteString(path, "Config", "Counter", "0"));
    // Kept from its first read on, while the other one changes all the time.
    const auto language = folder / "de_DE.ini";
    WriteBytes(language, "[Language String]\r\nOpen=\xC3\x96" "ffnen\r\n");
    AgeFile(language);

    std::atomic<bool> writing{true};  // written by the writer thread
    std::thread writer([&] {
        for (int i = 1; i <= 200; ++i) {
            // An ASSERT would leave the function on failure before writing turns false, and the
            // readers would loop for ever.
            EXPECT_TRUE(profile::WriteString(path, "Config", "Counter", std::to_string(i)));
            // The remainder gives Key0 to Key6, so the file gains seven lines at first and later
            // writes replace values.
            EXPECT_TRUE(profile::WriteString(path, "Config", "Key" + std::to_string(i % 7), std::to_string(i)));
        }
        writing = false;
    });
    std::vector<std::thread> readers;
    std::atomic<int> failures{0};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            // A failed read of the counter gives -1, which is below this start value, so it counts
            // as a failure from the first round on.
            int last = 0;
            while (writing) {
                const int counter = profile::ReadInt(path, "Config", "Counter", -1);
                if (profile::ReadString(path, "Config", "Stable", "") != "kept" || counter < last) ++failures;
                if (profile::ReadString(language, "Language String", "Open", "") != "\xC3\x96" "ffnen") ++failures;
                last = counter;
            }
        });
    }
    writer.join();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(failures, 0);
    // The last value written has to be there at the end, so the writes of the other keys must not
    // have brought back an older counter.
    EXPECT_EQ(profile::ReadInt(path, "Config", "Counter", -1), 200);
}

}  // namespace
